// The 3D engine's record.
#include "engine3d/engine3d_subsystem.h"

#include "engine3d/engine3d_commands.h"

namespace qm {
namespace {

constexpr const CommandFamily* kEngine3DFamilies[] = {&kValueFunctionFamily, &kCapabilityQueryFamily};

constexpr Subsystem Engine3DSubsystem() {
  Subsystem engine;
  engine.name = "engine3d";
  engine.families = kEngine3DFamilies;
  return engine;
}

}  // namespace

constinit const Subsystem kEngine3DSubsystem = Engine3DSubsystem();

}  // namespace qm
