// The control device a program chose by name (SET CONTROL DEVICE) and the force-feedback effects
// played on it: ten effect slots made on the device when it is chosen, changed and started by the
// FORCE commands, and all let go with the device at the end of every run or when another device
// is chosen.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/control_devices.h"

namespace qm {

enum ForceSlot : int {
  kForceSlotUp,
  kForceSlotDown,
  kForceSlotLeft,
  kForceSlotRight,
  kForceSlotAngle,
  kForceSlotChainsaw,
  kForceSlotShoot,
  kForceSlotImpact,
  kForceSlotWater1,
  kForceSlotWater2,
};

struct ForceFeedbackStateRecord {
  uint8_t ready = 0;  // a device with force feedback is chosen and its effects were made
  // Which slots hold an effect: a slot whose effect the device refused stays empty, and the
  // command that plays it then does nothing.
  std::array<bool, platform::kForceEffectSlots> made{};
  std::string requestedName;
};
extern ForceFeedbackStateRecord ForceFeedbackState;

// The effect of each FORCE command from the program's numbers (magnitude 0..100, angle 0..360,
// delay in ms, 0 for endless); no checks.
platform::ForceEffect DirectionEffect(int32_t polar, int32_t magnitude);
platform::ForceEffect AngleEffect(int32_t magnitude, int32_t angle, int32_t delay);
platform::ForceEffect PeriodicEffect(int32_t magnitude, int32_t delay, uint32_t periodMicros);
platform::ForceEffect ShootEffect(int32_t magnitude, int32_t delay);
platform::ForceEffect WaterEffect(int32_t magnitude, int32_t delay, bool second);
// A delay in ms as an effect's length: 0 is endless, any other delay / 1000 + 0.05 s.
uint32_t EffectDurationMicros(int32_t delay);

// Plays `effect` in `slot` on the control device; false when the device refused it.
bool PlayForceEffect(ForceSlot slot, const platform::ForceEffect& effect, bool start);
// Both water dampers; the second's answer decides.
bool PlayWaterEffect(int32_t magnitude, int32_t delay, bool start);

// Chooses the device named ForceFeedbackState.requestedName; false when none of that name is
// attached (the device chosen before is let go either way).
bool SetControlDevice();
// Lets every effect and the control device go (the end of every run).
void ReleaseForceEffects();

}  // namespace qm
