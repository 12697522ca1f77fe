// The 3D engine's record.
#include "engine3d/engine3d_subsystem.h"

#include "engine3d/camera.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/lights.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_records.h"
#include "engine3d/scene_renderer.h"
#include "engine3d/scene_settings.h"
#include "runtime/frame_services.h"

namespace qm {
namespace {

// What the rest of the system asks of the 3D engine; the rendering steps keep their do-nothing
// defaults until the engine draws.
class Engine3DCoreServices : public Engine3DServices {
 public:
  void Init3DScene() override { InitCameraForScene(); }
  void Reset3DDefaults() override {
    ResetCameraRange();
    ResetSceneSettings();
  }
  void ArmAutomaticBackdrop() override { Engine3DMarks.autoBackdropPending = 1; }
  void RenderBackdrop() override { qm::RenderBackdrop(); }
  void Render3DScene() override { qm::Render3DScene(); }
  void ClearObjectLimbTextures() override { qm::ClearObjectLimbTextures(); }
  void FreeObjectResources(int32_t objectIndex) override { qm::FreeObjectResources(objectIndex); }
  void FreeMeshArrays(int32_t meshIndex) override { qm::FreeMeshArrays(meshIndex); }
  void FreeTextureBatchList() override { Engine3DMarks.textureBatches.Free(); }
};

Engine3DCoreServices gEngine3DServices;

// The command families the 3D engine registers.
constexpr const CommandFamily* kEngine3DFamilies[] = {
    &kValueFunctionFamily, &kCapabilityQueryFamily, &kObjectCommandFamily,
    &kObjectQueryFamily,   &kCameraCommandFamily,   &kSceneCommandFamily,
    &kSceneSettingFamily,  &kMatrixCommandFamily,   &kMatrixQueryFamily};

void ResetEngine3DForRun() {
  InstallEngineModelHost();
  InitEngine3DData();
  ResetRendererForRun();
  // Light 0 is record 0 of the emptied light table.
  CreateDefaultLight();
  ApplySceneLighting();
}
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
