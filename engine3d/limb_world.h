// Where limbs are in the world: the placement of an object glued to a limb of another (following
// the glue chain), and the world position and direction of every limb.
#pragma once
#include <cstdint>

#include "engine3d/engine3d_records.h"
#include "engine3d/maths/matrix_helpers.h"

namespace qm {

// A glue chain is followed for at most this many parents, so a chain that loops back on itself
// (an object glued to itself, or two glued to each other) still ends.
inline constexpr int32_t kGlueChainLinks = 10;

// The world matrix an object glued to a limb is drawn under: each parent, from the outermost of
// the chain inward, placed under the limb of its own parent. The identity for an object that is
// not glued.
maths::Matrix4 GlueChainPlacement(const ObjectRecord& object);
// Brings the model's frame matrices up to date (under the glue chain with `withGlue`) and stores
// every limb's world position and direction (radians), from limb 0 up to the first missing limb.
void GetLimbWorldPosition(ObjectRecord& object, bool withGlue);
// The limb's world matrix as last brought up to date.
void GetObjectLimbWorldMatrix(const ObjectRecord& object, int32_t limb, maths::Matrix4& out);

}  // namespace qm
