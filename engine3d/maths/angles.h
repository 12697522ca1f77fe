// Euler angles and rotation matrices: building a rotation from angles, reading the angles back,
// the angles that point from one position toward another, and the wrap of degrees into 0..360.
// The matrix conventions are those of matrix_helpers.h; Rx, Ry, Rz below are its rotations.
#pragma once
#include "engine3d/maths/matrix_helpers.h"

namespace qm::maths {

// 360 x 0.0174532924 in single precision: a little below 2 pi. Pointing angles wrap by it.
inline constexpr float kFullTurnSingle = 360.0f * kDegreesToRadiansSingle;

// out = a x b with every partial sum stored in single precision (unlike MultiplyMatrices).
void MultiplyMatrix4x4(Matrix4& out, const Matrix4& a, const Matrix4& b);
// out = Rx(x) x Ry(y) x Rz(z): an object-to-world rotation turning about X, then Y, then Z.
void RotationMatrixFromAngles(Matrix4& out, float x, float y, float z);

struct EulerAngles {
  float x = 0, y = 0, z = 0;
};
// The angles (radians, z always 0) that make an object at `from` face `to`, each in 0..2pi'.
EulerAngles PointAtPosition(const Vector3& from, const Vector3& to);

struct AnglesWithOrder {
  float x = 0, y = 0, z = 0;
  float order = 0;  // the order code given, as a float
};
// The X, Y, Z Euler angles (radians) of the upper 3x3 part for the static X-Y-Z order (code 0,
// the only one the system uses): x and z in -pi..pi, y in -pi/2..pi/2. Near y = +-90 degrees z
// is 0 and x takes the whole turn.
AnglesWithOrder AnglesFromMatrixCore(const Matrix4& m, int orderCode);
// The same angles in degrees (x 57.29578), read from the 3x3 part only; not wrapped.
EulerAngles AnglesFromMatrix(Matrix4 m);

// Degrees wrapped into [0, 360) by the remainder of a division; a value that is not finite gives 0.
float WrapAngle(float degrees);

}  // namespace qm::maths
