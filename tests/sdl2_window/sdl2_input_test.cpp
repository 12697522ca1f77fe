// The sdl2 backend's input devices on SDL's dummy video driver (no display needed): SDL's keys by
// their place in the system's scan codes, and the first joystick through SDL's joystick API, here
// a virtual stick SDL itself provides, scaled as the joystick queries read it.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "io/io_commands.h"
#include "platform/control_devices.h"
#include "platform/input_devices.h"
#include "platform/sdl2/sdl_library.h"
#include "platform/sdl2/sdl_scan_codes.h"
#include "platform/window.h"
#include "platform/window_system.h"
#include "resources/command_ids.h"
#include "runtime/checklist.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"

namespace qm::platform {
namespace {

TEST(Sdl2ScanCodesTest, KeysReadByTheirPlace) {
  const struct {
    SDL_Scancode sdl;
    uint8_t scanCode;
  } keys[] = {{SDL_SCANCODE_UP, 200},       {SDL_SCANCODE_DOWN, 208},  {SDL_SCANCODE_LEFT, 203},
              {SDL_SCANCODE_RIGHT, 205},    {SDL_SCANCODE_LCTRL, 29},  {SDL_SCANCODE_RCTRL, 157},
              {SDL_SCANCODE_LSHIFT, 42},    {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_RETURN, 28},
              {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_SPACE, 57},  {SDL_SCANCODE_ESCAPE, 1},
              {SDL_SCANCODE_F1, 59},        {SDL_SCANCODE_A, 30},      {SDL_SCANCODE_Q, 16},
              {SDL_SCANCODE_UNKNOWN, 0}};
  for (const auto& key : keys) EXPECT_EQ(ScanCodeOfSdlScancode(key.sdl), key.scanCode) << key.sdl;
}

class Sdl2JoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sdl2 backend on the video driver chosen by hand, which needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!Sdl2WindowSystem().Open()) GTEST_SKIP() << "SDL2 cannot be loaded here";
    SetChosenWindowSystem(&Sdl2WindowSystem());
    OpenInputDevices();  // starts SDL's joysticks (none attached yet)
  }
  void TearDown() override {
    CloseInputDevices();
    if (stick_ != nullptr) Sdl().JoystickClose(stick_);
    if (index_ >= 0) Sdl().JoystickDetachVirtual(index_);
    ShutDownPlatformWindowing();
  }

  // A virtual stick with 8 axes, 32 buttons and 4 hats; the handle sets its values.
  void AttachVirtualStick() {
    index_ = Sdl().JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, kJoystickAxes, kJoystickButtons,
                                         kJoystickHats);
    ASSERT_GE(index_, 0) << Sdl().GetError();
    stick_ = Sdl().JoystickOpen(index_);
    ASSERT_NE(stick_, nullptr) << Sdl().GetError();
  }

  int index_ = -1;
  SDL_Joystick* stick_ = nullptr;
};

TEST_F(Sdl2JoystickTest, TheVirtualStickIsReadScaled) {
  AttachVirtualStick();
  CloseInputDevices();
  AcquireInputDevices();  // the run start finds the stick
  ASSERT_TRUE(JoystickAttached());
  EXPECT_FALSE(JoystickName().empty());
  Sdl().JoystickSetVirtualAxis(stick_, 0, 32767);
  Sdl().JoystickSetVirtualAxis(stick_, 1, 1638);  // 5 %: inside the dead zone
  Sdl().JoystickSetVirtualAxis(stick_, 2, -32768);
  Sdl().JoystickSetVirtualHat(stick_, 0, SDL_HAT_CENTERED);
  Sdl().JoystickSetVirtualHat(stick_, 1, SDL_HAT_LEFTUP);
  Sdl().JoystickSetVirtualButton(stick_, 3, SDL_PRESSED);
  JoystickDeviceState state;
  ASSERT_TRUE(ReadJoystickDevice(state));
  EXPECT_EQ(state.x, 1000);
  EXPECT_EQ(state.y, 0);
  EXPECT_EQ(state.z, -1000);
  EXPECT_EQ(state.povs[0], kPovCentred);
  EXPECT_EQ(state.povs[1], 31500u);
  EXPECT_EQ(state.buttons[3], 0x80);
  EXPECT_EQ(state.buttons[2], 0);

  // Unplugged: the read fails and leaves the state to the caller.
  Sdl().JoystickClose(stick_);
  stick_ = nullptr;
  Sdl().JoystickDetachVirtual(index_);
  index_ = -1;
  EXPECT_FALSE(ReadJoystickDevice(state));
}

TEST_F(Sdl2JoystickTest, NoStickIsNoFailure) {
  CloseInputDevices();
  AcquireInputDevices();
  EXPECT_FALSE(JoystickAttached());
  JoystickDeviceState state;
  EXPECT_FALSE(ReadJoystickDevice(state));
  EXPECT_EQ(state.x, 0);
}

// The virtual stick is a control device without force feedback: listed by its name, chosen by it,
// and every effect refused.
TEST_F(Sdl2JoystickTest, TheVirtualStickIsAPlainControlDevice) {
  AttachVirtualStick();
  ControlDeviceBackend& devices = Sdl2ControlDevices();
  const std::vector<ControlDeviceInfo> listed = devices.ListControlDevices();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].name.empty());
  EXPECT_FALSE(listed[0].forceFeedback);
  bool forceFeedback = true;
  ASSERT_TRUE(devices.OpenControlDevice(listed[0].name, forceFeedback));
  EXPECT_FALSE(forceFeedback);
  EXPECT_FALSE(devices.PlayForceEffect(0, ForceEffect{}, true));
  EXPECT_FALSE(devices.SetAutocentre(true));
  EXPECT_FALSE(devices.OpenControlDevice(listed[0].name + " 2", forceFeedback));
  devices.CloseControlDevice();
}

// PERFORM CHECKLIST FOR CONTROL DEVICES lists it with value A 0: it plays no effects.
TEST_F(Sdl2JoystickTest, TheChecklistListsTheVirtualStick) {
  AttachVirtualStick();
  std::array<DecodedWord, 1> words{};
  for (const CommandRegistration& row : kControlDeviceFamily.rows) {
    if (row.id == kCmdPerformChecklistForControlDevices) row.handler(words.data());
  }
  EXPECT_EQ(Checklist.exists, 1);
  ASSERT_EQ(Checklist.count, 1);
  EXPECT_EQ(Checklist.entries[0].text, Sdl().JoystickName(stick_));
  EXPECT_EQ(Checklist.entries[0].a, 0);
  ResetChecklist();
}

}  // namespace
}  // namespace qm::platform
