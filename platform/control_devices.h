// Game controllers a program chooses by name as its control device, and the force-feedback
// effects played on it. The sdl2 backend lists SDL's joysticks and plays effects through SDL's
// haptic API; the headless backend has no device unless a test attaches a fake one, which records
// every effect it is given (platform/headless/fake_control_devices.h).
//
// Effects live in numbered slots of the open device: the first play of a slot makes the effect,
// later plays change its parameters. Closing the device or releasing the effects empties every
// slot: effects never outlive the device they were made on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qm::platform {

inline constexpr int kForceEffectSlots = 10;
inline constexpr uint32_t kEffectEndless = 0xFFFFFFFFu;  // a duration that lasts until stopped
inline constexpr int32_t kForceMagnitudeMax = 10000;     // full force, and the full gain

struct ControlDeviceInfo {
  std::string name;  // the product name, CP1252
  bool forceFeedback = false;
};

enum class ForceEffectKind : uint8_t { Constant, Periodic, Damper };

// One effect's parameters. Directions are polar in hundredths of a degree clockwise from north,
// or Cartesian (x, y) when `polar` is false; magnitudes, coefficients and saturations run to
// kForceMagnitudeMax; times are microseconds.
struct ForceEffect {
  ForceEffectKind kind = ForceEffectKind::Constant;
  bool polar = true;
  int32_t direction = 0;
  int32_t directionX = 0, directionY = 0;
  int32_t magnitude = 0;      // constant and periodic effects
  uint32_t periodMicros = 0;  // periodic effects
  // Damper conditions.
  int32_t positiveCoefficient = 0, negativeCoefficient = 0;
  int32_t positiveSaturation = 0, negativeSaturation = 0;
  int32_t deadBand = 0;
  uint32_t durationMicros = kEffectEndless;
  int32_t gain = kForceMagnitudeMax;
  friend bool operator==(const ForceEffect&, const ForceEffect&) = default;
};

class ControlDeviceBackend {
 public:
  virtual ~ControlDeviceBackend() = default;
  // The attached game controllers in order.
  virtual std::vector<ControlDeviceInfo> ListControlDevices() = 0;
  // Opens the attached device whose product name is `name` exactly, a force-feedback one first;
  // a device open before is closed first. False when none opened. `forceFeedback` tells whether
  // the opened device plays effects.
  virtual bool OpenControlDevice(const std::string& name, bool& forceFeedback) = 0;
  virtual void CloseControlDevice() = 0;
  // Makes or changes the effect of `slot` (0 to kForceEffectSlots - 1) and, with `start`, plays it
  // once. False when the device refused it (or has no such effect type, or none is open).
  virtual bool PlayForceEffect(int slot, const ForceEffect& effect, bool start) = 0;
  // Stops every effect made.
  virtual void StopForceEffects() = 0;
  // Lets every effect go and empties the slots; the device stays open.
  virtual void ReleaseForceEffects() = 0;
  // The device's own centring spring on or off; false when it cannot be set.
  virtual bool SetAutocentre(bool on) = 0;
};

ControlDeviceBackend& HeadlessControlDevices();
ControlDeviceBackend& Sdl2ControlDevices();
// The devices of the window backend in use (WindowSystem::ControlDevices).
ControlDeviceBackend& ActiveControlDevices();

}  // namespace qm::platform
