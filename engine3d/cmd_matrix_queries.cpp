// The matrix queries: whether a matrix exists, its wireframe state, grid-point and ground heights,
// its position and its texture tiles. Each checks the matrix number (7010) and that the matrix
// exists (7013) first; after an error the result is left as it was.
#include <cstdint>

#include "display/display_entity.h"
#include "display/engine_tables.h"
#include "display/number_maps.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/matrices.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// Looks up the display entity of an object record, giving null when its entity slot is not taken.
// Callers pass an index already returned by ExistingMatrix, so the record itself is present.
const DisplayEntity* MatrixEntity(int32_t matrixIndex) {
  const int32_t entity = ObjectTable[matrixIndex].displayEntity;
  return DisplayEntityTable.IsTaken(entity) ? &DisplayEntityTable[entity] : nullptr;
}

Pc CmdMatrixExist(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t number = in.Int();
  // Only an invalid number raises an error here. A valid number with no matrix yields 0 rather
  // than error 7013, so this query can test for absence.
  if (CheckMatrixNumber(number)) result = MatrixNumberMap.Find(number) != 0 ? 1 : 0;
  return in.Next();
}

Pc CmdMatrixWireframeState(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  if (const int32_t index = ExistingMatrix(in.Int())) {
    const DisplayEntity* entity = MatrixEntity(index);
    // Gives 1 only when the entity exists and its wireframe word is exactly 1; any other value
    // gives 0.
    result = entity != nullptr && entity->wireframe == 1 ? 1 : 0;
  }
  return in.Next();
}

Pc CmdGetMatrixHeight(Pc at) {
  Operands in(at);
  float& result = in.Float();
  const int32_t number = in.Int(), px = in.Int(), pz = in.Int();
  const int32_t index = ExistingMatrix(number);
  if (index == 0) return in.Next();
  const MatrixShape shape = ReadMatrixShape(ObjectTable[index]);
  // Grid points are bounded inclusively. A matrix with xs of 4 accepts px from 0 to 4, and px of 5
  // raises the error with the result left unchanged.
  if (px < 0 || pz < 0 || px > shape.xs || pz > shape.zs) {
    RaiseRuntimeError(kErrorMatrixGridPosition);
    return in.Next();
  }
  const MeshRecord* mesh = MatrixMesh(ObjectTable[index]);
  // A matrix without a mesh reads as height 0.0 rather than raising an error.
  result = mesh != nullptr ? GetMatrixPointHeight(*mesh, shape, px, pz) : 0.0f;
  return in.Next();
}

template <int axis>
Pc MatrixPosition(Pc at) {
  Operands in(at);
  float& result = in.Float();
  if (const int32_t index = ExistingMatrix(in.Int())) {
    const DisplayEntity* entity = MatrixEntity(index);
    result = entity != nullptr ? entity->position[axis] : 0.0f;
  }
  return in.Next();
}

Pc CmdMatrixTilesExist(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  if (const int32_t index = ExistingMatrix(in.Int()))
    result = ReadMatrixTiles(ObjectTable[index]).count > 0 ? 1 : 0;
  return in.Next();
}

Pc CmdMatrixTileCount(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  if (const int32_t index = ExistingMatrix(in.Int())) result = ReadMatrixTiles(ObjectTable[index]).count;
  return in.Next();
}

// The height at (x, z) from the matrix's corner; 0.0 anywhere outside it.
Pc CmdGetGroundHeight(Pc at) {
  Operands in(at);
  float& result = in.Float();
  const int32_t number = in.Int();
  const float x = in.Float(), z = in.Float();
  const int32_t index = ExistingMatrix(number);
  if (index == 0) return in.Next();
  const MatrixShape shape = ReadMatrixShape(ObjectTable[index]);
  const MeshRecord* mesh = MatrixMesh(ObjectTable[index]);
  // Unlike the grid query, a point outside is not an error. With a width of 100, x of 100 counts
  // as inside, while x of 100.5 or -0.1 gives 0.0.
  const bool inside = x >= 0 && z >= 0 && x <= shape.width && z <= shape.depth;
  result = inside && mesh != nullptr ? GetMatrixGroundHeight(*mesh, shape, x, z) : 0.0f;
  return in.Next();
}

// Each command id is paired with its handler; the three position ids share one template, differing
// only in axis.
constexpr CommandRegistration kMatrixQueries[] = {
    {kCmdMatrixExist, CmdMatrixExist},           {kCmdMatrixWireframeState, CmdMatrixWireframeState},
    {kCmdGetMatrixHeight, CmdGetMatrixHeight},   {kCmdMatrixPositionX, MatrixPosition<0>},
    {kCmdMatrixPositionY, MatrixPosition<1>},    {kCmdMatrixPositionZ, MatrixPosition<2>},
    {kCmdMatrixTilesExist, CmdMatrixTilesExist}, {kCmdMatrixTileCount, CmdMatrixTileCount},
    {kCmdGetGroundHeight, CmdGetGroundHeight},
};

}  // namespace

// Being constinit, the family is built at compile time, so it is ready before any dynamic
// initialisation that might look it up.
constinit const CommandFamily kMatrixQueryFamily{kMatrixQueries};

}  // namespace qm
