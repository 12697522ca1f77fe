// Placing and turning objects: the step that gives limb 0 the object's combined matrix, the free
// rotation that TURN, PITCH and ROLL build up, pointing, moving along the object's own Z axis,
// baking the rotation into the pivot, copying orientations, and gluing objects to limbs of others.
// Every function here that changes a transform marks ObjectsMoved.
#pragma once
#include <cstdint>

#include "engine3d/engine3d_records.h"
#include "engine3d/maths/matrix_helpers.h"

namespace qm {

// The position the object's display entity holds ((0, 0, 0) without one).
maths::Vector3 ObjectPosition(const ObjectRecord& object);
void SetObjectPosition(ObjectRecord& object, const maths::Vector3& position);

// The free-rotation matrix of the record as a matrix, and back.
maths::Matrix4 FreeRotationOf(const ObjectRecord& object);
void SetFreeRotation(ObjectRecord& object, const maths::Matrix4& rotation);

// Limb 0 takes the position, scale and either the free-rotation matrix (rotation mode 1) or the
// angles in the object's rotation order.
void ApplyObjectTransform(ObjectRecord& object);
// Limb 0 from the angles, whatever the rotation mode.
void ApplyObjectEuler(ObjectRecord& object);
// Rotation mode 1 ends: the free-rotation matrix back to the identity, mode 0.
void ResetFreeRotation(ObjectRecord& object);

// Turns the free rotation about the object's own axes (degrees; only the non-zero ones), applies
// it and reads the angles back from it; rotation mode 1.
void TurnObject(ObjectRecord& object, float x, float y, float z);
// Faces the object toward a point (angles from its position; the free rotation reset).
void PointObject(ObjectRecord& object, const maths::Vector3& target);
// Moves the object `distance` along its own Z axis.
void MoveObject(ObjectRecord& object, float distance);
// The object's present rotation becomes part of its pivot; angles 0 and rotation mode 0 after.
void FixObjectPivot(ObjectRecord& object);
// The other object's orientation (free rotation or angles) copied to `object`.
void CopyObjectOrientation(ObjectRecord& object, const ObjectRecord& other);
// The camera's orientation copied to the object.
void CopyCameraOrientation(ObjectRecord& object);

// The rotation of the object as an object-to-world matrix (from the free rotation in mode 1,
// else from its angles): the matrix MOVE OBJECT and lights turn (0, 0, 1) by.
void ObjectRotationMatrix(const ObjectRecord& object, maths::Matrix4& out);

// Glues `object` to limb `limb` of `parentIndex`: its position becomes (0, 0, 0) relative to the
// limb, rotation mode 0.
void GlueObject(ObjectRecord& object, int32_t parentIndex, int32_t limb);
// Lets go of the parent, keeping the world position the object had under its limb.
void UnglueObject(ObjectRecord& object);

}  // namespace qm
