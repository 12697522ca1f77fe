// The joystick and control-device state (see joystick_state.h).
#include "io/joystick_state.h"

namespace qm {

JoystickStateRecord JoystickState;
JoystickStateRecord ControlDeviceState;
std::string ControlDeviceName;

}  // namespace qm
