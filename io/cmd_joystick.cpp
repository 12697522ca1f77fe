// The joystick queries (JOYSTICK LEFT() to JOYSTICK HAT ANGLE()) and the control-device queries
// (CONTROL DEVICE NAME$(), X(), Y(), Z()). They read the joystick state (joystick_state.h), first
// reading the devices when the input state is stale, as the key queries do; with no stick every
// answer is 0. Numbers outside a table answer 0 (buttons) or -1 (hats) and read nothing.
#include <cstdint>

#include "io/io_commands.h"
#include "io/joystick_state.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kWarningNoControlDevice = 4002;

using Answer = int32_t (*)(const JoystickStateRecord& state);

int32_t Down(uint8_t button) { return (button & 0x80) != 0 ? 1 : 0; }

// Each query's answer from a state.
constexpr Answer kLeft = [](const JoystickStateRecord& s) { return s.x < 0 ? 1 : 0; };
constexpr Answer kRight = [](const JoystickStateRecord& s) { return s.x > 0 ? 1 : 0; };
constexpr Answer kUp = [](const JoystickStateRecord& s) { return s.y < 0 ? 1 : 0; };
constexpr Answer kDown = [](const JoystickStateRecord& s) { return s.y > 0 ? 1 : 0; };
template <std::size_t kButton>
constexpr Answer kFire = [](const JoystickStateRecord& s) { return Down(s.buttons[kButton]); };
constexpr Answer kX = [](const JoystickStateRecord& s) { return s.x; };
constexpr Answer kY = [](const JoystickStateRecord& s) { return s.y; };
constexpr Answer kZ = [](const JoystickStateRecord& s) { return s.z; };
constexpr Answer kTwistX = [](const JoystickStateRecord& s) { return s.rx; };
constexpr Answer kTwistY = [](const JoystickStateRecord& s) { return s.ry; };
constexpr Answer kTwistZ = [](const JoystickStateRecord& s) { return s.rz; };
template <std::size_t kIndex>
constexpr Answer kSlider = [](const JoystickStateRecord& s) { return s.sliders[kIndex]; };
// The state holds two sliders; SLIDER C and D read the two words after them, the first two hats.
template <std::size_t kPov>
constexpr Answer kPovWord = [](const JoystickStateRecord& s) { return static_cast<int32_t>(s.povs[kPov]); };

template <const JoystickStateRecord& kState, Answer kAnswer>
Pc CmdStickQuery(Pc at) {
  Operands in(at);
  ReadDevicesWhenStale();
  in.Int() = kAnswer(kState);
  return in.Next();
}

// JOYSTICK FIRE X(button): 1 while button 0-31 is down; 0 for other numbers.
Pc CmdJoystickFireX(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t button = in.Int();
  ReadDevicesWhenStale();
  const bool inTable = button >= 0 && button < platform::kJoystickButtons;
  result = inTable ? Down(JoystickState.buttons[static_cast<std::size_t>(button)]) : 0;
  return in.Next();
}

// JOYSTICK HAT ANGLE(hat): hat 0-3's direction in hundredths of a degree; -1 while it is centred
// and for other numbers.
Pc CmdJoystickHatAngle(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t hat = in.Int();
  ReadDevicesWhenStale();
  result = -1;
  if (hat >= 0 && hat < platform::kJoystickHats) {
    const uint32_t pov = JoystickState.povs[static_cast<std::size_t>(hat)];
    if ((pov & 0xFFFFu) != 0xFFFFu) result = static_cast<int32_t>(pov);
  }
  return in.Next();
}

// CONTROL DEVICE NAME$(): the control device's name; warning 4002, the result left as it was,
// when there is none.
Pc CmdControlDeviceName(Pc at) {
  Operands in(at);
  ValueCell& result = in.String();
  if (ControlDeviceName.empty())
    RaiseRuntimeError(kWarningNoControlDevice);
  else
    StoreStringResult(result, ControlDeviceName);
  return in.Next();
}

constexpr CommandRegistration kJoystickCommands[] = {
    {kCmdJoystickLeft, CmdStickQuery<JoystickState, kLeft>},
    {kCmdJoystickRight, CmdStickQuery<JoystickState, kRight>},
    {kCmdJoystickUp, CmdStickQuery<JoystickState, kUp>},
    {kCmdJoystickDown, CmdStickQuery<JoystickState, kDown>},
    {kCmdJoystickFireA, CmdStickQuery<JoystickState, kFire<0>>},
    {kCmdJoystickFireB, CmdStickQuery<JoystickState, kFire<1>>},
    {kCmdJoystickFireC, CmdStickQuery<JoystickState, kFire<2>>},
    {kCmdJoystickFireD, CmdStickQuery<JoystickState, kFire<3>>},
    {kCmdJoystickX, CmdStickQuery<JoystickState, kX>},
    {kCmdJoystickY, CmdStickQuery<JoystickState, kY>},
    {kCmdJoystickZ, CmdStickQuery<JoystickState, kZ>},
    {kCmdJoystickSliderA, CmdStickQuery<JoystickState, kSlider<0>>},
    {kCmdJoystickSliderB, CmdStickQuery<JoystickState, kSlider<1>>},
    {kCmdJoystickSliderC, CmdStickQuery<JoystickState, kPovWord<0>>},
    {kCmdJoystickSliderD, CmdStickQuery<JoystickState, kPovWord<1>>},
    {kCmdJoystickFireX, CmdJoystickFireX},
    {kCmdJoystickTwistX, CmdStickQuery<JoystickState, kTwistX>},
    {kCmdJoystickTwistY, CmdStickQuery<JoystickState, kTwistY>},
    {kCmdJoystickTwistZ, CmdStickQuery<JoystickState, kTwistZ>},
    {kCmdJoystickHatAngle, CmdJoystickHatAngle},
    {kCmdControlDeviceNameStr, CmdControlDeviceName},
    {kCmdControlDeviceX, CmdStickQuery<ControlDeviceState, kX>},
    {kCmdControlDeviceY, CmdStickQuery<ControlDeviceState, kY>},
    {kCmdControlDeviceZ, CmdStickQuery<ControlDeviceState, kZ>},
};

}  // namespace

constinit const CommandFamily kJoystickFamily{kJoystickCommands, {}};

}  // namespace qm
