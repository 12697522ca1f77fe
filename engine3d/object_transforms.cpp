// Object placement and rotation.
#include "engine3d/object_transforms.h"

#include <algorithm>
#include <iterator>

#include "display/display_entity.h"
#include "display/engine_tables.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/limb_world.h"
#include "engine3d/maths/angles.h"
#include "models/object_model.h"

namespace qm {
namespace {

using maths::Matrix4;
using maths::Vector3;

// The single-precision degrees-to-radians factor the object code converts with.
constexpr float kObjectDegreesToRadians = 0.017453292f;

// A fresh identity matrix, used to clear the free rotation and as the no-rotation result when the
// free rotation cannot be inverted.
Matrix4 Identity() {
  Matrix4 m;
  maths::MakeIdentityMatrix(m);
  return m;
}

Vector3 Scale(const ObjectRecord& object) { return {object.scale[0], object.scale[1], object.scale[2]}; }

// The rotation mode 1 step: limb 0 from the free-rotation matrix.
void ApplyFreeRotation(ObjectRecord& object) {
  // Without a model there is no limb 0 to set, so nothing changes; the callers still mark the
  // objects as moved.
  if (object.model != nullptr)
    object.model->SetLimbMatrixFromRotation(0, ObjectPosition(object), FreeRotationOf(object), Scale(object));
}

// The angles read back from the free-rotation matrix.
void AnglesFromFreeRotation(ObjectRecord& object) {
  const maths::EulerAngles angles = maths::AnglesFromMatrix(FreeRotationOf(object));
  // The Euler angles are kept in step with the matrix, so code that reads `angle` sees the
  // orientation that mode 1 built up.
  object.angle[0] = angles.x, object.angle[1] = angles.y, object.angle[2] = angles.z;
}

// The free-rotation matrix copied in, applied and the angles derived: rotation mode 1.
void TakeFreeRotation(ObjectRecord& object, const Matrix4& rotation) {
  // The matrix is stored first because ApplyFreeRotation and AnglesFromFreeRotation both read it
  // back from the record, not from `rotation`.
  SetFreeRotation(object, rotation);
  ApplyFreeRotation(object);
  AnglesFromFreeRotation(object);
  object.rotationMode = 1;
  Engine3DMarks.objectsMoved = 1;
}

}  // namespace

Matrix4 FreeRotationOf(const ObjectRecord& object) {
  Matrix4 m;
  // The record keeps the rotation as a plain float array; it is copied element by element into a
  // Matrix4, in the same order SetFreeRotation writes it.
  std::copy(std::begin(object.freeRotation), std::end(object.freeRotation), m.begin());
  return m;
}

void SetFreeRotation(ObjectRecord& object, const Matrix4& rotation) {
  std::copy(rotation.begin(), rotation.end(), std::begin(object.freeRotation));
}

Vector3 ObjectPosition(const ObjectRecord& object) {
  // With no entity table or no taken entity, the result is the origin rather than a read through
  // an unused index.
  if (!DisplayEntityTable.Exists() || !DisplayEntityTable.IsTaken(object.displayEntity)) return {};
  const float* p = DisplayEntityTable[object.displayEntity].position;
  return {p[0], p[1], p[2]};
}

void SetObjectPosition(ObjectRecord& object, const Vector3& position) {
  // Without a taken display entity the position is dropped: nothing else in the record holds it.
  if (!DisplayEntityTable.Exists() || !DisplayEntityTable.IsTaken(object.displayEntity)) return;
  float* p = DisplayEntityTable[object.displayEntity].position;
  p[0] = position.x, p[1] = position.y, p[2] = position.z;
}

void ApplyObjectTransform(ObjectRecord& object) {
  // Only mode 1 uses the matrix; any other mode value falls through to the angles.
  if (object.rotationMode == 1) {
    ApplyFreeRotation(object);
  } else {
    ApplyObjectEuler(object);
  }
  Engine3DMarks.objectsMoved = 1;
}

void ApplyObjectEuler(ObjectRecord& object) {
  // The angles are passed in degrees together with the record's rotation order; objectsMoved is
  // set even when there is no model.
  if (object.model != nullptr) {
    object.model->SetLimbMatrixFromEuler(0, ObjectPosition(object),
                                         {object.angle[0], object.angle[1], object.angle[2]}, Scale(object),
                                         object.rotationOrder);
  }
  Engine3DMarks.objectsMoved = 1;
}

void ResetFreeRotation(ObjectRecord& object) {
  // In any mode other than 1 the stored matrix is left untouched.
  if (object.rotationMode != 1) return;
  SetFreeRotation(object, Identity());
  object.rotationMode = 0;
}

void TurnObject(ObjectRecord& object, float x, float y, float z) {
  // Turning starts from the stored free rotation, so successive TURN, PITCH and ROLL calls build
  // on one another instead of starting over.
  Matrix4 rotation = FreeRotationOf(object);
  TurnPitchRollMatrix(rotation, x, y, z);
  TakeFreeRotation(object, rotation);
}

void PointObject(ObjectRecord& object, const Vector3& target) {
  const maths::EulerAngles radians = maths::PointAtPosition(ObjectPosition(object), target);
  // PointAtPosition gives radians, which are turned into degrees and wrapped; a y of about 1.5708
  // becomes 90.
  object.angle[0] = maths::WrapAngle(radians.x * maths::kRadiansToDegreesSingle);
  object.angle[1] = maths::WrapAngle(radians.y * maths::kRadiansToDegreesSingle);
  object.angle[2] = maths::WrapAngle(radians.z * maths::kRadiansToDegreesSingle);
  // The angles are applied first; ResetFreeRotation then drops mode 1, so a later
  // ApplyObjectTransform also takes the angles.
  ApplyObjectEuler(object);
  ResetFreeRotation(object);
}

void ObjectRotationMatrix(const ObjectRecord& object, Matrix4& out) {
  if (object.rotationMode == 1) {
    // A free rotation that is not affine has no inverse: no rotation then.
    if (maths::InvertAffineMatrix(out, FreeRotationOf(object)) != maths::kHelperOk) out = Identity();
    return;
  }
  // The angles are wrapped and then converted with the single-precision factor, so 90 degrees
  // gives about 1.5707964 radians.
  maths::RotationMatrixFromAngles(out, maths::WrapAngle(object.angle[0]) * kObjectDegreesToRadians,
                                  maths::WrapAngle(object.angle[1]) * kObjectDegreesToRadians,
                                  maths::WrapAngle(object.angle[2]) * kObjectDegreesToRadians);
}

void MoveObject(ObjectRecord& object, float distance) {
  Matrix4 rotation;
  ObjectRotationMatrix(object, rotation);
  Vector3 step;
  // The local forward step (0, 0, distance) is turned into world space; with no rotation, a
  // distance of 5 gives a step of (0, 0, 5). When the transform fails, the object stays where it
  // is.
  if (maths::TransformPointByMatrix(step, {0, 0, distance}, rotation) != maths::kHelperOk) return;
  const Vector3 p = ObjectPosition(object);
  SetObjectPosition(object, {p.x + step.x, p.y + step.y, p.z + step.z});
  // Limb 0 is rebuilt so that the model follows the new entity position.
  ApplyObjectTransform(object);
}

void FixObjectPivot(ObjectRecord& object) {
  if (object.model == nullptr) return;
  Matrix4 rotation;
  ObjectRotationMatrix(object, rotation);
  // The present rotation is combined with any pivot the model already has, so a second call adds
  // to the first instead of replacing it.
  if (const Matrix4* pivot = object.model->GetPivot()) maths::MultiplyMatrices(rotation, *pivot, rotation);
  object.model->SetPivot(1, rotation);
  // The angles are zeroed because the rotation now lives in the pivot; keeping them would rotate
  // the object twice.
  object.angle[0] = object.angle[1] = object.angle[2] = 0;
  object.rotationMode = 0;
  ApplyObjectEuler(object);
}

void CopyObjectOrientation(ObjectRecord& object, const ObjectRecord& other) {
  // A source in mode 1 passes on its matrix, and the target enters mode 1 with angles derived from
  // it.
  if (other.rotationMode == 1) {
    TakeFreeRotation(object, FreeRotationOf(other));
    return;
  }
  for (int axis = 0; axis < 3; ++axis) object.angle[axis] = other.angle[axis];
  ApplyObjectEuler(object);
  ResetFreeRotation(object);
}

void CopyCameraOrientation(ObjectRecord& object) {
  // View mode 2 takes the camera's matrix as a free rotation; other modes convert the camera's
  // radian angles to degrees.
  if (Camera.viewMode == 2) {
    TakeFreeRotation(object, Camera.rotationMatrix);
    return;
  }
  object.angle[0] = Camera.angles.x * maths::kRadiansToDegreesSingle;
  object.angle[1] = Camera.angles.y * maths::kRadiansToDegreesSingle;
  object.angle[2] = Camera.angles.z * maths::kRadiansToDegreesSingle;
  ApplyObjectEuler(object);
  ResetFreeRotation(object);
}

void GlueObject(ObjectRecord& object, int32_t parentIndex, int32_t limb) {
  object.glueParent = parentIndex;
  object.glueLimb = limb;
  // The zero position places the object at the origin of the limb it hangs on, because the
  // renderer draws glued objects under that limb's placement.
  SetObjectPosition(object, {});
  object.rotationMode = 0;
  ApplyObjectEuler(object);
}

void UnglueObject(ObjectRecord& object) {
  // A glueParent of 0 means "not glued", so record 0 can never be a glue parent. A parent that is
  // no longer taken leaves the position as it is.
  if (object.glueParent != 0 && ObjectTable.IsTaken(object.glueParent)) {
    ObjectRecord& parent = ObjectTable[object.glueParent];
    // The parent's limb positions are brought up to date before its limb's world matrix is read.
    GetLimbWorldPosition(parent, true);
    Matrix4 world;
    maths::MakeIdentityMatrix(world);
    GetObjectLimbWorldMatrix(parent, object.glueLimb, world);
    // The translation row (row 4) of the limb's world matrix becomes the object's own world
    // position.
    SetObjectPosition(object, {maths::At(world, 4, 1), maths::At(world, 4, 2), maths::At(world, 4, 3)});
  }
  object.rotationMode = 0;
  object.glueParent = 0;
  object.glueLimb = 0;
  ApplyObjectEuler(object);
}

}  // namespace qm
