// Keyboard and mouse state as the key and mouse queries read it: one byte per keyboard scan code
// (the numbering of the physical key that programs use with SCANCODE and KEYSTATE) and the pointer
// state that accumulates the mouse's motion. ReadInputState refreshes both, and the joystick state
// (joystick_state.h), from the input devices (platform/input_devices.h).
#pragma once
#include <array>
#include <cstdint>

namespace qm {

inline constexpr int kScanCodes = 256;

struct MouseStateRecord {
  int32_t x = 320, y = 240;                 // display pixels, kept inside the display
  int32_t z = 50;                           // wheel position, 0-99
  int32_t moveX = 0, moveY = 0, moveZ = 0;  // x and y motion since the last frame, the wheel's since
                                            // the start (120 a notch)
  uint16_t buttons = 0;                     // bit 0 left, 1 right, 2 and 3 the third and fourth buttons
};

extern std::array<uint8_t, kScanCodes> KeyboardState;
extern MouseStateRecord MouseState;

// One reading of the devices: which scan codes are down and what the mouse did since the last
// reading.
struct InputDeviceReading {
  std::array<uint8_t, kScanCodes> keys{};
  int32_t dx = 0, dy = 0, dz = 0;  // dz in units of 120 a wheel notch
  uint16_t buttons = 0;
};

// What ReadInputState needs to know of its surroundings.
struct InputReadContext {
  bool inputActive = true;      // the main window is active
  bool displayReady = true;     // the display's surfaces are usable
  bool readMouse = true;        // false while the editor or the dialog screen owns the input
  bool mouseFromDevice = true;  // the pointer is shown, or the program is not in a window
  int32_t displayWidth = 640;
  int32_t displayHeight = 480;
};

// Tests may put a reader of their own in place of the keyboard and mouse devices (which it then
// never loses); nullptr gives the devices back.
using InputDeviceReader = InputDeviceReading (*)();
void SetInputDeviceReader(InputDeviceReader reader);

// Reads the devices, in this order: while input is inactive nothing, result 1; while the display
// is not ready nothing, result 0; the keyboard; while the editor or its dialog owns the input
// (readMouse false) nothing more; the mouse into MouseState, then the first joystick into
// JoystickState. A device found lost is acquired again and read once more, and the result is then
// 1; otherwise 0. States not read keep their last contents.
int32_t ReadInputState(const InputReadContext& context);

// The run-start mouse state: at the centre of the run's display (320, 240 at 640 x 480), wheel 50,
// no buttons.
void ResetMouseState(int32_t displayWidth = 640, int32_t displayHeight = 480);
// End of a frame: the x and y motion are cleared (the wheel motion is kept).
void ClearMouseMovement();

}  // namespace qm
