// The headless backend: a window that exists only in memory, input that tests script, a clipboard
// in memory and message boxes on stderr. Deterministic: nothing arrives that was not scripted.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/clock.h"
#include "platform/display/display_backend.h"
#include "platform/headless/fake_control_devices.h"
#include "platform/headless/scripted_devices.h"
#include "platform/headless/scripted_input.h"
#include "platform/keys.h"
#include "platform/window_system.h"

namespace qm::platform {
namespace {

constexpr int kHeadlessScreenWidth = 640;
constexpr int kHeadlessScreenHeight = 480;

// Declared early because HeadlessSystem::RequestTypedCharacter uses PressCharacterKey, which is
// defined after gHeadless.
void ScriptCharacter(uint8_t c);
int PressCharacterKey(uint8_t c);

struct ScriptedEvent {
  Message message;
  // The left-side key for Shift, Control or Menu, as LeftSideOf gives it, passed to
  // DeliverInputMessage with the message; 0 for other keys.
  int sideKey = 0;
};

// A key held by script: for a number of queries, or until a clock time.
struct KeyHold {
  int queriesLeft = -1;  // -1: not counted
  bool untilTime = false;
  uint32_t untilMs = 0;
};

// A single instance, gHeadless, reached by the script functions below through its public fields.
// Scripted messages wait in script_ until PumpEvents, and key holds in holds_ are settled on each
// key query.
class HeadlessSystem : public WindowSystem {
 public:
  HeadlessSystem() : WindowSystem(false) {}

  WindowBackend Kind() const override { return WindowBackend::Headless; }
  bool Open() override { return true; }
  void Close() override {}

  bool CreateWindow(const std::string& title, int width, int height) override {
    // A one-shot failure: only the next create fails.
    if (failNextCreate_) {
      failNextCreate_ = false;
      return false;
    }
    // A fresh record, so restore counts, pointer and cursor from an earlier window do not carry
    // over.
    window_ = headless::WindowRecord{};
    window_.exists = true;
    window_.title = title;
    window_.width = width;
    window_.height = height;
    return true;
  }
  void DestroyWindow() override { window_.exists = false; }
  bool WindowExists() const override { return window_.exists; }
  void SetTitle(const std::string& title) override { window_.title = title; }
  void Restore() override { ++window_.restoreCount; }
  void SetPlacement(int x, int y, int width, int height) override {
    window_.x = x;
    window_.y = y;
    window_.width = width;
    window_.height = height;
  }
  int ScreenWidth() override { return kHeadlessScreenWidth; }
  int ScreenHeight() override { return kHeadlessScreenHeight; }
  void ShowCursor(bool show) override { window_.cursorShown = show; }
  void MovePointer(int x, int y) override {
    window_.pointerX = x;
    window_.pointerY = y;
  }

  void PumpEvents() override {
    if (script_.empty()) return;
    std::vector<ScriptedEvent> arrived;
    // Taken out before delivery, so an event scripted during delivery waits for the next pump.
    // Each message is stamped with the delivery time, not the time it was scripted.
    arrived.swap(script_);
    NoteScriptChange();
    for (ScriptedEvent& event : arrived) {
      event.message.timeMs = TimeMs();
      DeliverInputMessage(event.message, event.sideKey);
    }
  }

  void BeforeKeyQuery(int virtualKey) override {
    PumpEvents();
    auto found = holds_.find(virtualKey);
    if (found == holds_.end()) return;
    KeyHold& hold = found->second;
    // A time hold compares as a signed difference so it survives clock wrap. A count of 2 is held
    // at queries 1 and 2 and released and erased at query 3.
    bool held = hold.untilTime ? static_cast<int32_t>(TimeMs() - hold.untilMs) < 0 : hold.queriesLeft > 0;
    if (!hold.untilTime && hold.queriesLeft > 0) --hold.queriesLeft;
    SetAsyncKeyHeld(virtualKey, held);
    if (!held) {
      holds_.erase(found);
      NoteScriptChange();
    }
  }

  // One byte of standard input typed as its key, when typing from standard input and nothing
  // scripted waits to arrive first. The key goes down at one request and up at the next, so the
  // character stays the last typed one until then (WAIT KEY waits for it to go). A carriage
  // return and the line feed after it are one Enter.
  bool RequestTypedCharacter() override {
    if (!typeFromStandardInput_) return true;
    // Scripted events arrive before any more standard input is read.
    if (!script_.empty()) return true;
    if (standardInputKeyDown_ != 0) {
      headless::ScriptKeyUp(standardInputKeyDown_);
      standardInputKeyDown_ = 0;
      return true;
    }
    if (standardInputEnded_) return false;
    for (;;) {
      unsigned char byte = 0;
      const ssize_t got = read(STDIN_FILENO, &byte, 1);
      // An interrupted read is retried. End of input or an error ends typing for good, and later
      // requests return false.
      if (got < 0 && errno == EINTR) continue;
      if (got != 1) {
        standardInputEnded_ = true;
        return false;
      }
      // "\r\n" types one Enter, but "\n\n" types two, because only a line feed right after a
      // return is dropped.
      const bool lineFeedOfReturn = byte == '\n' && lastByteWasReturn_;
      lastByteWasReturn_ = byte == '\r';
      if (lineFeedOfReturn) continue;
      // A character without a key arrives as kMsgChar and gives 0, so the next request reads a new
      // byte instead of sending a key-up.
      standardInputKeyDown_ = PressCharacterKey(byte);
      return true;
    }
  }

  bool SetClipboardText(const std::string& text) override {
    if (!clipboardUsable_) return false;
    clipboard_ = text;
    clipboardHasText_ = true;
    return true;
  }
  bool GetClipboardText(std::string& text) override {
    if (!clipboardUsable_ || !clipboardHasText_) return false;
    text = clipboard_;
    return true;
  }
  void ShowMessageBox(const std::string& title, const std::string& text) override {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    // Every box is printed and also kept for tests to read.
    messageBoxes_.push_back({title, text});
  }

  DisplayBackend& Display() override { return HeadlessDisplayBackend(); }

  // ---- Script ----
  void Add(const Message& message, int sideKey = 0) {
    script_.push_back({message, sideKey});
    NoteScriptChange();
  }
  void Hold(int virtualKey, const KeyHold& hold) {
    holds_[virtualKey] = hold;
    NoteScriptChange();
    // The key counts as held at once, before any query.
    SetAsyncKeyHeld(virtualKey, true);
  }
  void Release(int virtualKey) {
    holds_.erase(virtualKey);
    NoteScriptChange();
    SetAsyncKeyHeld(virtualKey, false);
  }
  // Key queries need BeforeKeyQuery only while a scripted event waits or a key hold is scripted.
  void NoteScriptChange() { SetKeyQueriesNeedBackend(!script_.empty() || !holds_.empty()); }
  void Reset() {
    *this = HeadlessSystem{};
    NoteScriptChange();
  }

  headless::WindowRecord window_;
  bool failNextCreate_ = false;
  bool clipboardUsable_ = true;
  bool clipboardHasText_ = false;
  std::string clipboard_;
  std::vector<headless::ShownMessageBox> messageBoxes_;
  std::vector<ScriptedEvent> script_;
  std::map<int, KeyHold> holds_;
  bool shiftDown_ = false;
  bool typeFromStandardInput_ = false;
  bool standardInputEnded_ = false;
  bool lastByteWasReturn_ = false;
  int standardInputKeyDown_ = 0;  // the key of the last byte typed, until the next request
};

HeadlessSystem gHeadless;

Message MakeMessage(uint32_t id, uint64_t wParam = 0, int64_t lParam = 0) {
  Message message;
  message.id = id;
  message.wParam = wParam;
  message.lParam = lParam;
  return message;
}

bool IsLetterKey(int virtualKey) { return virtualKey >= kVkA && virtualKey <= kVkZ; }
bool IsDigitKey(int virtualKey) { return virtualKey >= kVk0 && virtualKey <= kVk9; }

// What a key types by itself on a plain layout.
uint8_t CharacterOfKey(int virtualKey, bool shift) {
  // Letter key codes are used as the uppercase character: unshifted, adding 32 gives the lowercase
  // one.
  if (IsLetterKey(virtualKey)) return static_cast<uint8_t>(shift ? virtualKey : virtualKey + 32);
  if (IsDigitKey(virtualKey) || virtualKey == kVkSpace) return static_cast<uint8_t>(virtualKey);
  return 0;
}

// The key that types a character, with the character the key-down carries (key 0: none).
struct KeyForCharacter {
  int virtualKey;
  uint8_t character;
};

KeyForCharacter KeyTyping(uint8_t c) {
  // 'q' gives the 'Q' key carrying 'q'. Uppercase letters use their key without scripting Shift.
  if (c >= 'a' && c <= 'z') return {c - 32, c};
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return {c, c};
  switch (c) {
    case '\b':
      return {kVkBack, 0};
    case '\t':
      return {kVkTab, 0};
    case '\r':
    case '\n':
      return {kVkReturn, 0};
    case 0x1B:
      return {kVkEscape, 0};
    // No key: PressCharacterKey sends the character alone as kMsgChar.
    default:
      return {0, c};
  }
}

// A character's key goes down, typing it; one without a key arrives as a character message.
// Returns the key, 0 for none.
int PressCharacterKey(uint8_t c) {
  KeyForCharacter key = KeyTyping(c);
  if (key.virtualKey == 0) {
    gHeadless.Add(MakeMessage(kMsgChar, key.character));
    return 0;
  }
  headless::ScriptKeyDown(key.virtualKey, key.character);
  return key.virtualKey;
}

// A character typed on its key (down, then up).
void ScriptCharacter(uint8_t c) {
  // Control keys such as Backspace go down carrying character 0, then come up.
  if (const int key = PressCharacterKey(c)) headless::ScriptKeyUp(key);
}

}  // namespace

WindowSystem& HeadlessWindowSystem() { return gHeadless; }

void TypeFromStandardInput(bool on) { gHeadless.typeFromStandardInput_ = on; }

namespace headless {
namespace {

// Mouse buttons held by script, sent as wParam with every later mouse message.
uint64_t gScriptedButtons = 0;

uint64_t ButtonMask(MouseButton button) {
  switch (button) {
    case MouseButton::Left:
      return kMouseButtonLeft;
    case MouseButton::Right:
      return kMouseButtonRight;
    // Any other button counts as the middle one.
    default:
      return kMouseButtonMiddle;
  }
}

uint32_t ButtonMessage(MouseButton button, bool down) {
  switch (button) {
    case MouseButton::Left:
      return down ? kMsgLButtonDown : kMsgLButtonUp;
    case MouseButton::Right:
      return down ? kMsgRButtonDown : kMsgRButtonUp;
    default:
      return down ? kMsgMButtonDown : kMsgMButtonUp;
  }
}

int LeftSideOf(int virtualKey) {
  if (virtualKey == kVkShift) return kVkLShift;
  if (virtualKey == kVkControl) return kVkLControl;
  if (virtualKey == kVkMenu) return kVkLMenu;
  return 0;
}

}  // namespace

// The window is destroyed and windowing shut down before the scripted state and queues are
// cleared, and the devices after them.
void ResetHeadlessPlatform() {
  DestroyMainWindow();
  ShutDownPlatformWindowing();
  gHeadless.Reset();
  gScriptedButtons = 0;
  ResetMessageQueueAndKeys();
  ResetHeadlessInputDevices();
  ResetFakeControlDevices();
}

void ScriptKeyDown(int virtualKey, uint8_t character) {
  Message message = MakeMessage(kMsgKeyDown, static_cast<uint64_t>(virtualKey));
  message.character = character;
  // Shift held by script makes ScriptKeyPress type uppercase letters.
  if (virtualKey == kVkShift) gHeadless.shiftDown_ = true;
  gHeadless.Add(message, LeftSideOf(virtualKey));
}

void ScriptKeyUp(int virtualKey) {
  if (virtualKey == kVkShift) gHeadless.shiftDown_ = false;
  gHeadless.Add(MakeMessage(kMsgKeyUp, static_cast<uint64_t>(virtualKey)), LeftSideOf(virtualKey));
}

// Always the unshifted character, whatever Shift state is scripted.
uint8_t CharacterTypedByKey(int virtualKey) { return platform::CharacterOfKey(virtualKey, false); }

void ScriptKeyPress(int virtualKey) {
  ScriptKeyDown(virtualKey, CharacterOfKey(virtualKey, gHeadless.shiftDown_));
  ScriptKeyUp(virtualKey);
}

void ScriptTypeText(std::string_view text) {
  for (char c : text) ScriptCharacter(static_cast<uint8_t>(c));
}

void ScriptMouseMove(int x, int y) {
  gHeadless.Add(MakeMessage(kMsgMouseMove, gScriptedButtons, PackPoint(x, y)));
}

void ScriptMouseButton(MouseButton button, bool down, int x, int y) {
  if (down)
    gScriptedButtons |= ButtonMask(button);
  else
    gScriptedButtons &= ~ButtonMask(button);
  gHeadless.Add(MakeMessage(ButtonMessage(button, down), gScriptedButtons, PackPoint(x, y)));
}

void ScriptMouseWheel(int notches) {
  // Truncated to 16 bits and placed above the low 16 bits, which hold the buttons. -1 notch gives
  // the 16-bit two's complement of kWheelDeltaPerNotch negated.
  uint64_t delta = static_cast<uint16_t>(static_cast<int16_t>(notches * kWheelDeltaPerNotch));
  gHeadless.Add(MakeMessage(kMsgMouseWheel, gScriptedButtons | (delta << 16)));
}

void ScriptActivation(bool active) {
  gHeadless.Add(MakeMessage(kMsgActivate, active ? kActivateActive : kActivateInactive));
}

void ScriptWindowMove(int x, int y) {
  // The window record changes at once; the message arrives at the next pump.
  gHeadless.window_.x = x;
  gHeadless.window_.y = y;
  gHeadless.Add(MakeMessage(kMsgMove, 0, PackPoint(x, y)));
}

void ScriptWindowResize(int width, int height) {
  gHeadless.window_.width = width;
  gHeadless.window_.height = height;
  gHeadless.Add(MakeMessage(kMsgSize, 0, PackPoint(width, height)));
}

void ScriptPaint() { gHeadless.Add(MakeMessage(kMsgPaint)); }
void ScriptCloseRequest() { gHeadless.Add(MakeMessage(kMsgClose)); }

void SetKeyHeld(int virtualKey, bool held) {
  // Any scripted hold is dropped first, so a key set held stays held without BeforeKeyQuery
  // releasing it.
  gHeadless.Release(virtualKey);
  if (held) SetAsyncKeyHeld(virtualKey, true);
}

void HoldKeyForQueries(int virtualKey, int count) {
  // A count of 0 or less releases the key.
  if (count <= 0) return gHeadless.Release(virtualKey);
  KeyHold hold;
  hold.queriesLeft = count;
  gHeadless.Hold(virtualKey, hold);
}

// Compared with TimeMs at each query of the key.
void HoldKeyUntil(int virtualKey, uint32_t untilMs) {
  KeyHold hold;
  hold.untilTime = true;
  hold.untilMs = untilMs;
  gHeadless.Hold(virtualKey, hold);
}

WindowRecord Window() { return gHeadless.window_; }
void FailNextWindowCreate() { gHeadless.failNextCreate_ = true; }
void SetClipboardUsable(bool usable) { gHeadless.clipboardUsable_ = usable; }
const std::vector<ShownMessageBox>& ShownMessageBoxes() { return gHeadless.messageBoxes_; }

}  // namespace headless
}  // namespace qm::platform
