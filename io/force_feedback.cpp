// The control device and its force-feedback effects.
#include "io/force_feedback.h"

#include "io/joystick_state.h"
#include "platform/constant_init.h"

namespace qm {

// Constant-initialised: no start-up code writes its pages.
QM_CONSTINIT ForceFeedbackStateRecord ForceFeedbackState;

namespace {

using platform::ForceEffect;
using platform::ForceEffectKind;

// Device magnitude is the program's magnitude times 100, so 100 becomes 10000 and 37 becomes 3700.
constexpr int32_t kMagnitudeUnit = 100;        // a program's 0..100 to the device's 0..10000
constexpr int32_t kDamperUnit = 50;            // the water's coefficient per unit of magnitude
constexpr uint32_t kDirectionMicros = 100000;  // the four directions push for 0.1 s
constexpr uint32_t kTailMicros = 50000;        // every timed effect lasts 0.05 s past its delay
constexpr uint32_t kChainsawPeriodMicros = 50000, kImpactPeriodMicros = 100000;
constexpr int32_t kPolarUp = 18000, kPolarDown = 0, kPolarLeft = 9000, kPolarRight = 27000;
// What each effect is made with when a device is chosen.
constexpr int32_t kFullMagnitude = 100, kMadeDelay = 100;

// Builds a polar effect from magnitude and length. Fields not set here keep ForceEffect's
// defaults, so PeriodicEffect changes the kind afterwards.
ForceEffect ConstantEffect(int32_t polar, int32_t magnitude, uint32_t durationMicros) {
  ForceEffect effect;
  effect.direction = polar;
  effect.magnitude = magnitude * kMagnitudeUnit;
  effect.durationMicros = durationMicros;
  return effect;
}

// Makes every effect on the device just chosen, none started.
void MakeEffects() {
  constexpr std::array<std::pair<ForceSlot, int32_t>, 4> kDirections = {{{kForceSlotUp, kPolarUp},
                                                                         {kForceSlotDown, kPolarDown},
                                                                         {kForceSlotLeft, kPolarLeft},
                                                                         {kForceSlotRight, kPolarRight}}};
  // Each direction slot holds a full-strength 0.1 s push along its fixed polar angle. Passing
  // start false only stores the effect on the device.
  for (const auto& [slot, polar] : kDirections)
    PlayForceEffect(slot, DirectionEffect(polar, kFullMagnitude), false);
  // Delay 100 gives 100 × 1000 + 50000 = 150000 µs, so the slot holds a timed effect rather than
  // an endless one.
  PlayForceEffect(kForceSlotAngle, AngleEffect(kFullMagnitude, 0, kMadeDelay), false);
  PlayForceEffect(kForceSlotChainsaw, PeriodicEffect(kFullMagnitude, kMadeDelay, kChainsawPeriodMicros),
                  false);
  PlayForceEffect(kForceSlotShoot, ShootEffect(kFullMagnitude, kMadeDelay), false);
  PlayForceEffect(kForceSlotImpact, PeriodicEffect(kFullMagnitude, kMadeDelay, kImpactPeriodMicros), false);
  PlayWaterEffect(kFullMagnitude, 0, false);
}

}  // namespace

// Turns a delay in ms into µs and adds the tail: 250 gives 250000 + 50000 = 300000 µs.
uint32_t EffectDurationMicros(int32_t delay) {
  if (delay == 0) return platform::kEffectEndless;
  return static_cast<uint32_t>(delay) * 1000u + kTailMicros;
}

ForceEffect DirectionEffect(int32_t polar, int32_t magnitude) {
  return ConstantEffect(polar, magnitude, kDirectionMicros);
}

ForceEffect AngleEffect(int32_t magnitude, int32_t angle, int32_t delay) {
  // Degrees times 100 give the device's polar units: 90 becomes 9000, the same value as
  // kPolarLeft.
  return ConstantEffect(angle * 100, magnitude, EffectDurationMicros(delay));
}

ForceEffect ShootEffect(int32_t magnitude, int32_t delay) {
  return ConstantEffect(kPolarDown, magnitude, EffectDurationMicros(delay));
}

ForceEffect PeriodicEffect(int32_t magnitude, int32_t delay, uint32_t periodMicros) {
  // Built as a constant effect so magnitude and duration scale the same way, then turned periodic
  // with direction 0.
  ForceEffect effect = ConstantEffect(0, magnitude, EffectDurationMicros(delay));
  effect.kind = ForceEffectKind::Periodic;
  effect.periodMicros = periodMicros;
  return effect;
}

// A damper pulling along the diagonal: (1, 1) for the first, (-1, -1) for the second.
ForceEffect WaterEffect(int32_t magnitude, int32_t delay, bool second) {
  ForceEffect effect;
  effect.kind = ForceEffectKind::Damper;
  effect.polar = false;
  effect.directionX = effect.directionY = second ? -1 : 1;
  // The coefficient is 50 per unit, so magnitude 100 gives 5000. The saturation stays at the
  // device maximum for every magnitude.
  effect.positiveCoefficient = magnitude * kDamperUnit;
  effect.positiveSaturation = platform::kForceMagnitudeMax;
  effect.durationMicros = EffectDurationMicros(delay);
  return effect;
}

bool PlayForceEffect(ForceSlot slot, const ForceEffect& effect, bool start) {
  const bool played = platform::ActiveControlDevices().PlayForceEffect(slot, effect, start);
  // A slot is marked only when the device accepts the effect. A later refusal leaves an earlier
  // mark in place; only ReleaseForceEffects clears the marks.
  if (played) ForceFeedbackState.made[static_cast<std::size_t>(slot)] = true;
  return played;
}

bool PlayWaterEffect(int32_t magnitude, int32_t delay, bool start) {
  // The first damper's answer is dropped, but its slot is still marked made when the device
  // accepted it.
  PlayForceEffect(kForceSlotWater1, WaterEffect(magnitude, delay, false), start);
  return PlayForceEffect(kForceSlotWater2, WaterEffect(magnitude, delay, true), start);
}

bool SetControlDevice() {
  // Letting the old device go first clears every mark and both flags, so a failed open below
  // leaves no device chosen.
  ReleaseForceEffects();
  bool forceFeedback = false;
  if (!platform::ActiveControlDevices().OpenControlDevice(ForceFeedbackState.requestedName, forceFeedback))
    return false;
  // The name is taken only after the open succeeded.
  ControlDeviceName = ForceFeedbackState.requestedName;
  ForceFeedbackState.deviceOpen = 1;
  if (!forceFeedback) return true;  // a plain stick: read, but the FORCE commands answer 4101
  MakeEffects();
  // Set even when some effects were refused; those slots just stay unmarked.
  ForceFeedbackState.ready = 1;
  return true;
}

void ReleaseForceEffects() {
  platform::ActiveControlDevices().CloseControlDevice();
  ForceFeedbackState.made.fill(false);
  ForceFeedbackState.ready = 0;
  ForceFeedbackState.deviceOpen = 0;
}

int32_t ReadControlDevice() {
  // Gives 0 when no device is open. When a read fails, it reads once more, ignores that answer and
  // gives 1. This matches what ReadAcquiring gives for a lost device, which ReadInputState ORs
  // into its result.
  if (ForceFeedbackState.deviceOpen == 0) return 0;
  if (platform::ReadControlDeviceState(ControlDeviceState)) return 0;
  platform::ReadControlDeviceState(ControlDeviceState);
  return 1;
}

}  // namespace qm
