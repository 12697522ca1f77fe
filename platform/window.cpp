// The message queue, the asynchronous key state and the calls that route the main window's
// operations to the backend in use.
#include "platform/window.h"

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>

#include "platform/clock.h"
#include "platform/input_devices.h"
#include "platform/keys.h"
#include "platform/window_system.h"

namespace qm::platform {
namespace {

// The pending quit is kept apart from the deque. That way it is handed out only once every queued
// message is gone, and the queue limit can never drop it.
struct QueueState {
  std::mutex mutex;
  std::deque<Message> messages;
  bool quitRequested = false;
  int quitExitCode = 0;
};

// Held keys and keys pressed since their last query, by virtual key.
struct KeyState {
  // Indexed by virtual key, and IsValidKey keeps index 0 and anything out of range away from it.
  std::array<bool, kVirtualKeyCount> held{};
  // Set on an up-to-down change and cleared when the key is queried. It becomes bit 0 of
  // GetAsyncKeyState.
  std::array<bool, kVirtualKeyCount> pressedSinceQuery{};
};

// The mouse's motion not yet taken, guarded by the queue's mutex.
struct MotionState {
  bool hasPosition = false;  // no position seen yet: the first one only sets where motion starts
  int lastX = 0, lastY = 0;
  // Totals since the last TakeMouseMotion, which zeroes them.
  int dx = 0, dy = 0;
  int wheelDelta = 0;  // kWheelDeltaPerNotch per notch
};

QueueState gQueue;
KeyState gKeys;
MotionState gMotion;
// Null means no backend was chosen, and ActiveWindowSystem then answers with the headless one.
WindowSystem* gSystem = nullptr;
// Set when the main window is created and cleared when it is destroyed. While it is null,
// DispatchMessage uses DefaultWindowProc.
WindowProc gWindowProc = nullptr;

bool IsValidKey(int virtualKey) { return virtualKey > 0 && virtualKey < kVirtualKeyCount; }

bool AnySet(const std::array<bool, kVirtualKeyCount>& flags) {
  return std::find(flags.begin(), flags.end(), true) != flags.end();
}

// After any change of the key state or of the backend's need to see key queries.
void NoteKeyStateChange() {
  // True only when nothing is held, no press is waiting to be queried, and the backend does not
  // need to see queries.
  gKeysAtRest = !ActiveWindowSystem().KeyQueriesNeedBackend() && !AnySet(gKeys.held) &&
                !AnySet(gKeys.pressedSinceQuery);
}

void MarkKey(int virtualKey, bool held) {
  if (!IsValidKey(virtualKey)) return;
  // Only an up-to-down change sets the flag. Repeated key-downs of a key already held do not set
  // it again.
  if (held && !gKeys.held[virtualKey]) gKeys.pressedSinceQuery[virtualKey] = true;
  gKeys.held[virtualKey] = held;
  NoteKeyStateChange();
}

// A generic modifier (shift, control, alt) stays held while either of its sides is held.
void MarkGenericModifierFromSides(int genericKey) {
  int left = 0;
  // The right side is taken to be the constant just after the left one (left + 1).
  if (genericKey == kVkShift)
    left = kVkLShift;
  else if (genericKey == kVkControl)
    left = kVkLControl;
  else if (genericKey == kVkMenu)
    left = kVkLMenu;
  if (!left) return;
  // For example, if both shift keys are down and the left is released, shift stays held because
  // the right still is.
  gKeys.held[genericKey] = gKeys.held[left] || gKeys.held[left + 1];
  NoteKeyStateChange();
}

bool IsKeyMessage(uint32_t id) {
  return id == kMsgKeyDown || id == kMsgKeyUp || id == kMsgSysKeyDown || id == kMsgSysKeyUp;
}

void UpdateKeysFromMessage(const Message& message, int sideKey) {
  if (IsKeyMessage(message.id)) {
    bool down = message.id == kMsgKeyDown || message.id == kMsgSysKeyDown;
    MarkKey(static_cast<int>(message.wParam), down);
    // The message's key is the generic one. MarkKey has just set it from this message alone, so it
    // is then recomputed from both sides.
    if (sideKey) {
      MarkKey(sideKey, down);
      MarkGenericModifierFromSides(static_cast<int>(message.wParam));
    }
    return;
  }
  switch (message.id) {
    // Mouse buttons are tracked as virtual keys, so GetAsyncKeyState answers for them too.
    case kMsgLButtonDown:
      MarkKey(kVkLButton, true);
      break;
    case kMsgLButtonUp:
      MarkKey(kVkLButton, false);
      break;
    case kMsgRButtonDown:
      MarkKey(kVkRButton, true);
      break;
    case kMsgRButtonUp:
      MarkKey(kVkRButton, false);
      break;
    case kMsgMButtonDown:
      MarkKey(kVkMButton, true);
      break;
    case kMsgMButtonUp:
      MarkKey(kVkMButton, false);
      break;
    default:
      break;
  }
}

bool CarriesMousePosition(uint32_t id) {
  return id == kMsgMouseMove || id == kMsgLButtonDown || id == kMsgLButtonUp || id == kMsgRButtonDown ||
         id == kMsgRButtonUp || id == kMsgMButtonDown || id == kMsgMButtonUp;
}

// Adds what a mouse message tells of the motion (the queue's mutex held).
void UpdateMotionFromMessage(const Message& message) {
  // The wheel carries no position, so it only adds to the wheel total.
  if (message.id == kMsgMouseWheel) {
    gMotion.wheelDelta += WheelDelta(message.wParam);
    return;
  }
  if (!CarriesMousePosition(message.id)) return;
  const int x = PointX(message.lParam);
  const int y = PointY(message.lParam);
  // Relative motion is the difference from the last position. From (100, 50), a message at (103,
  // 48) adds dx 3 and dy -2.
  if (gMotion.hasPosition) {
    gMotion.dx += x - gMotion.lastX;
    gMotion.dy += y - gMotion.lastY;
  }
  gMotion.hasPosition = true;
  gMotion.lastX = x;
  gMotion.lastY = y;
}

// The character a key-down types when the backend attached none: the control keys' codes.
uint8_t ControlCharacterForKey(uint64_t virtualKey) {
  // For example, Return with no attached character types 13; keys not listed type nothing.
  switch (virtualKey) {
    case kVkBack:
      return 8;
    case kVkTab:
      return 9;
    case kVkReturn:
      return 13;
    case kVkEscape:
      return 27;
    default:
      return 0;
  }
}

}  // namespace

bool gKeysAtRest = true;

WindowSystem& ActiveWindowSystem() { return gSystem ? *gSystem : HeadlessWindowSystem(); }

void WindowSystem::SetKeyQueriesNeedBackend(bool need) {
  keyQueriesNeedBackend_ = need;
  NoteKeyStateChange();
}

// ---- Backend in use --------------------------------------------------------------------------

WindowSystem* ChosenWindowSystem() { return gSystem; }
void SetChosenWindowSystem(WindowSystem* system) {
  gSystem = system;
  NoteKeyStateChange();
}

WindowBackend CurrentWindowBackend() { return ActiveWindowSystem().Kind(); }

// The window is destroyed while gSystem still points at its backend. Clearing gSystem afterwards
// sends later calls to the headless backend.
void ShutDownPlatformWindowing() {
  if (!gSystem) return;
  DestroyMainWindow();
  gSystem->Close();
  gSystem = nullptr;
  NoteKeyStateChange();
}

// ---- The main window ------------------------------------------------------------------------

bool CreateMainWindow(const std::string& title, int width, int height, WindowProc proc) {
  WindowSystem& system = ActiveWindowSystem();
  // Only one main window at a time: a second create fails and leaves the first window as it was.
  if (system.WindowExists()) return false;
  if (!system.CreateWindow(title, width, height)) return false;
  gWindowProc = proc;
  return true;
}

void DestroyMainWindow() {
  WindowSystem& system = ActiveWindowSystem();
  if (!system.WindowExists()) return;
  Message destroy;
  destroy.id = kMsgDestroy;
  destroy.timeMs = TimeMs();
  // Dispatched before the backend destroys the window, while the window procedure is still set, so
  // the procedure sees kMsgDestroy.
  DispatchMessage(destroy);
  system.DestroyWindow();
  gWindowProc = nullptr;
}

bool MainWindowExists() { return ActiveWindowSystem().WindowExists(); }
void SetMainWindowTitle(const std::string& title) { ActiveWindowSystem().SetTitle(title); }
void RestoreMainWindow() { ActiveWindowSystem().Restore(); }
void SetMainWindowPlacement(int x, int y, int width, int height) {
  ActiveWindowSystem().SetPlacement(x, y, width, height);
}
int ScreenWidth() { return ActiveWindowSystem().ScreenWidth(); }
int ScreenHeight() { return ActiveWindowSystem().ScreenHeight(); }
void ShowSystemCursor(bool show) { ActiveWindowSystem().ShowCursor(show); }

void MoveSystemPointer(int x, int y) {
  ActiveWindowSystem().PumpEvents();  // motion before the move still counts
  ActiveWindowSystem().MovePointer(x, y);
  std::lock_guard<std::mutex> lock(gQueue.mutex);
  // If the backend reports the warp itself as motion, that report lands on the new place and adds
  // nothing.
  gMotion.hasPosition = true;  // motion from here on starts at the new place
  gMotion.lastX = x;
  gMotion.lastY = y;
}

// ---- The message queue ----------------------------------------------------------------------

bool PeekMessage(Message& out, bool remove) {
  // Pumping first lets events that are already pending reach the queue before the check.
  ActiveWindowSystem().PumpEvents();
  std::lock_guard<std::mutex> lock(gQueue.mutex);
  if (!gQueue.messages.empty()) {
    out = gQueue.messages.front();
    if (remove) gQueue.messages.pop_front();
    return true;
  }
  // A quit is reported only once the queue is empty, and a peek without remove leaves it pending.
  if (!gQueue.quitRequested) return false;
  out = Message{};
  out.id = kMsgQuit;
  // The exit code is sign-extended, so -1 arrives as all 64 bits set.
  out.wParam = static_cast<uint64_t>(static_cast<int64_t>(gQueue.quitExitCode));
  out.timeMs = TimeMs();
  if (remove) gQueue.quitRequested = false;
  return true;
}

bool PostMessage(const Message& message) {
  std::lock_guard<std::mutex> lock(gQueue.mutex);
  // At the limit the message is refused and the caller gets false.
  if (gQueue.messages.size() >= static_cast<std::size_t>(kMessageQueueLimit)) return false;
  gQueue.messages.push_back(message);
  return true;
}

void PostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> lock(gQueue.mutex);
  gQueue.quitRequested = true;
  gQueue.quitExitCode = exitCode;
}

void TranslateMessage(const Message& message) {
  if (message.id != kMsgKeyDown) return;
  uint8_t character = message.character ? message.character : ControlCharacterForKey(message.wParam);
  if (!character) return;
  Message typed;
  typed.id = kMsgChar;
  typed.wParam = character;
  typed.lParam = message.lParam;
  typed.timeMs = message.timeMs;
  std::lock_guard<std::mutex> lock(gQueue.mutex);
  // Pushed to the front so the character is read right after its key-down, ahead of anything
  // queued later.
  gQueue.messages.push_front(typed);
}

int64_t DispatchMessage(const Message& message) {
  if (gWindowProc) return gWindowProc(message);
  return DefaultWindowProc(message);
}

int64_t DefaultWindowProc(const Message& message) {
  if (message.id == kMsgClose) PostQuitMessage(0);
  return 0;
}

void DeliverInputMessage(const Message& message, int sideKey) {
  UpdateKeysFromMessage(message, sideKey);
  if (message.id == kMsgActivate && message.wParam == kActivateInactive) LoseFocusDevices();
  std::lock_guard<std::mutex> lock(gQueue.mutex);
  UpdateMotionFromMessage(message);
  // Consecutive moves are merged into the newest one. Motion was already added above, so merging
  // loses no dx or dy.
  if (message.id == kMsgMouseMove && !gQueue.messages.empty() && gQueue.messages.back().id == kMsgMouseMove) {
    gQueue.messages.back() = message;
    return;
  }
  // At the limit the message is dropped, but the key and motion state it carried were already
  // updated.
  if (gQueue.messages.size() >= static_cast<std::size_t>(kMessageQueueLimit)) return;
  gQueue.messages.push_back(message);
}

void ResetMessageQueueAndKeys() {
  {
    std::lock_guard<std::mutex> lock(gQueue.mutex);
    gQueue.messages.clear();
    gQueue.quitRequested = false;
    gQueue.quitExitCode = 0;
    gMotion = MotionState{};
  }
  gKeys = KeyState{};
  NoteKeyStateChange();
}

MouseMotion TakeMouseMotion() {
  // Pumping first counts motion up to now. The totals are then read and zeroed under one lock, so
  // no motion falls between the two.
  ActiveWindowSystem().PumpEvents();
  std::lock_guard<std::mutex> lock(gQueue.mutex);
  MouseMotion motion;
  motion.dx = gMotion.dx;
  motion.dy = gMotion.dy;
  motion.wheel = gMotion.wheelDelta;
  gMotion.dx = 0;
  gMotion.dy = 0;
  gMotion.wheelDelta = 0;
  return motion;
}

bool RequestTypedCharacter() { return ActiveWindowSystem().RequestTypedCharacter(); }

// ---- Asynchronous key state -----------------------------------------------------------------

void SetAsyncKeyHeld(int virtualKey, bool held) { MarkKey(virtualKey, held); }

namespace {

// GetAsyncKeyState, inlined into the calls that query keys.
[[gnu::always_inline]] inline int16_t QueryKeyState(int virtualKey) {
  if (!IsValidKey(virtualKey)) return 0;
  WindowSystem& system = ActiveWindowSystem();
  // The backend may update the key state before it is read.
  if (system.KeyQueriesNeedBackend()) system.BeforeKeyQuery(virtualKey);
  // The 0x8000 bit makes the result negative while the key is held, and bit 0 marks a press since
  // the last query.
  uint16_t state = gKeys.held[virtualKey] ? 0x8000u : 0u;
  if (gKeys.pressedSinceQuery[virtualKey]) {
    state |= 1u;
    // Reading uses the press up, so the next query reports it only after a new press.
    gKeys.pressedSinceQuery[virtualKey] = false;
    NoteKeyStateChange();
  }
  return static_cast<int16_t>(state);
}

}  // namespace

int16_t GetAsyncKeyState(int virtualKey) { return QueryKeyState(virtualKey); }

// This short-circuits: when the first key answers nonzero, the second is not queried and its
// pressed flag stays set.
bool QueryEitherKey(int first, int second) { return QueryKeyState(first) != 0 || QueryKeyState(second) != 0; }

}  // namespace qm::platform
