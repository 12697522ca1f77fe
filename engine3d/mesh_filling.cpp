// The fill functions of mesh records.
#include "engine3d/mesh_filling.h"

#include "engine3d/engine3d_tables.h"

namespace qm {
namespace {

// The record to fill: null for record 0 and for a record not in use.
MeshRecord* Fillable(int32_t meshIndex) {
  // Record 0 and any record not in use are never filled.
  if (meshIndex == 0 || !MeshTable.IsTaken(meshIndex) || MeshTable[meshIndex].inUse != 1) return nullptr;
  return &MeshTable[meshIndex];
}

void SetTileUVs(MeshRecord& mesh, int64_t tile, float umin, float vmin, float umax, float vmax) {
  // The tile's four vertices must exist: tile 2 needs a vertexCount of at least 12. A negative
  // tile is refused.
  if (tile < 0 || mesh.textureCoordinates == nullptr || (tile + 1) * 4 > mesh.vertexCount) return;
  // Corners A, B, C and D get (umin, vmax), (umax, vmax), (umax, vmin) and (umin, vmin). This
  // matches the new-tile layout, where v is high along z1 and low along z2.
  const float uvs[8] = {umin, vmax, umax, vmax, umax, vmin, umin, vmin};
  float* at = mesh.textureCoordinates + tile * 8;
  for (int i = 0; i < 8; ++i) at[i] = uvs[i];
}

}  // namespace

// Each fill function returns 1 whether or not anything was changed.
int32_t ScaleMeshVertices(int32_t meshIndex, float sx, float sy, float sz) {
  MeshRecord* mesh = Fillable(meshIndex);
  if (mesh == nullptr || mesh->vertices == nullptr) return 1;
  for (int32_t v = 0; v < mesh->vertexCount; ++v) {
    mesh->vertices[v * 3] *= sx, mesh->vertices[v * 3 + 1] *= sy, mesh->vertices[v * 3 + 2] *= sz;
  }
  return 1;
}

int32_t SetMeshNormals(int32_t meshIndex, float nx, float ny, float nz) {
  MeshRecord* mesh = Fillable(meshIndex);
  if (mesh == nullptr || mesh->normals == nullptr) return 1;
  for (int32_t n = 0; n < mesh->normalCount; ++n) {
    mesh->normals[n * 3] = nx, mesh->normals[n * 3 + 1] = ny, mesh->normals[n * 3 + 2] = nz;
  }
  return 1;
}

int32_t SetMeshHeights(int32_t meshIndex, float y) {
  MeshRecord* mesh = Fillable(meshIndex);
  if (mesh == nullptr || mesh->vertices == nullptr) return 1;
  for (int32_t v = 0; v < mesh->vertexCount; ++v) mesh->vertices[v * 3 + 1] = y;
  return 1;
}

int32_t SetMeshTileUVs(int32_t meshIndex, float umin, float vmin, float umax, float vmax) {
  MeshRecord* mesh = Fillable(meshIndex);
  if (mesh == nullptr) return 1;
  // Tiles are counted as two faces each, as a matrix grid has them: 200 faces give 100 tiles.
  for (int32_t tile = 0; tile < mesh->faceCount / 2; ++tile) SetTileUVs(*mesh, tile, umin, vmin, umax, vmax);
  return 1;
}

int32_t SetMatrixTileUVs(int32_t meshIndex, int32_t ix, int32_t iz, int32_t zs, float umin, float vmin,
                         float umax, float vmax) {
  MeshRecord* mesh = Fillable(meshIndex);
  if (mesh == nullptr) return 1;
  // Tile numbers run in x-major order as in the grid. For example, ix 2, iz 3 and zs 10 give tile
  // 23.
  const int64_t tile = int64_t{ix} * zs + iz;
  if (tile < mesh->faceCount / 2) SetTileUVs(*mesh, tile, umin, vmin, umax, vmax);
  return 1;
}

}  // namespace qm
