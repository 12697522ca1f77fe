// Object loading and building: the model folder during a load, the results of LoadObjectFile, a
// failed LOAD OBJECT or LOAD MESH leaving nothing under its number, and meshes made from objects.
#include "engine3d/object_loading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/number_maps.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_animation.h"
#include "engine3d/object_records.h"
#include "engine3d/scene_renderer.h"
#include "engine3d/texture_files.h"
#include "models/animation_records.h"
#include "models/model_host.h"
#include "models/object_model.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The engine's device, and a note of the model folder each time a model asks for a texture file.
class FolderNotingHost : public ModelHost {
 public:
  platform::Device3D* Device() override { return TheDisplay.device; }
  int32_t SharedFileTexture(const std::string& name) override {
    asked.push_back(ModelFolder() + "|" + name);
    found.push_back(LocateTextureFile(name, 0).value_or("none"));
    return 0;
  }
  std::vector<std::string> asked, found;
};

constexpr const char* kTwoFrames = R"(xof 0302txt 0032
Frame Body {
  Mesh bodymesh { 4; -1.0;-1.0;0.0;, 1.0;-1.0;0.0;, 1.0;1.0;0.0;, -1.0;1.0;0.0;; 2; 3;0,2,1;, 3;0,3,2;;
    MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { "tex.bmp"; } } } }
  Frame Head { Mesh headmesh { 3; -1.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 1; 3;0,1,2;; } }
}
)";

class ObjectLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using platform::DisplayResult;
    ASSERT_EQ(platform::Surface::Create({64, 64, platform::PixelFormat::X8R8G8B8, platform::kCaps3DDevice},
                                        target_),
              DisplayResult::Ok);
    ASSERT_EQ(platform::Device3D::Create(platform::kDeviceRgb, target_, device_), DisplayResult::Ok);
    TheDisplay.device = device_;
    ASSERT_TRUE(CreateEngineTables());
    InitGameData();
    InitEngine3DData();
    InitCameraForScene();
    ResetRendererForRun();
    SetModelHost(&host_);
    char made[] = "/tmp/qm_object_loading_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    folder_ = made;
    previous_ = fs::current_path();
    fs::current_path(folder_);
    fs::create_directory("models");
    Write("models/ship.x", kTwoFrames);
    Write("broken.x", "xof 0302txt 0032\nFrame A { Frame B { }\n");
    Write("walk.x",
          "xof 0302txt 0032\nFrame Leg { }\nAnimationSet Walk { Animation { { Leg }\n"
          " AnimationKey { 2; 2; 0; 3; 0,0,0;;, 40; 3; 0,1,0;;; } AnimationKey { 1; 1; 25; 3; 1,1,1;;; } } "
          "}\n");
    Write("hostile.x", "xof 0302txt 0032\nMesh m { 1073741824; 0.0;0.0;0.0;; 1; 3;0,1,2;; }\n");
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
    for (int32_t i = 0; i < ObjectTable.Capacity(); ++i) FreeObjectResources(i);
    for (int32_t i = 0; i < MeshTable.Capacity(); ++i) FreeMeshArrays(i);
    FreeEngine3DTables();
    FreeEngineTables();
    ClearNumberMaps();
    SetModelHost(nullptr);
    TheDisplay.device = nullptr;
    device_->Release();
    target_->Release();
  }

  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  FolderNotingHost host_;
  fs::path folder_, previous_;
  platform::Surface* target_ = nullptr;
  platform::Device3D* device_ = nullptr;
};

TEST(ModelNames, FolderAndExtension) {
  const std::pair<const char*, const char*> folders[] = {{"Models\\Ship.X", "models\\"},
                                                         {"a/B/c.x", "a/b/"},
                                                         {"ship.x", ""},
                                                         {"\\ship.x", ""},
                                                         {"dir\\", ""},
                                                         {"", ""}};
  for (const auto& [name, folder] : folders) EXPECT_EQ(ModelFolderOf(name), folder) << name;
  const std::pair<const char*, const char*> extensions[] = {
      {"Ship.X", "X"}, {"a.obj", "obj"}, {"noext", ""}, {".x", ""}, {"a.b.3DS", "3DS"}};
  for (const auto& [name, extension] : extensions) EXPECT_EQ(ModelFileExtension(name), extension) << name;
}

TEST_F(ObjectLoadingTest, TheResultsOfLoadObjectFile) {
  const std::pair<const char*, int32_t> cases[] = {
      {"Models\\Ship.X", 3},           {"a.obj", kLoadWrongExtension},    {"noext", kLoadWrongExtension},
      {"nothing.x", kLoadFileMissing}, {"ship.3DS", kLoadNeedsConverter}, {"broken.x", kLoadFailed},
      {"hostile.x", kLoadFailed}};
  for (const auto& [name, result] : cases) {
    const int32_t index = NewObject();
    EXPECT_EQ(LoadObjectFile(index, name), result) << name;
    EXPECT_EQ(ObjectTable[index].model != nullptr, result > 0) << name;
    EXPECT_EQ(ModelFolder(), "") << name;
    DeleteObjectRecord(index);
  }
}

TEST_F(ObjectLoadingTest, TexturesAreAskedForWhileTheModelFolderIsSet) {
  // Only tex.dds lies beside the model: the texture named tex.bmp is found as that.
  Write("models/tex.dds", "DDS ");
  ASSERT_EQ(LoadObjectAsNumber(1, "Models\\Ship.X"), 0);
  ASSERT_FALSE(host_.asked.empty());
  EXPECT_EQ(host_.asked.front(), "models\\|tex.bmp");
  EXPECT_EQ(host_.found.front(), "models\\tex.dds");
  EXPECT_EQ(ModelFolder(), "");
  // Folder and model names of any length.
  const std::string longFolder(250, 'f'), longName = std::string(40, 'n') + ".x";
  fs::create_directory(longFolder);
  fs::copy_file("models/ship.x", fs::path(longFolder) / longName);
  host_.asked.clear();
  ASSERT_EQ(LoadObjectAsNumber(2, longFolder + "/" + longName), 0);
  EXPECT_EQ(host_.asked.front(), longFolder + "/|tex.bmp");
}

TEST_F(ObjectLoadingTest, ALoadedObjectHasItsLimbsAndAFailedOneLeavesNothing) {
  ASSERT_EQ(LoadObjectAsNumber(1, "models/ship.x"), 0);
  const int32_t index = ObjectNumberMap.Find(1);
  ASSERT_NE(index, 0);
  const ObjectRecord& object = ObjectTable[index];
  EXPECT_EQ(object.limbCount, 3);
  for (int32_t limb = 0; limb < 3; ++limb) EXPECT_EQ(object.limbs[limb].exists, 1) << limb;
  EXPECT_EQ(object.limbs[1].linkable, 0);
  EXPECT_EQ(object.ownBoxOn, 1);
  EXPECT_FLOAT_EQ(object.size[0], 2.0f);
  EXPECT_FLOAT_EQ(object.frameCount, 0.0f);
  // The animation's length is its latest last key.
  ASSERT_EQ(LoadObjectAsNumber(2, "walk.x"), 0);
  EXPECT_FLOAT_EQ(ObjectTable[ObjectNumberMap.Find(2)].frameCount, 40.0f);
  EXPECT_FLOAT_EQ(ObjectTable[ObjectNumberMap.Find(2)].endFrame, 40.0f);
  EXPECT_EQ(ObjectTable[ObjectNumberMap.Find(2)].model->animationSets->firstAnimation->limb, 1);
  // A failed load over a number in use: the old object is gone, and no new one stands.
  const std::pair<const char*, int32_t> failures[] = {
      {"nothing.x", 105}, {"a.txt", 7101}, {"broken.x", 7018}, {"hostile.x", 7018}};
  for (const auto& [name, error] : failures) {
    ASSERT_EQ(LoadObjectAsNumber(1, "models/ship.x"), 0);
    const int32_t used = ObjectTable.UsedCount();
    EXPECT_EQ(LoadObjectAsNumber(1, name), error) << name;
    EXPECT_EQ(ObjectNumberMap.Find(1), 0) << name;
    EXPECT_EQ(ObjectTable.UsedCount(), used - 1) << name;
  }
  const std::pair<const char*, int32_t> meshFailures[] = {
      {"nothing.x", 7002}, {"a.txt", 7101}, {"broken.x", 7002}};
  for (const auto& [name, error] : meshFailures) {
    ASSERT_EQ(LoadMeshAsNumber(4, "models/ship.x"), 0);
    ASSERT_NE(MeshNumberMap.Find(4), 0);
    EXPECT_EQ(LoadMeshAsNumber(4, name), error) << name;
    EXPECT_EQ(MeshNumberMap.Find(4), 0) << name;
  }
}

// The times of one key array, in order.
template <typename Key>
std::vector<float> Times(const std::vector<Key>& keys) {
  std::vector<float> out;
  for (const Key& key : keys) out.push_back(key.time);
  return out;
}

TEST_F(ObjectLoadingTest, AnAppendedFileContinuesTheAnimationFromItsStart) {
  // An animation file that names the frame of walk.x without having it.
  Write("leg_only.x",
        "xof 0302txt 0032\nAnimationSet Kick { Animation { { Leg } AnimationKey { 2; 1; 10; 3; 0,2,0;;; } } "
        "}\n");
  ASSERT_EQ(LoadObjectAsNumber(1, "walk.x"), 0);
  const int32_t index = ObjectNumberMap.Find(1);
  ObjectRecord& object = ObjectTable[index];
  ASSERT_TRUE(AppendObjectAnimationFile(index, "walk.x", 50));
  UpdateObjectAnimationLength(*object.model->animationSets, object);
  const AnimationRecord& leg = *object.model->animationSets->firstAnimation;
  // Joined at frame 40: the position keys already end there; the scale key at 25 is held to 40.
  EXPECT_EQ(Times(leg.positionKeys), (std::vector<float>{0, 40, 50, 90}));
  EXPECT_EQ(Times(leg.scaleKeys), (std::vector<float>{25, 40, 75}));
  EXPECT_FLOAT_EQ(leg.positionKeys[3].y, 1.0f);
  EXPECT_FLOAT_EQ(object.frameCount, 90.0f);
  // Files that give nothing to append leave the keys as they were.
  for (const char* name : {"nothing.x", "broken.x", "models/ship.x", "a.txt"}) {
    EXPECT_FALSE(AppendObjectAnimationFile(index, name, 100)) << name;
    EXPECT_EQ(leg.positionKeys.size(), 4u) << name;
  }
  // Read alone, its reference names no frame: the file is read but nothing is appended.
  EXPECT_TRUE(AppendObjectAnimationFile(index, "leg_only.x", 100));
  EXPECT_EQ(leg.positionKeys.size(), 4u);
  // Read with the model file, the animation file's reference finds the frame.
  EXPECT_TRUE(AppendObjectAnimationFiles(index, "walk.x", "leg_only.x", 100));
  EXPECT_EQ(Times(leg.positionKeys), (std::vector<float>{0, 40, 50, 90, 110}));
  EXPECT_FALSE(AppendObjectAnimationFiles(index, "walk.x", "broken.x", 100));
  EXPECT_FALSE(AppendObjectAnimationFiles(index, "nothing.x", "leg_only.x", 100));
  EXPECT_EQ(leg.positionKeys.size(), 5u);
  // An object without animation has nothing to continue.
  ASSERT_EQ(LoadObjectAsNumber(2, "models/ship.x"), 0);
  EXPECT_FALSE(AppendObjectAnimationFile(ObjectNumberMap.Find(2), "walk.x", 50));
}

TEST_F(ObjectLoadingTest, MoreAnimationsThanFramesLeaveAValidObject) {
  const fs::path source = fs::path(QM_SOURCE_DIR) / "fuzz/corpus/x_file_fuzzer/anim_more_than_frames.x";
  ASSERT_TRUE(fs::exists(source));
  fs::copy_file(source, "more.x");
  ASSERT_EQ(LoadObjectAsNumber(1, "more.x"), 0);
  const int32_t index = ObjectNumberMap.Find(1);
  ObjectRecord& object = ObjectTable[index];
  EXPECT_EQ(object.limbCount, 2);
  // Every animation poses a limb the object has (or none), and posing and playing stay inside.
  for (const AnimationRecord* a = object.model->animationSets->firstAnimation; a != nullptr; a = a->next)
    EXPECT_TRUE(a->limb >= -1 && a->limb < object.limbCount) << a->limb;
  EXPECT_FLOAT_EQ(object.frameCount, 10.0f);
  for (const float frame : {0.0f, 5.0f, 10.0f}) {
    object.frame = frame;
    ApplyObjectKeyframes(object, *object.model->animationSets);
  }
  // Appending the same file from beyond its end keeps it valid too.
  ASSERT_TRUE(AppendObjectAnimationFile(index, "more.x", 20));
  UpdateObjectAnimationLength(*object.model->animationSets, object);
  // The file's three animations of its one frame all continue the object's first: rotation keys
  // at 20 and 30, then, without going back to the join frame, a position key at 20 and a scale
  // key at 25.
  const AnimationRecord& body = *object.model->animationSets->firstAnimation;
  EXPECT_EQ(Times(body.rotationKeys), (std::vector<float>{0, 10, 20, 30}));
  EXPECT_EQ(Times(body.positionKeys), (std::vector<float>{20}));
  EXPECT_EQ(Times(body.scaleKeys), (std::vector<float>{25}));
  EXPECT_FLOAT_EQ(object.frameCount, 30.0f);
  object.frame = 25;
  ApplyObjectKeyframes(object, *object.model->animationSets);
}

// A mesh record of `vertices` vertices in a row along X, with one triangle on the first three.
int32_t RowMesh(int32_t vertices) {
  const int32_t mesh = NewMesh();
  MeshRecord& record = MeshTable[mesh];
  EXPECT_TRUE(AllocateMeshArrays(record, vertices, vertices, 1, 7));
  for (int32_t v = 0; v < vertices; ++v)
    record.vertices[v * 3] = static_cast<float>(v), record.vertices[v * 3 + 1] = static_cast<float>(v % 2);
  const int32_t face[7] = {3, 0, 0, 1, 1, 2, 2};
  std::copy(face, face + 7, record.faces);
  return mesh;
}

TEST_F(ObjectLoadingTest, MeshesFromObjectsNumberLaterLimbsAfterEarlierOnes) {
  const int32_t eight = RowMesh(8), four = RowMesh(4);
  const int32_t index = NewObject();
  ASSERT_EQ(MakeObjectModel(index, eight, 0), 1);
  ASSERT_TRUE(AddLimbMesh(index, 1, four));
  const int32_t mesh = MakeMeshFromObject(index, -1, -1);
  ASSERT_GT(mesh, 0);
  const MeshRecord& made = MeshTable[mesh];
  EXPECT_EQ(made.vertexCount, 12);
  EXPECT_EQ(made.normalCount, 12);
  EXPECT_EQ(made.faceCount, 2);
  EXPECT_EQ(made.faceWordCount, 14);
  const int32_t expected[14] = {3, 0, 0, 1, 1, 2, 2, 3, 8, 8, 9, 9, 10, 10};
  for (int k = 0; k < 14; ++k) EXPECT_EQ(made.faces[k], expected[k]) << k;
  EXPECT_FLOAT_EQ(made.vertices[9 * 3], 1.0f);  // the second limb's vertex 1
  // The limb's meshes can be swapped; an object without a model gives no mesh.
  EXPECT_TRUE(ChangeLimbMeshRecord(index, 1, eight));
  const int32_t bare = NewObject();
  EXPECT_EQ(MakeMeshFromObject(bare, -1, -1), -1);
  EXPECT_FALSE(AddLimbMesh(bare, 1, four));
  EXPECT_FALSE(ChangeLimbMeshRecord(bare, 1, four));
}

}  // namespace
}  // namespace qm
