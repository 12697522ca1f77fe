// Keyboard and mouse state (see input_state.h).
#include "io/input_state.h"

#include <algorithm>

#include "io/force_feedback.h"
#include "io/joystick_state.h"
#include "platform/input_devices.h"

namespace qm {

std::array<uint8_t, kScanCodes> KeyboardState{};
MouseStateRecord MouseState;

namespace {

using platform::InputDevice;

InputDeviceReader gReader = nullptr;

// One read of a device; when it was lost, it is acquired again and read once more (whatever that
// read gives), and the result says so.
template <typename Read>
int32_t ReadAcquiring(InputDevice device, Read read) {
  if (read()) return 0;
  platform::AcquireInputDevice(device);
  read();
  return 1;
}

uint16_t ButtonWord(const platform::MouseDeviceState& mouse) {
  uint16_t word = 0;
  for (std::size_t i = 0; i < mouse.buttons.size(); ++i) {
    if (mouse.buttons[i] != 0) word = static_cast<uint16_t>(word | (1u << i));
  }
  return word;
}

// The mouse's motion moves the position (kept on the display) and the button word only while
// the device drives the pointer; the move totals and the wheel (0..99) follow it in every mode.
void ApplyMouseState(const InputDeviceReading& reading, const InputReadContext& context) {
  MouseState.moveX += reading.dx;
  MouseState.moveY += reading.dy;
  MouseState.moveZ += reading.dz;
  MouseState.z = std::clamp(MouseState.z + reading.dz, 0, 99);
  if (!context.mouseFromDevice) return;
  MouseState.x = std::clamp(MouseState.x + reading.dx, 0, std::max(0, context.displayWidth - 1));
  MouseState.y = std::clamp(MouseState.y + reading.dy, 0, std::max(0, context.displayHeight - 1));
  MouseState.buttons = reading.buttons;
}

int32_t ReadKeyboard() {
  return ReadAcquiring(InputDevice::Keyboard, [] { return platform::ReadKeyboardDevice(KeyboardState); });
}

int32_t ReadMouse(const InputReadContext& context) {
  platform::MouseDeviceState mouse;
  const int32_t result =
      ReadAcquiring(InputDevice::Mouse, [&mouse] { return platform::ReadMouseDevice(mouse); });
  InputDeviceReading reading;
  reading.dx = mouse.dx;
  reading.dy = mouse.dy;
  reading.dz = mouse.dz;
  reading.buttons = ButtonWord(mouse);
  ApplyMouseState(reading, context);
  return result;
}

int32_t ReadJoystick() {
  if (!platform::JoystickAttached()) return 0;
  return ReadAcquiring(InputDevice::Joystick, [] { return platform::ReadJoystickDevice(JoystickState); });
}

}  // namespace

void SetInputDeviceReader(InputDeviceReader reader) { gReader = reader; }

int32_t ReadInputState(const InputReadContext& context) {
  if (!context.inputActive) return 1;
  if (!context.displayReady) return 0;
  InputDeviceReading reading;
  if (gReader != nullptr) {
    reading = gReader();
    KeyboardState = reading.keys;
  }
  int32_t result = gReader != nullptr ? 0 : ReadKeyboard();
  if (!context.readMouse) return result;
  if (gReader != nullptr)
    ApplyMouseState(reading, context);
  else
    result |= ReadMouse(context);
  return result | ReadJoystick() | ReadControlDevice();
}

void ResetMouseState(int32_t displayWidth, int32_t displayHeight) {
  MouseState.x = displayWidth / 2;
  MouseState.y = displayHeight / 2;
  MouseState.z = 50;
  MouseState.buttons = 0;
}

void ClearMouseMovement() {
  MouseState.moveX = 0;
  MouseState.moveY = 0;
}

}  // namespace qm
