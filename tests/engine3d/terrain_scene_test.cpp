// Terrain matrices as objects of the scene, and the scene settings the renderer applies: fog,
// ambient light and renormalisation.
#include <gtest/gtest.h>

#include <vector>

#include "display/device_3d.h"
#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/images.h"
#include "display/number_maps.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/lights.h"
#include "engine3d/matrices.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_records.h"
#include "engine3d/scene_renderer.h"
#include "engine3d/scene_settings.h"
#include "engine3d/shared_textures.h"
#include "models/model_host.h"
#include "models/object_model.h"
#include "platform/display/raster_state.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

using platform::Device3D;

class TerrainSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using platform::DisplayResult;
    ASSERT_EQ(platform::Surface::Create({64, 48, platform::PixelFormat::X8R8G8B8, platform::kCaps3DDevice},
                                        target_),
              DisplayResult::Ok);
    ASSERT_EQ(Device3D::Create(platform::kDeviceRgb, target_, device_), DisplayResult::Ok);
    device_->SetViewport({0, 0, 64, 48, 0, 1});
    TheDisplay.device = device_;
    TheDisplay.displayWidth = 640, TheDisplay.displayHeight = 480;
    DeviceCaps.fogCapabilityFlag = 1;
    DeviceCaps.tableFogFlag = 0;
    InstallEngineModelHost();
    ASSERT_TRUE(CreateEngineTables());
    InitGameData();
    InitEngine3DData();
    ResetRendererForRun();
    ResetSceneSettings();
    ResetCameraRange();
    InitCameraForScene();
    ASSERT_EQ(CreateDefaultLight(), 1);
    ResetRuntimeErrorState();
  }
  void TearDown() override {
    // The images' surfaces are the display's: free them before the tables go.
    for (int32_t i = 0; i < ImageTable.Capacity(); ++i) DeleteImage(i);
    for (int32_t i = 0; i < ObjectTable.Capacity(); ++i) FreeObjectResources(i);
    for (int32_t i = 0; i < MeshTable.Capacity(); ++i) FreeMeshArrays(i);
    FreeEngine3DTables();
    FreeEngineTables();
    ClearNumberMaps();
    SetModelHost(nullptr);
    ResetSceneSettings();
    DeviceCaps.fogCapabilityFlag = DeviceCaps.tableFogFlag = 0;
    DeviceCaps.textureFormatCount = 0;
    TheDisplay.device = nullptr;
    device_->Release();
    target_->Release();
    ResetRuntimeErrorState();
  }
  // Runs a command of `family` on hand-made words: [command][integer operands...].
  static void Run(const CommandFamily& family, int32_t id, std::vector<int32_t> numbers = {}) {
    std::vector<ValueCell> cells(numbers.size());
    std::vector<DecodedWord> words(numbers.size() + 2);
    for (std::size_t i = 0; i != numbers.size(); ++i) {
      cells[i].i = numbers[i];
      words[i + 1].cell = &cells[i];
    }
    for (const CommandRegistration& row : family.rows) {
      if (row.id == id) {
        EXPECT_EQ(row.handler(words.data()), words.data() + numbers.size() + 1) << "every operand skipped";
        return;
      }
    }
    ADD_FAILURE() << "no handler for " << id;
  }
  int32_t MakeCube(float side) {
    const int32_t mesh = NewMesh();
    MakeCubeMesh(mesh, side);
    const int32_t index = NewObject();
    EnsureObjectModel(index, mesh);
    InitObjectRecord(index, true);
    DeleteMesh(mesh);
    return index;
  }
  DisplayEntity& EntityOf(int32_t objectIndex) {
    return DisplayEntityTable[ObjectTable[objectIndex].displayEntity];
  }

  platform::Surface* target_ = nullptr;
  Device3D* device_ = nullptr;
};

TEST_F(TerrainSceneTest, FogOnADeviceWithoutFogIsAWarningTheProgramCanGoOnFrom) {
  // The weak profile's device reports no fog, so the display leaves the fog flag off.
  const uint32_t weakFog =
      platform::Device3DConfig::WeakSoftwareDevice().rasterCaps & platform::kRasterCapsFogVertex;
  DeviceCaps.fogCapabilityFlag = weakFog != 0 ? 1 : 0;
  ASSERT_EQ(DeviceCaps.fogCapabilityFlag, 0);
  for (const int32_t id : {kCmdFogOn, kCmdFogOff}) {
    ResetRuntimeErrorState();
    Run(kSceneSettingFamily, id);
    EXPECT_EQ(PendingErrorCode, 7901) << id;
    EXPECT_EQ(PendingErrorIsWarning, 1) << id;
  }
  ResetRuntimeErrorState();
  Run(kSceneSettingFamily, kCmdFogDistance, {500});
  EXPECT_EQ(PendingErrorCode, 7901);
  EXPECT_EQ(Scene.fogEnabled, 0);
  EXPECT_EQ(Scene.fogDistance, 1000.0f) << "nothing changed";
}

TEST_F(TerrainSceneTest, FogOnUsesTheDistanceAndColourSetBefore) {
  Run(kSceneSettingFamily, kCmdFogDistance, {500});
  Run(kSceneSettingFamily, kCmdFogColor, {0xFF0000});
  Run(kSceneSettingFamily, kCmdFogOn);
  EXPECT_EQ(PendingErrorCode, 0);
  EXPECT_EQ(Scene.fogEnabled, 1);
  EXPECT_EQ(device_->GetRenderState(platform::kRenderFogEnable), 1u);
  EXPECT_EQ(device_->GetRenderState(platform::kRenderFogVertexMode), platform::kFogLinear);
  EXPECT_EQ(platform::BitsFloat(device_->GetRenderState(platform::kRenderFogEnd)), 500.0f);
  EXPECT_EQ(device_->GetRenderState(platform::kRenderFogColor), 0xFF0000u);
  // The device only fogs in tables: FOG ON asks for table fog instead.
  DeviceCaps.tableFogFlag = 1;
  Run(kSceneSettingFamily, kCmdFogOn);
  EXPECT_EQ(device_->GetRenderState(platform::kRenderFogTableMode), platform::kFogLinear);
}

TEST_F(TerrainSceneTest, TheRendererFogsEachObjectAsItSaysWhileFogIsOn) {
  const int32_t cube = MakeCube(10);
  EntityOf(cube).fog = 0;
  device_->SetRenderState(platform::kRenderFogEnable, 1);
  Render3DScene();
  EXPECT_EQ(device_->GetRenderState(platform::kRenderFogEnable), 1u) << "fog off: the state is left alone";
  FogOn();
  Render3DScene();
  EXPECT_EQ(device_->GetRenderState(platform::kRenderFogEnable), 0u) << "this object is not fogged";
  SetNormalization(0);
  Render3DScene();
  EXPECT_EQ(device_->GetRenderState(platform::kRenderNormalizeNormals), 0u);
}

TEST_F(TerrainSceneTest, TheProgramsAmbientLightSurvivesADeviceSetUp) {
  Run(kSceneSettingFamily, kCmdSetAmbientLight, {20});
  Run(kSceneSettingFamily, kCmdColorAmbientLight, {0x00FF00});
  FogOn();
  // The display sets a new device up with its own defaults (a display reset).
  ASSERT_EQ(ApplyDefaultRenderStates(), 1);
  device_->SetRenderState(platform::kRenderFogEnd, 0);
  MakeCube(10);
  Render3DScene();
  const platform::Material& material = device_->GetMaterial();
  EXPECT_FLOAT_EQ(material.diffuse.r, 0.8f);
  EXPECT_FLOAT_EQ(material.ambient.g, 0.2f);
  EXPECT_EQ(device_->GetRenderState(platform::kRenderAmbient), 0x00FF00u);
  EXPECT_EQ(platform::BitsFloat(device_->GetRenderState(platform::kRenderFogEnd)), 1000.0f);
  // Out of range: 7911 (and 110 for a negative colour); the level stays.
  Run(kSceneSettingFamily, kCmdSetAmbientLight, {101});
  EXPECT_EQ(PendingErrorCode, 7911);
  ResetRuntimeErrorState();
  Run(kSceneSettingFamily, kCmdSetAmbientLight, {-1});
  EXPECT_EQ(PendingErrorCode, 7911);
  EXPECT_DOUBLE_EQ(Renderer.ambientLevel, 0.2);
  // A run starts with the defaults again.
  ResetSceneSettings();
  EXPECT_DOUBLE_EQ(Renderer.ambientLevel, 0.5);
  EXPECT_EQ(Renderer.ambientColour, 0xFFFFFFu);
  EXPECT_EQ(Scene.fogEnabled, 0);
  EXPECT_EQ(Engine3DMarks.normalizationOn, 1);
}

TEST_F(TerrainSceneTest, ANewMatrixIsAWireframeGridTheCameraLooksOver) {
  const int32_t matrix = MakeMatrix(4, {100, 60, 10, 6});
  ASSERT_GT(matrix, 0);
  EXPECT_EQ(MatrixNumberMap.Find(4), matrix);
  EXPECT_EQ(ObjectNumberMap.Find(4), 0) << "matrices have numbers of their own";
  const DisplayEntity& entity = EntityOf(matrix);
  EXPECT_EQ(entity.wireframe, 1);
  EXPECT_EQ(entity.cull, 0);
  EXPECT_EQ(entity.textureAddressMode, 2);
  const ObjectRecord& record = ObjectTable[matrix];
  EXPECT_EQ(record.collisionOn, 0);
  // Radius about the corner: the far corner (100, 0, 60), 116.6; size and radius 117.
  EXPECT_EQ(record.objectSize, 117.0f);
  EXPECT_EQ(record.collisionRadius, 117.0f);
  EXPECT_NEAR(Camera.position.x, 50, 1e-4);
  EXPECT_NEAR(Camera.position.y, 1.16619f, 1e-4);
  EXPECT_NEAR(Camera.position.z, 30, 1e-4);
  EXPECT_NEAR(Camera.target.z, 130, 1e-4);
  const MatrixShape shape = ReadMatrixShape(record);
  EXPECT_EQ(shape.width, 100.0f);
  EXPECT_EQ(shape.zs, 6);
  EXPECT_EQ(ReadMatrixTiles(record).count, 0);

  // The grid mesh goes into the drawn model only when the matrix is updated.
  MeshRecord* mesh = MatrixMesh(record);
  ASSERT_NE(mesh, nullptr);
  SetMatrixPointHeight(*mesh, shape, 5, 3, 25);
  Vector3 low, high;
  ASSERT_TRUE(record.model->GetBounds(low, high));
  EXPECT_EQ(high.y, 0);
  UpdateMatrixMesh(matrix, 0);
  ASSERT_TRUE(record.model->GetBounds(low, high));
  EXPECT_EQ(high.y, 25);
  Render3DScene();
  EXPECT_EQ(Engine3DMarks.polygonsDrawn, 60 * 2 * 3) << "every tile's two triangles";
}

TEST_F(TerrainSceneTest, DeletingAMatrixDeletesItsMeshOnce) {
  const int32_t matrix = MakeMatrix(1, {10, 10, 2, 2});
  const int32_t mesh = ObjectTable[matrix].limbs[0].ownedMesh;
  ASSERT_GT(mesh, 0);
  DeleteMatrix(matrix, 1);
  EXPECT_EQ(MatrixNumberMap.Find(1), 0);
  EXPECT_FALSE(ObjectTable.IsTaken(matrix));
  EXPECT_FALSE(MeshTable.IsTaken(mesh));
  // The run's end frees every record's resources again: the mesh is not deleted a second time,
  // so the free list still hands out distinct records.
  FreeObjectResources(matrix);
  const int32_t first = NewMesh(), second = NewMesh();
  EXPECT_NE(first, second);
}

TEST_F(TerrainSceneTest, TextureTilesAreInsetByAPixelOfTheImage) {
  // The device's texture formats, as the display lists them when it makes the device.
  DeviceCaps.textureFormatCount = 0;
  for (const platform::TextureFormatDesc& desc : platform::Device3DConfig::DefaultTextureFormats())
    DeviceCaps.textureFormats[static_cast<std::size_t>(DeviceCaps.textureFormatCount++)] = desc;
  const int32_t image = NewImageRecord();
  ASSERT_GT(image, 0);
  ASSERT_EQ(CreateImageSurface(image, 256, 128), 1);
  ImageNumberMap.Set(7, image);
  const int32_t matrix = MakeMatrix(1, {40, 40, 2, 2});
  const MeshRecord& mesh = *MatrixMesh(ObjectTable[matrix]);
  auto expectTile = [&](int32_t tile, float umin, float vmin, float umax, float vmax) {
    const float* uv = mesh.textureCoordinates + tile * 8;
    const float expected[8] = {umin, vmax, umax, vmax, umax, vmin, umin, vmin};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(uv[i], expected[i]) << "tile " << tile << " value " << i;
  };
  // Cut 2 x 2: every tile shows tile 1, inset by a pixel of a tile, (1 / W) / 2 and (1 / H) / 2.
  Run(kMatrixCommandFamily, kCmdPrepareMatrixTexture, {1, 7, 2, 2});
  ASSERT_EQ(PendingErrorCode, 0);
  EXPECT_EQ(ReadMatrixTiles(ObjectTable[matrix]).count, 4);
  EXPECT_EQ(ObjectTable[matrix].limbs[0].imageNumber, 7);
  // Limb 0 draws with the image's texture; a second PREPARE MATRIX TEXTURE holds no more uses.
  const int32_t texture = ObjectTable[matrix].limbs[0].textureIndex;
  ASSERT_GT(texture, 0);
  int32_t drawn = 0;
  ObjectTable[matrix].model->GetLimbTextureIndex(0, drawn);
  EXPECT_EQ(drawn, texture);
  const int32_t uses = TextureUseCount(texture);
  Run(kMatrixCommandFamily, kCmdPrepareMatrixTexture, {1, 7, 2, 2});
  EXPECT_EQ(TextureUseCount(texture), uses);
  const float u = 1.0f / 512, v = 1.0f / 256;
  for (int32_t tile = 0; tile < 4; ++tile) expectTile(tile, u, v, 0.5f - u, 0.5f - v);
  // FILL MATRIX and the four-operand SET MATRIX TILE inset by a pixel of the image, 1 / W and 1 / H;
  // the six-operand one by a / W and b / H. Tile (ix, iz) is number ix x zs + iz.
  Run(kMatrixCommandFamily, kCmdFillMatrix, {1, 0, 4});
  for (int32_t tile = 0; tile < 4; ++tile) expectTile(tile, 0.5f + 2 * u, 0.5f + 2 * v, 1 - 2 * u, 1 - 2 * v);
  Run(kMatrixCommandFamily, kCmdSetMatrixTileLLLL, {1, 1, 0, 2});
  expectTile(2, 0.5f + 2 * u, 2 * v, 1 - 2 * u, 0.5f - 2 * v);
  EXPECT_EQ(PendingErrorCode, 0);
}

}  // namespace
}  // namespace qm
