// Terrain matrices as records: a matrix is an ObjectRecord reached through the MatrixNumberMap
// (not the object numbers), whose limb 0 owns the grid mesh (matrix_grid.h) and whose model is
// drawn by the scene renderer like any object's. Its seven matrix words hold the grid's size and
// its texture tiles.
#pragma once
#include <cstdint>

#include "engine3d/engine3d_records.h"
#include "engine3d/matrix_grid.h"
#include "runtime/error_codes.h"

namespace qm {

inline constexpr RuntimeErrorCode kErrorMatrixExists = 7009;
inline constexpr RuntimeErrorCode kErrorMatrixNumber = 7010;
inline constexpr RuntimeErrorCode kErrorMatrixSize = 7011;
inline constexpr RuntimeErrorCode kErrorMatrixSegments = 7012;
inline constexpr RuntimeErrorCode kErrorMatrixMissing = 7013;
inline constexpr RuntimeErrorCode kErrorMatrixHeight = 7014;
inline constexpr RuntimeErrorCode kErrorMatrixTooLarge = 7015;
inline constexpr RuntimeErrorCode kErrorMatrixTile = 7016;
inline constexpr RuntimeErrorCode kErrorMatrixGridPosition = 7017;

// The texture tiles of a matrix: how the image is cut (across x down) and how many tiles that
// gives (0 until PREPARE MATRIX TEXTURE).
struct MatrixTiles {
  int32_t count = 0, across = 0, down = 0;
};

MatrixShape ReadMatrixShape(const ObjectRecord& matrix);
MatrixTiles ReadMatrixTiles(const ObjectRecord& matrix);
void WriteMatrixWords(ObjectRecord& matrix, const MatrixShape& shape, const MatrixTiles& tiles);

// 1-65535, else 7010.
bool CheckMatrixNumber(int32_t number);
// The record of an existing matrix: 0 after raising 7010 or 7013.
int32_t ExistingMatrix(int32_t number);

// The grid mesh limb 0 owns; null when it has none.
MeshRecord* MatrixMesh(const ObjectRecord& matrix);

// Makes matrix `number` (checked before: in range, free, a valid size) with a flat grid, drawn as
// a wireframe, without culling, its texture mirrored; the camera looks over it along +Z. Returns
// the record, or 0 after raising 101 when memory is exhausted.
int32_t MakeMatrix(int32_t number, const MatrixShape& shape);
// Deletes the matrix's grid mesh (once), its display entity, its record and its number.
void DeleteMatrix(int32_t matrixIndex, int32_t number);
// The entity at (x, y, z) and the model's root placed there with the record's angles.
void PositionMatrix(int32_t matrixIndex, float x, float y, float z);

// When the limb owns a mesh and the object has a model, the mesh's current geometry goes into the
// model (what is drawn). Returns 1.
int32_t UpdateMatrixMesh(int32_t objectIndex, int32_t limb);

}  // namespace qm
