// Filling and adjusting the arrays of a mesh record. Every function does nothing for mesh record
// 0 (and for a record not in use) and returns 1.
#pragma once
#include <cstdint>

namespace qm {

int32_t ScaleMeshVertices(int32_t meshIndex, float sx, float sy, float sz);
// Every normal becomes (nx, ny, nz).
int32_t SetMeshNormals(int32_t meshIndex, float nx, float ny, float nz);
// Every vertex's y becomes `y`.
int32_t SetMeshHeights(int32_t meshIndex, float y);
// A tile is four consecutive vertices with two faces: for each of the face count / 2 tiles, the
// texture coordinates (umin, vmax), (umax, vmax), (umax, vmin), (umin, vmin).
int32_t SetMeshTileUVs(int32_t meshIndex, float umin, float vmin, float umax, float vmax);
// The same for tile ix x zs + iz only (a tile beyond the mesh is left alone).
int32_t SetMatrixTileUVs(int32_t meshIndex, int32_t ix, int32_t iz, int32_t zs, float umin, float vmin,
                         float umax, float vmax);

}  // namespace qm
