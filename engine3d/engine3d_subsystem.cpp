// The 3D engine's record.
#include "engine3d/engine3d_subsystem.h"

#include "display/engine_tables.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/lights.h"
#include "engine3d/memblock_meshes.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_animation.h"
#include "engine3d/object_records.h"
#include "engine3d/scene_renderer.h"
#include "engine3d/scene_settings.h"
#include "engine3d/shared_textures.h"
#include "engine3d/static_world.h"
#include "engine3d/texture_surfaces.h"
#include "runtime/frame_services.h"

namespace qm {
namespace {

// What the rest of the system asks of the 3D engine; the rendering steps keep their do-nothing
// defaults until the engine draws.
class Engine3DCoreServices : public Engine3DServices {
 public:
  // Readies the camera for the scene first and the static world after it.
  void Init3DScene() override {
    InitCameraForScene();
    InitStaticWorld();
  }
  void Reset3DDefaults() override {
    ResetCameraRange();
    ResetSceneSettings();
  }
  void ArmAutomaticBackdrop() override { Engine3DMarks.autoBackdropPending = 1; }
  // These overrides hand on to the engine's free functions of the same names. The qm:: prefix is
  // needed because an unqualified call inside the class would find the member itself and call it
  // again endlessly.
  void RenderBackdrop() override { qm::RenderBackdrop(); }
  // A newly made 3D device gets the scene defaults and the static-world settings. The camera view
  // is then rebuilt and the projection set from the three values kept in Camera.range, so the new
  // device draws with the range the camera already holds.
  void Device3DCreated() override {
    ApplyDeviceSceneDefaults();
    ResetStaticSettingsForDevice();
    RebuildCameraView();
    SetCameraProjection(Camera.range[0], Camera.range[1], Camera.range[2]);
  }
  void ClearViewportColour(uint32_t colour) override { qm::ClearViewportColour(colour); }
  void ClearCameraView(uint32_t colour) override { qm::ClearCameraView(colour); }
  void Render3DScene() override { qm::Render3DScene(); }
  void UpdateObjectAnimations() override { qm::UpdateObjectAnimations(); }
  void ClearObjectLimbTextures() override { qm::ClearObjectLimbTextures(); }
  void ReapplyAllLights() override { qm::ReapplyAllLights(); }
  void FreeObjectResources(int32_t objectIndex) override { qm::FreeObjectResources(objectIndex); }
  void FreeMeshArrays(int32_t meshIndex) override { qm::FreeMeshArrays(meshIndex); }
  // The batch list lives in Engine3DMarks, so freeing it needs no engine function.
  void FreeTextureBatchList() override { Engine3DMarks.textureBatches.Free(); }
  void ClearTextureList() override { qm::ClearTextureList(); }
  void CloseStaticWorld() override { qm::CloseStaticWorld(); }
  void ReleaseTexture(int32_t textureIndex, bool forced) override {
    qm::ReleaseTexture(textureIndex, forced);
  }
  void ReleaseImageTexturesForReset() override { qm::ReleaseImageTexturesForReset(); }
  void DetachImageTexture(int32_t imageIndex) override { qm::DetachImageTexture(imageIndex); }
  // Defined below the class.
  int32_t MakeImageTexture(int32_t imageIndex, int32_t transparency, bool fresh) override;
  void RefreshImageTexture(int32_t imageIndex, int32_t transparency) override {
    qm::RefreshImageTexture(imageIndex, transparency);
  }
  bool MakeMemblockFromMesh(Memblock& block, int32_t number) override {
    return qm::MakeMemblockFromMesh(block, number);
  }
  bool MakeMeshFromMemblock(const Memblock& block, int32_t number) override {
    return qm::MakeMeshFromMemblock(block, number);
  }
};

// An image that has a texture keeps it, with the transparency flag now asked for.
int32_t Engine3DCoreServices::MakeImageTexture(int32_t imageIndex, int32_t transparency, bool fresh) {
  // current stays 0 when fresh is set or the image slot is not taken, so both cases make a new
  // texture.
  const int32_t current = !fresh && ImageTable.IsTaken(imageIndex) ? ImageTable[imageIndex].textureIndex : 0;
  // An existing texture is kept only while its record number is above 0 and the record is still in
  // the shared texture list. Its transparent byte is overwritten with 1 or 0 (any nonzero
  // transparency gives 1), it is preloaded, and the same record number is returned.
  if (Texture* texture =
          current > 0 && FindTextureListNode(current) != nullptr ? TextureOfRecord(current) : nullptr) {
    texture->transparent = transparency != 0 ? 1 : 0;
    PreloadTexture(*texture);
    return current;
  }
  // Every other case makes the image's texture by force, with the transparency asked for.
  return GetImageTextureForced(imageIndex, true, transparency);
}

// The one instance. The subsystem record holds its address as the engine3d services.
Engine3DCoreServices gEngine3DServices;

// The command families the 3D engine registers.
constexpr const CommandFamily* kEngine3DFamilies[] = {
    &kValueFunctionFamily,    &kCapabilityQueryFamily, &kObjectCommandFamily, &kObjectLoadingFamily,
    &kObjectQueryFamily,      &kCameraCommandFamily,   &kSceneCommandFamily,  &kObjectTransformFamily,
    &kObjectDisplayFamily,    &kLimbCommandFamily,     &kLimbQueryFamily,     &kLightCommandFamily,
    &kAnimationCommandFamily, &kObjectTextureFamily,   &kMemblockMeshFamily,  &kSceneSettingFamily,
    &kMatrixCommandFamily,    &kMatrixQueryFamily,     &kStaticWorldFamily,   &kStaticWorldFileFamily,
    &kObjectCollisionFamily};

// The playing-object list is emptied before InitEngine3DData clears and resets the tables, because
// object records point into that list through playingNode. The renderer and the static world are
// reset after the tables are.
void ResetEngine3DForRun() {
  InstallEngineModelHost();
  ResetEngine3DMarksForRun();
  FreePlayingObjectList();
  InitEngine3DData();
  ResetRendererForRun();
  ResetStaticWorldForRun();
  // Light 0 is record 0 of the emptied light table.
  CreateDefaultLight();
  // Runs after the default light exists, so the lighting is applied with light 0 present.
  ApplySceneLighting();
}
// Frees what the records point at but keeps the tables themselves, then empties the playing-object
// list.
void FreeEngine3DForRun() {
  FreeEngine3DData();
  FreePlayingObjectList();
}

// Built as a constexpr function so the record below can be constant-initialised.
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

// Constant initialisation means the record is complete before any dynamic initialiser that reads
// it.
constinit const Subsystem kEngine3DSubsystem = Engine3DSubsystem();

}  // namespace qm
