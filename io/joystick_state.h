// The joystick state the joystick queries read: the first stick's last read, and the control
// device's (the stick a program chose by name with SET CONTROL DEVICE; its name is empty while
// none is chosen, and every run starts without one). With no stick attached every value stays 0.
#pragma once
#include <string>

#include "platform/input_devices.h"

namespace qm {

using JoystickStateRecord = platform::JoystickDeviceState;

extern JoystickStateRecord JoystickState;
extern JoystickStateRecord ControlDeviceState;
extern std::string ControlDeviceName;  // the control device in use, "" for none

}  // namespace qm
