// The 3D engine's record.
#include "engine3d/engine3d_subsystem.h"

#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_tables.h"
#include "runtime/frame_services.h"

namespace qm {
namespace {

// What the rest of the system asks of the 3D engine; the rendering steps keep their do-nothing
// defaults until the engine draws.
class Engine3DCoreServices : public Engine3DServices {
 public:
  void ClearObjectLimbTextures() override { qm::ClearObjectLimbTextures(); }
};

Engine3DCoreServices gEngine3DServices;

// The command families the 3D engine registers.
constexpr const CommandFamily* kEngine3DFamilies[] = {&kValueFunctionFamily, &kCapabilityQueryFamily};

void ResetEngine3DForRun() { InitEngine3DData(); }
void FreeEngine3DForRun() { FreeEngine3DData(); }

constexpr Subsystem Engine3DSubsystem() {
  Subsystem engine3d;
  engine3d.name = "engine3d";
  engine3d.families = kEngine3DFamilies;
  engine3d.resetTables = ResetEngine3DForRun;
  engine3d.freeRunData = FreeEngine3DForRun;
  engine3d.services.engine3d = &gEngine3DServices;
  return engine3d;
}

}  // namespace

constinit const Subsystem kEngine3DSubsystem = Engine3DSubsystem();

}  // namespace qm
