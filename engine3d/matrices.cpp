// Terrain matrix records: their words, numbers, making, deleting, placing and updating.
#include "engine3d/matrices.h"

#include <bit>
#include <cmath>

#include "display/display_entity.h"
#include "display/engine_tables.h"
#include "display/number_maps.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_records.h"
#include "models/object_model.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// The matrix words, in order.
enum MatrixWord { kWidth, kDepth, kXSegments, kZSegments, kTileCount, kTilesAcross, kTilesDown };

// Texture address mode 2 (mirror), which a new matrix draws with.
constexpr int32_t kMirrorAddressMode = 2;

// The camera over a new matrix: above its middle by a hundredth of its radius, looking along +Z.
void PlaceCameraOverMatrix(const MatrixShape& shape, const Vector3& centre, float radius) {
  // The camera sits over the middle of the grid in its own units, not over the entity's position.
  // Its target is 100 units further along z at the same height, so the view is level. For example,
  // a radius of 500 with centre.y 0 puts the camera at height 5.
  const float height = radius / 100 + centre.y;
  Camera.position = {shape.width / 2, height, shape.depth / 2};
  Camera.target = {shape.width / 2, height, shape.depth / 2 + 100};
  ApplyCameraLookAt();
}

// The entity number comes from InitObjectRecord and may not name a taken entity; then nothing is
// set.
void SetUpMatrixEntity(int32_t entity) {
  if (!DisplayEntityTable.IsTaken(entity)) return;
  DisplayEntity& settings = DisplayEntityTable[entity];
  settings.wireframe = 1;
  settings.cull = 0;
  settings.textureAddressMode = kMirrorAddressMode;
}

// The bounds of a matrix come from its model's radius about its corner; it collides with nothing
// until a program asks.
void SetMatrixBounds(ObjectRecord& matrix, const MatrixShape& shape) {
  Vector3 centre;
  // It starts at -1, so with no model the size worked out below comes to 0.
  float radius = -1;
  if (matrix.model != nullptr) matrix.model->GetModelRadius(centre, radius);
  matrix.collisionCentre[0] = centre.x, matrix.collisionCentre[1] = centre.y;
  matrix.collisionCentre[2] = centre.z;
  // Rounds up to the next whole unit: 12.3 gives 13 and 12 gives 13. A NaN, infinite or negative
  // radius gives 0.
  const float whole = std::isfinite(radius) && radius >= 0 ? std::trunc(radius) + 1 : 0;
  matrix.collisionRadius = matrix.objectSize = whole;
  matrix.collisionOn = 0;
  // The camera uses the unrounded radius, not the whole value stored above.
  PlaceCameraOverMatrix(shape, centre, radius);
}

}  // namespace

MatrixShape ReadMatrixShape(const ObjectRecord& matrix) {
  const int32_t* words = matrix.matrixWords;
  // Width and depth are float bit patterns kept in int32 words, so bit_cast gives back exactly
  // what WriteMatrixWords stored.
  return {std::bit_cast<float>(words[kWidth]), std::bit_cast<float>(words[kDepth]), words[kXSegments],
          words[kZSegments]};
}

MatrixTiles ReadMatrixTiles(const ObjectRecord& matrix) {
  const int32_t* words = matrix.matrixWords;
  return {words[kTileCount], words[kTilesAcross], words[kTilesDown]};
}

// This is the inverse of ReadMatrixShape and ReadMatrixTiles; the seven words are written in
// MatrixWord order.
void WriteMatrixWords(ObjectRecord& matrix, const MatrixShape& shape, const MatrixTiles& tiles) {
  int32_t* words = matrix.matrixWords;
  words[kWidth] = std::bit_cast<int32_t>(shape.width);
  words[kDepth] = std::bit_cast<int32_t>(shape.depth);
  words[kXSegments] = shape.xs, words[kZSegments] = shape.zs;
  words[kTileCount] = tiles.count, words[kTilesAcross] = tiles.across, words[kTilesDown] = tiles.down;
}

// False only after the error has been raised, so callers just stop.
bool CheckMatrixNumber(int32_t number) {
  if (MatrixNumberMap.IsValidNumber(number)) return true;
  RaiseRuntimeError(kErrorMatrixNumber);
  return false;
}

// A number out of range raises 7010, and a valid number with no record raises 7013. Both return 0,
// so 0 never names a matrix.
int32_t ExistingMatrix(int32_t number) {
  if (!CheckMatrixNumber(number)) return 0;
  const int32_t index = MatrixNumberMap.Find(number);
  if (index == 0) RaiseRuntimeError(kErrorMatrixMissing);
  return index;
}

MeshRecord* MatrixMesh(const ObjectRecord& matrix) {
  if (matrix.limbs == nullptr || matrix.limbCapacity < 1) return nullptr;
  const int32_t mesh = matrix.limbs[0].ownedMesh;
  // The mesh must be a positive index, taken and in use; anything else reads as no mesh.
  if (mesh <= 0 || !MeshTable.IsTaken(mesh) || MeshTable[mesh].inUse != 1) return nullptr;
  return &MeshTable[mesh];
}

// The mesh is made first, and each later failure deletes it again. Nothing else of the matrix
// exists at that point, so a failure leaves no trace.
int32_t MakeMatrix(int32_t number, const MatrixShape& shape) {
  const int32_t mesh = NewMesh();
  // No error is raised here when no mesh record can be had.
  if (mesh == kNoRecord) return 0;
  if (!MakeMatrixMesh(MeshTable[mesh], shape)) {
    DeleteMesh(mesh);
    RaiseRuntimeError(kErrorOutOfMemory);
    return 0;
  }
  const int32_t index = NewObject();
  if (index == kNoRecord) {
    DeleteMesh(mesh);
    return 0;
  }
  // The number is mapped to the record before the record is filled in.
  MatrixNumberMap.Set(number, index);
  ObjectRecord& matrix = ObjectTable[index];
  matrix.userNumber = number;
  // Tiles start at all zeros; they stay so until the texture is prepared.
  WriteMatrixWords(matrix, shape, {});
  MakeObjectModel(index, mesh, 0);
  SetUpMatrixEntity(InitObjectRecord(index, true));
  matrix.limbCount = 1;
  // Limb 0 records the grid mesh as its own, which lets MatrixMesh, UpdateMatrixMesh and
  // DeleteMatrix find it.
  if (matrix.limbs != nullptr) matrix.limbs[0].ownedMesh = mesh;
  // The bounds come last because they read the model made above.
  SetMatrixBounds(matrix, shape);
  return index;
}

void DeleteMatrix(int32_t matrixIndex, int32_t number) {
  ObjectRecord& matrix = ObjectTable[matrixIndex];
  if (matrix.limbs != nullptr && matrix.limbCapacity > 0) {
    // Deleted here once: the record's own clean-up finds no mesh left to delete.
    DeleteMesh(matrix.limbs[0].ownedMesh);
    matrix.limbs[0].ownedMesh = 0;
  }
  matrix.inUse = 0;
  const int32_t entity = matrix.displayEntity;
  // The entity is deleted only if it still points back to this matrix, so an entity number now
  // used by another object is left alone.
  if (DisplayEntityTable.IsTaken(entity) && DisplayEntityTable[entity].objectIndex == matrixIndex) {
    DeleteDisplayEntity(entity);
  }
  DeleteObjectRecord(matrixIndex);
  // The number is cleared only while it still maps to this record.
  if (MatrixNumberMap.Find(number) == matrixIndex) MatrixNumberMap.Set(number, 0);
}

void PositionMatrix(int32_t matrixIndex, float x, float y, float z) {
  ObjectRecord& matrix = ObjectTable[matrixIndex];
  if (DisplayEntityTable.IsTaken(matrix.displayEntity)) {
    float* position = DisplayEntityTable[matrix.displayEntity].position;
    position[0] = x, position[1] = y, position[2] = z;
  }
  if (matrix.model == nullptr) return;
  // Limb 0 is placed at the new position with the record's current angles, unit scale and the
  // record's rotation order.
  matrix.model->SetLimbMatrixFromEuler(0, {x, y, z}, {matrix.angle[0], matrix.angle[1], matrix.angle[2]},
                                       {1, 1, 1}, matrix.rotationOrder);
}

int32_t UpdateMatrixMesh(int32_t objectIndex, int32_t limb) {
  const ObjectRecord& object = ObjectTable[objectIndex];
  // Every early exit still returns 1, so a caller cannot tell an update from a skip.
  if (object.model == nullptr || object.limbs == nullptr || limb < 0 || limb >= object.limbCapacity) return 1;
  const int32_t mesh = object.limbs[limb].ownedMesh;
  if (mesh <= 0 || !MeshTable.IsTaken(mesh) || MeshTable[mesh].inUse != 1) return 1;
  object.model->TryChangeLimbMesh(limb, GeometryOf(MeshTable[mesh]));
  return 1;
}

}  // namespace qm
