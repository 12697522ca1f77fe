// Rotation quaternions for keyframe animation: from an axis and angle, the Hamilton product,
// spherical interpolation, and the conversions to and from row-vector rotation matrices. A
// quaternion (w, x, y, z) of a rotation by theta about the unit axis a is (cos theta/2, sin theta/2 a).
#pragma once
#include "engine3d/maths/matrix_helpers.h"

namespace qm::maths {

struct Quaternion {
  float w = 1, x = 0, y = 0, z = 0;
  friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

// The rotation by `angle` radians about `axis` (any length; a zero axis gives the identity).
Quaternion QuaternionFromRotation(const Vector3& axis, float angle);
// The Hamilton product a b.
Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b);
// From a (t = 0) to b (t = 1) along the shorter of the two arcs: q and -q are one rotation, so b
// is negated when that brings it nearer a. Nearly equal rotations are blended linearly.
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t);
// The row-vector rotation matrix of q (normalised first; a zero q gives the identity), row 4 and
// column 4 those of the identity. For a rotation by theta about X, _23 is sin theta, as in
// BuildRotationXMatrix.
void MatrixFromQuaternion(Matrix4& out, const Quaternion& q);
// The quaternion read from a matrix's rotation part as a column-vector matrix: of the inverse of a
// row-vector rotation M it gives the q whose MatrixFromQuaternion is M again.
Quaternion MatrixToQuaternion(const Matrix4& m);

}  // namespace qm::maths
