// The control devices of the window backend in use.
#include "platform/control_devices.h"

#include "platform/window_system.h"

namespace qm::platform {

ControlDeviceBackend& WindowSystem::ControlDevices() { return HeadlessControlDevices(); }
ControlDeviceBackend& ActiveControlDevices() { return ActiveWindowSystem().ControlDevices(); }

bool ReadControlDeviceState(JoystickDeviceState& state) {
  RawJoystick raw;
  if (!ActiveControlDevices().ReadControlDevice(raw)) return false;
  JoystickStateFromRaw(raw, state);
  return true;
}

}  // namespace qm::platform
