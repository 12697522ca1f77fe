// Meshes as memory blocks: the layout a mesh record becomes, a round trip, and blocks that are
// refused without touching the mesh that was there.
#include "engine3d/memblock_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "display/number_maps.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/mesh_records.h"
#include "runtime/memblock_layouts.h"
#include "runtime/memblocks.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

class MemblockMeshesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngine3DData();
    ResetRuntimeErrorState();
  }
  void TearDown() override {
    for (int32_t i = 0; i < MeshTable.Capacity(); ++i) FreeMeshArrays(i);
    FreeEngine3DTables();
    ClearNumberMaps();
    ClearMemblocks();
    ResetRuntimeErrorState();
  }

  // Mesh `number`, a box of 16 vertices, 16 normals and 84 face words.
  static int32_t MakeBox(int32_t number) {
    const int32_t index = NewMesh();
    MakeBoxMesh(index, 2, 4, 6);
    MeshNumberMap.Set(number, index);
    return index;
  }

  static Memblock& Block(int32_t number) { return *MemblockEntry(number); }
  static uint32_t Word(const Memblock& block, uint32_t at) { return LayoutWord(block.data + at); }
  static RuntimeErrorCode Pending() { return PendingErrorCode; }
};

TEST_F(MemblockMeshesTest, ABoxBecomesItsLayout) {
  MakeBox(3);
  ASSERT_TRUE(MakeMemblockFromMesh(Block(1), 3));
  const Memblock& block = Block(1);
  ASSERT_EQ(block.size, MeshLayoutSize(16, 16, 84));
  const uint32_t header[8] = {16, 32, 16, 32 + 192, 12, 32 + 384, 84, 32 + 384 + 336};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Word(block, 4 * i), header[i]) << "word " << i;
  float x;
  std::memcpy(&x, block.data + 32, 4);
  EXPECT_EQ(x, -1.0f);              // the first vertex: (-width / 2, ...)
  EXPECT_EQ(Word(block, 416), 3u);  // the first face's corner count
  EXPECT_TRUE(CheckMeshLayout(std::span<const uint8_t>(block.data, block.size)).has_value());
}

TEST_F(MemblockMeshesTest, ABlockMadeIntoAMeshAndBackIsTheSame) {
  MakeBox(3);
  ASSERT_TRUE(MakeMemblockFromMesh(Block(1), 3));
  ASSERT_TRUE(MakeMeshFromMemblock(Block(1), 4));
  ASSERT_TRUE(MakeMemblockFromMesh(Block(2), 4));
  ASSERT_EQ(Block(2).size, Block(1).size);
  EXPECT_EQ(std::memcmp(Block(1).data, Block(2).data, Block(1).size), 0);
  const MeshRecord& made = MeshTable[MeshNumberMap.Find(4)];
  EXPECT_EQ(made.faceCount, 12);
  EXPECT_EQ(made.faceWordCount, 84);
}

TEST_F(MemblockMeshesTest, ARefusedBlockKeepsTheMeshThatWasThere) {
  const int32_t box = MakeBox(3);
  ASSERT_TRUE(MakeMemblockFromMesh(Block(1), 3));
  // The last corner's vertex index one past the vertices.
  PutLayoutWord(Block(1).data + Block(1).size - 8 * 16 - 8, 16);
  EXPECT_FALSE(MakeMeshFromMemblock(Block(1), 3));
  EXPECT_EQ(Pending(), kErrorMemblockRange);
  EXPECT_EQ(MeshNumberMap.Find(3), box);
  EXPECT_EQ(MeshTable[box].vertexCount, 16);
}

enum class Faces { Box, LastOutside, Quad };

struct ChangeCase {
  const char* name;
  int32_t vertices, normals, faceWords;  // the block's counts (a box's own: 16, 16, 84)
  // The block's face words: the box's first ones; the same with the last corner naming vertex 16
  // of 16; or a quad over vertices 0-3 (9 words).
  Faces faces;
  bool changed;
};

class ChangeMesh : public MemblockMeshesTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeMesh, CopiesInPlaceOnlyWhatStaysInsideTheMesh) {
  const ChangeCase& c = GetParam();
  const int32_t box = MakeBox(3);
  const MeshRecord& mesh = MeshTable[box];
  // A block of the given counts whose vertices are all 7 and whose faces are the box's first words.
  Memblock& block = Block(1);
  ASSERT_TRUE(AllocateMemblock(block, MeshLayoutSize(c.vertices, c.normals, c.faceWords)));
  PutLayoutWord(block.data, static_cast<uint32_t>(c.vertices));
  PutLayoutWord(block.data + 8, static_cast<uint32_t>(c.normals));
  PutLayoutWord(block.data + 24, static_cast<uint32_t>(c.faceWords));
  std::vector<float> sevens(3 * static_cast<size_t>(c.vertices), 7.0f);
  std::memcpy(block.data + 32, sevens.data(), sevens.size() * 4);
  uint8_t* faces = block.data + 32 + 12 * c.vertices + 12 * c.normals;
  std::memcpy(faces, mesh.faces, 4 * static_cast<size_t>(std::min(c.faceWords, mesh.faceWordCount)));
  if (c.faces == Faces::LastOutside) PutLayoutWord(faces + 4 * (c.faceWords - 2), 16);
  if (c.faces == Faces::Quad) {
    const uint32_t quad[9] = {4, 0, 0, 1, 1, 2, 2, 3, 3};
    for (uint32_t i = 0; i < 9; ++i) PutLayoutWord(faces + 4 * i, quad[i]);
  }
  const float before = mesh.vertices[0];

  EXPECT_EQ(ChangeMeshFromMemblock(block, 3), c.changed);
  EXPECT_EQ(Pending(), c.changed ? 0 : kErrorMemblockRange);
  EXPECT_EQ(mesh.vertices[0], c.changed && c.vertices > 0 ? 7.0f : before);
  EXPECT_EQ(mesh.vertexCount, 16);  // the mesh keeps its own counts
  EXPECT_EQ(mesh.faceWordCount, 84);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeMesh,
    ::testing::Values(ChangeCase{"SameCounts", 16, 16, 84, Faces::Box, true},
                      // The first two faces' words replaced; the rest of the box's faces stay.
                      ChangeCase{"FewerCounts", 8, 8, 14, Faces::Box, true},
                      ChangeCase{"MoreVertices", 17, 16, 84, Faces::Box, false},
                      ChangeCase{"MoreNormals", 16, 17, 84, Faces::Box, false},
                      ChangeCase{"MoreFaceWords", 16, 16, 85, Faces::Box, false},
                      ChangeCase{"FaceOutside", 16, 16, 84, Faces::LastOutside, false},
                      // A quad over the box's first 7-word triangle and 2 words of the next: the
                      // box's remaining words no longer start at a face.
                      ChangeCase{"FacesCutApart", 16, 16, 9, Faces::Quad, false}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(MemblockMeshesTest, MissingMeshesAreReported) {
  EXPECT_FALSE(MakeMemblockFromMesh(Block(1), 9));
  EXPECT_EQ(Pending(), 7003);
  EXPECT_EQ(Block(1).data, nullptr);
  ResetRuntimeErrorState();
  ASSERT_TRUE(AllocateMemblock(Block(1), 32));
  EXPECT_FALSE(ChangeMeshFromMemblock(Block(1), 9));
  EXPECT_EQ(Pending(), 7028);
}

}  // namespace
}  // namespace qm
