// The grid mesh of a terrain matrix (and of the backdrop): width x depth units cut into xs x zs
// tiles, stored tile by tile in x-major order (tile (ix, iz) is number ix x zs + iz). Every tile
// owns four vertices A (x1, z1), B (x2, z1), C (x2, z2), D (x1, z2), four normals, two triangles
// A C B and A D C (split along A-C) and four texture-coordinate pairs. A grid point (px, pz), px in
// 0..xs and pz in 0..zs, is held in every tile corner that lies on it, so its height and normal
// are written to all of them.
#pragma once
#include <cstdint>

#include "engine3d/engine3d_records.h"
#include "runtime/random.h"

namespace qm {

// The most triangles a matrix may have (two per tile).
inline constexpr int64_t kMaxMatrixTriangles = 10000;

// The grid's size as the matrix words keep it.
struct MatrixShape {
  float width = 0, depth = 0;
  int32_t xs = 0, zs = 0;
};

// A texture rectangle of a tile.
struct TileRectangle {
  float umin = 0, vmin = 0, umax = 0, vmax = 0;
};

// Fills `mesh` with a flat grid: heights 0, normals (0, 1, 0), each tile's texture coordinates
// almost the whole texture. False (the mesh left without arrays) when memory is exhausted or the
// shape has no tiles; callers check the size limit before.
bool MakeMatrixMesh(MeshRecord& mesh, const MatrixShape& shape);

// Grid points. Setters write every tile corner at the point (nothing for a point off the grid);
// getters read one corner of it and give 0 (a zero normal) off the grid.
void SetMatrixPointHeight(MeshRecord& mesh, const MatrixShape& shape, int32_t px, int32_t pz, float height);
void SetMatrixPointNormal(MeshRecord& mesh, const MatrixShape& shape, int32_t px, int32_t pz,
                          const float normal[3]);
float GetMatrixPointHeight(const MeshRecord& mesh, const MatrixShape& shape, int32_t px, int32_t pz);
void GetMatrixPointNormal(const MeshRecord& mesh, const MatrixShape& shape, int32_t px, int32_t pz,
                          float normal[3]);

// The height of the surface at (x, z) from the grid's corner, interpolated over the tile's
// triangle that holds the point. Points on the far edges (x = width, z = depth) use the last tile,
// and a point outside the grid the nearest tile, so no read ever leaves the grid.
float GetMatrixGroundHeight(const MeshRecord& mesh, const MatrixShape& shape, float x, float z);

// Every grid point, in x-major order, gets (draw mod range) / 100 with range trunc(maximum x 100)
// held to 1..32768: a maximum below 0.01 gives heights 0, and no height exceeds 327.67.
void RandomizeMatrixHeights(MeshRecord& mesh, const MatrixShape& shape, float maximum,
                            RandomGenerator& random);

// Scrolls the grid by one column or row: heights and normals of the grid points move, the last
// (or first) column or row wrapping round, and the tiles' texture rectangles move with them.
// Left and up keep the far column (row) of points as it was; right and down wrap it in.
void ShiftMatrixGridLeft(MeshRecord& mesh, const MatrixShape& shape);
void ShiftMatrixGridRight(MeshRecord& mesh, const MatrixShape& shape);
void ShiftMatrixGridUp(MeshRecord& mesh, const MatrixShape& shape);
void ShiftMatrixGridDown(MeshRecord& mesh, const MatrixShape& shape);

// The texture rectangle of tile number `tile` (1-based; below 1 counts as 1) of an image cut into
// `across` x `down` tiles, shrunk on every side by the insets (fractions of the whole texture).
TileRectangle MatrixTileRectangle(int32_t tile, int32_t across, int32_t down, float uInset, float vInset);

}  // namespace qm
