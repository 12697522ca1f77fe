// The static world: fan triangulation, spheres and flags of new groups, attached groups, batches
// drawn per texture (and the index array of a large group), culling by the far plane and by
// occluders, the moving-box and line-of-sight tests.
#include "engine3d/static_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/display_state.h"
#include "engine3d/camera.h"
#include "engine3d/static_collision.h"
#include "engine3d/static_render.h"
#include "engine3d/static_world_groups.h"
#include "platform/display/device3d.h"
#include "platform/display/surface.h"
#include "tests/models/model_fixture.h"

namespace qm {
namespace {

using platform::DisplayResult;

// A mesh of faces given as corner lists; vertex i at the given position, normal i and (u, v) = 0.
using TestMesh = MeshArrays;

// An axis-aligned box of 8 corners and 6 quads, centred at (x, y, z).
TestMesh BoxMesh(float x, float y, float z, float hx, float hy, float hz) {
  TestMesh m;
  for (int c = 0; c < 8; ++c)
    m.Vertex(x + ((c & 4) ? hx : -hx), y + ((c & 2) ? hy : -hy), z + ((c & 1) ? hz : -hz));
  m.Face({0, 1, 3, 2});
  m.Face({4, 6, 7, 5});
  m.Face({0, 4, 5, 1});
  m.Face({2, 3, 7, 6});
  m.Face({0, 2, 6, 4});
  m.Face({1, 5, 7, 3});
  return m;
}

// `triangles` separate small triangles around (x, y, z): three vertices each.
TestMesh TriangleSoup(int triangles, float x, float y, float z) {
  TestMesh m;
  for (int t = 0; t < triangles; ++t) {
    const float dx = static_cast<float>(t % 10) * 0.5f, dy = static_cast<float>(t / 10) * 0.5f;
    const int32_t a = m.Vertex(x + dx, y + dy, z), b = m.Vertex(x + dx + 0.4f, y + dy, z),
                  c = m.Vertex(x + dx, y + dy + 0.4f, z);
    m.Face({a, c, b});
  }
  return m;
}

class StaticWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(platform::Surface::Create({160, 120, platform::PixelFormat::X8R8G8B8, platform::kCaps3DDevice},
                                        target_),
              DisplayResult::Ok);
    ASSERT_EQ(platform::CreateZBuffer(160, 120, 16, zBuffer_), DisplayResult::Ok);
    target_->AddAttachedSurface(zBuffer_);
    ASSERT_EQ(platform::Device3D::Create(platform::kDeviceRgb, target_, device_), DisplayResult::Ok);
    device_->SetViewport({0, 0, 160, 120, 0, 1});
    TheDisplay.device = device_;
    TheDisplay.displayWidth = 160, TheDisplay.displayHeight = 120;
    ResetCameraRange();
    InitCameraForScene();  // at the origin looking along +z, far plane 3000
    ResizeStaticVertexBuffer(world_, kStaticInitialVertexCapacity);
  }
  void TearDown() override {
    ClearStaticWorld(world_);
    ResizeStaticVertexBuffer(world_, 0);
    if (world_.vertexBuffer != nullptr) world_.vertexBuffer->Release();
    world_.vertexBuffer = nullptr;
    TheDisplay.device = nullptr;
    device_->Release();
    zBuffer_->Release();
    target_->Release();
  }

  void Add(const TestMesh& mesh, StaticGroupFlags flags = {}, int32_t texture = 0) {
    AddObjectToStaticWorld(world_, texture, mesh.Geometry(), flags);
  }
  StaticPolygonGroup& Group(std::size_t textureGroup, std::size_t group) {
    return *world_.textureGroups.at(textureGroup)->polygonGroups.at(group);
  }
  int32_t Prepare(bool occlusion) {
    return PrepareStaticRender(world_, Camera.viewMatrix, Camera.projectionMatrix, Camera.range[1],
                               occlusion);
  }
  // Draws the world in a scene: the draws made and the indices drawn.
  std::pair<uint64_t, int32_t> Render(bool occlusion = true) {
    device_->ResetCalls();
    int32_t polygons = 0;
    EXPECT_EQ(device_->BeginScene(), DisplayResult::Ok);
    RenderStaticWorld(world_, *device_, Camera.viewMatrix, Camera.projectionMatrix, Camera.range[1],
                      occlusion, polygons);
    device_->EndScene();
    return {device_->Calls().draws, polygons};
  }

  platform::Surface* target_ = nullptr;
  platform::Surface* zBuffer_ = nullptr;
  platform::Device3D* device_ = nullptr;
  StaticWorld world_;
};

TEST_F(StaticWorldTest, FacesAreFannedAroundTheirFirstCorner) {
  struct Case {
    int corners;
    std::vector<uint16_t> indices;
  };
  const Case cases[] = {
      {3, {0, 1, 2}},
      {4, {0, 1, 2, 0, 2, 3}},
      {5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
  };
  for (const Case& c : cases) {
    ClearStaticWorld(world_);
    TestMesh mesh;
    std::vector<int32_t> corners;
    for (int i = 0; i < c.corners; ++i)
      corners.push_back(
          mesh.Vertex(std::cos(static_cast<float>(i) * 1.2f), std::sin(static_cast<float>(i) * 1.2f), 10));
    mesh.Face(corners);
    Add(mesh);
    EXPECT_EQ(Group(0, 0).indices, c.indices) << c.corners << " corners";
    EXPECT_EQ(Group(0, 0).vertices.size(), static_cast<std::size_t>(c.corners));
  }
}

TEST_F(StaticWorldTest, GroupsAreMergedPerTextureWithTheirSphereAndFlags) {
  Add(BoxMesh(0, 0, 100, 2, 2, 2), {}, 3);
  StaticGroupFlags ground;
  ground.ground = true;
  Add(BoxMesh(0, 0, 50, 3, 1, 4), ground, 5);
  StaticGroupFlags hidden;
  hidden.occluder = hidden.ground = true;
  Add(BoxMesh(10, 0, 100, 1, 1, 1), hidden, 3);
  ASSERT_EQ(world_.textureGroups.size(), 2u);
  EXPECT_EQ(world_.textureGroups[0]->textureIndex, 3);
  EXPECT_EQ(world_.textureGroups[1]->textureIndex, 5);
  ASSERT_EQ(world_.textureGroups[0]->polygonGroups.size(), 2u);
  const StaticPolygonGroup& box = Group(0, 0);
  EXPECT_FLOAT_EQ(box.centreZ, 100);
  EXPECT_NEAR(box.radius, std::sqrt(12.0f) * 1.25f, 1e-4);
  EXPECT_EQ(box.ground, 0);
  const StaticPolygonGroup& floor = Group(1, 0);
  EXPECT_EQ(floor.ground, 1);
  EXPECT_NEAR(floor.lowRadius, (1 + std::sqrt(26.0f)) * 0.5f, 1e-4);
  // An invisible occluder keeps only its box.
  const StaticPolygonGroup& occluder = Group(0, 1);
  EXPECT_EQ(occluder.occluder, 1);
  EXPECT_EQ(occluder.geometryDropped, 1);
  EXPECT_TRUE(occluder.vertices.empty());
  EXPECT_FLOAT_EQ(occluder.innerBox[0], -1);
  EXPECT_FLOAT_EQ(occluder.innerBox[21], 1);
}

TEST_F(StaticWorldTest, AMeshOfMoreVerticesThanAGroupHoldsIsSplit) {
  const TestMesh mesh = TriangleSoup(24000, 0, 0, 100);  // 72,000 vertices
  Add(mesh);
  std::size_t triangles = 0;
  for (const auto& group : world_.textureGroups[0]->polygonGroups) {
    EXPECT_LE(group->vertices.size(), kStaticGroupVertexLimit);
    for (const uint16_t index : group->indices) ASSERT_LT(index, group->vertices.size());
    triangles += group->indices.size() / 3;
  }
  EXPECT_GT(world_.textureGroups[0]->polygonGroups.size(), 1u);
  EXPECT_EQ(triangles, 24000u);
}

TEST_F(StaticWorldTest, BatchesHoldAtMost299VerticesOfATexture) {
  struct Case {
    int groups, triangles;  // groups of 3 x triangles vertices
    uint64_t draws;
  };
  const Case cases[] = {{3, 50, 3}, {3, 33, 1}, {4, 33, 2}, {1, 200, 1}};
  for (const Case& c : cases) {
    ClearStaticWorld(world_);
    for (int g = 0; g < c.groups; ++g) Add(TriangleSoup(c.triangles, -2, -2, 100 + static_cast<float>(g)));
    const auto [draws, polygons] = Render(false);
    EXPECT_EQ(draws, c.draws) << c.groups << " groups of " << c.triangles * 3;
    EXPECT_EQ(polygons, c.groups * c.triangles * 3);
    EXPECT_EQ(world_.batchesThisFrame, c.draws);
  }
}

TEST_F(StaticWorldTest, ALargeGroupWithManyIndicesIsDrawnWhole) {
  // 10,000 vertices and 60,000 indices: more indices than five per vertex of the buffer.
  auto group = std::make_unique<StaticPolygonGroup>();
  for (int i = 0; i < 10000; ++i) {
    const float x = static_cast<float>(i % 100) * 0.1f - 5, y = static_cast<float>(i / 100) * 0.1f - 5;
    group->vertices.push_back({x, y, 100, 0, 0, -1, 0, 0});
  }
  for (int i = 0; i < 20000; ++i) {
    const auto a = static_cast<uint16_t>((i * 7) % 9899);
    group->indices.insert(group->indices.end(),
                          {a, static_cast<uint16_t>(a + 100), static_cast<uint16_t>(a + 1)});
  }
  group->radius = 10;
  group->centreZ = 100;
  AppendStaticTextureGroup(world_, 0).polygonGroups.push_back(std::move(group));
  const auto [draws, polygons] = Render();
  EXPECT_EQ(draws, 1u);
  EXPECT_EQ(polygons, 60000);
  EXPECT_GE(world_.batchIndices.size(), 60000u);
}

TEST_F(StaticWorldTest, GroupsBeyondTheFarPlaneOrBehindTheCameraAreNotDrawn) {
  struct Case {
    float z;
    uint8_t visible;
  };
  // Radius 1.25 x sqrt(3) (about 2.17) around z: the far plane is at 3000.
  const Case cases[] = {{100, 1}, {3002, 1}, {3002.3f, 0}, {-3, 0}, {-2, 1}};
  for (const Case& c : cases) {
    ClearStaticWorld(world_);
    Add(BoxMesh(0, 0, c.z, 1, 1, 1));
    EXPECT_EQ(Prepare(true), c.visible) << c.z;
    EXPECT_EQ(Group(0, 0).visible, c.visible) << c.z;
  }
  // Beside the view, far enough ahead to tell.
  ClearStaticWorld(world_);
  Add(BoxMesh(500, 0, 100, 1, 1, 1));
  EXPECT_EQ(Prepare(true), 0);
}

TEST_F(StaticWorldTest, AnOccluderHidesWhatLiesWhollyBehindIt) {
  StaticGroupFlags wall;
  wall.occluder = true;
  Add(BoxMesh(0, 0, 50, 60, 60, 2), wall);  // a wall filling the view
  Add(BoxMesh(0, 0, 200, 2, 2, 2));         // behind it
  Add(BoxMesh(0, 0, 20, 2, 2, 2));          // in front of it
  Add(BoxMesh(0, 0, 52, 1, 1, 1));          // inside its depth: not strictly behind
  EXPECT_EQ(Prepare(true), 3);
  EXPECT_EQ(Group(0, 0).visible, 1);  // never hidden by itself
  EXPECT_EQ(Group(0, 1).visible, 0);
  EXPECT_EQ(Group(0, 2).visible, 1);
  EXPECT_EQ(Group(0, 3).visible, 1);
  EXPECT_EQ(Prepare(false), 4);
  // Two half walls side by side hide it together, each trimming the group's rectangle.
  ClearStaticWorld(world_);
  Add(BoxMesh(-30, 0, 50, 30, 60, 2), wall);
  Add(BoxMesh(30, 0, 50, 30, 60, 2), wall);
  Add(BoxMesh(0, 0, 200, 2, 2, 2));
  Prepare(true);
  EXPECT_EQ(Group(0, 2).visible, 0);
  EXPECT_EQ(Prepare(false), 3);
}

TEST_F(StaticWorldTest, AttachedGroupsFollowTheirRoomOrTheirOwnSphere) {
  Add(BoxMesh(0, 0, 100, 50, 50, 50));  // the room
  StaticGroupFlags attached;
  attached.attachedObject = 7;
  Add(BoxMesh(0, 0, 100, 1, 1, 1), attached);      // inside the room
  Add(BoxMesh(0, 0, 1000, 1, 1, 1), attached);     // enclosed by no room: its own test
  Add(BoxMesh(-5000, 0, 100, 1, 1, 1), attached);  // kept from the rooms: its own test (outside the view)
  EXPECT_EQ(Group(0, 1).enclosingGroup, &Group(0, 0));
  EXPECT_EQ(Group(0, 2).enclosingGroup, nullptr);
  EXPECT_EQ(Prepare(true), 3);
  EXPECT_EQ(Group(0, 1).visible, 1);
  EXPECT_EQ(Group(0, 2).visible, 1);
  EXPECT_EQ(Group(0, 3).visible, 0);
  // The room behind the camera takes its attached group with it.
  Camera.position = {0, 0, 300};
  Camera.target = {0, 0, 400};
  ApplyCameraLookAt();
  Prepare(true);
  EXPECT_EQ(Group(0, 0).visible, 0);
  EXPECT_EQ(Group(0, 1).visible, 0);
  RemoveStaticPolygonsOfObject(world_, 7);
  EXPECT_EQ(world_.textureGroups[0]->polygonGroups.size(), 1u);
  RemoveStaticPolygonsOfObject(world_, 0);
  EXPECT_EQ(world_.textureGroups[0]->polygonGroups.size(), 1u);
}

TEST_F(StaticWorldTest, AMovingBoxIsPushedBackOnTheSideItCameFrom) {
  AddStaticCollisionBox(world_, 10, 0, 0, 20, 10, 10);
  struct Case {
    float oldMin[3], oldMax[3], newMin[3], newMax[3];
    int32_t hit;
    float out[3];
  };
  const Case cases[] = {
      // From the left: only x, new max x - x1.
      {{5, 2, 2}, {9, 4, 4}, {7, 2, 2}, {11, 4, 4}, 1, {1, 0, 0}},
      // From the right: new min x - x2.
      {{21, 2, 2}, {25, 4, 4}, {19, 2, 2}, {23, 4, 4}, 1, {-1, 0, 0}},
      // From above: new min y - y2.
      {{12, 11, 2}, {14, 13, 4}, {12, 9.5f, 2}, {14, 11.5f, 4}, 1, {0, -0.5f, 0}},
      // Touching the side counts.
      {{5, 2, 2}, {9, 4, 4}, {6, 2, 2}, {10, 4, 4}, 1, {0, 0, 0}},
      // Beside it.
      {{0, 2, 2}, {4, 4, 4}, {1, 2, 2}, {5, 4, 4}, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    float out[3] = {9, 9, 9};
    EXPECT_EQ(TestStaticCollision(world_, c.oldMin, c.oldMax, c.newMin, c.newMax, out), c.hit);
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(out[a], c.out[a]) << a;
  }
}

TEST_F(StaticWorldTest, TheLineOfSightStopsAtTheLastFreePointAndNeverPassesItsEnd) {
  AddStaticCollisionBox(world_, 10, -5, -5, 20, 5, 5);
  struct Case {
    const char* what;
    float start[3], end[3], radius, step;
    int32_t hit;
    float out[3];
  };
  const Case cases[] = {
      {"through the box", {0, 0, 0}, {30, 0, 0}, 1, 1, 1, {8, 0, 0}},
      {"from a touching point", {9.5f, 0, 0}, {30, 0, 0}, 1, 1, 0, {9.5f, 0, 0}},
      {"a line of length 0", {0, 0, 0}, {0, 0, 0}, 1, 1, 0, {0, 0, 0}},
      {"a line of length 0 inside the box", {15, 0, 0}, {15, 0, 0}, 1, 1, 0, {15, 0, 0}},
      {"short of the box", {0, 0, 0}, {8.5f, 0, 0}, 1, 1, 0, {0, 0, 0}},
      {"short of the box in half steps", {0, 0, 0}, {8.5f, 0, 0}, 1, 0.5f, 0, {0, 0, 0}},
      {"half steps through the box", {0, 0, 0}, {30, 0, 0}, 1, 0.5f, 1, {8.5f, 0, 0}},
      {"the end itself touching", {0, 0, 0}, {9.5f, 0, 0}, 1, 2, 1, {8, 0, 0}},
      {"a step of 0 counts as 1", {0, 0, 0}, {30, 0, 0}, 1, 0, 1, {8, 0, 0}},
      {"along z beside the box", {0, 0, 0}, {0, 0, 30}, 1, 1, 0, {0, 0, 0}},
      {"straight down onto it", {15, 30, 0}, {15, 0, 0}, 1, 1, 1, {15, 7, 0}},
  };
  for (const Case& c : cases) {
    float out[3] = {9, 9, 9};
    EXPECT_EQ(TestStaticLineOfSight(world_, c.start, c.end, c.radius, c.step, out), c.hit) << c.what;
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(out[a], c.out[a], 1e-4) << c.what << " axis " << a;
  }
}

TEST_F(StaticWorldTest, AVeryLongLineOrTinyStepIsAnsweredWithoutSteppingIt) {
  AddStaticCollisionBox(world_, 1e8f, -5, -5, 1e8f + 10, 5, 5);
  const float start[3] = {0, 0, 0}, end[3] = {1e9f, 0, 0};
  float out[3];
  EXPECT_EQ(TestStaticLineOfSight(world_, start, end, 1, 1, out), 1);
  EXPECT_NEAR(out[0], 1e8f - 2, 16);
  EXPECT_EQ(TestStaticLineOfSight(world_, start, end, 1, 1e-6f, out), 1);
  const float nowhere[3] = {NAN, 0, 0};
  EXPECT_EQ(TestStaticLineOfSight(world_, nowhere, end, 1, 1, out), 0);
}

}  // namespace
}  // namespace qm
