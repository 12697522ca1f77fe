// The headless backend's input devices beyond the window's keys and mouse: scan codes held by
// number (the keys without a virtual key of their own, such as keypad Enter, or a key by its
// position) and a scripted fake joystick, found when the input devices are next opened
// (platform/input_devices.h OpenInputDevices). Also the fault hook that loses the devices, as a
// focus change does.
#pragma once
#include <cstdint>
#include <string>

namespace qm::platform::headless {

// A key held or released by its scan code (0..255; others are ignored).
void SetScanCodeHeld(int scanCode, bool held);
// The key goes down (and stays) at the `reads`-th read of the keyboard from now: a program that
// polls a key in a loop sees it after a known number of device reads.
void HoldScanCodeAfterReads(int scanCode, int reads);

// Attaches the fake stick (replacing one attached before) at rest: axes 0, hats centred, buttons
// up. It is found by the next OpenInputDevices (after CloseInputDevices, if one was open).
void AttachFakeJoystick(const std::string& name);
// Takes it away: its reads fail from now on, as an unplugged stick's do.
void DetachFakeJoystick();
// Axis 0..7 (X, Y, Z, Rx, Ry, Rz, slider 0, slider 1) at a raw -32768..32767; hat 0..3 to its
// direction bits (platform/input_devices.h kHat...); button 0..31 down or up. Others: ignored.
void SetFakeJoystickAxis(int axis, int32_t raw);
void SetFakeJoystickHat(int hat, uint8_t bits);
void SetFakeJoystickButton(int button, bool down);

// The keyboard and the mouse are lost, as when the window loses the focus: their next read
// fails once and they are acquired again.
void LoseInputDevices();

// No scan codes held, no fake stick (ResetHeadlessPlatform calls it too).
void ResetHeadlessInputDevices();

}  // namespace qm::platform::headless
