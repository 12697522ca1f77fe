/*
 * Quaternion helpers for the matrices of matrix_helpers: building from an axis and an angle,
 * products, spherical interpolation, and conversion to and from rotation matrices. Quaternions are
 * built with w first. Components are widened to double, and each result is rounded to float once.
 * A zero or non-finite length gives a fixed fallback instead of NaN: a default quaternion, the
 * first input, or the identity matrix.
 */
#include "engine3d/maths/quaternions.h"

#include <cmath>

namespace qm::maths {
namespace {

float Single(double value) { return static_cast<float>(value); }

double Dot(const Quaternion& a, const Quaternion& b) {
  return static_cast<double>(a.w) * b.w + static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
         static_cast<double>(a.z) * b.z;
}

}  // namespace

Quaternion QuaternionFromRotation(const Vector3& axis, float angle) {
  const double length =
      std::sqrt(static_cast<double>(axis.x) * axis.x + static_cast<double>(axis.y) * axis.y +
                static_cast<double>(axis.z) * axis.z);
  // The axis need not be a unit vector: dividing the sine by its length normalises it. Axis (0, 0,
  // 2) with angle pi gives about (0, 0, 0, 1), w first.
  if (!(length > 0) || !std::isfinite(length)) return {};
  const double s = std::sin(angle / 2.0) / length;
  return {Single(std::cos(angle / 2.0)), Single(axis.x * s), Single(axis.y * s), Single(axis.z * s)};
}

Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b) {
  const double aw = a.w, ax = a.x, ay = a.y, az = a.z;
  return {
      Single(aw * b.w - ax * b.x - ay * b.y - az * b.z), Single(aw * b.x + ax * b.w + ay * b.z - az * b.y),
      Single(aw * b.y - ax * b.z + ay * b.w + az * b.x), Single(aw * b.z + ax * b.y - ay * b.x + az * b.w)};
}

Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t) {
  double cosine = Dot(a, b);
  double sign = 1;
  // A negative dot means the negated b lies nearer; negating b's weight takes the shorter arc.
  if (cosine < 0) {
    cosine = -cosine;
    sign = -1;
  }
  double fromA = 1 - t, fromB = t;
  // Nearly equal inputs keep the linear weights, because the sine divisor would approach 0. For
  // inputs 90 degrees apart at t = 0.5, both weights are sin(pi/4), about 0.7071.
  if (cosine < 0.9995) {
    const double angle = std::acos(cosine), sine = std::sin(angle);
    fromA = std::sin((1 - t) * angle) / sine;
    fromB = std::sin(t * angle) / sine;
  }
  fromB *= sign;
  double w = fromA * a.w + fromB * b.w, x = fromA * a.x + fromB * b.x, y = fromA * a.y + fromB * b.y,
         z = fromA * a.z + fromB * b.z;
  const double length = std::sqrt(w * w + x * x + y * y + z * z);
  // The blend is normalised again; a zero or non-finite length returns a.
  if (!(length > 0) || !std::isfinite(length)) return a;
  return {Single(w / length), Single(x / length), Single(y / length), Single(z / length)};
}

void MatrixFromQuaternion(Matrix4& out, const Quaternion& q) {
  MakeIdentityMatrix(out);
  // q is normalised first, so a non-unit quaternion still gives a pure rotation; a zero one leaves
  // the identity.
  const double length = std::sqrt(Dot(q, q));
  if (!(length > 0) || !std::isfinite(length)) return;
  const double w = q.w / length, x = q.x / length, y = q.y / length, z = q.z / length;
  At(out, 1, 1) = Single(1 - 2 * (y * y + z * z));
  At(out, 1, 2) = Single(2 * (x * y + w * z));
  At(out, 1, 3) = Single(2 * (x * z - w * y));
  At(out, 2, 1) = Single(2 * (x * y - w * z));
  At(out, 2, 2) = Single(1 - 2 * (x * x + z * z));
  At(out, 2, 3) = Single(2 * (y * z + w * x));
  At(out, 3, 1) = Single(2 * (x * z + w * y));
  At(out, 3, 2) = Single(2 * (y * z - w * x));
  At(out, 3, 3) = Single(1 - 2 * (x * x + y * y));
}

Quaternion MatrixToQuaternion(const Matrix4& matrix) {
  // m[row][column] from 0, in double.
  auto m = [&matrix](int r, int c) { return static_cast<double>(At(matrix, r + 1, c + 1)); };
  // This is the 4x4 trace, so with _44 = 1 it is 1 plus the 3x3 trace. For a unit quaternion that
  // is 4w², so s = 2|w|, and sum >= 1 keeps s at least 1. The identity gives s = 2 and w = 1.
  const double sum = m(0, 0) + m(1, 1) + m(2, 2) + m(3, 3);
  if (sum >= 1) {
    const double s = std::sqrt(sum);
    return {Single(s / 2), Single((m(2, 1) - m(1, 2)) / (2 * s)), Single((m(0, 2) - m(2, 0)) / (2 * s)),
            Single((m(1, 0) - m(0, 1)) / (2 * s))};
  }
  // Otherwise the largest of the first three diagonal entries picks the component taken from the
  // square root, and j and k follow it in turn. For 180 degrees about X, the diagonal is (1, -1,
  // -1): i = 0, s = 2, x = 1, w = 0.
  int i = m(1, 1) >= m(0, 0) ? 1 : 0;
  if (m(2, 2) > m(i, i)) i = 2;
  const int j = (i + 1) % 3, k = (j + 1) % 3;
  const double s = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1);
  double parts[3];
  parts[i] = s / 2;
  parts[j] = (m(j, i) + m(i, j)) / (2 * s);
  parts[k] = (m(k, i) + m(i, k)) / (2 * s);
  return {Single((m(k, j) - m(j, k)) / (2 * s)), Single(parts[0]), Single(parts[1]), Single(parts[2])};
}

}  // namespace qm::maths
