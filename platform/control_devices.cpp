// The control devices of the window backend in use.
#include "platform/control_devices.h"

#include "platform/window_system.h"

namespace qm::platform {

ControlDeviceBackend& WindowSystem::ControlDevices() { return HeadlessControlDevices(); }
ControlDeviceBackend& ActiveControlDevices() { return ActiveWindowSystem().ControlDevices(); }

}  // namespace qm::platform
