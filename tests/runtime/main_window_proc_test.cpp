// The main window procedure with scripted messages: the break keys by input mode and escape-key
// setting, activation by input mode, window mode and ALWAYS ACTIVE, the snapshot key's file
// names, typed characters, the mouse of a program in a window, and the close request.
#include "runtime/main_window_proc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "platform/keys.h"
#include "recording_services.h"
#include "runtime/print_input.h"
#include "runtime/system_flags.h"

namespace qm::test {
namespace {

// Records what the window procedure asks of the display. MouseFollowsDevice is false only when
// window mode is on and the pointer is hidden, which is the one combination where the mouse test
// expects window coordinates to reach the system.
class WindowDisplay : public RecordingDisplay {
 public:
  using RecordingDisplay::RecordingDisplay;
  bool WindowModeOn() override { return windowModeOn; }
  bool MouseFollowsDevice() override { return pointerShown || !windowModeOn; }
  // Every request is appended, so the snapshot test can compare the whole sequence of chosen file
  // names in order.
  void RequestScreenSnapshot(const std::string& fileName) override { snapshots.push_back(fileName); }
  bool windowModeOn = false;
  bool pointerShown = false;
  std::vector<std::string> snapshots;
};

// Keeps the last position and buttons that the window procedure forwarded, so a test can see
// whether a mouse message reached the system at all.
class WindowMouse : public RecordingSystem {
 public:
  using RecordingSystem::RecordingSystem;
  void SetMousePositionFromWindow(int32_t x, int32_t y) override {
    mouseX = x;
    mouseY = y;
  }
  void SetMouseButtonsFromWindow(uint16_t buttons) override { mouseButtons = buttons; }
  // All three start at -1 so a test can tell a forwarded 0 (buttons released) from no forward.
  int32_t mouseX = -1, mouseY = -1, mouseButtons = -1;
};

class MainWindowProcTest : public CoreTest {
 protected:
  // Resets the global flags before the recording services are installed so no test inherits flags
  // from another, then creates the main window with MainWindowProc so that Send has a window to
  // dispatch to.
  void SetUp() override {
    CoreTest::SetUp();
    SystemFlags = SystemFlagsState{};
    record_.services = ServicesOf(display_, engine3d_, sound_, system_);
    Install({&record_});
    // ASSERT ends SetUp when the window can't be made, since every later Send would need it.
    ASSERT_TRUE(platform::CreateMainWindow("Quillmoor Editor", 640, 480, MainWindowProc));
  }
  void TearDown() override {
    SystemFlags = SystemFlagsState{};
    CoreTest::TearDown();
  }

  // Builds one message and dispatches it through the platform layer, returning the procedure's
  // result; the close test expects 1 from it.
  static int64_t Send(uint32_t id, uint64_t wParam = 0, int64_t lParam = 0) {
    platform::Message message;
    message.id = id;
    message.wParam = wParam;
    message.lParam = lParam;
    return platform::DispatchMessage(message);
  }
  static void KeyDown(int virtualKey) { Send(platform::kMsgKeyDown, static_cast<uint64_t>(virtualKey)); }

  // log_ is declared before the recorders, because they take it at construction and members are
  // initialized in declaration order.
  CallLog log_;
  WindowDisplay display_{log_};
  RecordingEngine3D engine3d_{log_};
  RecordingSound sound_{log_};
  WindowMouse system_{log_};
  // record_ is given the four recorders in SetUp, after they exist.
  Subsystem record_;
};

// Each case sets the input mode, the escape-key setting and both break states, presses one key,
// then checks the quit request and the states. For example, F11 with ESC disabled in the program
// quits and moves F11 from 1 to 2 while F12 stays 1. In the command line all three keys quit and
// the states stay 0, while the editor and dialog screen never quit.
TEST_F(MainWindowProcTest, BreakKeysByInputModeAndEscapeSetting) {
  struct Case {
    const char* what;
    InputMode mode;
    uint8_t escapeEnabled;
    int key;
    bool quit;
    int32_t f11After, f12After;  // from state 1 while the program runs, 0 in the command line
  };
  const Case cases[] = {
      {"ESC in the program", InputMode::Program, 1, platform::kVkEscape, true, 1, 1},
      {"ESC after DISABLE ESCAPEKEY", InputMode::Program, 0, platform::kVkEscape, false, 1, 1},
      {"F11 with ESC disabled", InputMode::Program, 0, platform::kVkF11, true, 2, 1},
      {"F12 with ESC disabled", InputMode::Program, 0, platform::kVkF12, true, 1, 2},
      {"ESC in the command line", InputMode::CommandLine, 1, platform::kVkEscape, true, 0, 0},
      {"F11 in the command line", InputMode::CommandLine, 1, platform::kVkF11, true, 0, 0},
      {"F12 in the command line", InputMode::CommandLine, 1, platform::kVkF12, true, 0, 0},
      {"ESC in the editor", InputMode::Editor, 1, platform::kVkEscape, false, 1, 1},
      {"F12 in the editor", InputMode::Editor, 1, platform::kVkF12, false, 1, 1},
      {"F11 in a dialog screen", InputMode::DialogScreen, 1, platform::kVkF11, false, 1, 1},
      {"another key", InputMode::Program, 1, platform::kVkF10, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetInputMode(c.mode);
    EscapeKeyEnabled = c.escapeEnabled;
    // The starting states follow the comment on f11After: 1 while the program runs, 0 in the
    // command line.
    const int32_t start = c.mode == InputMode::CommandLine ? 0 : 1;
    BreakKeyF11State = start;
    BreakKeyF12State = start;
    KeyDown(c.key);
    EXPECT_EQ(DrainQuit(), c.quit);
    EXPECT_EQ(BreakKeyF11State, c.f11After);
    EXPECT_EQ(BreakKeyF12State, c.f12After);
  }
}

// Each case loses and then regains activation. In full screen with ALWAYS ACTIVE 0, the program or
// command line clears DisplayReady and AppActive and pauses music first. Windowed or ALWAYS ACTIVE
// 1 keeps both flags at 1 without pausing. The editor and dialog screen never pause or resume.
TEST_F(MainWindowProcTest, ActivationByInputModeWindowModeAndAlwaysActive) {
  struct Case {
    InputMode mode;
    bool windowed;
    uint8_t alwaysActive;
    // After losing the activation:
    uint8_t displayReady, appActive;
    bool paused;
    // After getting it back (from a display marked not ready):
    uint8_t displayReadyAgain;
    bool resumed;
  };
  const Case cases[] = {
      {InputMode::Program, false, 0, 0, 0, true, 1, true},
      {InputMode::Program, false, 1, 1, 1, false, 0, false},
      {InputMode::Program, true, 0, 1, 1, false, 1, true},
      {InputMode::Program, true, 1, 1, 1, false, 0, false},
      {InputMode::CommandLine, false, 0, 0, 0, true, 1, true},
      {InputMode::CommandLine, true, 0, 1, 1, false, 1, true},
      {InputMode::Editor, false, 0, 1, 1, false, 0, false},
      {InputMode::Editor, true, 1, 1, 1, false, 0, false},
      {InputMode::DialogScreen, false, 0, 1, 1, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " windowed " << c.windowed
                                    << " always active " << int(c.alwaysActive));
    SetInputMode(c.mode);
    display_.windowModeOn = c.windowed;
    AlwaysActiveFlag = c.alwaysActive;
    // All three flags start at 1 so the deactivation shows which ones it clears; InputActive must
    // drop to 0 in every case.
    DisplayReadyFlag = 1;
    AppActiveFlag = 1;
    InputActiveFlag = 1;
    log_.calls.clear();
    Send(platform::kMsgActivate, platform::kActivateInactive);
    EXPECT_EQ(DisplayReadyFlag, c.displayReady);
    EXPECT_EQ(AppActiveFlag, c.appActive);
    EXPECT_EQ(InputActiveFlag, 0);
    // Pausing is judged by the first logged call only, so PauseAllMusic has to come before
    // anything else the procedure asks of the services.
    const bool paused = !log_.calls.empty() && log_.calls.front() == "PauseAllMusic";
    EXPECT_EQ(paused, c.paused);

    // DisplayReady is forced to 0 so the reactivation shows whether it sets the flag back. It
    // does, with a resume, only in the program or command line with ALWAYS ACTIVE 0.
    DisplayReadyFlag = 0;
    log_.calls.clear();
    // The restore count is taken as a difference, so restores from earlier cases don't matter.
    const int restoresBefore = platform::headless::Window().restoreCount;
    Send(platform::kMsgActivate, platform::kActivateActive);
    EXPECT_EQ(DisplayReadyFlag, c.displayReadyAgain);
    EXPECT_EQ(AppActiveFlag, 1);
    EXPECT_EQ(InputActiveFlag, 1);
    const bool resumed = !log_.calls.empty() && log_.calls.front() == "ResumeAllMusic";
    EXPECT_EQ(resumed, c.resumed);
    // Only the program and command line restore the window exactly once on reactivation, and end
    // with UpdateSound as the last logged call.
    const bool runHasInput = c.mode == InputMode::Program || c.mode == InputMode::CommandLine;
    EXPECT_EQ(platform::headless::Window().restoreCount - restoresBefore, runHasInput ? 1 : 0);
    EXPECT_EQ(!log_.calls.empty() && log_.calls.back() == "UpdateSound", runHasInput);
  }
}

// Three F9 presses in three modes. The empty folder gives snapshot.bmp. With snapshot.bmp and
// snapshot1.bmp present, the next press gives snapshot2.bmp. With every name up to 99 present, the
// last press still gets snapshot99.bmp, so the search stops at 99.
TEST_F(MainWindowProcTest, SnapshotTakesTheFirstFreeNameInEveryMode) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "snapshots";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The trailing slash is needed because base is joined straight to "snapshot".
  gSettings.programFolder = folder.string() + "/";
  // The recording display writes no file, so the test creates the taken names itself; one byte is
  // enough for a name to count as taken.
  auto make = [&](const std::string& name) { std::ofstream(folder / name) << "x"; };
  const std::string base = gSettings.programFolder + "snapshot";

  SetInputMode(InputMode::Editor);
  KeyDown(platform::kVkF9);
  make("snapshot.bmp");
  make("snapshot1.bmp");
  SetInputMode(InputMode::Program);
  KeyDown(platform::kVkF9);
  for (int n = 2; n <= 99; ++n) make("snapshot" + std::to_string(n) + ".bmp");
  SetInputMode(InputMode::DialogScreen);
  KeyDown(platform::kVkF9);
  EXPECT_EQ(display_.snapshots, (std::vector<std::string>{base + ".bmp", base + "2.bmp", base + "99.bmp"}));
  // F9 must not post a quit in any of the three modes.
  EXPECT_FALSE(DrainQuit());
  std::filesystem::remove_all(folder);
}

// Sends 10000 characters with a mouse move after every seventh. The entry buffer must hold them
// all, in order, so mouse moves neither drop nor clear typed text. After that, a character message
// sets the last typed character and a key-up resets it to 0.
TEST_F(MainWindowProcTest, EveryTypedCharacterIsKeptAndOtherMessagesClearTheLast) {
  ResetPrintInputForRun();
  SetInputMode(InputMode::Program);
  std::string typed;
  for (int i = 0; i < 10000; ++i) {
    // Cycles through 1..255 and never sends 0: i = 254 gives 255, and i = 255 gives 1 again.
    const auto c = static_cast<uint8_t>(1 + i % 255);
    typed.push_back(static_cast<char>(c));
    Send(platform::kMsgChar, c);
    // i % 640 keeps the x coordinate inside the 640-pixel-wide window.
    if (i % 7 == 0) Send(platform::kMsgMouseMove, 0, platform::PackPoint(i % 640, 1));
  }
  EXPECT_EQ(PrintInput.entryBuffer, typed);
  Send(platform::kMsgChar, 'z');
  EXPECT_EQ(LastTypedCharacter(), 'z');
  Send(platform::kMsgKeyUp, 'Z');
  EXPECT_EQ(LastTypedCharacter(), 0);
}

// Position and buttons reach the system only for a program in a window with its pointer hidden. A
// left press forwards 1, a right press 2, and either release 0.
TEST_F(MainWindowProcTest, TheWindowsMouseMovesAProgramInAWindowWithItsPointerHidden) {
  struct Case {
    bool windowed, pointerShown;
    bool followsWindow;
  };
  for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(testing::Message() << "windowed " << c.windowed << " pointer shown " << c.pointerShown);
    display_.windowModeOn = c.windowed;
    display_.pointerShown = c.pointerShown;
    system_.mouseX = system_.mouseY = system_.mouseButtons = -1;
    Send(platform::kMsgMouseMove, 0, platform::PackPoint(123, 45));
    EXPECT_EQ(system_.mouseX, c.followsWindow ? 123 : -1);
    EXPECT_EQ(system_.mouseY, c.followsWindow ? 45 : -1);
    const std::pair<uint32_t, int32_t> buttons[] = {{platform::kMsgLButtonDown, 1},
                                                    {platform::kMsgLButtonUp, 0},
                                                    {platform::kMsgRButtonDown, 2},
                                                    {platform::kMsgRButtonUp, 0}};
    for (const auto& [id, expected] : buttons) {
      // Reset before each button message so each expectation covers that one message.
      system_.mouseButtons = -1;
      Send(id, 0, platform::PackPoint(1, 1));
      EXPECT_EQ(system_.mouseButtons, c.followsWindow ? expected : -1);
    }
  }
}

// All six combinations of mode and pointer must return 1 from the close message, post a quit, and
// leave the main window in place.
TEST_F(MainWindowProcTest, ACloseRequestIsAQuitRequestAndTheWindowStays) {
  for (InputMode mode : {InputMode::Program, InputMode::CommandLine, InputMode::Editor}) {
    for (bool pointerShown : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << " pointer " << pointerShown);
      SetInputMode(mode);
      display_.pointerShown = pointerShown;
      EXPECT_EQ(Send(platform::kMsgClose), 1);
      EXPECT_TRUE(DrainQuit());
      EXPECT_TRUE(platform::MainWindowExists());
    }
  }
}

// The overlay records the id of each message passed to it. 'a' in the program and 'c' in the
// editor must not reach it, while 'b' and the Left key sent in the command line must, in that
// order.
TEST_F(MainWindowProcTest, TheCommandLineGetsItsMessagesOnlyWhileItHasTheInput) {
  struct CountingOverlay : CommandLineOverlay {
    void CliWindowProc(const platform::Message& message) override { ids.push_back(message.id); }
    std::vector<uint32_t> ids;
  } overlay;
  // Copies record_ so that the same recorders stay installed and only the command-line overlay is
  // added.
  Subsystem withOverlay = record_;
  withOverlay.services.commandLine = &overlay;
  Install({&withOverlay});
  SetInputMode(InputMode::Program);
  Send(platform::kMsgChar, 'a');
  SetInputMode(InputMode::CommandLine);
  Send(platform::kMsgChar, 'b');
  KeyDown(platform::kVkLeft);
  SetInputMode(InputMode::Editor);
  Send(platform::kMsgChar, 'c');
  EXPECT_EQ(overlay.ids, (std::vector<uint32_t>{platform::kMsgChar, platform::kMsgKeyDown}));
}

}  // namespace
}  // namespace qm::test
