// Limbs in the world and the glue chain.
#include "engine3d/limb_world.h"

#include "engine3d/engine3d_tables.h"
#include "engine3d/maths/angles.h"
#include "models/object_model.h"

namespace qm {
namespace {

using maths::Matrix4;

Matrix4 Identity() {
  Matrix4 m;
  maths::MakeIdentityMatrix(m);
  return m;
}

const ObjectRecord* GlueParentOf(const ObjectRecord& object) {
  // A glueParent of 0 or below means the object is not glued; a parent that is not taken or not in
  // use also ends the chain.
  if (object.glueParent <= 0 || !ObjectTable.IsTaken(object.glueParent)) return nullptr;
  const ObjectRecord& parent = ObjectTable[object.glueParent];
  return parent.inUse == 1 ? &parent : nullptr;
}

}  // namespace

Matrix4 GlueChainPlacement(const ObjectRecord& object) {
  // The chain: the parent, its parent, ... each with the limb the link before it hangs on.
  const ObjectRecord* links[kGlueChainLinks];
  int32_t limbs[kGlueChainLinks];
  int32_t count = 0;
  // Walks from child to parent, collecting at most kGlueChainLinks parents, each paired with the
  // limb the link below hangs on. For A glued to limb 2 of B, and B glued to limb 5 of C: links =
  // {B, C} and limbs = {2, 5}.
  for (const ObjectRecord* child = &object; count < kGlueChainLinks;) {
    const ObjectRecord* parent = GlueParentOf(*child);
    if (parent == nullptr) break;
    links[count] = parent;
    limbs[count] = child->glueLimb;
    ++count;
    child = parent;
  }
  Matrix4 placement = Identity();
  // Applied from the outermost parent inward: C is placed under the identity and its limb 5
  // becomes B's placement, and B's limb 2 is the result. A parent with no model is passed over and
  // leaves the placement as it was.
  for (int32_t i = count - 1; i >= 0; --i) {
    ObjectModel* model = links[i]->model;
    if (model == nullptr) continue;
    model->UpdateWorldMatrices(placement);
    Matrix4 limbWorld = placement;
    model->GetLimbWorldMatrix(limbs[i], limbWorld);
    placement = limbWorld;
  }
  return placement;
}

void GetLimbWorldPosition(ObjectRecord& object, bool withGlue) {
  if (object.model == nullptr || object.limbs == nullptr) return;
  object.model->UpdateWorldMatrices(withGlue ? GlueChainPlacement(object) : Identity());
  object.limbPositionsCurrent = 1;
  // Stops at the first limb not marked as existing, so limbs after a gap are not updated.
  for (int32_t limb = 0; limb < object.limbCapacity && object.limbs[limb].exists == 1; ++limb) {
    Matrix4 world = Identity();
    object.model->GetLimbWorldMatrix(limb, world);
    LimbRecord& entry = object.limbs[limb];
    // Row 4 holds the translation (points are row vectors), so it is the limb's world position.
    entry.worldPosition[0] = maths::At(world, 4, 1);
    entry.worldPosition[1] = maths::At(world, 4, 2);
    entry.worldPosition[2] = maths::At(world, 4, 3);
    // Clearing the translation leaves only the rotation, so (0, 0, 1) transforms to the limb's
    // forward direction; when that transform fails, the stored direction is kept.
    maths::At(world, 4, 1) = maths::At(world, 4, 2) = maths::At(world, 4, 3) = 0;
    maths::Vector3 ahead;
    if (maths::TransformPointByMatrix(ahead, {0, 0, 1}, world) != maths::kHelperOk) continue;
    const maths::EulerAngles direction = maths::PointAtPosition({}, ahead);
    entry.worldDirection[0] = direction.x;
    entry.worldDirection[1] = direction.y;
    entry.worldDirection[2] = direction.z;
  }
}

void GetObjectLimbWorldMatrix(const ObjectRecord& object, int32_t limb, Matrix4& out) {
  if (object.model != nullptr) object.model->GetLimbWorldMatrix(limb, out);
}

}  // namespace qm
