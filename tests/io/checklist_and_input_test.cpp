// The checklist, its fillers' rules, and the keyboard and mouse state with the gates and lost
// devices of ReadInputState.
#include <gtest/gtest.h>

#include <string>

#include "io/input_state.h"
#include "io/io_subsystem.h"
#include "platform/headless/scripted_devices.h"
#include "platform/headless/scripted_input.h"
#include "platform/input_devices.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "runtime/checklist.h"
#include "runtime/frame_services.h"

namespace qm {
namespace {

TEST(ChecklistTest, ResetGivesEveryEntryMinusOneAndAnEmptyText) {
  Checklist.count = 7;
  Checklist.exists = Checklist.hasValues = Checklist.hasStrings = 1;
  Checklist.entries[511].d = 3;
  SetChecklistText(511, "mode");
  ResetChecklist();
  EXPECT_EQ(Checklist.count, 0);
  EXPECT_EQ(Checklist.exists + Checklist.hasValues + Checklist.hasStrings, 0);
  for (const ChecklistEntry& entry : Checklist.entries) {
    ASSERT_EQ(entry.a, -1);
    ASSERT_EQ(entry.b, -1);
    ASSERT_EQ(entry.c, -1);
    ASSERT_EQ(entry.d, -1);
    ASSERT_EQ(entry.text, "");
  }
}

TEST(ChecklistTest, TextsAreCutToTheFieldAndEntriesOutsideTheListRefused) {
  EXPECT_TRUE(SetChecklistText(0, std::string(300, 'x')));
  EXPECT_EQ(Checklist.entries[0].text.size(), kChecklistTextLimit);
  EXPECT_FALSE(SetChecklistText(512, "x"));
  EXPECT_FALSE(SetChecklistText(-1, "x"));
  ResetChecklist();
}

// Every filler goes through ChecklistBegin / ChecklistAppend: past the 512th entry nothing is
// written, and a filler without values (or texts) leaves those fields as they were.
TEST(ChecklistTest, AFillerOf600EntriesKeepsTheFirst512) {
  ResetChecklist();
  ChecklistBegin(true, true);
  int32_t appended = 0;
  for (int32_t i = 0; i < 600; ++i) {
    ChecklistEntry* entry = ChecklistAppend("entry " + std::to_string(i));
    if (entry == nullptr) continue;
    entry->a = i;
    ++appended;
  }
  ChecklistEnd(true);
  EXPECT_EQ(appended, kChecklistEntries);
  EXPECT_EQ(Checklist.count, kChecklistEntries);
  EXPECT_EQ(Checklist.entries[511].a, 511);
  EXPECT_EQ(Checklist.entries[511].text, "entry 511");
  EXPECT_EQ(Checklist.exists, 1);

  ChecklistBegin(false, true);
  ChecklistAppend(std::string(300, 'y'));
  ChecklistEnd(false);
  EXPECT_EQ(Checklist.count, 1);
  EXPECT_EQ(Checklist.entries[0].text, std::string(kChecklistTextLimit, 'y'));
  EXPECT_EQ(Checklist.entries[0].a, 0) << "a text-only filler leaves the values";
  EXPECT_EQ(Checklist.hasValues + Checklist.exists, 0);
  ChecklistBegin(true, false);
  ChecklistAppend()->b = 5;
  EXPECT_EQ(Checklist.entries[0].text, std::string(kChecklistTextLimit, 'y'))
      << "a value-only filler leaves texts";
  ResetChecklist();
}

InputDeviceReading gReading;
InputDeviceReading ScriptedReading() { return gReading; }

class InputStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::ResetHeadlessPlatform();
    SetInputDeviceReader(ScriptedReading);
    gReading = InputDeviceReading{};
    MouseState = MouseStateRecord{};
    KeyboardState.fill(0);
  }
  void TearDown() override {
    SetInputDeviceReader(nullptr);
    platform::UnacquireInputDevices();
    platform::headless::ResetHeadlessPlatform();
  }
};

// The wheel moves 120 a notch, as the device reports it: one notch takes the position (0..99)
// from 50 to an end, while the total keeps counting.
TEST_F(InputStateTest, MouseMotionIsSummedAndThePositionKeptOnTheDisplay) {
  struct Case {
    int32_t dx, dy, dz;
    int32_t x, y, z;
  };
  const Case cases[] = {{10, -5, 120, 330, 235, 99},
                        {1000, 1000, -240, 639, 479, 0},
                        {-5000, -5000, 60, 0, 0, 60},
                        {0, 0, 120, 0, 0, 99}};
  InputReadContext context;
  for (const Case& c : cases) {
    gReading.dx = c.dx;
    gReading.dy = c.dy;
    gReading.dz = c.dz;
    gReading.buttons = 1 + 2 + 4 + 8;
    ReadInputState(context);
    EXPECT_EQ(MouseState.x, c.x);
    EXPECT_EQ(MouseState.y, c.y);
    EXPECT_EQ(MouseState.z, c.z);
    EXPECT_EQ(MouseState.buttons, 15);
  }
  EXPECT_EQ(MouseState.moveX, 10 + 1000 - 5000);
  ClearMouseMovement();
  EXPECT_EQ(MouseState.moveX, 0);
  EXPECT_EQ(MouseState.moveY, 0);
  EXPECT_EQ(MouseState.moveZ, 120 - 240 + 60 + 120) << "the wheel movement stays";
  ResetMouseState();
  EXPECT_EQ(MouseState.x, 320);
  EXPECT_EQ(MouseState.y, 240);
  EXPECT_EQ(MouseState.z, 50);
  EXPECT_EQ(MouseState.buttons, 0);
  ResetMouseState(800, 600);  // the centre of the run's display
  EXPECT_EQ(MouseState.x, 400);
  EXPECT_EQ(MouseState.y, 300);
}

TEST_F(InputStateTest, ThePositionStaysWhenTheWindowMovesThePointerAndTheEditorReadsNoMouse) {
  gReading.dx = 7;
  gReading.buttons = 2;
  gReading.keys[30] = 0x80;
  InputReadContext windowed;
  windowed.mouseFromDevice = false;
  ReadInputState(windowed);
  EXPECT_EQ(MouseState.x, 320);
  EXPECT_EQ(MouseState.buttons, 0);
  EXPECT_EQ(MouseState.moveX, 7);

  InputReadContext editor;
  editor.readMouse = false;
  ReadInputState(editor);
  EXPECT_EQ(MouseState.moveX, 7);
  EXPECT_EQ(KeyboardState[30], 0x80) << "the keyboard is read in every mode";
}

// The headless keyboard: held virtual keys read as the scan codes of their keys, and scan codes
// scripted by number (keypad Enter has no virtual key of its own) read as themselves.
TEST_F(InputStateTest, HeldKeysReadAsTheirScanCodes) {
  SetInputDeviceReader(nullptr);
  platform::AcquireInputDevices();
  const struct {
    int virtualKey;
    uint8_t scanCode;
  } keys[] = {{platform::kVkEscape, 1},
              {'A', 30},
              {platform::kVkF1, 59},
              {platform::kVkF12, 88},
              {platform::kVkUp, 200},
              {platform::kVkDown, 208},
              {platform::kVkLeft, 203},
              {platform::kVkRight, 205},
              {platform::kVkLControl, 29},
              {platform::kVkRControl, 157},
              {platform::kVkLShift, 42},
              {platform::kVkRShift, 54},
              {platform::kVkReturn, 28},
              {platform::kVkSpace, 57},
              {'0', 11}};
  for (const auto& key : keys) {
    EXPECT_EQ(platform::ScanCodeOfVirtualKey(key.virtualKey), key.scanCode);
    platform::headless::SetKeyHeld(key.virtualKey, true);
    ReadInputState(InputReadContext{});
    EXPECT_NE(KeyboardState[key.scanCode], 0) << key.virtualKey;
    platform::headless::SetKeyHeld(key.virtualKey, false);
    ReadInputState(InputReadContext{});
    EXPECT_EQ(KeyboardState[key.scanCode], 0) << key.virtualKey;
  }
  platform::headless::SetScanCodeHeld(156, true);
  ReadInputState(InputReadContext{});
  EXPECT_EQ(KeyboardState[156], 0x80);
  EXPECT_EQ(KeyboardState[28], 0) << "keypad Enter is not Return";
}

// The default reader takes the motion of the window backend's mouse messages: the position moves
// by it and the move counters sum it; the wheel counts 120 a notch.
TEST_F(InputStateTest, ThePlatformsMouseMessagesMoveTheMouse) {
  SetInputDeviceReader(nullptr);
  platform::AcquireInputDevices();
  platform::headless::ScriptMouseMove(50, 50);
  platform::headless::ScriptMouseMove(60, 45);
  platform::headless::ScriptMouseWheel(1);
  ReadInputState(InputReadContext{});
  EXPECT_EQ(MouseState.x, 330);
  EXPECT_EQ(MouseState.y, 235);
  EXPECT_EQ(MouseState.z, 99);
  EXPECT_EQ(MouseState.moveX, 10);
  EXPECT_EQ(MouseState.moveY, -5);
  EXPECT_EQ(MouseState.moveZ, 120);
  platform::headless::ScriptMouseMove(58, 45);
  platform::headless::ScriptMouseWheel(-2);
  ReadInputState(InputReadContext{});
  EXPECT_EQ(MouseState.x, 328);
  EXPECT_EQ(MouseState.moveX, 8);
  EXPECT_EQ(MouseState.moveZ, -120);
  EXPECT_EQ(MouseState.z, 0);
}

// The order of ReadInputState's gates: an inactive window reads nothing and answers 1, a display
// not ready reads nothing and answers 0, the editor's input mode reads the keyboard only.
TEST_F(InputStateTest, TheGatesComeInTheirOrder) {
  SetInputDeviceReader(nullptr);
  struct Row {
    const char* name;
    bool inputActive, displayReady, readMouse;
    int32_t result;
    bool keyboardRead, mouseRead;
  };
  const Row rows[] = {
      {"inactive", false, true, true, 1, false, false},
      {"inactive and not ready", false, false, true, 1, false, false},
      {"display not ready", true, false, true, 0, false, false},
      {"editor", true, true, false, 0, true, false},
      {"program", true, true, true, 0, true, true},
  };
  for (const Row& row : rows) {
    KeyboardState.fill(0);
    MouseState = MouseStateRecord{};
    platform::AcquireInputDevices();
    platform::headless::SetScanCodeHeld(200, true);
    platform::headless::ScriptMouseWheel(1);
    InputReadContext context;
    context.inputActive = row.inputActive;
    context.displayReady = row.displayReady;
    context.readMouse = row.readMouse;
    EXPECT_EQ(ReadInputState(context), row.result) << row.name;
    EXPECT_EQ(KeyboardState[200] != 0, row.keyboardRead) << row.name;
    EXPECT_EQ(MouseState.moveZ != 0, row.mouseRead) << row.name;
    platform::TakeMouseMotion();  // the wheel not read stays out of the next row
  }
}

// A device lost (the focus went and came back, the fault hook, the end of a run) is acquired
// again and read once more: that read answers 1 and has the state; the next answers 0.
TEST_F(InputStateTest, ALostDeviceIsReadAgainAndAnswersOne) {
  SetInputDeviceReader(nullptr);
  const struct {
    const char* name;
    void (*lose)();
  } ways[] = {
      {"focus",
       [] {
         platform::headless::ScriptActivation(false);
         platform::headless::ScriptActivation(true);
         platform::TakeMouseMotion();  // the events arrive
       }},
      {"fault hook", [] { platform::headless::LoseInputDevices(); }},
      {"run end", [] { platform::UnacquireInputDevices(); }},
  };
  for (const auto& way : ways) {
    platform::AcquireInputDevices();
    EXPECT_EQ(ReadInputState(InputReadContext{}), 0) << way.name;
    way.lose();
    platform::headless::SetScanCodeHeld(57, true);
    EXPECT_EQ(ReadInputState(InputReadContext{}), 1) << way.name;
    EXPECT_EQ(KeyboardState[57], 0x80) << way.name;
    EXPECT_EQ(ReadInputState(InputReadContext{}), 0) << way.name;
    platform::headless::SetScanCodeHeld(57, false);
  }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// io's record: the run start resets the checklist and the mouse, the end of a frame clears the
// mouse's motion, through the steps and services the run loop calls.
TEST(IoSubsystemTest, TheRunStartAndTheFrameEndReachTheInputState) {
  Checklist.count = 3;
  MouseState.x = 5;
  kIoSubsystem.runStart();
  EXPECT_EQ(Checklist.count, 0);
  EXPECT_EQ(MouseState.x, 320);

  MouseState.moveX = 4;
  MouseState.moveZ = 2;
  kIoSubsystem.services.input->ClearFrameMotion();
  EXPECT_EQ(MouseState.moveX, 0);
  EXPECT_EQ(MouseState.moveZ, 2);
}

}  // namespace
}  // namespace qm
