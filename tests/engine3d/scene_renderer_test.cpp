// The scene renderer against a device that counts and records its calls: the order of the passes,
// the Z clears, culling, the state cache, locked objects, the lost-surface retry, the camera view
// clear and the device set-up from the program's ambient light.
#include "engine3d/scene_renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/images.h"
#include "display/number_maps.h"
#include "engine3d/backdrop.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/lights.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_records.h"
#include "engine3d/shared_textures.h"
#include "engine3d/static_objects.h"
#include "engine3d/static_world.h"
#include "engine3d/texture_surfaces.h"
#include "models/model_host.h"
#include "models/object_model.h"
#include "runtime/run_loop.h"

namespace qm {
namespace {

using platform::DisplayResult;

// The fixture renders into a 160 x 120 X8R8G8B8 target with a 16-bit Z buffer attached. It sets up
// the engine and camera with a default light, and records the world matrix of every draw in
// draws_. Each test starts with cleared buffers and zeroed call counts.
class SceneRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Z buffer is made and attached to the target before the device is created on that target.
    ASSERT_EQ(platform::Surface::Create({160, 120, platform::PixelFormat::X8R8G8B8, platform::kCaps3DDevice},
                                        target_),
              DisplayResult::Ok);
    ASSERT_EQ(platform::CreateZBuffer(160, 120, 16, zBuffer_), DisplayResult::Ok);
    target_->AddAttachedSurface(zBuffer_);
    ASSERT_EQ(platform::Device3D::Create(platform::kDeviceRgb, target_, device_), DisplayResult::Ok);
    device_->SetViewport({0, 0, 160, 120, 0, 1});
    TheDisplay.device = device_;
    TheDisplay.backBuffer = target_;
    TheDisplay.displayWidth = 160, TheDisplay.displayHeight = 120;
    // The count is reset and then bumped as each default format is stored, so it ends equal to the
    // number of defaults.
    DeviceCaps.textureFormatCount = 0;
    for (const auto& format : platform::Device3DConfig::DefaultTextureFormats())
      DeviceCaps.textureFormats[static_cast<std::size_t>(DeviceCaps.textureFormatCount++)] = format;
    DeviceCaps.mipmapSupported = 1;
    InstallEngineModelHost();
    ASSERT_TRUE(CreateEngineTables());
    InitGameData();
    InitEngine3DData();
    ResetRendererForRun();
    ResetCameraRange();
    InitCameraForScene();
    Camera.autocamOn = 0;
    ASSERT_EQ(CreateDefaultLight(), 1);
    ApplyDeviceSceneDefaults();
    // Recording starts only after all set-up, and the clear and the counter reset come last. This
    // way no set-up draw, clear or state shows up in a test's counts.
    device_->RecordDrawTransforms(&draws_);
    device_->Clear({}, platform::kClearZBuffer | platform::kClearTarget, 0, 1.0f, 0);
    device_->ResetCalls();
  }
  void TearDown() override {
    // The images' surfaces are the display's: free them before the tables go.
    for (int32_t i = 0; i < ImageTable.Capacity(); ++i) DeleteImage(i);
    // Recording stops before the objects and meshes are freed, so draws_ is no longer written once
    // the tables go.
    device_->RecordDrawTransforms(nullptr);
    for (int32_t i = 0; i < ObjectTable.Capacity(); ++i) FreeObjectResources(i);
    for (int32_t i = 0; i < MeshTable.Capacity(); ++i) FreeMeshArrays(i);
    ClearTextureList();
    FreeEngine3DTables();
    FreeEngineTables();
    ClearNumberMaps();
    SetModelHost(nullptr);
    TheDisplay.device = nullptr;
    TheDisplay.backBuffer = nullptr;
    // These globals are put back because tests change them: ALostSurface clears AppActiveFlag and
    // ANewDevice sets the ambient level.
    AppActiveFlag = 1;
    Renderer.ambientLevel = 0.5;
    platform::ClearInjectedDeviceErrors();
    // The device is released before the Z buffer and target it was created on.
    device_->Release();
    zBuffer_->Release();
    target_->Release();
  }
  // A cube of side `side` at (x, y, z); the entity's words as `set` leaves them.
  template <typename Set>
  int32_t CubeAt(float x, float y, float z, Set&& set, float side = 2) {
    // The mesh is deleted once the object's model has been built from it. The tests still draw the
    // cube afterwards, so the model does not depend on the mesh record.
    const int32_t mesh = NewMesh();
    MakeCubeMesh(mesh, side);
    const int32_t index = NewObject();
    EnsureObjectModel(index, mesh);
    InitObjectRecord(index, false);
    DeleteMesh(mesh);
    ObjectRecord& object = ObjectTable[index];
    // Both the entity's position and limb 0's matrix get the same point. DrawnDepths reads the
    // latter back from the draw's world transform.
    object.limbCount = 1;
    DisplayEntity& entity = DisplayEntityTable[object.displayEntity];
    entity.position[0] = x, entity.position[1] = y, entity.position[2] = z;
    object.model->SetLimbMatrixFromEuler(0, {x, y, z}, {0, 0, 0}, {1, 1, 1}, 0);
    set(entity);
    return index;
  }
  // The plain cube: the entity's words are left as InitObjectRecord set them.
  int32_t CubeAt(float x, float y, float z) {
    return CubeAt(x, y, z, [](DisplayEntity&) {});
  }
  // The z of the world transform of each draw, in draw order.
  std::vector<float> DrawnDepths() const {
    std::vector<float> depths;
    for (const platform::Matrix& world : draws_) depths.push_back(world[14]);
    return depths;
  }
  // The top byte is masked off, so a target cleared to 0xFF000000 reads as 0 and only the colour
  // is compared.
  uint32_t Pixel(int x, int y) const { return target_->PixelAt(x, y) & 0xFFFFFF; }

  platform::Surface* target_ = nullptr;
  platform::Surface* zBuffer_ = nullptr;
  platform::Device3D* device_ = nullptr;
  std::vector<platform::Matrix> draws_;
};

// With only the plain cube at 30 there is no Z clear. After two zDepthOff cubes at 40 and 20 are
// added, one clear serves both, and they follow the opaque cube nearest first: 30, 20, 40.
TEST_F(SceneRendererTest, ObjectsWithoutZDepthGoNearToFarAfterOneZClearOnlyWhenThereAreAny) {
  CubeAt(0, 0, 30);
  Render3DScene();
  EXPECT_EQ(device_->Calls().zClears, 0u) << "no object without Z-depth: no clear";
  const auto off = [](DisplayEntity& e) { e.zDepthOff = 1; };
  CubeAt(0, 0, 40, off);
  CubeAt(0, 0, 20, off);
  draws_.clear();
  device_->ResetCalls();
  Render3DScene();
  EXPECT_EQ(device_->Calls().zClears, 1u);
  EXPECT_EQ(DrawnDepths(), (std::vector<float>{30, 20, 40})) << "the opaque one, then near to far";
}

// The opaque cube at 40 is drawn first. The ghosts follow farthest first: 60, then the one at 40,
// then 20.
TEST_F(SceneRendererTest, GhostsAreDrawnFarToNearAfterTheOpaqueObjects) {
  const auto ghost = [](DisplayEntity& e) { e.ghost = 1; };
  CubeAt(0, 0, 20, ghost);
  CubeAt(0, 0, 60, ghost);
  CubeAt(0, 0, 40);
  CubeAt(1, 0, 40, ghost);
  Render3DScene();
  EXPECT_EQ(DrawnDepths(), (std::vector<float>{40, 60, 40, 20}));
  // Two cubes sit at z 40. The ghost is the one at x 1, and it reads 1 in the world matrix's x.
  EXPECT_EQ(draws_[2][12], 1.0f) << "the ghost at 40";
}

// A cube draws as 12 triangles, which polygonsDrawn counts as 36. Each case makes one cube,
// renders it, and destroys it, so each count is for that cube alone.
TEST_F(SceneRendererTest, SpheresOutsideTheViewAreCulledButNearOrGluedOnesNever) {
  struct Case {
    float x, z;
    int32_t glueParent;
    int32_t triangles;
  };
  // Far to the side: kept at depth 50 (the side tests start at 100), culled at 150 unless glued.
  const Case cases[] = {
      {200, 50, 0, 12}, {400, 150, 0, 0}, {400, 150, 1, 12}, {0, -20, 0, 0}, {0, 3500, 0, 0}};
  for (const Case& c : cases) {
    const int32_t cube = CubeAt(c.x, 0, c.z);
    // The glue is cleared before DestroyObject, so the cube is destroyed as an unglued object.
    ObjectTable[cube].glueParent = c.glueParent;
    Render3DScene();
    EXPECT_EQ(Engine3DMarks.polygonsDrawn / 3, c.triangles) << c.x << "," << c.z;
    ObjectTable[cube].glueParent = 0;
    DestroyObject(cube, 0);
  }
}

// The baseline is counted on the second render, after the first has already set the states.
TEST_F(SceneRendererTest, TheStateCacheSendsEachStateOncePerChange) {
  CubeAt(0, 0, 30);
  Render3DScene();
  device_->ResetCalls();
  Render3DScene();
  const uint64_t forOne = device_->Calls().renderStates;
  const uint64_t materialsForOne = device_->Calls().materials;
  // The 49 cubes fill a 7 x 7 grid: i % 7 - 3 and i / 7 - 3 each run from -3 to 3, all at depth
  // 30, so with the first cube there are 50 draws.
  for (int i = 0; i < 49; ++i) CubeAt(static_cast<float>(i % 7) - 3, static_cast<float>(i / 7) - 3, 30);
  device_->ResetCalls();
  Render3DScene();
  EXPECT_EQ(device_->Calls().draws, 50u);
  EXPECT_EQ(device_->Calls().renderStates, forOne) << "50 alike objects send no more states than one";
  EXPECT_EQ(device_->Calls().materials, materialsForOne);
  // One object unlike the others switches the states it differs in, and back.
  CubeAt(0, 0, 35, [](DisplayEntity& e) { e.wireframe = 1; });
  device_->ResetCalls();
  Render3DScene();
  // The wireframe cube may add at most two state sends: one to switch and one to switch back.
  EXPECT_LE(device_->Calls().renderStates, forOne + 2);
}

// The red cube at 20 is nearest, so the red batch comes first. Then the blue batch follows: the
// cube at 50, made first, before the one at 60.
TEST_F(SceneRendererTest, OpaqueObjectsAreDrawnTextureByTextureNearestBatchFirst) {
  // Three objects over two colour textures: each texture is set once, the batch of the nearer
  // objects first, and within a batch the objects go in the order they were made.
  const int32_t red = GetSharedColourTexture(0xFF0000), blue = GetSharedColourTexture(0x0000FF);
  const int32_t first = CubeAt(-4, 0, 50), second = CubeAt(0, 0, 20), third = CubeAt(4, 0, 60);
  ObjectTable[first].model->SetLimbTexture(0, blue);
  ObjectTable[second].model->SetLimbTexture(0, red);
  ObjectTable[third].model->SetLimbTexture(0, blue);
  device_->ResetCalls();
  Render3DScene();
  EXPECT_EQ(device_->Calls().textures, 2u);
  EXPECT_EQ(DrawnDepths(), (std::vector<float>{20, 50, 60}));
}

// The locked cubes at 10 and 5 are drawn farthest first. The ones at 0 and -4 are not drawn. The
// unlocked cube at 30 falls out of view once the camera turns.
TEST_F(SceneRendererTest, LockedObjectsAreDrawnLastFarthestFirstAndNeverAtZeroOrBehind) {
  const auto lock = [](DisplayEntity& e) { e.lockedToScreen = 1; };
  CubeAt(0, 0, 5, lock);
  CubeAt(0, 0, 30);
  CubeAt(0, 0, 10, lock);
  CubeAt(0, 0, 0, lock);
  CubeAt(0, 0, -4, lock);
  Camera.target = {0, 0, -1000};  // the camera looks back; locked objects keep the first view
  ApplyCameraLookAt();
  Render3DScene();
  EXPECT_EQ(DrawnDepths(), (std::vector<float>{10, 5})) << "the unlocked one is out of view";
  // The locked pass changes the viewport and the view transform, and both must be back as they
  // were after the scene.
  EXPECT_EQ(device_->GetViewport().maxZ, 1.0f) << "the viewport is given back";
  EXPECT_EQ(device_->GetTransform(platform::kTransformView), Camera.viewMatrix) << "and the camera's view";
}

// The last argument is how many BeginScene calls fail. With 1, the second begin succeeds and the
// cube is drawn once. With 2, the retry fails too and nothing is drawn.
TEST_F(SceneRendererTest, ALostSurfaceIsRestoredAndTheSceneTriedOnce) {
  CubeAt(0, 0, 30);
  platform::InjectDeviceError(platform::DeviceOp::BeginScene, DisplayResult::SurfaceLost, 1);
  Render3DScene();
  EXPECT_EQ(device_->Calls().beginScenes, 2u);
  EXPECT_EQ(device_->Calls().draws, 1u);
  // The scene was ended after the successful retry.
  EXPECT_FALSE(device_->InScene());

  platform::InjectDeviceError(platform::DeviceOp::BeginScene, DisplayResult::SurfaceLost, 2);
  device_->ResetCalls();
  Render3DScene();
  EXPECT_EQ(device_->Calls().beginScenes, 2u) << "one retry only";
  EXPECT_EQ(device_->Calls().draws, 0u);
  EXPECT_EQ(Renderer.sceneBegun, 0) << "no scene to end";

  // With the application inactive, neither the backdrop nor the scene begins a scene.
  AppActiveFlag = 0;
  device_->ResetCalls();
  SwitchBackdropOn();
  RenderBackdrop();
  RenderBackdrop();
  Render3DScene();
  EXPECT_EQ(device_->Calls().beginScenes, 0u) << "nothing is drawn while the application is inactive";
}

// The viewport starts at (40, 30) and is 80 x 60, so pixels 40 to 119 across and 30 to 89 down are
// inside. The test checks both inner corners and the pixels just outside them.
TEST_F(SceneRendererTest, TheCameraViewClearFillsTheViewportOnly) {
  device_->Clear({}, platform::kClearTarget, 0xFF000000, 1, 0);
  device_->SetViewport({40, 30, 80, 60, 0, 1});
  ClearViewportColour(0x00FF00);
  EXPECT_EQ(Pixel(40, 30), 0x00FF00u);
  EXPECT_EQ(Pixel(119, 89), 0x00FF00u);
  EXPECT_EQ(Pixel(39, 30), 0u);
  EXPECT_EQ(Pixel(120, 90), 0u);
  EXPECT_EQ(Pixel(5, 5), 0u);
}

// With ambientLevel 0.2, the default material gets a diffuse red of 0.8 and an ambient green of
// 0.2. The ambient render state is the colour as given.
TEST_F(SceneRendererTest, ANewDeviceGetsTheProgramsAmbientLightAndMipFilter) {
  Renderer.ambientLevel = 0.2;
  Renderer.ambientColour = 0x804020;
  SetMipmapMode(1);
  // Mode 1 is sent to stage 0 as mip filter 2, and the same 2 is kept in mipFilterMode.
  EXPECT_EQ(device_->GetTextureStageState(0, platform::kStageMipFilterId), 2u);
  ApplyDeviceSceneDefaults();
  const platform::Material& material = device_->GetMaterial();
  EXPECT_FLOAT_EQ(material.diffuse.r, 0.8f);
  EXPECT_FLOAT_EQ(material.ambient.g, 0.2f);
  EXPECT_EQ(device_->GetRenderState(platform::kRenderAmbient), 0x804020u);
  EXPECT_EQ(Renderer.mipFilterMode, 2);
  device_->ResetCalls();
  SetMipmapMode(2);
  EXPECT_EQ(device_->Calls().stageStates, 0u) << "the mode in force is not sent again";
  // With mipmapSupported cleared, SetMipmapMode sends no stage state even for a mode different
  // from the one in force.
  DeviceCaps.mipmapSupported = 0;
  SetMipmapMode(0);
  EXPECT_EQ(device_->Calls().stageStates, 0u) << "nothing without mip filtering";
}

// An 8 x 8 solid red image becomes a texture on a cube of side 10 at z 20, which covers the centre
// pixel (80, 60).
TEST_F(SceneRendererTest, AnImageTexturedObjectDrawsItsTexture) {
  const int32_t image = NewImageRecord();
  ASSERT_EQ(CreateImageSurface(image, 8, 8), 1);
  ImageTable[image].surface->Fill(nullptr,
                                  platform::PackRgb(ImageTable[image].surface->Format(), {255, 0, 0}));
  const int32_t texture = GetImageTextureCached(image, true);
  ASSERT_GT(texture, 0);
  const int32_t mesh = NewMesh();
  MakeCubeMesh(mesh, 10);
  const int32_t cube = NewObject();
  ASSERT_EQ(MakeObjectModel(cube, mesh, texture), 1);
  InitObjectRecord(cube, false);
  DeleteMesh(mesh);
  ObjectTable[cube].model->SetLimbMatrixFromEuler(0, {0, 0, 20}, {0, 0, 0}, {1, 1, 1}, 0);
  DisplayEntityTable[ObjectTable[cube].displayEntity].position[2] = 20;
  // The Z buffer is cleared before this render.
  device_->Clear({}, platform::kClearZBuffer, 0, 1.0f, 0);
  Render3DScene();
  const uint32_t centre = Pixel(80, 60);
  // Red must be lit above 60, and green and blue must stay 0.
  EXPECT_GT(centre >> 16 & 0xFF, 60u) << "red, lit";
  EXPECT_EQ(centre & 0xFFFF, 0u);
  DestroyObject(cube, 0);
  EXPECT_EQ(TextureUseCount(texture), 0) << "the object's use went with it";
}

// The cube is copied into the static world and also still drawn as an object. Two cubes give 72
// counted polygons. Alone, the static world gives 36.
TEST_F(SceneRendererTest, TheStaticWorldIsDrawnFirstWithItsOwnFillAndAddressModes) {
  InitStaticWorld();
  const int32_t wall = CubeAt(0, 0, 30);
  ASSERT_EQ(MakeStaticObject(wall, {}), 0);
  StaticSettings.wireframeOn = 1;
  StaticSettings.textureMode = 3;
  draws_.clear();
  Render3DScene();
  // The static world is drawn under the identity transform, so its world z is 0, before the cube
  // at 30.
  EXPECT_EQ(DrawnDepths(), (std::vector<float>{0, 30}))
      << "the static world under the identity, then the cube";
  EXPECT_EQ(Engine3DMarks.polygonsDrawn, 72);
  EXPECT_EQ(device_->GetRenderState(platform::kRenderFillMode),
            static_cast<uint32_t>(platform::kFillModeSolid))
      << "the cube's own fill mode after the static world's";
  // The cube's draw leaves address mode 1 in stage 0. The static world alone leaves
  // StaticSettings.textureMode, which is 3.
  EXPECT_EQ(device_->GetTextureStageState(0, platform::kStageAddressBoth), 1u);
  // Drawn alone, the static world leaves its own states.
  DestroyObject(wall, 0);
  Render3DScene();
  EXPECT_EQ(Engine3DMarks.polygonsDrawn, 36);
  EXPECT_EQ(device_->GetRenderState(platform::kRenderFillMode),
            static_cast<uint32_t>(platform::kFillModeWireframe));
  EXPECT_EQ(device_->GetTextureStageState(0, platform::kStageAddressBoth), 3u);
  // The settings and the static world are reset, since the fixture's TearDown does not close it.
  StaticSettings = StaticWorldSettings{};
  CloseStaticWorld();
}

}  // namespace
}  // namespace qm
