/*
 * Implements the Euler-angle helpers on the row-vector matrices of matrix_helpers: rotations built
 * from three angles, the yaw and pitch that face a point, angles read back from a rotation, and
 * the wrap of degrees.
 */
#include "engine3d/maths/angles.h"

#include <cmath>

namespace qm::maths {
namespace {

// An angle brought into 0..2pi' by one turn up or down.
float IntoOneTurn(float angle) {
  // One correction each way is enough for the atan2 results used here, which lie in -pi..pi.
  if (angle < 0) angle += kFullTurnSingle;
  if (angle >= kFullTurnSingle) angle -= kFullTurnSingle;
  return angle;
}

}  // namespace

void MultiplyMatrix4x4(Matrix4& out, const Matrix4& a, const Matrix4& b) {
  // The product is formed apart, so out may be a or b, as RotationMatrixFromAngles does with rx.
  Matrix4 product;
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      float sum = 0;
      for (int k = 1; k <= 4; ++k) sum += At(a, i, k) * At(b, k, j);
      At(product, i, j) = sum;
    }
  }
  out = product;
}

void RotationMatrixFromAngles(Matrix4& out, float x, float y, float z) {
  Matrix4 rx, ry, rz;
  BuildRotationXMatrix(rx, x);
  BuildRotationYMatrix(ry, y);
  BuildRotationZMatrix(rz, z);
  MultiplyMatrix4x4(rx, rx, ry);
  MultiplyMatrix4x4(out, rx, rz);
}

EulerAngles PointAtPosition(const Vector3& from, const Vector3& to) {
  Vector3 d{to.x - from.x, to.y - from.y, to.z - from.z};
  // Yaw comes from the X and Z offsets; turning d back by it puts the target in the Y-Z plane,
  // where pitch is read. From the origin to (0, 1, 1): y = 0, and x = -pi/4, wrapped up to about
  // 5.498.
  const float y = IntoOneTurn(std::atan2(d.x, d.z));
  Matrix4 turnBack;
  BuildRotationYMatrix(turnBack, -y);
  // Ry has column 4 of the identity: w is 1 and the transform cannot fail.
  TransformPointByMatrix(d, d, turnBack);
  const float x = IntoOneTurn(-std::atan2(d.y, d.z));
  return {x, y, 0};
}

AnglesWithOrder AnglesFromMatrixCore(const Matrix4& m, int orderCode) {
  // cy is |cos y|; below the threshold y is near +-90 degrees and the Z terms vanish, so x is read
  // from row 2 and z is set to 0.
  const float cy = std::sqrt(At(m, 1, 1) * At(m, 1, 1) + At(m, 2, 1) * At(m, 2, 1));
  AnglesWithOrder angles;
  angles.order = static_cast<float>(orderCode);
  angles.y = std::atan2(-At(m, 3, 1), cy);
  if (cy > 0.0000019073486f) {
    angles.x = std::atan2(At(m, 3, 2), At(m, 3, 3));
    angles.z = std::atan2(At(m, 2, 1), At(m, 1, 1));
  } else {
    angles.x = std::atan2(-At(m, 2, 3), At(m, 2, 2));
    angles.z = 0;
  }
  return angles;
}

EulerAngles AnglesFromMatrix(Matrix4 m) {
  Matrix4 rotation{};
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) At(rotation, r, c) = At(m, r, c);
  }
  // Row 4 and column 4 of the copy stay zero, so the translation plays no part.
  const AnglesWithOrder angles = AnglesFromMatrixCore(rotation, 0);
  return {angles.x * kRadiansToDegreesSingle, angles.y * kRadiansToDegreesSingle,
          angles.z * kRadiansToDegreesSingle};
}

float WrapAngle(float degrees) {
  if (!std::isfinite(degrees)) return 0;
  float wrapped = std::fmod(degrees, 360.0f);
  // fmod keeps the sign of its input: -30 gives -30, then 330; 725 gives 5.
  if (wrapped < 0) wrapped += 360.0f;
  // A tiny negative remainder rounds up to 360 itself.
  return wrapped >= 360.0f ? 0.0f : wrapped;
}

}  // namespace qm::maths
