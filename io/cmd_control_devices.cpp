// PERFORM CHECKLIST FOR CONTROL DEVICES, SET CONTROL DEVICE and the FORCE commands.
//
// Every FORCE command checks in one order: a force-feedback device must be chosen (warning 4101),
// then its effect must exist (an effect the device refused makes the command do nothing), then
// the magnitude 0..100 (4102), the angle 0..360 (4104) and the delay >= 0 (4103). Delays are in
// ms: 0 plays until FORCE NO EFFECT, any other delay plays for delay / 1000 + 0.05 s.
#include <cstdint>
#include <string>
#include <vector>

#include "io/force_feedback.h"
#include "io/io_commands.h"
#include "platform/control_devices.h"
#include "resources/command_ids.h"
#include "runtime/checklist.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kWarningNoSuchDevice = 4001;
constexpr RuntimeErrorCode kWarningNoForceDevice = 4101;
constexpr RuntimeErrorCode kErrorMagnitude = 4102;
constexpr RuntimeErrorCode kErrorDelay = 4103;
constexpr RuntimeErrorCode kErrorAngle = 4104;
constexpr int32_t kMagnitudeMax = 100, kAngleMax = 360;
constexpr int32_t kPolarUp = 18000, kPolarDown = 0, kPolarLeft = 9000, kPolarRight = 27000;

// The checks before an effect plays: false (with the warning or error raised, or silently for an
// effect that was never made) when it must not.
bool MayPlay(ForceSlot slot, int32_t magnitude, int32_t angle = 0, int32_t delay = 0) {
  if (ForceFeedbackState.ready == 0) {
    RaiseRuntimeWarning(kWarningNoForceDevice);
    return false;
  }
  if (!ForceFeedbackState.made[static_cast<std::size_t>(slot)]) return false;
  RuntimeErrorCode error = 0;
  if (magnitude < 0 || magnitude > kMagnitudeMax)
    error = kErrorMagnitude;
  else if (angle < 0 || angle > kAngleMax)
    error = kErrorAngle;
  else if (delay < 0)
    error = kErrorDelay;
  if (error != 0) RaiseRuntimeError(error);
  return error == 0;
}

// Entries for every attached device with values 0, then A = 1 for each entry named as a
// force-feedback device is.
Pc CmdPerformChecklistForControlDevices(Pc at) {
  const std::vector<platform::ControlDeviceInfo> devices =
      platform::ActiveControlDevices().ListControlDevices();
  ChecklistBegin(true, true);
  for (const platform::ControlDeviceInfo& device : devices) {
    ChecklistEntry* entry = ChecklistAppend(device.name);
    if (entry == nullptr) break;
    entry->a = entry->b = entry->c = entry->d = 0;
    for (const platform::ControlDeviceInfo& other : devices) {
      if (other.forceFeedback && other.name == device.name) entry->a = 1;
    }
  }
  ChecklistEnd(true);
  return at + 1;
}

Pc CmdSetControlDevice(Pc at) {
  Operands in(at);
  ForceFeedbackState.requestedName = CellText(in.String());
  if (!SetControlDevice()) RaiseRuntimeWarning(kWarningNoSuchDevice);
  return in.Next();
}

template <ForceSlot kSlot, int32_t kPolar>
Pc CmdForceDirection(Pc at) {
  Operands in(at);
  const int32_t magnitude = in.Int();
  if (MayPlay(kSlot, magnitude)) PlayForceEffect(kSlot, DirectionEffect(kPolar, magnitude), true);
  return in.Next();
}

Pc CmdForceAngle(Pc at) {
  Operands in(at);
  const int32_t magnitude = in.Int(), angle = in.Int(), delay = in.Int();
  if (MayPlay(kForceSlotAngle, magnitude, angle, delay))
    PlayForceEffect(kForceSlotAngle, AngleEffect(magnitude, angle, delay), true);
  return in.Next();
}

// FORCE CHAINSAW and FORCE IMPACT: the first periodic wave form the device offers.
template <ForceSlot kSlot, uint32_t kPeriodMicros>
Pc CmdForcePeriodic(Pc at) {
  Operands in(at);
  const int32_t magnitude = in.Int(), delay = in.Int();
  if (MayPlay(kSlot, magnitude, 0, delay))
    PlayForceEffect(kSlot, PeriodicEffect(magnitude, delay, kPeriodMicros), true);
  return in.Next();
}

Pc CmdForceShoot(Pc at) {
  Operands in(at);
  const int32_t magnitude = in.Int(), delay = in.Int();
  if (MayPlay(kForceSlotShoot, magnitude, 0, delay))
    PlayForceEffect(kForceSlotShoot, ShootEffect(magnitude, delay), true);
  return in.Next();
}

Pc CmdForceWaterEffect(Pc at) {
  Operands in(at);
  const int32_t magnitude = in.Int(), delay = in.Int();
  if (MayPlay(kForceSlotWater1, magnitude, 0, delay) && ForceFeedbackState.made[kForceSlotWater2])
    PlayWaterEffect(magnitude, delay, true);
  return in.Next();
}

Pc CmdForceNoEffect(Pc at) {
  if (ForceFeedbackState.ready == 0)
    RaiseRuntimeWarning(kWarningNoForceDevice);
  else
    platform::ActiveControlDevices().StopForceEffects();
  return at + 1;
}

template <bool kOn>
Pc CmdForceAutoCenter(Pc at) {
  if (ForceFeedbackState.ready == 0)
    RaiseRuntimeWarning(kWarningNoForceDevice);
  else
    platform::ActiveControlDevices().SetAutocentre(kOn);
  return at + 1;
}

constexpr CommandRegistration kControlDeviceCommands[] = {
    {kCmdPerformChecklistForControlDevices, CmdPerformChecklistForControlDevices},
    {kCmdSetControlDevice, CmdSetControlDevice},
    {kCmdForceUp, CmdForceDirection<kForceSlotUp, kPolarUp>},
    {kCmdForceDown, CmdForceDirection<kForceSlotDown, kPolarDown>},
    {kCmdForceLeft, CmdForceDirection<kForceSlotLeft, kPolarLeft>},
    {kCmdForceRight, CmdForceDirection<kForceSlotRight, kPolarRight>},
    {kCmdForceAngle, CmdForceAngle},
    {kCmdForceChainsaw, CmdForcePeriodic<kForceSlotChainsaw, 50000>},
    {kCmdForceShoot, CmdForceShoot},
    {kCmdForceImpact, CmdForcePeriodic<kForceSlotImpact, 100000>},
    {kCmdForceNoEffect, CmdForceNoEffect},
    {kCmdForceWaterEffect, CmdForceWaterEffect},
    {kCmdForceAutoCenterOn, CmdForceAutoCenter<true>},
    {kCmdForceAutoCenterOff, CmdForceAutoCenter<false>},
};

}  // namespace

constinit const CommandFamily kControlDeviceFamily{kControlDeviceCommands, {}};

}  // namespace qm
