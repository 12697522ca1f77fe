// The input devices (see input_devices.h): which are acquired, the joystick's scaling, and the
// mouse from the window's mouse messages.
#include "platform/input_devices.h"

#include <algorithm>
#include <cstdlib>

#include "platform/keys.h"
#include "platform/window.h"
#include "platform/window_system.h"

namespace qm::platform {
namespace {

struct DeviceLayer {
  std::array<bool, 3> acquired{};
  bool opened = false;
  InputDeviceBackend* joystickBackend = nullptr;  // the backend whose stick is open, or none
  std::string joystickName;
};

DeviceLayer gDevices;

bool& Acquired(InputDevice device) { return gDevices.acquired[static_cast<std::size_t>(device)]; }

// The stick belongs to the backend that opened it: after a change of window backend it is looked
// for again in the new one.
void FollowBackendChange() {
  if (gDevices.opened && gDevices.joystickBackend != nullptr &&
      gDevices.joystickBackend != &ActiveInputDevices()) {
    CloseInputDevices();
  }
  OpenInputDevices();
}

}  // namespace

InputDeviceBackend& WindowSystem::InputDevices() { return HeadlessInputDevices(); }
InputDeviceBackend& ActiveInputDevices() { return ActiveWindowSystem().InputDevices(); }

// The tenth of the range around the centre reads 0; beyond it the rest of the way is stretched
// over 0..1000, so a stick pushed fully still reads 1000.
int32_t ScaleJoystickAxis(int32_t raw) {
  constexpr int64_t kFull = 32767;
  const int64_t magnitude = std::min<int64_t>(std::llabs(raw), kFull);
  if (magnitude * 10 <= kFull) return 0;
  const int64_t span = kFull * 9;
  const int64_t scaled = ((magnitude * 10 - kFull) * 1000 + span / 2) / span;
  return static_cast<int32_t>(raw < 0 ? -scaled : scaled);
}

// Hundredths of a degree clockwise from north; a hat pressed two opposite ways reads centred.
uint32_t PovOfHat(uint8_t hatBits) {
  switch (hatBits & 0x0F) {
    case kHatUp:
      return 0;
    case kHatUp | kHatRight:
      return 4500;
    case kHatRight:
      return 9000;
    case kHatDown | kHatRight:
      return 13500;
    case kHatDown:
      return 18000;
    case kHatDown | kHatLeft:
      return 22500;
    case kHatLeft:
      return 27000;
    case kHatUp | kHatLeft:
      return 31500;
    default:
      return kPovCentred;
  }
}

void OpenInputDevices() {
  if (gDevices.opened) return;
  gDevices.opened = true;
  InputDeviceBackend& backend = ActiveInputDevices();
  gDevices.joystickName.clear();
  gDevices.joystickBackend = backend.OpenJoystick(gDevices.joystickName) ? &backend : nullptr;
}

void CloseInputDevices() {
  if (gDevices.joystickBackend != nullptr) gDevices.joystickBackend->CloseJoystick();
  gDevices = DeviceLayer{};
}

void AcquireInputDevices() {
  FollowBackendChange();
  gDevices.acquired.fill(true);
}

void UnacquireInputDevices() { gDevices.acquired.fill(false); }

void AcquireInputDevice(InputDevice device) {
  if (device == InputDevice::Joystick) FollowBackendChange();
  Acquired(device) = true;
}

void LoseFocusDevices() {
  Acquired(InputDevice::Keyboard) = false;
  Acquired(InputDevice::Mouse) = false;
}

bool ReadKeyboardDevice(ScanCodeState& keys) {
  if (!Acquired(InputDevice::Keyboard)) return false;
  ActiveInputDevices().ReadKeyboard(keys);
  return true;
}

bool ReadMouseDevice(MouseDeviceState& mouse) {
  if (!Acquired(InputDevice::Mouse)) return false;
  const MouseMotion motion = TakeMouseMotion();
  mouse.dx = motion.dx;
  mouse.dy = motion.dy;
  mouse.dz = motion.wheel;
  const int keys[] = {kVkLButton, kVkRButton, kVkMButton};
  for (std::size_t i = 0; i < 3; ++i) mouse.buttons[i] = GetAsyncKeyState(keys[i]) < 0 ? 0x80 : 0;
  mouse.buttons[3] = 0;
  return true;
}

bool ReadJoystickDevice(JoystickDeviceState& joystick) {
  if (!Acquired(InputDevice::Joystick) || gDevices.joystickBackend == nullptr) return false;
  RawJoystick raw;
  if (!gDevices.joystickBackend->ReadJoystick(raw)) {
    Acquired(InputDevice::Joystick) = false;
    return false;
  }
  JoystickStateFromRaw(raw, joystick);
  return true;
}

void JoystickStateFromRaw(const RawJoystick& raw, JoystickDeviceState& joystick) {
  int32_t* const axes[kJoystickAxes] = {&joystick.x,          &joystick.y,         &joystick.z,
                                        &joystick.rx,         &joystick.ry,        &joystick.rz,
                                        &joystick.sliders[0], &joystick.sliders[1]};
  for (std::size_t i = 0; i < raw.axes.size(); ++i) *axes[i] = ScaleJoystickAxis(raw.axes[i]);
  for (std::size_t i = 0; i < raw.hats.size(); ++i) joystick.povs[i] = PovOfHat(raw.hats[i]);
  for (std::size_t i = 0; i < raw.buttons.size(); ++i) joystick.buttons[i] = raw.buttons[i] ? 0x80 : 0;
}

bool JoystickAttached() { return gDevices.joystickBackend != nullptr; }
std::string JoystickName() { return gDevices.joystickName; }

}  // namespace qm::platform
