// The camera's views and projection, light 0, and the renderer's culling and drawing.
#include <gtest/gtest.h>

#include <utility>

#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/number_maps.h"
#include "engine3d/backdrop.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/lights.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_records.h"
#include "engine3d/scene_renderer.h"
#include "engine3d/shared_textures.h"
#include "models/model_host.h"
#include "models/object_model.h"

namespace qm {
namespace {

// The render target is 64 by 48, while the display claims 640 by 480. The projection's aspect,
// 480/640 = 0.75, follows the display size and not the target.
class CameraSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using platform::DisplayResult;
    ASSERT_EQ(platform::Surface::Create({64, 48, platform::PixelFormat::X8R8G8B8, platform::kCaps3DDevice},
                                        target_),
              DisplayResult::Ok);
    ASSERT_EQ(platform::Device3D::Create(platform::kDeviceRgb, target_, device_), DisplayResult::Ok);
    device_->SetViewport({0, 0, 64, 48, 0, 1});
    TheDisplay.device = device_;
    TheDisplay.backBuffer = target_;
    DeviceCaps.textureFormatCount = 0;
    // DeviceCaps is filled with the default texture formats, counting them as they are copied.
    for (const auto& format : platform::Device3DConfig::DefaultTextureFormats())
      DeviceCaps.textureFormats[static_cast<std::size_t>(DeviceCaps.textureFormatCount++)] = format;
    TheDisplay.displayWidth = 640, TheDisplay.displayHeight = 480;
    InstallEngineModelHost();
    // Tables and game data come first, then the 3D data, the renderer, the camera range and the
    // camera. CreateDefaultLight must report 1 before the device defaults are applied. The first
    // test checks the view, projection and light 0 that this leaves.
    ASSERT_TRUE(CreateEngineTables());
    InitGameData();
    InitEngine3DData();
    ResetRendererForRun();
    ResetCameraRange();
    InitCameraForScene();
    ASSERT_EQ(CreateDefaultLight(), 1);
    ApplyDeviceSceneDefaults();
  }
  void TearDown() override {
    // Every slot up to the capacity is freed, not only the used ones.
    for (int32_t i = 0; i < ObjectTable.Capacity(); ++i) FreeObjectResources(i);
    for (int32_t i = 0; i < MeshTable.Capacity(); ++i) FreeMeshArrays(i);
    ClearTextureList();
    FreeEngine3DTables();
    FreeEngineTables();
    ClearNumberMaps();
    SetModelHost(nullptr);
    TheDisplay.device = nullptr;
    TheDisplay.backBuffer = nullptr;
    // The device is released before the target it renders into.
    device_->Release();
    target_->Release();
  }
  // The mesh is deleted once the object's model has been built from it. The cube still draws 36
  // vertices later, so the object keeps its own model after the mesh is gone.
  int32_t MakeCube(float side) {
    const int32_t mesh = NewMesh();
    MakeCubeMesh(mesh, side);
    const int32_t index = NewObject();
    EnsureObjectModel(index, mesh);
    InitObjectRecord(index, true);
    DeleteMesh(mesh);
    return index;
  }

  platform::Surface* target_ = nullptr;
  platform::Device3D* device_ = nullptr;
};

// Transforms p as a point through m, which shows where a world point lands in view space.
maths::Vector3 Through(const maths::Matrix4& m, const maths::Vector3& p) {
  maths::Vector3 out;
  maths::TransformPointByMatrix(out, p, m);
  return out;
}

TEST_F(CameraSceneTest, TheSceneStartsLookingAlongZWithTheDefaultProjection) {
  maths::Matrix4 identity, expected;
  maths::MakeIdentityMatrix(identity);
  EXPECT_EQ(device_->GetTransform(platform::kTransformView), identity);
  // The expected projection uses a field of view of 1.0814433, an aspect of 0.75, a near plane of
  // 1 and a far plane of 3000.
  ASSERT_EQ(maths::BuildProjectionMatrix(expected, 1.0814433f, 480.0f / 640.0f, 1, 3000), maths::kHelperOk);
  EXPECT_EQ(device_->GetTransform(platform::kTransformProjection), expected);
  EXPECT_EQ(Camera.initialViewMatrix, identity);
  platform::Light light;
  ASSERT_EQ(device_->GetLight(0, light), platform::DisplayResult::Ok);
  EXPECT_EQ(light.type, platform::kLightDirectional);
  EXPECT_EQ(light.direction, (platform::Vector3f{0.2f, -0.7f, 0.1f}));
  EXPECT_TRUE(device_->LightEnabled(0));
}

TEST_F(CameraSceneTest, TurningAboutTheCameraAxesAndByAngles) {
  TurnPitchRollMatrix(Camera.rotationMatrix, 0, 90, 0);
  ApplyCameraRotationMatrix();
  // The world point -1,0,0 lands at view z 1, which means the camera now looks along -X. The
  // camera's angles are read back from the matrix as -90 degrees about Y.
  const maths::Vector3 ahead = Through(Camera.viewMatrix, {-1, 0, 0});
  EXPECT_NEAR(ahead.z, 1, 1e-5) << "after a left turn of 90 the camera looks along -X";
  EXPECT_NEAR(Camera.angles.y * maths::kRadiansToDegreesSingle, -90, 1e-3) << "the angles follow the matrix";
  // Then a pitch up of 45 about the camera's own X axis raises the view toward +Y.
  TurnPitchRollMatrix(Camera.rotationMatrix, 45, 0, 0);
  ApplyCameraRotationMatrix();
  // After the 45-degree pitch, the point -1,1,0 lies on the view axis, at y 0 and z of about
  // 1.414.
  const maths::Vector3 up = Through(Camera.viewMatrix, {-1, 1, 0});
  EXPECT_NEAR(up.y, 0, 1e-5);
  EXPECT_GT(up.z, 1);

  // By angles: a turn of 90 about Y looks along +X; the look-at view resets the free rotation.
  Camera.angles = {0, 90 * maths::kDegreesToRadiansSingle, 0};
  ApplyCameraAngles();
  EXPECT_NEAR(Through(Camera.viewMatrix, {1, 0, 0}).z, 1, 1e-5);
  maths::Matrix4 identity;
  maths::MakeIdentityMatrix(identity);
  EXPECT_EQ(Camera.rotationMatrix, identity);
}

TEST_F(CameraSceneTest, ObjectsBehindTheCameraAreCulledAndDrawNothing) {
  const int32_t cube = MakeCube(10);
  RenderBackdrop();
  Render3DScene();
  // The 10-unit cube is drawn whole. The cube's entity is marked in view with a positive depth
  // key, and the world transform is left at identity afterwards.
  EXPECT_EQ(Engine3DMarks.polygonsDrawn, 36) << "12 triangles";
  const DisplayEntity& entity = DisplayEntityTable[ObjectTable[cube].displayEntity];
  EXPECT_EQ(entity.inView, 1);
  EXPECT_GT(entity.depthKey, 0);
  maths::Matrix4 identity;
  maths::MakeIdentityMatrix(identity);
  EXPECT_EQ(device_->GetTransform(platform::kTransformWorld), identity) << "each model put the world back";

  // Looking at 0,0,-1000 turns the camera away from the cube. The cube is culled, nothing is
  // drawn, and no scene is left open.
  Camera.target = {0, 0, -1000};
  ApplyCameraLookAt();
  Render3DScene();
  EXPECT_EQ(entity.inView, 0);
  EXPECT_EQ(Engine3DMarks.polygonsDrawn, 0);
  EXPECT_FALSE(device_->InScene()) << "every scene opened is closed";
}

TEST_F(CameraSceneTest, TheBackdropShowsFromTheFrameAfterItIsSwitchedOn) {
  SwitchBackdropOn();
  // The target is cleared to green first. The colour is ARGB, so masking 0xFFFFFF leaves 0x00FF00.
  device_->Clear({}, platform::kClearTarget, 0xFF00FF00, 1, 0);
  RenderBackdrop();
  EXPECT_FALSE(device_->InScene());
  EXPECT_EQ(target_->PixelAt(10, 10) & 0xFFFFFF, 0x00FF00u) << "not in the frame it is switched on";
  device_->ResetCalls();
  // On the next frame the backdrop is one draw. Red and green must be at most 1 and blue about
  // 128, at all four corners (63,47 is the last pixel) and at the centre.
  RenderBackdrop();
  Render3DScene();
  EXPECT_EQ(device_->Calls().draws, 1u);
  // The dark blue fills the view to its corners.
  for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}, {32, 24}}) {
    const uint32_t pixel = target_->PixelAt(x, y);
    EXPECT_LE(pixel >> 16 & 0xFF, 1u) << x << "," << y;
    EXPECT_LE(pixel >> 8 & 0xFF, 1u);
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 128, 1);
  }
  EXPECT_FALSE(device_->InScene()) << "the scene the backdrop opened is closed by the scene step";
}

}  // namespace
}  // namespace qm
