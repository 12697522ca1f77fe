// The input devices as the input state reads them: the keyboard as 256 bytes by scan code (the
// numbering of the physical key, PC set 1 with the extended keys at +0x80: Up 200, keypad Enter
// 156), the mouse as motion since the last read, and the first joystick attached. Each device is
// acquired for a run and can be lost (the window lost the focus, the stick went away): a read of
// a lost device reads nothing and fails, and the reader acquires it again and reads once more.
//
// The keyboard and the joystick come from the window backend in use: the sdl2 backend reads SDL's
// keyboard state and SDL's joystick API; the headless backend reads the virtual keys scripted or
// held (platform/headless/scripted_input.h), scan codes scripted by number, and a scripted fake
// stick (platform/headless/scripted_devices.h). The mouse comes from the window's mouse messages in
// both. Headless, SDL is never loaded. No device is ever required: without a stick the joystick
// reads stay all zeros.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace qm::platform {

inline constexpr int kScanCodeCount = 256;
using ScanCodeState = std::array<uint8_t, kScanCodeCount>;  // 0x80 while the key is down, else 0

// The mouse since its last read: motion in picture pixels, the wheel in units of 120 a notch
// (away from the user positive), and whether each of four buttons is down.
struct MouseDeviceState {
  int32_t dx = 0, dy = 0, dz = 0;
  std::array<uint8_t, 4> buttons{};
};

// A joystick read: axes X, Y, Z, Rx, Ry, Rz and two sliders in -1000..1000 (0 at rest, the tenth
// around the centre reading 0 and the rest stretched so full deflection stays 1000), four hats in
// hundredths of a degree clockwise from north (0xFFFFFFFF centred), 32 buttons (0x80 down).
// The layout of the 80-byte state programs' joystick queries read.
struct JoystickDeviceState {
  int32_t x = 0, y = 0, z = 0;
  int32_t rx = 0, ry = 0, rz = 0;
  std::array<int32_t, 2> sliders{};
  std::array<uint32_t, 4> povs{};
  std::array<uint8_t, 32> buttons{};
};
static_assert(sizeof(JoystickDeviceState) == 80);

inline constexpr int kJoystickAxes = 8;  // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
inline constexpr int kJoystickHats = 4;
inline constexpr int kJoystickButtons = 32;
inline constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

// Hat positions as bits, as the joystick backends report them: none set is centred.
inline constexpr uint8_t kHatUp = 1, kHatRight = 2, kHatDown = 4, kHatLeft = 8;

// A raw axis (-32768..32767) in -1000..1000 with the dead zone; a hat's bits as a POV word.
int32_t ScaleJoystickAxis(int32_t raw);
uint32_t PovOfHat(uint8_t hatBits);

enum class InputDevice { Keyboard, Mouse, Joystick };

// Looks for the first attached joystick once (later calls keep what was found); never fails.
void OpenInputDevices();
// Lets the joystick go; the next OpenInputDevices looks again.
void CloseInputDevices();
// The run starts and ends: every device acquired, or let go.
void AcquireInputDevices();
void UnacquireInputDevices();
void AcquireInputDevice(InputDevice device);
// The window lost the focus: the keyboard and the mouse must be acquired again before they read.
void LoseFocusDevices();

// False, with the state left as it was, when the device is lost (or absent, for the joystick).
bool ReadKeyboardDevice(ScanCodeState& keys);
bool ReadMouseDevice(MouseDeviceState& mouse);
bool ReadJoystickDevice(JoystickDeviceState& joystick);
bool JoystickAttached();
// The product name of the joystick found, "" for none.
std::string JoystickName();

// The scan code of a virtual key (platform/keys.h), 0 for a key without one: how the headless
// backend turns the keys it holds into the keyboard's state.
uint8_t ScanCodeOfVirtualKey(int virtualKey);
// Marks the scan code of every held virtual key of the table in `keys`.
void ReadVirtualKeysAsScanCodes(ScanCodeState& keys);

// What a backend gives the device layer: its keyboard by scan code, its joystick raw.
struct RawJoystick {
  std::array<int32_t, kJoystickAxes> axes{};  // -32768..32767
  std::array<uint8_t, kJoystickHats> hats{};  // kHat... bits
  std::array<bool, kJoystickButtons> buttons{};
};
// A backend's raw stick as the state the queries read (axes scaled, hats as POV words).
void JoystickStateFromRaw(const RawJoystick& raw, JoystickDeviceState& joystick);
class InputDeviceBackend {
 public:
  virtual ~InputDeviceBackend() = default;
  virtual void ReadKeyboard(ScanCodeState& keys) = 0;
  // Opens the first attached stick; false when there is none. `name` gets its product name.
  virtual bool OpenJoystick(std::string& name) = 0;
  virtual void CloseJoystick() = 0;
  // False when the stick went away.
  virtual bool ReadJoystick(RawJoystick& joystick) = 0;
};
InputDeviceBackend& HeadlessInputDevices();
InputDeviceBackend& Sdl2InputDevices();
// The devices of the window backend in use (WindowSystem::InputDevices).
InputDeviceBackend& ActiveInputDevices();

}  // namespace qm::platform
