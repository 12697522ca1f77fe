// The scene settings commands: fog, ambient light, renormalisation, and 3DS2X's checks of its file
// names. None of them touches the StopFlag.
#include <strings.h>

#include <cstdint>
#include <string>

#include "display/display_state.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/scene_settings.h"
#include "resources/command_ids.h"
#include "runtime/file_helpers.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

inline constexpr RuntimeErrorCode kWarningNoFog = 7901;
inline constexpr RuntimeErrorCode kErrorAmbientPercent = 7911;
inline constexpr RuntimeErrorCode kErrorNegativeColour = 110;
inline constexpr RuntimeErrorCode kErrorSourceNot3ds = 7931;
inline constexpr RuntimeErrorCode kErrorTargetNotX = 7932;
inline constexpr RuntimeErrorCode kErrorTargetExists = 106;

// The fog commands act only on a device that can fog; elsewhere they raise warning 7901, after
// which the program can go on.
bool DeviceFogs() {
  if (DeviceCaps.fogCapabilityFlag == 1) return true;
  RaiseRuntimeError(kWarningNoFog);
  return false;
}

Pc CmdFogOn(Pc at) {
  if (DeviceFogs()) FogOn();
  return Operands(at).Next();
}

Pc CmdFogOff(Pc at) {
  if (DeviceFogs()) FogOff();
  return Operands(at).Next();
}

Pc CmdFogDistance(Pc at) {
  Operands in(at);
  const int32_t distance = in.Int();
  if (DeviceFogs()) SetFogDistance(distance);
  return in.Next();
}

Pc CmdFogColor(Pc at) {
  Operands in(at);
  const int32_t colour = in.Int();
  if (DeviceFogs()) SetFogColour(colour);
  return in.Next();
}

Pc CmdSetAmbientLight(Pc at) {
  Operands in(at);
  const int32_t percent = in.Int();
  if (percent < 0 || percent > 100) {
    RaiseRuntimeError(kErrorAmbientPercent);
  } else {
    SetAmbientLight(percent);
  }
  return in.Next();
}

Pc CmdColorAmbientLight(Pc at) {
  Operands in(at);
  const int32_t colour = in.Int();
  if (colour < 0) {
    RaiseRuntimeError(kErrorNegativeColour);
  } else {
    SetAmbientColour(colour);
  }
  return in.Next();
}

template <int32_t flag>
Pc SetNormalizationTo(Pc at) {
  SetNormalization(flag);
  return Operands(at).Next();
}

bool ExtensionIs(const std::string& name, const char* extension) {
  return strcasecmp(FileExtension(name).c_str(), extension) == 0;
}

// 3DS2X source, target: a .3ds file that exists into a .x file that does not. The converter is not
// part of this build: once the names pass, the run ends saying so (never a silent success).
Pc Cmd3ds2x(Pc at) {
  Operands in(at);
  const std::string source = CellText(in.String());
  const std::string target = CellText(in.String());
  if (!ExtensionIs(source, "3ds")) {
    RaiseRuntimeError(kErrorSourceNot3ds);
  } else if (!ExtensionIs(target, "x")) {
    RaiseRuntimeError(kErrorTargetNotX);
  } else if (!FileExists(source)) {
    RaiseRuntimeError(kWarningFileMissing);
  } else if (FileExists(target)) {
    RaiseRuntimeError(kErrorTargetExists);
  } else {
    EndRunNotInThisBuild("3DS2X");
  }
  return in.Next();
}

constexpr CommandRegistration kSceneSettingCommands[] = {
    {kCmdFogOn, CmdFogOn},
    {kCmdFogOff, CmdFogOff},
    {kCmdFogDistance, CmdFogDistance},
    {kCmdFogColor, CmdFogColor},
    {kCmdSetAmbientLight, CmdSetAmbientLight},
    {kCmdColorAmbientLight, CmdColorAmbientLight},
    {kCmdSetNormalizationOn, SetNormalizationTo<1>},
    {kCmdSetNormalizationOff, SetNormalizationTo<0>},
    {kCmd3ds2x, Cmd3ds2x},
};

}  // namespace

constinit const CommandFamily kSceneSettingFamily{kSceneSettingCommands};

}  // namespace qm
