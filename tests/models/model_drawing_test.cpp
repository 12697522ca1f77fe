// Limb matrices and the order the frames compose them in for drawing, world matrices and the
// geometry queries; what the device is asked to draw, and that its world transform is restored.
#include <gtest/gtest.h>

#include <cmath>

#include "model_fixture.h"

namespace qm {
namespace {

class ModelDrawingTest : public ModelTest {
 protected:
  // A model whose root holds a one-triangle mesh, with `extra` user frames numbered 1, 2, ...
  void MakeModel(ObjectModel& model, int32_t extra) {
    triangle_.Vertex(0, 0, 0), triangle_.Vertex(0, 1, 0), triangle_.Vertex(1, 1, 0);
    triangle_.Face({0, 1, 2});
    ASSERT_EQ(model.AddUserFrame(0, triangle_.Geometry(), 0), kModelOk);
    for (int32_t limb = 1; limb <= extra; ++limb) {
      ASSERT_EQ(model.AddUserFrame(limb, triangle_.Geometry(), limb), kModelOk);
    }
  }
  MeshArrays triangle_;
};

Matrix4 Translation(float x, float y, float z) {
  Matrix4 m;
  maths::MakeIdentityMatrix(m);
  maths::At(m, 4, 1) = x, maths::At(m, 4, 2) = y, maths::At(m, 4, 3) = z;
  return m;
}

void ExpectNear(const Vector3& got, const Vector3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5) << what;
}

TEST_F(ModelDrawingTest, EulerLimbMatricesScaleThenRotateThenMove) {
  struct Case {
    const char* what;
    Vector3 position, angles, scale;
    int32_t order;
    Vector3 point, expected;
  };
  const Case cases[] = {
      {"X 90 turns +Y into +Z, then moves", {0, 0, 5}, {90, 0, 0}, {1, 1, 1}, 0, {0, 1, 0}, {0, 0, 6}},
      {"the same in the other order", {0, 0, 5}, {90, 0, 0}, {1, 1, 1}, 1, {0, 1, 0}, {0, 0, 6}},
      {"about Y first, then X", {0, 0, 0}, {90, 90, 0}, {1, 1, 1}, 0, {0, 0, 1}, {1, 0, 0}},
      {"about X first, then Y", {0, 0, 0}, {90, 90, 0}, {1, 1, 1}, 1, {0, 0, 1}, {0, -1, 0}},
      {"the scale does not scale the position", {1, 0, 0}, {0, 0, 0}, {2, 2, 2}, 0, {1, 0, 0}, {3, 0, 0}},
  };
  ObjectModel model;
  MakeModel(model, 0);
  for (const Case& c : cases) {
    model.SetLimbMatrixFromEuler(0, c.position, c.angles, c.scale, c.order);
    Matrix4 m{};
    model.GetLimbMatrix(0, m);
    ExpectNear(Apply(m, c.point), c.expected, c.what);
  }
  // A rotation matrix is inverted before use: the matrix of X 90 gives back the unturned point.
  Matrix4 rx;
  maths::BuildRotationXMatrix(rx, 1.5707964f);
  model.SetLimbMatrixFromRotation(0, {0, 0, 0}, rx, {1, 1, 1});
  Matrix4 m{};
  model.GetLimbMatrix(0, m);
  ExpectNear(Apply(m, {0, 0, 1}), {0, 1, 0}, "the inverse of X 90 turns +Z into +Y");
}

// root (pivot P, local L1) / userframe 1 (L2) / userframe 3 under it after LINK LIMB (L3): the mesh
// of limb 3 is drawn with L3 x L2 x P x L1 x S0, where S0 is the device's world on entry.
TEST_F(ModelDrawingTest, FramesComposeLocalTimesParentOnTheDeviceAndRestoreIt) {
  ObjectModel model;
  MakeModel(model, 3);
  ASSERT_EQ(model.LinkLimb(3, 1), kModelOk);
  const Matrix4 l1 = Translation(1, 0, 0), l2 = Translation(0, 2, 0), l3 = Translation(0, 0, 4);
  Matrix4 pivot;
  maths::BuildRotationYMatrix(pivot, 1.5707964f);
  model.SetLimbMatrix(0, l1);
  model.SetLimbMatrix(1, l2);
  model.SetLimbMatrix(3, l3);
  model.SetPivot(1, pivot);
  const Matrix4 s0 = Translation(0, 0, 100);
  device_->SetTransform(platform::kTransformWorld, s0);
  ASSERT_EQ(device_->BeginScene(), platform::DisplayResult::Ok);
  model.RenderModel(*device_, -1);
  device_->EndScene();

  EXPECT_EQ(device_->GetTransform(platform::kTransformWorld), s0) << "the world transform is put back";
  // Meshes in pre-order: the root's (texture 0), limb 1's, limb 3's under it, limb 2's.
  ASSERT_EQ(host_.texturesSet, (std::vector<int32_t>{0, 1, 3, 2}));
  EXPECT_EQ(host_.polygons, 12);
  Matrix4 expected;
  maths::MultiplyMatrices(expected, l3, l2);
  maths::MultiplyMatrices(expected, expected, pivot);
  maths::MultiplyMatrices(expected, expected, l1);
  maths::MultiplyMatrices(expected, expected, s0);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(host_.drawWorlds[2][i], expected[i], 1e-5) << i;
  // The root's own meshes are drawn with P x L1 x S0.
  ExpectNear(Apply(host_.drawWorlds[0], {0, 0, 0}), {1, 0, 100}, "the pivot turns about the root");

  // The world matrices agree with the drawing; a frame without children keeps what it had.
  model.UpdateWorldMatrices(s0);
  Matrix4 world{};
  model.GetLimbWorldMatrix(3, world);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(world[i], expected[i], 1e-5) << i;
  ObjectModel bare;
  bare.TakeRoot(new FrameNode("root"));
  Matrix4 untouched = Translation(9, 9, 9);
  bare.UpdateWorldMatrices(s0);
  bare.GetLimbWorldMatrix(0, untouched);
  EXPECT_EQ(untouched, Translation(9, 9, 9));
}

TEST_F(ModelDrawingTest, AFilterDrawsOnlyItsTextureAndHiddenMeshesNever) {
  ObjectModel model;
  MakeModel(model, 2);
  model.SetLimbVisible(1, 0);
  ASSERT_EQ(device_->BeginScene(), platform::DisplayResult::Ok);
  model.RenderModel(*device_, 2);
  EXPECT_TRUE(host_.texturesSet.empty()) << "with a filter the caller sets the texture";
  EXPECT_EQ(host_.polygons, 3) << "only limb 2 (texture 2) draws";
  model.RenderModel(*device_, 1);
  EXPECT_EQ(host_.polygons, 3) << "limb 1 is hidden";
  model.RenderModel(*device_, -1);
  EXPECT_EQ(host_.texturesSet, (std::vector<int32_t>{0, 2}));
  device_->EndScene();

  // Hidden meshes still enter their textures into the batches.
  TextureBatchList batches;
  model.AddToTextureBatches(batches, 10);
  int32_t nodes = 0;
  for (const TextureBatchNode* node = batches.Head(); node != nullptr; node = node->next) ++nodes;
  EXPECT_EQ(nodes, 3);
}

TEST_F(ModelDrawingTest, BatchDepthsAverageInPairsSoLaterEntriesWeighMore) {
  TextureBatchList batches;
  batches.Enter(5, 10);
  batches.Enter(0, 3);
  batches.Enter(5, 20);
  EXPECT_DOUBLE_EQ(batches.Head()->depth, 15);
  batches.Enter(5, 40);
  EXPECT_DOUBLE_EQ(batches.Head()->depth, 27.5);
  ASSERT_NE(batches.Head()->next, nullptr);
  EXPECT_EQ(batches.Head()->next->textureIndex, 0) << "texture 0 has its node like any other";
  EXPECT_EQ(batches.Head()->next->next, nullptr);
  batches.Free();
  EXPECT_EQ(batches.Head(), nullptr);
}

TEST_F(ModelDrawingTest, TheBoundsOfASideTwoCube) {
  ObjectModel model;
  Vector3 centre{9, 9, 9};
  float radius = 5;
  EXPECT_EQ(model.GetModelBoundingSphere(centre, radius), kModelFailed);
  EXPECT_EQ(radius, -1);
  ASSERT_EQ(model.AddUserFrame(0, CubeArrays(2).Geometry(), 0), kModelOk);
  EXPECT_EQ(model.GetModelBoundingSphere(centre, radius), kModelOk);
  ExpectNear(centre, {0, 0, 0}, "centre");
  EXPECT_NEAR(radius, std::sqrt(3.0f), 1e-5);
  model.SetLimbMatrix(0, Translation(3, 0, 0));
  EXPECT_EQ(model.GetModelRadius(centre, radius), kModelOk);
  EXPECT_NEAR(radius, std::sqrt(16.0f + 1 + 1), 1e-5)
      << "measured from the origin, the root's matrix applied";
  Vector3 low, high;
  ASSERT_TRUE(model.GetBounds(low, high));
  ExpectNear(low, {2, -1, -1}, "minimum");
  ExpectNear(high, {4, 1, 1}, "maximum");
}

TEST_F(ModelDrawingTest, CollectedGeometryFollowsTheFiltersAndCountsIndicesPerMesh) {
  ObjectModel model;
  ASSERT_EQ(model.AddUserFrame(0, CubeArrays(2).Geometry(), 4), kModelOk);
  ASSERT_EQ(model.AddUserFrame(1, CubeArrays(2).Geometry(), 4), kModelOk);
  model.SetLimbMatrix(1, Translation(10, 0, 0));
  Matrix4 identity;
  maths::MakeIdentityMatrix(identity);
  CollectedGeometry all;
  model.CollectModelGeometry(identity, all, -1, -1);
  EXPECT_EQ(all.vertices.size(), 16u);
  EXPECT_EQ(all.indices.size(), 72u);
  EXPECT_EQ(all.groupIndexCounts, (std::vector<int32_t>{36, 36}));
  EXPECT_EQ(all.indices[36], all.indices[0]) << "each group's indices count from its own first vertex";
  EXPECT_NEAR(all.vertices[8].x, 9, 1e-6) << "the second limb is placed by its frame";
  CollectedGeometry limbOne;
  model.CollectModelGeometry(identity, limbOne, 1, -1);
  EXPECT_EQ(limbOne.groupVertexCounts, std::vector<int32_t>{8});
  CollectedGeometry none;
  model.CollectModelGeometry(identity, none, -1, 3);
  EXPECT_TRUE(none.vertices.empty());
}

}  // namespace
}  // namespace qm
