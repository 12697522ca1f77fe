// The joystick: the axes' scale and dead zone, hats as POV words, the headless fake stick read
// into JoystickState, and the joystick queries answering from it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "io/input_state.h"
#include "io/io_commands.h"
#include "io/io_subsystem.h"
#include "io/joystick_state.h"
#include "platform/headless/scripted_devices.h"
#include "platform/headless/scripted_input.h"
#include "platform/input_devices.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/input_mode.h"
#include "runtime/interpreter.h"
#include "runtime/subsystem.h"

namespace qm {
namespace {

using namespace platform;

// Both 3276 and 3277 still read 0. The ends clamp, so -32768 and -32767 both give -1000. Halfway
// out, 16384 gives 444 rather than 500, because the scale starts past the dead zone.
TEST(JoystickScaleTest, AxesReachAThousandPastATenthDeadZone) {
  const struct {
    int32_t raw, scaled;
  } cases[] = {{0, 0},          {1638, 0},       {-1638, 0},   {3276, 0}, {32767, 1000},
               {-32768, -1000}, {-32767, -1000}, {16384, 444}, {3277, 0}, {-16384, -444}};
  for (const auto& c : cases) EXPECT_EQ(ScaleJoystickAxis(c.raw), c.scaled) << c.raw;
}

// Each step of 45 degrees adds 4500. No bits, or the opposing up and down bits together, read as
// centred.
TEST(JoystickScaleTest, HatsAreHundredthsOfADegreeClockwiseFromNorth) {
  const struct {
    uint8_t bits;
    uint32_t pov;
  } cases[] = {{0, kPovCentred},
               {kHatUp, 0},
               {kHatUp | kHatRight, 4500},
               {kHatRight, 9000},
               {kHatDown | kHatRight, 13500},
               {kHatDown, 18000},
               {kHatDown | kHatLeft, 22500},
               {kHatLeft, 27000},
               {kHatUp | kHatLeft, 31500},
               {kHatUp | kHatDown, kPovCentred}};
  for (const auto& c : cases) EXPECT_EQ(PovOfHat(c.bits), c.pov) << int{c.bits};
}

// Only the io subsystem is installed. TearDown uninstalls it, puts the input mode back to Editor,
// lets the devices go and clears JoystickState, so no stick or mode carries into the next test.
class JoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::ResetHeadlessPlatform();
    JoystickState = JoystickStateRecord{};
    subsystems_ = {&kIoSubsystem};
    InstallSubsystems(subsystems_);
  }
  void TearDown() override {
    InstallSubsystems({});
    SetInputMode(InputMode::Editor);
    UnacquireInputDevices();
    headless::ResetHeadlessPlatform();
    JoystickState = JoystickStateRecord{};
  }
  // A stick found at the run start, at rest.
  static void AttachStick() {
    headless::AttachFakeJoystick("Fake Stick");
    // Closing and then acquiring makes the devices be looked for again, so the fake attached just
    // before is found.
    CloseInputDevices();
    AcquireInputDevices();
  }

  // Runs one query's handler on hand-made words: [command][result][argument].
  static int32_t Query(int32_t id, int32_t argument = 0) {
    // The result starts at 12345, so a handler that writes nothing shows as that value and not as
    // a plausible 0.
    ValueCell result{};
    result.i = 12345;
    ValueCell arg{};
    arg.i = argument;
    std::array<DecodedWord, 3> words{};
    words[1].cell = &result;
    words[2].cell = &arg;
    for (const CommandRegistration& row : kJoystickFamily.rows) {
      if (row.id == id) row.handler(words.data());
    }
    return result.i;
  }

  std::vector<const Subsystem*> subsystems_;
};

TEST_F(JoystickTest, NoStickLeavesEveryValueZero) {
  CloseInputDevices();
  AcquireInputDevices();
  EXPECT_FALSE(JoystickAttached());
  EXPECT_EQ(ReadInputState(InputReadContext{}), 0);
  // Every byte of the record is compared with a value-initialised one. The read answers 0, because
  // a missing stick is not a lost device.
  const JoystickStateRecord zero{};
  EXPECT_EQ(std::memcmp(&JoystickState, &zero, sizeof zero), 0);
}

TEST_F(JoystickTest, TheFakeStickIsReadScaled) {
  AttachStick();
  EXPECT_EQ(JoystickName(), "Fake Stick");
  // Axis 0 at full gives x 1000, and axis 1 inside the dead zone gives y 0. Axis 6 lands in
  // sliders[0]. Hat 0 is left unset and reads centred, while hat 1 right reads 9000. Button 3
  // reads 0x80.
  headless::SetFakeJoystickAxis(0, 32767);
  headless::SetFakeJoystickAxis(1, -1638);
  headless::SetFakeJoystickAxis(6, -32768);
  headless::SetFakeJoystickHat(1, kHatRight);
  headless::SetFakeJoystickButton(3, true);
  EXPECT_EQ(ReadInputState(InputReadContext{}), 0);
  EXPECT_EQ(JoystickState.x, 1000);
  EXPECT_EQ(JoystickState.y, 0);
  EXPECT_EQ(JoystickState.sliders[0], -1000);
  EXPECT_EQ(JoystickState.povs[0], kPovCentred);
  EXPECT_EQ(JoystickState.povs[1], 9000u);
  EXPECT_EQ(JoystickState.buttons[3], 0x80);
  EXPECT_EQ(JoystickState.buttons[2], 0);

  // The editor reads the keyboard only: the stick's state stays as it was.
  headless::SetFakeJoystickAxis(0, 0);
  // With readMouse false, the stick is skipped as well, so x keeps 1000 although axis 0 is now 0.
  InputReadContext editor;
  editor.readMouse = false;
  ReadInputState(editor);
  EXPECT_EQ(JoystickState.x, 1000);

  // Unplugged: the read fails, is tried once more, answers 1 and leaves the state.
  headless::DetachFakeJoystick();
  // A detached stick reads as a lost device, answering 1, and the last state is kept.
  EXPECT_EQ(ReadInputState(InputReadContext{}), 1);
  EXPECT_EQ(JoystickState.x, 1000);
}

// The queries answer from the state they read when it is stale; outside their tables they
// answer 0 (buttons) or -1 (hats).
TEST_F(JoystickTest, TheQueriesAnswerFromTheStick) {
  AttachStick();
  headless::SetFakeJoystickAxis(0, -32767);
  headless::SetFakeJoystickAxis(1, 32767);
  headless::SetFakeJoystickAxis(2, 16384);
  headless::SetFakeJoystickAxis(3, 32767);
  headless::SetFakeJoystickAxis(5, -32767);
  headless::SetFakeJoystickAxis(7, 32767);
  headless::SetFakeJoystickHat(0, kHatDown);
  headless::SetFakeJoystickButton(0, true);
  headless::SetFakeJoystickButton(31, true);
  SetInputMode(InputMode::Program);  // the editor's mode reads no stick
  // Setting the stale flag makes the first query read the devices. The check below shows the read
  // clears the flag, so every later row answers from that one snapshot.
  InputStaleFlag = 1;
  const struct {
    int32_t id, argument, answer;
  } rows[] = {
      {kCmdJoystickLeft, 0, 1},         {kCmdJoystickRight, 0, 0},      {kCmdJoystickUp, 0, 0},
      {kCmdJoystickDown, 0, 1},         {kCmdJoystickFireA, 0, 1},      {kCmdJoystickFireB, 0, 0},
      {kCmdJoystickX, 0, -1000},        {kCmdJoystickY, 0, 1000},       {kCmdJoystickZ, 0, 444},
      {kCmdJoystickTwistX, 0, 1000},    {kCmdJoystickTwistZ, 0, -1000}, {kCmdJoystickSliderB, 0, 1000},
      {kCmdJoystickSliderC, 0, 18000},  {kCmdJoystickSliderD, 0, -1},   {kCmdJoystickFireX, 31, 1},
      {kCmdJoystickFireX, 1, 0},        {kCmdJoystickFireX, 32, 0},     {kCmdJoystickFireX, -1, 0},
      {kCmdJoystickHatAngle, 0, 18000}, {kCmdJoystickHatAngle, 1, -1},  {kCmdJoystickHatAngle, 4, -1},
      {kCmdJoystickHatAngle, -1, -1},   {kCmdControlDeviceX, 0, 0},     {kCmdControlDeviceZ, 0, 0},
  };
  // Each query runs on fresh words. Left and Down answer 1 because x is -1000 and y is 1000.
  // Button 31 is inside the table, while 32 and -1 are not. Hat 1 was never set, so it answers -1
  // like an index outside the table.
  for (const auto& row : rows)
    EXPECT_EQ(Query(row.id, row.argument), row.answer) << row.id << " " << row.argument;
  EXPECT_EQ(InputStaleFlag, 0);

  // One snapshot until the state is stale again.
  headless::SetFakeJoystickAxis(0, 0);
  // Axis 0 is now 0, but the flag is clear, so the snapshot still answers -1000. Only after the
  // flag is set again is the new 0 read.
  EXPECT_EQ(Query(kCmdJoystickX), -1000);
  InputStaleFlag = 1;
  EXPECT_EQ(Query(kCmdJoystickX), 0);
}

}  // namespace
}  // namespace qm
