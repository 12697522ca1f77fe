// The terrain grid mesh: its layout, grid points, ground height, random heights, scrolling and
// tile rectangles.
#include "engine3d/matrix_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace qm {
namespace {

class MatrixGridTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeGrid(); }
  void Make(float width, float depth, int32_t xs, int32_t zs) {
    FreeGrid();
    shape_ = {width, depth, xs, zs};
    ASSERT_TRUE(MakeMatrixMesh(mesh_, shape_));
  }
  void FreeGrid() {
    std::free(mesh_.vertices), std::free(mesh_.normals), std::free(mesh_.faces);
    std::free(mesh_.textureCoordinates);
    mesh_ = MeshRecord{};
  }
  float VertexHeight(int32_t ix, int32_t iz, int corner) const {
    return mesh_.vertices[((ix * shape_.zs + iz) * 4 + corner) * 3 + 1];
  }
  // Each grid point (px, pz) gets the height px x 10 + pz and the normal (px, 1, pz).
  void NumberPoints() {
    for (int32_t px = 0; px <= shape_.xs; ++px) {
      for (int32_t pz = 0; pz <= shape_.zs; ++pz) {
        SetMatrixPointHeight(mesh_, shape_, px, pz, static_cast<float>(px * 10 + pz));
        const float normal[3] = {static_cast<float>(px), 1, static_cast<float>(pz)};
        SetMatrixPointNormal(mesh_, shape_, px, pz, normal);
      }
    }
  }
  // Each tile's u minimum is its number ix x 10 + iz.
  void NumberTiles() {
    for (int32_t ix = 0; ix < shape_.xs; ++ix) {
      for (int32_t iz = 0; iz < shape_.zs; ++iz)
        mesh_.textureCoordinates[(ix * shape_.zs + iz) * 8] = static_cast<float>(ix * 10 + iz);
    }
  }
  float TileMark(int32_t ix, int32_t iz) const { return mesh_.textureCoordinates[(ix * shape_.zs + iz) * 8]; }

  MeshRecord mesh_{};
  MatrixShape shape_;
};

TEST_F(MatrixGridTest, ATileOwnsFourCornersTwoTrianglesAndAlmostTheWholeTexture) {
  Make(20, 90, 2, 3);
  EXPECT_EQ(mesh_.vertexCount, 24);
  EXPECT_EQ(mesh_.normalCount, 24);
  EXPECT_EQ(mesh_.faceCount, 12);
  EXPECT_EQ(mesh_.faceWordCount, 84);
  // Tile (1, 2) is number 1 x 3 + 2 = 5: x from 10 to 20, z from 60 to 90.
  const float expected[4][3] = {{10, 0, 60}, {20, 0, 60}, {20, 0, 90}, {10, 0, 90}};
  for (int corner = 0; corner < 4; ++corner) {
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(mesh_.vertices[(20 + corner) * 3 + axis], expected[corner][axis]) << corner;
      EXPECT_EQ(mesh_.normals[(20 + corner) * 3 + axis], axis == 1 ? 1.0f : 0.0f);
    }
  }
  const std::vector<int32_t> faces(mesh_.faces + 5 * 14, mesh_.faces + 6 * 14);
  EXPECT_EQ(faces, (std::vector<int32_t>{3, 20, 20, 22, 22, 21, 21, 3, 20, 20, 23, 23, 22, 22}))
      << "A C B and A D C";
  const std::vector<float> uvs(mesh_.textureCoordinates + 5 * 8, mesh_.textureCoordinates + 6 * 8);
  EXPECT_EQ(uvs, (std::vector<float>{0.00390625f, 1.0f, 0.99609375f, 1.0f, 0.99609375f, 0.003921569f,
                                     0.00390625f, 0.003921569f}));
}

TEST_F(MatrixGridTest, AGridPointIsWrittenToEveryCornerOnItAndReadFromAnyOfThem) {
  struct Case {
    int32_t px, pz;
    int corners;  // tile corners lying on the point
  };
  const Case cases[] = {{1, 1, 4}, {0, 0, 1}, {3, 2, 1}, {3, 0, 1}, {0, 2, 1}, {1, 0, 2}, {3, 1, 2}};
  for (const Case& c : cases) {
    Make(30, 20, 3, 2);
    SetMatrixPointHeight(mesh_, shape_, c.px, c.pz, 7.5f);
    int found = 0;
    for (int32_t ix = 0; ix < 3; ++ix) {
      for (int32_t iz = 0; iz < 2; ++iz) {
        const int32_t cornerAt[4][2] = {{ix, iz}, {ix + 1, iz}, {ix + 1, iz + 1}, {ix, iz + 1}};
        for (int corner = 0; corner < 4; ++corner) {
          const bool onPoint = cornerAt[corner][0] == c.px && cornerAt[corner][1] == c.pz;
          EXPECT_EQ(VertexHeight(ix, iz, corner), onPoint ? 7.5f : 0.0f) << c.px << "," << c.pz;
          found += onPoint ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(found, c.corners);
    EXPECT_EQ(GetMatrixPointHeight(mesh_, shape_, c.px, c.pz), 7.5f);
  }
  // Off the grid nothing is written and 0 (a zero normal) is read.
  Make(30, 20, 3, 2);
  SetMatrixPointHeight(mesh_, shape_, 4, 0, 1);
  SetMatrixPointHeight(mesh_, shape_, -1, 0, 1);
  for (int32_t v = 0; v < mesh_.vertexCount; ++v) EXPECT_EQ(mesh_.vertices[v * 3 + 1], 0);
  float normal[3] = {9, 9, 9};
  GetMatrixPointNormal(mesh_, shape_, 0, 3, normal);
  EXPECT_EQ(normal[1], 0);
}

TEST_F(MatrixGridTest, GroundHeightInterpolatesOverTheTriangleHoldingThePoint) {
  // Tile (1, 1) of a 3 x 3 grid of 10-unit tiles has heights A 0, B 0, C 10, D 0.
  Make(30, 30, 3, 3);
  SetMatrixPointHeight(mesh_, shape_, 2, 2, 10);
  struct Case {
    float x, z, height;
  };
  const Case cases[] = {
      {20, 20, 10}, {15, 15, 5}, {10, 10, 0}, {13, 10, 0}, {19.5f, 10, 0}, {15, 20, 5},           {20, 15, 5},
      {12, 16, 2},  {16, 12, 2}, {30, 30, 0}, {30, 0, 0},  {0, 30, 0},     {29.999f, 29.999f, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(GetMatrixGroundHeight(mesh_, shape_, c.x, c.z), c.height, 2e-3) << c.x << "," << c.z;
  // The far edges read the last tile: its far corner C.
  SetMatrixPointHeight(mesh_, shape_, 3, 3, 6);
  EXPECT_NEAR(GetMatrixGroundHeight(mesh_, shape_, 30, 30), 6, 1e-5);
  EXPECT_NEAR(GetMatrixGroundHeight(mesh_, shape_, 30, 25), 3, 1e-5);
}

TEST_F(MatrixGridTest, GroundHeightOnLongTilesFollowsTheDrawnDiagonal) {
  // One tile 10 wide and 1 deep, only C raised: the surface is the two triangles A C B and A D C.
  Make(10, 1, 1, 1);
  SetMatrixPointHeight(mesh_, shape_, 1, 1, 10);
  // At x = 5 the diagonal A-C is at z = 0.5, so (5, 0.6) lies in A D C: height u x (C - D), 5
  // (comparing the offsets 5 and 0.6 in units instead would take the plane of A B C and give 6).
  EXPECT_NEAR(GetMatrixGroundHeight(mesh_, shape_, 5, 0.6f), 5, 1e-4);
  // (0.5, 0.6) lies near D: the plane A D C gives u x 10 = 0.5, never more than a corner.
  EXPECT_NEAR(GetMatrixGroundHeight(mesh_, shape_, 0.5f, 0.6f), 0.5f, 1e-4);
  // (5, 0.2) lies in A B C: u x (B - A) + v x (C - B) = 0.2 x 10.
  EXPECT_NEAR(GetMatrixGroundHeight(mesh_, shape_, 5, 0.2f), 2, 1e-4);
}

TEST_F(MatrixGridTest, RandomHeightsAreHundredthsBelowTheMaximum) {
  Make(40, 40, 4, 4);
  RandomGenerator random(7);
  RandomizeMatrixHeights(mesh_, shape_, 1.0f, random);
  bool anyAbove = false;
  for (int32_t px = 0; px <= 4; ++px) {
    for (int32_t pz = 0; pz <= 4; ++pz) {
      const float h = GetMatrixPointHeight(mesh_, shape_, px, pz);
      const float hundredths = h * 100;
      EXPECT_GE(h, 0);
      EXPECT_LE(h, 0.99f + 1e-6f);
      EXPECT_NEAR(hundredths, std::round(hundredths), 1e-3);
      anyAbove = anyAbove || h > 0;
    }
  }
  EXPECT_TRUE(anyAbove);
  // Every point takes one draw, in x-major order.
  RandomGenerator replay(7);
  for (int i = 0; i < 25; ++i) replay.Next();
  EXPECT_EQ(random.State(), replay.State());

  struct Case {
    float maximum, highest;
  };
  // A maximum below 0.01 leaves no range: every height 0. A huge one is held to the draws' range.
  const Case cases[] = {{0.001f, 0}, {0.0099f, 0}, {1e30f, 327.67f}, {INFINITY, 327.67f}};
  for (const Case& c : cases) {
    RandomizeMatrixHeights(mesh_, shape_, c.maximum, random);
    for (int32_t v = 0; v < mesh_.vertexCount; ++v)
      EXPECT_LE(mesh_.vertices[v * 3 + 1], c.highest) << c.maximum;
  }
}

TEST_F(MatrixGridTest, ShiftsRollPointsAndTilesByOne) {
  using Shift = void (*)(MeshRecord&, const MatrixShape&);
  struct Case {
    Shift shift;
    const char* name;
    // Where the new (px, pz) takes its point from, and the new tile (ix, iz) its rectangle from.
    int32_t (*pointFrom)(int32_t px, int32_t pz, int32_t axis);
    int32_t (*tileFrom)(int32_t ix, int32_t iz, int32_t axis);
  };
  // Grid 3 x 2: points 0..3 x 0..2, tiles 0..2 x 0..1.
  const Case cases[] = {
      {ShiftMatrixGridLeft, "left",
       [](int32_t px, int32_t pz, int32_t axis) {
         return axis == 0 ? (px < 2 ? px + 1 : (px == 2 ? 0 : 3)) : pz;
       },
       [](int32_t ix, int32_t iz, int32_t axis) { return axis == 0 ? (ix + 1) % 3 : iz; }},
      {ShiftMatrixGridRight, "right",
       [](int32_t px, int32_t pz, int32_t axis) { return axis == 0 ? (px > 0 ? px - 1 : 3) : pz; },
       [](int32_t ix, int32_t iz, int32_t axis) { return axis == 0 ? (ix + 2) % 3 : iz; }},
      {ShiftMatrixGridUp, "up",
       [](int32_t px, int32_t pz, int32_t axis) {
         return axis == 0 ? px : (pz < 1 ? pz + 1 : (pz == 1 ? 0 : 2));
       },
       [](int32_t ix, int32_t iz, int32_t axis) { return axis == 0 ? ix : (iz + 1) % 2; }},
      {ShiftMatrixGridDown, "down",
       [](int32_t px, int32_t pz, int32_t axis) { return axis == 0 ? px : (pz > 0 ? pz - 1 : 2); },
       [](int32_t ix, int32_t iz, int32_t axis) { return axis == 0 ? ix : (iz + 1) % 2; }},
  };
  for (const Case& c : cases) {
    Make(30, 20, 3, 2);
    NumberPoints();
    NumberTiles();
    c.shift(mesh_, shape_);
    for (int32_t px = 0; px <= 3; ++px) {
      for (int32_t pz = 0; pz <= 2; ++pz) {
        const int32_t fx = c.pointFrom(px, pz, 0), fz = c.pointFrom(px, pz, 1);
        EXPECT_EQ(GetMatrixPointHeight(mesh_, shape_, px, pz), static_cast<float>(fx * 10 + fz))
            << c.name << " " << px << "," << pz;
        float normal[3];
        GetMatrixPointNormal(mesh_, shape_, px, pz, normal);
        EXPECT_EQ(normal[0], static_cast<float>(fx)) << c.name;
        EXPECT_EQ(normal[2], static_cast<float>(fz)) << c.name;
      }
    }
    for (int32_t ix = 0; ix < 3; ++ix) {
      for (int32_t iz = 0; iz < 2; ++iz) {
        EXPECT_EQ(TileMark(ix, iz), static_cast<float>(c.tileFrom(ix, iz, 0) * 10 + c.tileFrom(ix, iz, 1)))
            << c.name;
      }
    }
  }
}

TEST_F(MatrixGridTest, ShiftingLeftThenRightDoesNotRestoreTheFarColumn) {
  Make(20, 10, 2, 1);
  NumberPoints();
  ShiftMatrixGridLeft(mesh_, shape_);
  ShiftMatrixGridRight(mesh_, shape_);
  // Columns 0, 1, 2 were 0, 10, 20; left gives 10, 0, 20; right wraps column 2 in: 20, 10, 0.
  EXPECT_EQ(GetMatrixPointHeight(mesh_, shape_, 0, 0), 20);
  EXPECT_EQ(GetMatrixPointHeight(mesh_, shape_, 1, 0), 10);
  EXPECT_EQ(GetMatrixPointHeight(mesh_, shape_, 2, 0), 0);
}

TEST(MatrixTileRectangleTest, TilesAreCutAcrossThenDownAndInset) {
  // A 256 x 256 image in 2 x 2 tiles with PREPARE MATRIX TEXTURE's insets (1 / 256) / 2.
  const float inset = (1.0f / 256) / 2;
  struct Case {
    int32_t tile;
    TileRectangle expected;
  };
  const Case cases[] = {
      {1, {inset, inset, 0.5f - inset, 0.5f - inset}},
      {0, {inset, inset, 0.5f - inset, 0.5f - inset}},
      {-5, {inset, inset, 0.5f - inset, 0.5f - inset}},
      {2, {0.5f + inset, inset, 1 - inset, 0.5f - inset}},
      {3, {inset, 0.5f + inset, 0.5f - inset, 1 - inset}},
      {4, {0.5f + inset, 0.5f + inset, 1 - inset, 1 - inset}},
  };
  for (const Case& c : cases) {
    const TileRectangle r = MatrixTileRectangle(c.tile, 2, 2, inset, inset);
    EXPECT_FLOAT_EQ(r.umin, c.expected.umin) << c.tile;
    EXPECT_FLOAT_EQ(r.vmin, c.expected.vmin) << c.tile;
    EXPECT_FLOAT_EQ(r.umax, c.expected.umax) << c.tile;
    EXPECT_FLOAT_EQ(r.vmax, c.expected.vmax) << c.tile;
  }
}

}  // namespace
}  // namespace qm
