// The number checks the object and mesh commands share: each raises its error and answers "no
// record" (0) when a number is outside its range or names nothing.
#pragma once
#include <cstdint>

namespace qm {

// 1-65535, else 7006.
bool CheckObjectNumber(int32_t number);
// The record of an existing object: 0 after raising 7006 or 7008.
int32_t ExistingObject(int32_t number);
// 1-65534, else 7001.
bool CheckMeshNumber(int32_t number);
// The record of an existing mesh: 0 after raising 7001 or 7003.
int32_t ExistingMesh(int32_t number);
// An existing object's existing limb: false after raising 7006, 7008, 7021 (outside 0 to the limb
// capacity - 1) or 7023 (a limb not made). With `missingAllowed` a limb not made is no error.
bool CheckObjectLimb(int32_t number, int32_t limb, int32_t& objectIndex, bool missingAllowed);

}  // namespace qm
