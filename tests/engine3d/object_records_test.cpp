// Object and mesh records: the meshes made in code, the fill functions, limb arrays, bounds, the
// camera placed for a new object, and deletion that never frees anything twice.
#include "engine3d/object_records.h"

#include <gtest/gtest.h>

#include <cmath>

#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/number_maps.h"
#include "engine3d/backdrop.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/mesh_filling.h"
#include "engine3d/mesh_records.h"
#include "engine3d/scene_renderer.h"
#include "models/model_host.h"
#include "models/object_model.h"

namespace qm {
namespace {

// Each test gets a 64 by 64 software device, the engine model host and freshly made engine tables;
// TearDown undoes all of it, so records never carry over from one test to the next.
class ObjectRecordsTest : public ::testing::Test {
 protected:
  // The steps follow one order: the device goes into TheDisplay first, then the model host is
  // installed, then the tables are created and the game, engine, camera and renderer state is
  // initialised.
  void SetUp() override {
    using platform::DisplayResult;
    ASSERT_EQ(platform::Surface::Create({64, 64, platform::PixelFormat::X8R8G8B8, platform::kCaps3DDevice},
                                        target_),
              DisplayResult::Ok);
    ASSERT_EQ(platform::Device3D::Create(platform::kDeviceRgb, target_, device_), DisplayResult::Ok);
    TheDisplay.device = device_;
    InstallEngineModelHost();
    ASSERT_TRUE(CreateEngineTables());
    InitGameData();
    InitEngine3DData();
    InitCameraForScene();
    ResetRendererForRun();
    // Setting this mark lets the first object a test makes switch the backdrop on, which
    // OnlyTheFirstObjectSwitchesTheBackdropOn checks.
    Engine3DMarks.autoBackdropPending = 1;
  }
  // The loops index ObjectTable and MeshTable across their whole capacity, so they run before
  // those tables are freed. They free any arrays a test left behind, including ones a test
  // allocated directly.
  void TearDown() override {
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

  // An object from a filled mesh record, as a primitive maker makes it.
  template <typename Fill>
  int32_t MakeObject(int32_t number, Fill&& fill) {
    // A throwaway mesh record is filled by the caller's lambda, turned into the object's model,
    // and deleted at the end.
    const int32_t mesh = NewMesh();
    fill(mesh);
    const int32_t index = NewObject();
    // The number is stored both in ObjectNumberMap and in the record's userNumber, so lookups by
    // number and DestroyObject both find it.
    ObjectNumberMap.Set(number, index);
    ObjectTable[index].userNumber = number;
    EXPECT_EQ(EnsureObjectModel(index, mesh), 1);
    // InitObjectRecord sets up the object's bounds, display entity and autocam, which the later
    // tests inspect.
    InitObjectRecord(index, true);
    // Deleting the source mesh here leaves the model intact, because the model keeps its own copy,
    // as AMeshIsDeletedOnceAndItsObjectKeepsItsOwnCopy shows.
    DeleteMesh(mesh);
    return index;
  }

  platform::Surface* target_ = nullptr;
  platform::Device3D* device_ = nullptr;
};

TEST_F(ObjectRecordsTest, TheBoxMeshHasTheGivenArrays) {
  const int32_t mesh = NewMesh();
  // A 10 by 2 by 4 box centred on the origin, so its half sizes 5, 1 and 2 give the bounds checked
  // below.
  ASSERT_EQ(MakeBoxMesh(mesh, 10, 2, 4), 1);
  const MeshRecord& box = MeshTable[mesh];
  EXPECT_EQ(box.vertexCount, 16);
  EXPECT_EQ(box.normalCount, 16);
  EXPECT_EQ(box.faceCount, 12);
  // Each face takes seven words: a corner count of 3, then a vertex and normal index pair for each
  // corner. So 12 faces make 84 words.
  EXPECT_EQ(box.faceWordCount, 84);
  float low[3], high[3];
  ASSERT_TRUE(GetMeshBounds(mesh, low, high));
  EXPECT_EQ((std::vector<float>{low[0], low[1], low[2], high[0], high[1], high[2]}),
            (std::vector<float>{-5, -1, -2, 5, 1, 2}));
  // Vertex 6 is (X, Y, Z); normal 1 (-0.5, 0, 0.5); normal 8 points down, 12 up; the UVs of 10.
  EXPECT_EQ((std::vector<float>{box.vertices[18], box.vertices[19], box.vertices[20]}),
            (std::vector<float>{5, 1, 2}));
  EXPECT_EQ((std::vector<float>{box.normals[3], box.normals[4], box.normals[5]}),
            (std::vector<float>{-0.5f, 0, 0.5f}));
  // Normal k starts at float k * 3, so k * 3 + 1 is its Y component.
  EXPECT_EQ(box.normals[8 * 3 + 1], -1);
  EXPECT_EQ(box.normals[12 * 3 + 1], 1);
  // The UVs of vertex 10 sit at floats 20 and 21, two floats per vertex.
  EXPECT_EQ((std::vector<float>{box.textureCoordinates[20], box.textureCoordinates[21]}),
            (std::vector<float>{1, 1}));
  // The bottom's first face: 3, then (9, 9), (8, 8), (11, 11).
  EXPECT_EQ((std::vector<int32_t>(box.faces + 56, box.faces + 63)),
            (std::vector<int32_t>{3, 9, 9, 8, 8, 11, 11}));

  const float corners[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // This call reuses the same record, replacing the box with one face of seven words.
  ASSERT_EQ(MakeTriangleMesh(mesh, corners), 1);
  EXPECT_EQ(MeshTable[mesh].faceWordCount, 7);
  // Float 2 is the Z of normal 0, and floats 4 and 5 are the UVs of vertex 2.
  EXPECT_EQ(MeshTable[mesh].normals[2], -1);
  EXPECT_EQ(MeshTable[mesh].textureCoordinates[5], 1);
}

TEST_F(ObjectRecordsTest, ThePrimitivesHaveTheirCountsAndUnitSize) {
  struct Case {
    const char* what;
    int32_t (*make)(int32_t, float);
    int32_t vertices, triangles, normals;
  };
  // The cone has more normals than vertices (52 against 28), so the counts are checked separately.
  const Case cases[] = {
      {"sphere", MakeSphereMesh, 164, 224, 164},
      {"cube", MakeCubeMesh, 32, 12, 32},
      {"cylinder", MakeCylinderMesh, 171, 96, 171},
      {"cone", MakeConeMesh, 28, 48, 52},
  };
  for (const Case& c : cases) {
    const int32_t mesh = NewMesh();
    // Every primitive is made at size 3, so each axis must span -1.5 to 1.5.
    ASSERT_EQ(c.make(mesh, 3), 1);
    const MeshRecord& record = MeshTable[mesh];
    EXPECT_EQ(record.vertexCount, c.vertices) << c.what;
    EXPECT_EQ(record.normalCount, c.normals) << c.what;
    EXPECT_EQ(record.faceCount, c.triangles) << c.what;
    // FanTriangles gives three corners per valid triangle, so a malformed face would make the
    // total come up short of triangles * 3.
    EXPECT_EQ(FanTriangles(GeometryOf(record)).size(), static_cast<std::size_t>(c.triangles) * 3)
        << c.what << ": every face is a valid triangle";
    float low[3], high[3];
    ASSERT_TRUE(GetMeshBounds(mesh, low, high));
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(low[axis], -1.5f, 1e-5) << c.what << " axis " << axis;
      EXPECT_NEAR(high[axis], 1.5f, 1e-5) << c.what << " axis " << axis;
    }
    DeleteMesh(mesh);
  }
  const int32_t plain = NewMesh();
  // The 8 by 2 plain spans X -4 to 4 and Y -1 to 1, lying flat at Z 0.001.
  ASSERT_EQ(MakePlainMesh(plain, 8, 2), 1);
  EXPECT_EQ(MeshTable[plain].vertexCount, 4);
  EXPECT_EQ(MeshTable[plain].faceCount, 2);
  float low[3], high[3];
  ASSERT_TRUE(GetMeshBounds(plain, low, high));
  EXPECT_EQ((std::vector<float>{low[0], low[1], low[2], high[0], high[1], high[2]}),
            (std::vector<float>{-4, -1, 0.001f, 4, 1, 0.001f}));
}

TEST_F(ObjectRecordsTest, MeshRecordZeroIsNeverFilledOrMeasured) {
  MeshRecord& zero = MeshTable[0];
  // Record zero is given real arrays, so a fill call that wrote to it would show up in the values
  // checked below.
  ASSERT_TRUE(AllocateMeshArrays(zero, 4, 4, 2, 14));
  zero.vertices[0] = 7;
  zero.normals[0] = 7;
  // Each fill call on record zero still returns 1, but leaves the arrays exactly as they were.
  EXPECT_EQ(ScaleMeshVertices(0, 2, 2, 2), 1);
  EXPECT_EQ(SetMeshNormals(0, 1, 1, 1), 1);
  EXPECT_EQ(SetMeshHeights(0, 5), 1);
  EXPECT_EQ(SetMeshTileUVs(0, 0, 0, 1, 1), 1);
  EXPECT_EQ(SetMatrixTileUVs(0, 0, 0, 1, 0, 0, 1, 1), 1);
  EXPECT_EQ(zero.vertices[0], 7);
  EXPECT_EQ(zero.vertices[1], 0);
  EXPECT_EQ(zero.normals[0], 7);
  EXPECT_EQ(zero.textureCoordinates[1], 0);
  float low[3] = {9, 9, 9}, high[3] = {9, 9, 9};
  // On record zero the bounds call fails and leaves the output arrays untouched.
  EXPECT_FALSE(GetMeshBounds(0, low, high));
  EXPECT_EQ(low[0], 9);
  FreeMeshArrays(0);

  // On a taken record the same calls work; tiles beyond the mesh are left alone.
  const int32_t mesh = NewMesh();
  ASSERT_TRUE(AllocateMeshArrays(MeshTable[mesh], 4, 4, 2, 14));
  SetMeshTileUVs(mesh, 0.25f, 0.5f, 0.75f, 1);
  // The four corners come out as (left, bottom), (right, bottom), (right, top), (left, top) from
  // the arguments 0.25, 0.5, 0.75 and 1.
  EXPECT_EQ((std::vector<float>(MeshTable[mesh].textureCoordinates, MeshTable[mesh].textureCoordinates + 8)),
            (std::vector<float>{0.25f, 1, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0.5f}));
  // Tile 3 lies outside this small mesh; the call still returns 1.
  EXPECT_EQ(SetMatrixTileUVs(mesh, 3, 0, 1, 0, 0, 1, 1), 1);
  SetMeshHeights(mesh, 5);
  // Float 10 is the Y of vertex 3 (3 * 3 + 1), which the height call set to 5.
  EXPECT_EQ(MeshTable[mesh].vertices[10], 5);
}

TEST_F(ObjectRecordsTest, AMeshIsDeletedOnceAndItsObjectKeepsItsOwnCopy) {
  const int32_t mesh = NewMesh();
  MakeBoxMesh(mesh, 2, 2, 2);
  const int32_t object = NewObject();
  ASSERT_EQ(EnsureObjectModel(object, mesh), 1);
  EXPECT_EQ(DeleteMesh(mesh), 1);
  // The second delete returns 0 because the record is already free.
  EXPECT_EQ(DeleteMesh(mesh), 0) << "a mesh is never deleted twice";
  const int32_t other = NewMesh();
  EXPECT_EQ(other, mesh) << "the record is free again";
  EXPECT_EQ(DeleteMesh(other), 1);
  Vector3 centre;
  float radius = 0;
  // The 2 by 2 by 2 box has its corner (1, 1, 1) at distance sqrt 3 from the centre.
  EXPECT_EQ(ObjectTable[object].model->GetModelRadius(centre, radius), kModelOk);
  EXPECT_NEAR(radius, std::sqrt(3.0f), 1e-5) << "the model holds its own copy";
}

TEST_F(ObjectRecordsTest, LimbArraysGrowByDoublingAndFreeOnce) {
  const int32_t index = MakeObject(1, [](int32_t mesh) { MakeCubeMesh(mesh, 1); });
  ObjectRecord& object = ObjectTable[index];
  // A new object starts with room for 32 limbs.
  EXPECT_EQ(object.limbCapacity, 32);
  EXPECT_EQ(object.limbs[0].exists, 1);
  EXPECT_EQ(object.limbs[0].scale[1], 1.0f);
  // Growth keeps at least four entries beyond the limb: limb 28 needs 32 and fits, while limb 29
  // needs 33 and doubles the capacity to 64.
  ASSERT_TRUE(ResetObjectLimb(object, 28));
  EXPECT_EQ(object.limbCapacity, 32) << "limb 28 keeps four spare entries";
  ASSERT_TRUE(ResetObjectLimb(object, 29));
  EXPECT_EQ(object.limbCapacity, 64);
  EXPECT_EQ(object.limbs[28].exists, 1) << "the old entries are kept";
  EXPECT_EQ(object.limbs[40].exists, 0);
  // A negative limb index is refused.
  EXPECT_FALSE(GrowObjectLimbArray(object, -1));

  // A limb's owned mesh goes with the object, once, even when the object is freed again.
  const int32_t grid = NewMesh();
  object.limbs[3].ownedMesh = grid;
  // Freeing the object releases the mesh owned by limb 3.
  FreeObjectResources(index);
  EXPECT_FALSE(MeshTable.IsTaken(grid));
  const int32_t reused = NewMesh();
  EXPECT_EQ(reused, grid);
  // The second free finds the limbs already released, so it does not touch the mesh record now
  // reused under the same index.
  FreeObjectResources(index);
  EXPECT_TRUE(MeshTable.IsTaken(reused)) << "the freed record's new owner keeps it";
  EXPECT_EQ(object.limbs, nullptr);
  EXPECT_EQ(object.model, nullptr);
}

TEST_F(ObjectRecordsTest, BoundsAndSizesOfANewObject) {
  const int32_t index = MakeObject(1, [](int32_t mesh) { MakeCubeMesh(mesh, 10); });
  const ObjectRecord& object = ObjectTable[index];
  EXPECT_EQ(object.objectSize, 9) << "whole part of 5 x sqrt 3, plus 1";
  EXPECT_EQ(object.collisionRadius, 9);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(object.size[axis], 10, 1e-5);
    EXPECT_NEAR(object.ownBoxMinimum[axis], -5, 1e-5);
    EXPECT_NEAR(object.ownBoxCentre[axis], 0, 1e-5);
    EXPECT_NEAR(object.collisionCentre[axis], 0, 1e-5);
  }
  // A new object starts with a speed of 0.2 and collision switched on; its display entity is 3D,
  // visible and culled.
  EXPECT_EQ(object.speed, 0.2f);
  EXPECT_EQ(object.collisionOn, 1);
  const DisplayEntity& entity = DisplayEntityTable[object.displayEntity];
  EXPECT_EQ(entity.is3D, 1);
  EXPECT_EQ(entity.objectIndex, index);
  EXPECT_EQ(entity.visible, 1);
  EXPECT_EQ(entity.cull, 1);
}

TEST_F(ObjectRecordsTest, AutocamPutsTheCameraInFrontOfANewObject) {
  struct Case {
    float radius;
    Vector3 camera;
  };
  // A triangle whose corners lie at the radius from the origin.
  for (const Case& c : {Case{10, {0, 5, -20}}, Case{0.5f, {0, 0.25f, -2}}}) {
    // The object number is the radius times ten (100, then 5), so the two objects never share a
    // number.
    MakeObject(static_cast<int32_t>(c.radius * 10), [&](int32_t mesh) {
      const float corners[9] = {c.radius, 0, 0, 0, c.radius, 0, 0, 0, c.radius};
      MakeTriangleMesh(mesh, corners);
    });
    // Radius 10 puts the camera at (0, 5, -20) and radius 0.5 puts it at (0, 0.25, -2); the target
    // stays at the origin both times.
    EXPECT_EQ(Camera.position, c.camera) << c.radius;
    EXPECT_EQ(Camera.target, (Vector3{0, 0, 0}));
    Vector3 seen;
    // The view transform sent to the device maps the origin onto the line of sight, giving X and Y
    // of 0.
    maths::TransformPointByMatrix(seen, {0, 0, 0}, device_->GetTransform(platform::kTransformView));
    EXPECT_NEAR(seen.x, 0, 1e-5) << "the device looks at the origin";
    EXPECT_NEAR(seen.y, 0, 1e-5);
  }
  // With autocam off, the sphere leaves the camera where the last case put it.
  Camera.autocamOn = 0;
  MakeObject(7, [](int32_t mesh) { MakeSphereMesh(mesh, 100); });
  EXPECT_EQ(Camera.position, (Vector3{0, 0.25f, -2})) << "not with AUTOCAM off";
}

TEST_F(ObjectRecordsTest, OnlyTheFirstObjectSwitchesTheBackdropOn) {
  MakeObject(1, [](int32_t mesh) { MakeCubeMesh(mesh, 1); });
  // The first object clears the pending mark and asks for the backdrop. The second object finds
  // the mark already cleared and does not ask again.
  EXPECT_EQ(Engine3DMarks.autoBackdropPending, 0);
  EXPECT_EQ(Backdrop.showPending, 1);
  Backdrop.showPending = 0;
  MakeObject(2, [](int32_t mesh) { MakeCubeMesh(mesh, 1); });
  EXPECT_EQ(Backdrop.showPending, 0);
}

TEST_F(ObjectRecordsTest, DestroyingAnObjectUngluesOthersAndFreesItsNumberAndEntity) {
  const int32_t parent = MakeObject(1, [](int32_t mesh) { MakeCubeMesh(mesh, 1); });
  const int32_t child = MakeObject(2, [](int32_t mesh) { MakeCubeMesh(mesh, 1); });
  // The child is glued to limb 3 of the parent, to check what destroying the parent does to that
  // glue.
  ObjectTable[child].glueParent = parent;
  ObjectTable[child].glueLimb = 3;
  const int32_t entity = ObjectTable[parent].displayEntity;
  // Destroying the parent clears the child's glue parent but keeps its glue limb, and releases the
  // parent's number, record and display entity.
  DestroyObject(parent, 1);
  EXPECT_EQ(ObjectTable[child].glueParent, 0);
  EXPECT_EQ(ObjectTable[child].glueLimb, 3) << "the glue limb stays";
  EXPECT_EQ(ObjectNumberMap.Find(1), 0);
  EXPECT_FALSE(ObjectTable.IsTaken(parent));
  EXPECT_FALSE(DisplayEntityTable.IsTaken(entity));
  EXPECT_EQ(DeleteObjectRecord(parent), 0) << "nothing is deleted twice";
  // A second destroy of the freed index leaves the other object's record in place.
  DestroyObject(parent, 1);
  EXPECT_TRUE(ObjectTable.IsTaken(child));
}

}  // namespace
}  // namespace qm
