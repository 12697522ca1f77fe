// The terrain grid mesh: building, grid points, ground height, random heights, scrolling and
// tile rectangles.
#include "engine3d/matrix_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine3d/mesh_records.h"

namespace qm {
namespace {

// The corners of a tile, in the order of its four vertices.
enum Corner : int32_t { kA = 0, kB = 1, kC = 2, kD = 3 };

// Texture coordinates of a new tile: u from 1/256 to 255/256, v from 1.0 down to 1/255.
constexpr float kNewTileUVs[8] = {0.00390625f, 1.0f,         0.99609375f, 1.0f,
                                  0.99609375f, 0.003921569f, 0.00390625f, 0.003921569f};

int64_t TileIndex(const MatrixShape& shape, int32_t ix, int32_t iz) { return int64_t{ix} * shape.zs + iz; }

// The vertex (and normal) of a tile's corner; the grid was built for this shape.
int64_t CornerVertex(const MatrixShape& shape, int32_t ix, int32_t iz, Corner corner) {
  return TileIndex(shape, ix, iz) * 4 + corner;
}

bool HasGrid(const MeshRecord& mesh, const MatrixShape& shape) {
  return shape.xs > 0 && shape.zs > 0 && mesh.vertices != nullptr && mesh.normals != nullptr &&
         int64_t{shape.xs} * shape.zs * 4 <= mesh.vertexCount && mesh.normalCount >= mesh.vertexCount;
}

bool OnGrid(const MatrixShape& shape, int32_t px, int32_t pz) {
  return px >= 0 && pz >= 0 && px <= shape.xs && pz <= shape.zs;
}

// Calls `visit` (vertex index) for every tile corner lying on grid point (px, pz).
template <typename Visit>
void ForEachCornerAt(const MatrixShape& shape, int32_t px, int32_t pz, Visit&& visit) {
  if (px < shape.xs && pz < shape.zs) visit(CornerVertex(shape, px, pz, kA));
  if (px > 0 && pz < shape.zs) visit(CornerVertex(shape, px - 1, pz, kB));
  if (px > 0 && pz > 0) visit(CornerVertex(shape, px - 1, pz - 1, kC));
  if (pz > 0 && px < shape.xs) visit(CornerVertex(shape, px, pz - 1, kD));
}

// The one corner a getter reads for grid point (px, pz) on the grid.
int64_t ReadCornerAt(const MatrixShape& shape, int32_t px, int32_t pz) {
  if (px < shape.xs && pz < shape.zs) return CornerVertex(shape, px, pz, kA);
  if (px == shape.xs && pz < shape.zs) return CornerVertex(shape, px - 1, pz, kB);
  if (pz == shape.zs && px < shape.xs) return CornerVertex(shape, px, pz - 1, kD);
  return CornerVertex(shape, px - 1, pz - 1, kC);
}

void AppendMatrixTile(MeshRecord& mesh, int64_t tile, float x1, float z1, float x2, float z2) {
  const float corners[4][2] = {{x1, z1}, {x2, z1}, {x2, z2}, {x1, z2}};
  const int64_t first = tile * 4;
  for (int corner = 0; corner < 4; ++corner) {
    float* vertex = mesh.vertices + (first + corner) * 3;
    vertex[0] = corners[corner][0], vertex[1] = 0, vertex[2] = corners[corner][1];
    float* normal = mesh.normals + (first + corner) * 3;
    normal[0] = 0, normal[1] = 1, normal[2] = 0;
  }
  const auto b = static_cast<int32_t>(first);
  const int32_t faces[14] = {3, b, b, b + 2, b + 2, b + 1, b + 1, 3, b, b, b + 3, b + 3, b + 2, b + 2};
  std::copy(std::begin(faces), std::end(faces), mesh.faces + tile * 14);
  std::copy(std::begin(kNewTileUVs), std::end(kNewTileUVs), mesh.textureCoordinates + tile * 8);
}

// What a grid point holds.
struct GridPoint {
  float height = 0;
  float normal[3] = {0, 0, 0};
};

GridPoint ReadPoint(const MeshRecord& mesh, const MatrixShape& shape, int32_t px, int32_t pz) {
  GridPoint point;
  point.height = GetMatrixPointHeight(mesh, shape, px, pz);
  GetMatrixPointNormal(mesh, shape, px, pz, point.normal);
  return point;
}

void WritePoint(MeshRecord& mesh, const MatrixShape& shape, int32_t px, int32_t pz, const GridPoint& point) {
  SetMatrixPointHeight(mesh, shape, px, pz, point.height);
  SetMatrixPointNormal(mesh, shape, px, pz, point.normal);
}

// A tile's four texture-coordinate pairs.
struct TileUVs {
  float uv[8];
};

bool HasTileUVs(const MeshRecord& mesh, const MatrixShape& shape) {
  return mesh.textureCoordinates != nullptr && int64_t{shape.xs} * shape.zs * 4 <= mesh.vertexCount;
}

TileUVs ReadTile(const MeshRecord& mesh, const MatrixShape& shape, int32_t ix, int32_t iz) {
  TileUVs tile;
  std::copy_n(mesh.textureCoordinates + TileIndex(shape, ix, iz) * 8, 8, tile.uv);
  return tile;
}

void WriteTile(MeshRecord& mesh, const MatrixShape& shape, int32_t ix, int32_t iz, const TileUVs& tile) {
  std::copy_n(tile.uv, 8, mesh.textureCoordinates + TileIndex(shape, ix, iz) * 8);
}

// Moves every line of a grid along one axis by one: `line` counts the lines across the axis,
// `length` the entries along it; entry `to` takes entry `to + step`; the entry that would read
// past the end takes the one saved from `wrapFrom` before anything moved.
template <typename Value, typename Read, typename Write>
void RollLines(int32_t lines, int32_t first, int32_t last, int32_t step, int32_t wrapFrom, Read&& read,
               Write&& write) {
  for (int32_t line = 0; line < lines; ++line) {
    const Value saved = read(line, wrapFrom);
    if (step > 0) {
      for (int32_t to = first; to < last; ++to) write(line, to, read(line, to + 1));
      write(line, last, saved);
    } else {
      for (int32_t to = first; to > last; --to) write(line, to, read(line, to - 1));
      write(line, last, saved);
    }
  }
}

// Rolls the points (px along x when `alongX`, else pz along z) and the tiles, as the four shifts
// describe: `forward` moves values toward index 0 (left, up).
void ShiftGrid(MeshRecord& mesh, const MatrixShape& shape, bool alongX, bool forward) {
  if (!HasGrid(mesh, shape)) return;
  const int32_t segments = alongX ? shape.xs : shape.zs;
  const int32_t lines = (alongX ? shape.zs : shape.xs) + 1;
  auto readPoint = [&](int32_t line, int32_t at) {
    return alongX ? ReadPoint(mesh, shape, at, line) : ReadPoint(mesh, shape, line, at);
  };
  auto writePoint = [&](int32_t line, int32_t at, const GridPoint& point) {
    alongX ? WritePoint(mesh, shape, at, line, point) : WritePoint(mesh, shape, line, at, point);
  };
  // Points: forward, 0..segments-2 from the next and segments-1 from the old 0 (the far line
  // keeps its values); backward, segments..1 from the previous and 0 from the old far line.
  if (forward) {
    RollLines<GridPoint>(lines, 0, segments - 1, 1, 0, readPoint, writePoint);
  } else {
    RollLines<GridPoint>(lines, segments, 0, -1, segments, readPoint, writePoint);
  }
  if (!HasTileUVs(mesh, shape)) return;
  const int32_t tileLines = alongX ? shape.zs : shape.xs;
  auto readTile = [&](int32_t line, int32_t at) {
    return alongX ? ReadTile(mesh, shape, at, line) : ReadTile(mesh, shape, line, at);
  };
  auto writeTile = [&](int32_t line, int32_t at, const TileUVs& tile) {
    alongX ? WriteTile(mesh, shape, at, line, tile) : WriteTile(mesh, shape, line, at, tile);
  };
  if (forward) {
    RollLines<TileUVs>(tileLines, 0, segments - 1, 1, 0, readTile, writeTile);
  } else {
    RollLines<TileUVs>(tileLines, segments - 1, 0, -1, segments - 1, readTile, writeTile);
  }
}

}  // namespace

bool MakeMatrixMesh(MeshRecord& mesh, const MatrixShape& shape) {
  const int64_t tiles = int64_t{shape.xs} * shape.zs;
  if (shape.xs < 1 || shape.zs < 1 || tiles > INT32_MAX / 14) {
    AllocateMeshArrays(mesh, 0, 0, 0, 0);
    return false;
  }
  const auto count = static_cast<int32_t>(tiles);
  if (!AllocateMeshArrays(mesh, count * 4, count * 4, count * 2, count * 14)) return false;
  const float tileWidth = shape.width / static_cast<float>(shape.xs);
  const float tileDepth = shape.depth / static_cast<float>(shape.zs);
  for (int32_t ix = 0; ix < shape.xs; ++ix) {
    for (int32_t iz = 0; iz < shape.zs; ++iz) {
      const float x1 = static_cast<float>(ix) * tileWidth, z1 = static_cast<float>(iz) * tileDepth;
      AppendMatrixTile(mesh, TileIndex(shape, ix, iz), x1, z1, x1 + tileWidth, z1 + tileDepth);
    }
  }
  return true;
}

void SetMatrixPointHeight(MeshRecord& mesh, const MatrixShape& shape, int32_t px, int32_t pz, float height) {
  if (!HasGrid(mesh, shape) || !OnGrid(shape, px, pz)) return;
  ForEachCornerAt(shape, px, pz, [&](int64_t vertex) { mesh.vertices[vertex * 3 + 1] = height; });
}

void SetMatrixPointNormal(MeshRecord& mesh, const MatrixShape& shape, int32_t px, int32_t pz,
                          const float normal[3]) {
  if (!HasGrid(mesh, shape) || !OnGrid(shape, px, pz)) return;
  ForEachCornerAt(shape, px, pz, [&](int64_t vertex) { std::copy_n(normal, 3, mesh.normals + vertex * 3); });
}

float GetMatrixPointHeight(const MeshRecord& mesh, const MatrixShape& shape, int32_t px, int32_t pz) {
  if (!HasGrid(mesh, shape) || !OnGrid(shape, px, pz)) return 0;
  return mesh.vertices[ReadCornerAt(shape, px, pz) * 3 + 1];
}

void GetMatrixPointNormal(const MeshRecord& mesh, const MatrixShape& shape, int32_t px, int32_t pz,
                          float normal[3]) {
  std::fill_n(normal, 3, 0.0f);
  if (!HasGrid(mesh, shape) || !OnGrid(shape, px, pz)) return;
  std::copy_n(mesh.normals + ReadCornerAt(shape, px, pz) * 3, 3, normal);
}

float GetMatrixGroundHeight(const MeshRecord& mesh, const MatrixShape& shape, float x, float z) {
  if (!HasGrid(mesh, shape)) return 0;
  const float tileWidth = shape.width / static_cast<float>(shape.xs);
  const float tileDepth = shape.depth / static_cast<float>(shape.zs);
  // The tile holding the point; the far edges (and rounding just below them) fall into the last.
  auto tileOf = [](float at, float size, int32_t segments) {
    const double index = std::trunc(static_cast<double>(at) / size);
    if (!(index > 0)) return 0;
    return static_cast<int32_t>(std::min<double>(index, segments - 1));
  };
  const int32_t ix = tileOf(x, tileWidth, shape.xs), iz = tileOf(z, tileDepth, shape.zs);
  const float x1 = static_cast<float>(ix) * tileWidth, z1 = static_cast<float>(iz) * tileDepth;
  // The position within the tile as fractions of its sides: the tile is split along A-C, where
  // the two fractions are equal, so the comparison holds for tiles of any proportions.
  const float u = (x - x1) / tileWidth, v = (z - z1) / tileDepth;
  auto height = [&](Corner corner) { return mesh.vertices[CornerVertex(shape, ix, iz, corner) * 3 + 1]; };
  const float a = height(kA), b = height(kB), c = height(kC), d = height(kD);
  if (v >= u) return a + u * (c - d) + v * (d - a);  // triangle A D C
  return a + u * (b - a) + v * (c - b);              // triangle A B C
}

void RandomizeMatrixHeights(MeshRecord& mesh, const MatrixShape& shape, float maximum,
                            RandomGenerator& random) {
  const double scaled = std::trunc(static_cast<double>(maximum) * 100.0);
  const int32_t range = scaled >= 1 ? static_cast<int32_t>(std::min(scaled, 32768.0)) : 1;
  for (int32_t px = 0; px <= shape.xs; ++px) {
    for (int32_t pz = 0; pz <= shape.zs; ++pz) {
      const auto hundredths = static_cast<float>(random.Next() % range);
      SetMatrixPointHeight(mesh, shape, px, pz, hundredths / 100.0f);
    }
  }
}

void ShiftMatrixGridLeft(MeshRecord& mesh, const MatrixShape& shape) { ShiftGrid(mesh, shape, true, true); }
void ShiftMatrixGridRight(MeshRecord& mesh, const MatrixShape& shape) { ShiftGrid(mesh, shape, true, false); }
void ShiftMatrixGridUp(MeshRecord& mesh, const MatrixShape& shape) { ShiftGrid(mesh, shape, false, true); }
void ShiftMatrixGridDown(MeshRecord& mesh, const MatrixShape& shape) { ShiftGrid(mesh, shape, false, false); }

TileRectangle MatrixTileRectangle(int32_t tile, int32_t across, int32_t down, float uInset, float vInset) {
  const int32_t t = std::max(tile, 1) - 1;
  const int32_t columns = std::max(across, 1), rows = std::max(down, 1);
  const float c = static_cast<float>(t % columns), r = static_cast<float>(t / columns);
  const auto wide = static_cast<float>(columns), high = static_cast<float>(rows);
  return {c / wide + uInset, r / high + vInset, (c + 1) / wide - uInset, (r + 1) / high - vInset};
}

}  // namespace qm
