// Object, mesh and limb number checks.
#include "engine3d/object_numbers.h"

#include "display/number_maps.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "runtime/runtime_errors.h"

namespace qm {

// The map decides the range; a failed check raises the object number error before answering false,
// so callers only return.
bool CheckObjectNumber(int32_t number) {
  if (ObjectNumberMap.IsValidNumber(number)) return true;
  RaiseRuntimeError(kErrorObjectNumber);
  return false;
}

// A number out of range raises only the range error, never also the missing one; a found index is
// never 0, so 0 always means an error was raised.
int32_t ExistingObject(int32_t number) {
  if (!CheckObjectNumber(number)) return 0;
  const int32_t index = ObjectNumberMap.Find(number);
  if (index == 0) RaiseRuntimeError(kErrorObjectMissing);
  return index;
}

bool CheckMeshNumber(int32_t number) {
  if (MeshNumberMap.IsValidNumber(number)) return true;
  RaiseRuntimeError(kErrorMeshNumber);
  return false;
}

int32_t ExistingMesh(int32_t number) {
  if (!CheckMeshNumber(number)) return 0;
  const int32_t index = MeshNumberMap.Find(number);
  if (index == 0) RaiseRuntimeError(kErrorMeshMissing);
  return index;
}

// objectIndex is set even when the limb check then fails: 0 after an object error, else the
// record. missingAllowed only waives the exists test; an index at or past limbCapacity, or no limb
// array, is still an error.
bool CheckObjectLimb(int32_t number, int32_t limb, int32_t& objectIndex, bool missingAllowed) {
  objectIndex = ExistingObject(number);
  if (objectIndex == 0) return false;
  const ObjectRecord& object = ObjectTable[objectIndex];
  if (limb < 0 || limb >= object.limbCapacity || object.limbs == nullptr) {
    RaiseRuntimeError(kErrorLimbNumber);
    return false;
  }
  if (object.limbs[limb].exists == 1 || missingAllowed) return true;
  RaiseRuntimeError(kErrorLimbMissing);
  return false;
}

}  // namespace qm
