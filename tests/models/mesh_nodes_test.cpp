// Mesh nodes: faces fanned into triangles (bad faces dropped), meshes too large for one buffer,
// normals, vertex buffers and their failures, the fade, texture use, user frames.
#include <gtest/gtest.h>

#include <cmath>

#include "model_fixture.h"

namespace qm {
namespace {

// Each test gets a fresh ModelTest fixture: a 64x64 software device and a RecordingHost installed
// as the model host, so texture uses and releases can be counted per test.
class MeshNodeTest : public ModelTest {};

// Builds geometry that holds only face words and counts; the faces pointer borrows the caller's
// vector, so that vector must outlive the returned value. Positions, normals and texture
// coordinates stay at their defaults, which FanTriangles does not need.
MeshGeometry PlainFaces(const std::vector<int32_t>& faces, int32_t faceCount, int32_t vertexCount) {
  MeshGeometry g;
  g.vertexCount = vertexCount;
  g.faceCount = faceCount;
  g.faceWordCount = static_cast<int32_t>(faces.size());
  g.faces = faces.data();
  g.interleaved = false;
  return g;
}

// Every case uses five vertices, so corners 0 to 4 are valid. A face of n corners gives n-2
// triangles fanned from its first corner: the quad 0,1,2,3 yields 0,1,2 then 0,2,3. A bad face is
// skipped and the walk goes on to the next one. A face that claims more words than remain, or a
// negative corner count, stops the walk, and triangles already made are kept.
TEST(FanTrianglesTest, FacesFanAroundTheirFirstCornerAndBadFacesAreDropped) {
  struct Case {
    const char* what;
    std::vector<int32_t> faces;
    int32_t faceCount;
    std::vector<uint32_t> triangles;
  };
  const Case cases[] = {
      {"a triangle", {3, 0, 1, 2}, 1, {0, 1, 2}},
      {"a quad", {4, 0, 1, 2, 3}, 1, {0, 1, 2, 0, 2, 3}},
      {"a pentagon", {5, 0, 1, 2, 3, 4}, 1, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {"a face of two corners is dropped", {2, 0, 1, 3, 1, 2, 3}, 2, {1, 2, 3}},
      {"a corner beyond the vertices drops its face", {3, 0, 1, 5, 3, 2, 3, 4}, 2, {2, 3, 4}},
      {"a negative corner drops its face", {3, 0, -1, 2, 3, 0, 1, 2}, 2, {0, 1, 2}},
      {"a face running past the words ends the walk", {3, 0, 1, 2, 4, 0, 1}, 2, {0, 1, 2}},
      {"a negative corner count ends the walk", {-3, 0, 1, 2}, 1, {}},
      {"the face count bounds the walk", {3, 0, 1, 2, 3, 2, 3, 4}, 1, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FanTriangles(PlainFaces(c.faces, c.faceCount, 5)), c.triangles) << c.what;
  }
  // Interleaved faces give the same triangles as plain ones with the same vertex indices.
  const std::vector<int32_t> interleaved = {4, 0, 9, 1, 9, 2, 9, 3, 9};
  // In interleaved form each corner is a vertex index followed by a normal index. The 9s are
  // normal indices: they are skipped, not checked against the five vertices.
  MeshGeometry g = PlainFaces(interleaved, 1, 5);
  g.interleaved = true;
  EXPECT_EQ(FanTriangles(g), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

// Limb 0 creates the root and its "usermesh" child. Each later limb needs that root and adds a
// "userframe" after it in the root's chain, holding its own "usermesh" with the same limb number.
// The test expects "Default" as the name of texture 0.
TEST_F(MeshNodeTest, UserFramesBuildTheRootThenNumberedFramesEachWithItsMesh) {
  ObjectModel model;
  const MeshArrays cube = CubeArrays(1);
  EXPECT_EQ(model.AddUserFrame(1, cube.Geometry(), 0), kModelFailed) << "no root yet";
  ASSERT_EQ(model.AddUserFrame(0, cube.Geometry(), 0), kModelOk);
  EXPECT_EQ(model.AddUserFrame(0, cube.Geometry(), 0), kModelFailed) << "the root exists";
  ASSERT_EQ(model.AddUserFrame(1, cube.Geometry(), 0), kModelOk);
  const FrameNode* root = model.Root();
  EXPECT_EQ(root->Name(), "root");
  ASSERT_NE(root->firstChild, nullptr);
  EXPECT_EQ(root->firstChild->Name(), "usermesh");
  const ModelNode* frame = root->firstChild->nextSibling;
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Name(), "userframe");
  EXPECT_EQ(frame->limb, 1);
  ASSERT_NE(frame->firstChild, nullptr);
  EXPECT_EQ(frame->firstChild->Name(), "usermesh");
  EXPECT_EQ(frame->firstChild->limb, 1);
  std::string name;
  model.GetLimbTextureName(1, name);
  EXPECT_EQ(name, "Default");

  // A vertex buffer the device refuses leaves nothing behind.
  platform::InjectDeviceError(platform::DeviceOp::CreateVertexBuffer, platform::DisplayResult::OutOfMemory,
                              1);
  // The injected fault fails the next vertex buffer creation. AddUserFrame then fails, adds no
  // frame after limb 1, and hands texture 7 back zero times.
  EXPECT_EQ(model.AddUserFrame(2, cube.Geometry(), 7), kModelFailed);
  EXPECT_EQ(frame->nextSibling, nullptr);
  EXPECT_TRUE(host_.released.empty()) << "no texture use was taken, none is given back";
  ObjectModel other;
  platform::InjectDeviceError(platform::DeviceOp::CreateVertexBuffer, platform::DisplayResult::OutOfMemory,
                              1);
  // When the root's own buffer fails, the model stays empty, so a later limb 0 call can still make
  // the root.
  EXPECT_EQ(other.AddUserFrame(0, cube.Geometry(), 0), kModelFailed);
  EXPECT_TRUE(other.Empty());
}

TEST_F(MeshNodeTest, MissingNormalsAreComputedSmoothFromTheTriangles) {
  MeshArrays mesh;
  // Two triangles sharing the edge 0-1, folded 90 degrees: one in z = 0, one in x = 0.
  mesh.Vertex(0, 0, 0), mesh.Vertex(0, 1, 0), mesh.Vertex(1, 0, 0), mesh.Vertex(0, 0, 1);
  mesh.Face({0, 1, 2});
  mesh.Face({0, 3, 1});
  MeshGeometry g = mesh.Geometry();
  // With no normals, each vertex gets the normalised sum of the unit normals of the triangles that
  // use it. The expected values fit (v1-v0)x(v2-v0): face 0,1,2 gives (0,1,0)x(1,0,0) = (0,0,-1),
  // and face 0,3,1 gives (-1,0,0). Vertex 0 lies in both faces, so it gets (-0.707, 0, -0.707).
  g.normals = nullptr;
  std::vector<MeshPiece> pieces = CutMeshPieces(g);
  ASSERT_EQ(pieces.size(), 1u);
  const platform::Vertex& shared = pieces[0].vertices[0];
  const float half = std::sqrt(0.5f);
  EXPECT_NEAR(shared.nx, -half, 1e-6);
  EXPECT_NEAR(shared.ny, 0, 1e-6);
  EXPECT_NEAR(shared.nz, -half, 1e-6) << "the normalised sum of both faces' unit normals";
  const platform::Vertex& single = pieces[0].vertices[2];
  EXPECT_NEAR(single.nz, -1, 1e-6);
  // Given normals are taken only when there is one for every vertex.
  g = mesh.Geometry();
  EXPECT_EQ(CutMeshPieces(g)[0].vertices[2].nz, -1);
  // There are now three normals for four vertices, so the given set is ignored. Vertex 3 then gets
  // (-1,0,0) from face 0,3,1 rather than its given (0,0,-1).
  g.normalCount = 3;
  EXPECT_NEAR(CutMeshPieces(g)[0].vertices[3].nx, -1, 1e-6) << "too few normals: computed instead";
}

TEST_F(MeshNodeTest, MeshesBeyondOneBufferBecomeSeveralNodesOfTheLimb) {
  // 70,000 vertices in strips of triangles: more than 16-bit indices reach.
  MeshArrays mesh;
  constexpr int32_t kVertices = 70000;
  for (int32_t i = 0; i < kVertices; ++i)
    mesh.Vertex(static_cast<float>(i % 100), static_cast<float>(i / 100), 0);
  // Consecutive overlapping triangles make 69,998 triangles and 209,994 indices, enough to force a
  // second piece.
  for (int32_t i = 0; i + 2 < kVertices; i += 1) mesh.Face({i, i + 1, i + 2});
  ObjectModel model;
  ASSERT_EQ(model.AddUserFrame(0, mesh.Geometry(), 3), kModelOk);
  const std::vector<MeshNode*> nodes = LimbMeshes(model.Root(), 0);
  ASSERT_EQ(nodes.size(), 2u);
  std::size_t indices = 0;
  for (const MeshNode* node : nodes) {
    EXPECT_LE(node->Vertices().size(), 65535u);
    // Indices are 16 bits, so each piece renumbers its vertices from zero and every index must
    // fall inside its own piece.
    for (uint16_t index : node->Indices()) ASSERT_LT(index, node->Vertices().size());
    indices += node->Indices().size();
    EXPECT_EQ(node->textureIndex, 3);
  }
  EXPECT_EQ(indices, static_cast<std::size_t>(kVertices - 2) * 3) << "every triangle is kept";
  int32_t counter = 0, texture = 0;
  std::string name;
  model.GetLimbMeshTexture(0, -2, counter, texture, name);
  EXPECT_EQ(counter, 1) << "the limb still holds one mesh";
  model.Clear();
  // Two pieces were made from one AddUserFrame call with texture 3, yet clearing hands that
  // texture back once.
  EXPECT_EQ(host_.released[3], 1) << "the pieces give back one texture use";
}

// Every cube normal is set to (0,1,0), so the fade's effect shows directly in ny.
TEST_F(MeshNodeTest, FadeScalesOnlyTheBufferedNormalsUntilTheNextRebuild) {
  ObjectModel model;
  MeshArrays cube = CubeArrays(1);
  for (std::size_t i = 0; i < cube.normals.size(); i += 3)
    cube.normals[i] = 0, cube.normals[i + 1] = 1, cube.normals[i + 2] = 0;
  ASSERT_EQ(model.AddUserFrame(0, cube.Geometry(), 0), kModelOk);
  MeshNode* node = LimbMeshes(model.Root(), 0).front();
  model.FadeMeshes(0.5f);
  ASSERT_NE(node->Buffer(), nullptr);
  // The fade scales only the buffer's copy: ny becomes 1 x 0.5. The node's own vertices keep 1.0
  // so a rebuild can restore them.
  EXPECT_FLOAT_EQ(node->Buffer()->Vertices()[0].ny, 0.5f);
  EXPECT_FLOAT_EQ(node->Vertices()[0].ny, 1.0f);
  EXPECT_TRUE(node->Buffer()->IsOptimized());
  model.ScrollLimbTexture(0, 0.25f, 0);
  EXPECT_FLOAT_EQ(node->Buffer()->Vertices()[0].ny, 1.0f) << "the rebuild restores full lighting";
  EXPECT_FLOAT_EQ(node->Buffer()->Vertices()[0].u, node->Vertices()[0].u);

  // A node whose buffer could not be made is left alone.
  platform::InjectDeviceError(platform::DeviceOp::CreateVertexBuffer, platform::DisplayResult::OutOfMemory,
                              1);
  // With creation failing, restoring leaves the node without a buffer. FadeMeshes must then skip
  // the node rather than make a buffer. The next restore, with no fault injected, succeeds.
  model.RestoreDeviceObjects();
  EXPECT_EQ(node->Buffer(), nullptr);
  model.FadeMeshes(0.5f);
  EXPECT_EQ(node->Buffer(), nullptr);
  model.RestoreDeviceObjects();
  EXPECT_NE(node->Buffer(), nullptr);
}

// Only a node marked ownsTexture releases its old texture when the limb's texture changes. Texture
// 8 is released once. Texture 5 arrives from the caller with no ownership, so replacing it with 6
// releases nothing.
TEST_F(MeshNodeTest, ANodeGivesBackOnlyATextureItObtainedItself) {
  ObjectModel model;
  ASSERT_EQ(model.AddUserFrame(0, CubeArrays(1).Geometry(), 0), kModelOk);
  MeshNode* node = LimbMeshes(model.Root(), 0).front();
  node->textureIndex = 8;
  node->ownsTexture = 1;  // as the .x reader leaves a material's texture
  model.SetLimbTexture(0, 5);
  EXPECT_EQ(host_.released[8], 1);
  model.SetLimbTexture(0, 6);
  EXPECT_EQ(host_.released.size(), 1u) << "the second texture was the caller's";
  int32_t texture = 0;
  model.GetLimbTextureIndex(0, texture);
  EXPECT_EQ(texture, 6);
  int32_t counter = 10;
  std::string name;
  // The counter passed in is raised by one for this limb's single mesh: 10 becomes 11.
  model.GetLimbMeshTexture(0, 10, counter, texture, name);
  EXPECT_EQ(counter, 11);
  EXPECT_EQ(name, "Default");
}

// With no limb 0 on an empty model, the change fails. On an existing limb, it replaces vertices,
// indices and buffer, and keeps texture 4 and the hidden flag.
TEST_F(MeshNodeTest, ChangingALimbsMeshKeepsItsTextureAndVisibility) {
  ObjectModel model;
  EXPECT_EQ(model.TryChangeLimbMesh(0, CubeArrays(1).Geometry()), kModelFailed);
  ASSERT_EQ(model.AddUserFrame(0, CubeArrays(1).Geometry(), 4), kModelOk);
  model.SetLimbVisible(0, 0);
  MeshArrays triangle;
  triangle.Vertex(0, 0, 0), triangle.Vertex(0, 1, 0), triangle.Vertex(1, 1, 0);
  triangle.Face({0, 1, 2});
  EXPECT_EQ(model.TryChangeLimbMesh(0, triangle.Geometry()), kModelOk);
  MeshNode* node = LimbMeshes(model.Root(), 0).front();
  EXPECT_EQ(node->Vertices().size(), 3u);
  EXPECT_EQ(node->Indices().size(), 3u);
  EXPECT_EQ(node->textureIndex, 4);
  EXPECT_EQ(node->visible, 0);
  ASSERT_NE(node->Buffer(), nullptr);
  EXPECT_EQ(node->Buffer()->VertexCount(), 3);
}

}  // namespace
}  // namespace qm
