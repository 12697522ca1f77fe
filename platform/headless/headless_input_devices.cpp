// The headless backend's keyboard and joystick: the virtual keys held (scripted or typed) by
// their scan codes, scan codes held by number, and the scripted fake stick.
#include <algorithm>

#include "platform/headless/scripted_devices.h"
#include "platform/input_devices.h"

namespace qm::platform {
namespace {

struct FakeStick {
  bool attached = false;
  std::string name;
  RawJoystick raw;
};

// All of the headless keyboard and stick state. ResetHeadlessInputDevices replaces it with a fresh
// default.
struct HeadlessDevices {
  ScanCodeState heldScanCodes{};
  FakeStick stick;
  bool stickOpen = false;
  int pendingScanCode = -1;  // held once readsLeft reaches 0
  int readsLeft = 0;
};

HeadlessDevices gHeadlessDevices;

class HeadlessInputDeviceBackend : public InputDeviceBackend {
 public:
  void ReadKeyboard(ScanCodeState& keys) override {
    // A countdown of reads. With reads 2, the first read lowers it to 1 and the second reaches 0
    // and holds the code. Reads of 0 or less hold it at the first read.
    if (gHeadlessDevices.pendingScanCode >= 0 && --gHeadlessDevices.readsLeft <= 0) {
      gHeadlessDevices.heldScanCodes[static_cast<std::size_t>(gHeadlessDevices.pendingScanCode)] = 0x80;
      gHeadlessDevices.pendingScanCode = -1;
    }
    // Scripted scan codes come first; ReadVirtualKeysAsScanCodes then gets the copy.
    keys = gHeadlessDevices.heldScanCodes;
    ReadVirtualKeysAsScanCodes(keys);
  }
  bool OpenJoystick(std::string& name) override {
    // The name is written only when a stick is attached.
    if (!gHeadlessDevices.stick.attached) return false;
    name = gHeadlessDevices.stick.name;
    gHeadlessDevices.stickOpen = true;
    return true;
  }
  void CloseJoystick() override { gHeadlessDevices.stickOpen = false; }
  bool ReadJoystick(RawJoystick& joystick) override {
    // Detaching after opening makes reads fail even though stickOpen stays true.
    if (!gHeadlessDevices.stickOpen || !gHeadlessDevices.stick.attached) return false;
    joystick = gHeadlessDevices.stick.raw;
    return true;
  }
};

HeadlessInputDeviceBackend gHeadlessBackend;

bool InRange(int value, int count) { return value >= 0 && value < count; }

}  // namespace

InputDeviceBackend& HeadlessInputDevices() { return gHeadlessBackend; }

namespace headless {

void SetScanCodeHeld(int scanCode, bool held) {
  if (!InRange(scanCode, kScanCodeCount)) return;
  gHeadlessDevices.heldScanCodes[static_cast<std::size_t>(scanCode)] = held ? 0x80 : 0;
}

// Only one scan code can be pending; a second call replaces the first and restarts its count.
void HoldScanCodeAfterReads(int scanCode, int reads) {
  if (!InRange(scanCode, kScanCodeCount)) return;
  gHeadlessDevices.pendingScanCode = scanCode;
  gHeadlessDevices.readsLeft = reads;
}

void AttachFakeJoystick(const std::string& name) {
  // Attaching again clears the axes, hats and buttons set before.
  gHeadlessDevices.stick = FakeStick{};
  gHeadlessDevices.stick.attached = true;
  gHeadlessDevices.stick.name = name;
}

void DetachFakeJoystick() { gHeadlessDevices.stick.attached = false; }

void SetFakeJoystickAxis(int axis, int32_t raw) {
  if (!InRange(axis, kJoystickAxes)) return;
  // Held to the signed 16-bit range, so 40000 becomes 32767.
  gHeadlessDevices.stick.raw.axes[static_cast<std::size_t>(axis)] = std::clamp(raw, -32768, 32767);
}

void SetFakeJoystickHat(int hat, uint8_t bits) {
  if (InRange(hat, kJoystickHats)) gHeadlessDevices.stick.raw.hats[static_cast<std::size_t>(hat)] = bits;
}

void SetFakeJoystickButton(int button, bool down) {
  if (InRange(button, kJoystickButtons))
    gHeadlessDevices.stick.raw.buttons[static_cast<std::size_t>(button)] = down;
}

void LoseInputDevices() { LoseFocusDevices(); }

void ResetHeadlessInputDevices() {
  // Devices are closed before the state is replaced.
  CloseInputDevices();
  gHeadlessDevices = HeadlessDevices{};
}

}  // namespace headless
}  // namespace qm::platform
