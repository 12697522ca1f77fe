/*
 * Implements the matrix and vector helpers, carrying each sum in double and rounding to float
 * once, through Single. Every function that can fail runs all its checks before it writes its
 * output. Products and inverses are built in a local matrix and copied out at the end, so an
 * output may alias an input. The default field of view uses a stored sine and cosine pair, and any
 * other angle is computed.
 */
#include "engine3d/maths/matrix_helpers.h"

#include <cmath>

namespace qm::maths {
namespace {

float Single(double value) { return static_cast<float>(value); }

struct SineCosine {
  double sine, cosine;
};

// The sine and cosine of half the field of view. Every start sets up the default camera; its
// values are held here as the constants std::sin and std::cos give (a test checks them bit for
// bit), so a start does not page in the sine code and tables of the maths library for them.
SineCosine HalfAngleSineCosine(float fieldOfView) {
  // Exact equality: only the default value itself takes the stored pair; a nearby value goes
  // through std::sin and std::cos.
  if (fieldOfView == kDefaultFieldOfView) return {0x1.078df1da2d7c0p-1, 0x1.b6f4ee78f8afcp-1};
  const double half = fieldOfView / 2.0;
  return {std::sin(half), std::cos(half)};
}

}  // namespace

void MultiplyMatrices(Matrix4& out, const Matrix4& a, const Matrix4& b) {
  // Formed apart, so out may alias a or b.
  Matrix4 product;
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      double sum = 0;
      for (int k = 1; k <= 4; ++k) sum += static_cast<double>(At(a, i, k)) * At(b, k, j);
      At(product, i, j) = Single(sum);
    }
  }
  out = product;
}

HelperResult InvertAffineMatrix(Matrix4& result, const Matrix4& in) {
  auto e = [&in](int r, int c) { return static_cast<double>(At(in, r, c)); };
  // Column 4 must be (0, 0, 0, 1) within 0.001; only then is the matrix affine and the inverse
  // below valid.
  if (std::fabs(e(4, 4) - 1) > 0.001 || std::fabs(e(1, 4)) > 0.001 || std::fabs(e(2, 4)) > 0.001 ||
      std::fabs(e(3, 4)) > 0.001) {
    return kHelperInvalidArgument;
  }
  Matrix4 out;  // formed apart, so that the result may replace the input
  // d is 1 over the determinant of the 3x3 part, expanded along row 1.
  const double d = 1 / (e(1, 1) * (e(2, 2) * e(3, 3) - e(2, 3) * e(3, 2)) -
                        e(1, 2) * (e(2, 1) * e(3, 3) - e(2, 3) * e(3, 1)) +
                        e(1, 3) * (e(2, 1) * e(3, 2) - e(2, 2) * e(3, 1)));
  // The 3x3 inverse is the adjugate (the transposed cofactors) scaled by d.
  At(out, 1, 1) = Single(d * (e(2, 2) * e(3, 3) - e(2, 3) * e(3, 2)));
  At(out, 1, 2) = Single(-d * (e(1, 2) * e(3, 3) - e(1, 3) * e(3, 2)));
  At(out, 1, 3) = Single(d * (e(1, 2) * e(2, 3) - e(1, 3) * e(2, 2)));
  At(out, 2, 1) = Single(-d * (e(2, 1) * e(3, 3) - e(2, 3) * e(3, 1)));
  At(out, 2, 2) = Single(d * (e(1, 1) * e(3, 3) - e(1, 3) * e(3, 1)));
  At(out, 2, 3) = Single(-d * (e(1, 1) * e(2, 3) - e(1, 3) * e(2, 1)));
  At(out, 3, 1) = Single(d * (e(2, 1) * e(3, 2) - e(2, 2) * e(3, 1)));
  At(out, 3, 2) = Single(-d * (e(1, 1) * e(3, 2) - e(1, 2) * e(3, 1)));
  At(out, 3, 3) = Single(d * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)));
  At(out, 1, 4) = At(out, 2, 4) = At(out, 3, 4) = 0;
  for (int c = 1; c <= 3; ++c) {
    // Row 4 becomes minus the old translation times the new 3x3: a pure translation (tx, ty, tz)
    // inverts to (-tx, -ty, -tz).
    At(out, 4, c) = Single(-(e(4, 1) * At(out, 1, c) + e(4, 2) * At(out, 2, c) + e(4, 3) * At(out, 3, c)));
  }
  At(out, 4, 4) = 1;
  result = out;
  return kHelperOk;
}

HelperResult TransformPointByMatrix(Vector3& out, const Vector3& p, const Matrix4& m) {
  // column(c) is the point (x, y, z, 1) dotted with column c of m.
  auto column = [&](int c) {
    return static_cast<double>(p.x) * At(m, 1, c) + static_cast<double>(p.y) * At(m, 2, c) +
           static_cast<double>(p.z) * At(m, 3, c) + At(m, 4, c);
  };
  const double w = column(4);
  // Written negated, so a NaN w also fails.
  if (!(std::fabs(w) >= 0.00001)) return kHelperInvalidArgument;
  // All three values are computed before out is assigned, so p may be the same object as out.
  out = {Single(column(1) / w), Single(column(2) / w), Single(column(3) / w)};
  return kHelperOk;
}

namespace {

struct Direction {
  double x, y, z;
};

double Length(const Direction& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
double Dot(const Direction& a, const Direction& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Direction Scaled(const Direction& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
Direction Minus(const Direction& a, const Direction& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Direction Of(const Vector3& v) { return {v.x, v.y, v.z}; }

// `candidate` without its part along the unit vector `v`.
Direction Perpendicular(const Direction& candidate, const Direction& v) {
  return Minus(candidate, Scaled(v, Dot(candidate, v)));
}

}  // namespace

HelperResult BuildViewMatrix(Matrix4& out, const Vector3& eye, const Vector3& target, const Vector3& up) {
  Direction v = Minus(Of(target), Of(eye));
  const double viewLength = Length(v);
  // Fails when eye and target meet, and also for NaN input.
  if (!(viewLength >= 0.000001)) return kHelperInvalidArgument;
  v = Scaled(v, 1 / viewLength);
  // Up loses its part along the view; when nothing is left (up parallel to the view, or zero), +Y
  // and then +Z are tried in its place.
  Direction u = Perpendicular(Of(up), v);
  if (!(Length(u) >= 0.000001)) u = Perpendicular({0, 1, 0}, v);
  if (!(Length(u) >= 0.000001)) u = Perpendicular({0, 0, 1}, v);
  if (!(Length(u) >= 0.000001)) return kHelperInvalidArgument;
  u = Scaled(u, 1 / Length(u));
  // r = u x v, the right axis. With eye (0, 0, -10), target at the origin and up +Y: v = (0, 0,
  // 1), u = (0, 1, 0), r = (1, 0, 0), and row 4 = (0, 0, 10).
  const Direction r{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const Direction e = Of(eye);
  MakeIdentityMatrix(out);
  // Columns 1 to 3 hold the right, up and view axes, so p x M gives a point's coordinates along
  // each of them.
  At(out, 1, 1) = Single(r.x), At(out, 2, 1) = Single(r.y), At(out, 3, 1) = Single(r.z);
  At(out, 1, 2) = Single(u.x), At(out, 2, 2) = Single(u.y), At(out, 3, 2) = Single(u.z);
  At(out, 1, 3) = Single(v.x), At(out, 2, 3) = Single(v.y), At(out, 3, 3) = Single(v.z);
  At(out, 4, 1) = Single(-Dot(e, r));
  At(out, 4, 2) = Single(-Dot(e, u));
  At(out, 4, 3) = Single(-Dot(e, v));
  return kHelperOk;
}

HelperResult BuildProjectionMatrix(Matrix4& out, float fieldOfView, float aspect, float nearPlane,
                                   float farPlane) {
  const SineCosine half = HalfAngleSineCosine(fieldOfView);
  // The difference is taken in double; the negated tests also reject NaN.
  if (!(std::fabs(static_cast<double>(farPlane) - nearPlane) >= 0.01) || !(std::fabs(half.sine) >= 0.01)) {
    return kHelperInvalidArgument;
  }
  // c is the cotangent of half the field of view.
  const double c = half.cosine / half.sine;
  const double q = farPlane / (static_cast<double>(farPlane) - nearPlane);
  out.fill(0);
  At(out, 1, 1) = Single(aspect * c);
  At(out, 2, 2) = Single(c);
  // _34 = 1 makes w the view depth z; with _33 = q and _43 = -q x near, depth near maps to 0 and
  // far to 1. For near 1 and far 3000, q = 3000 / 2999.
  At(out, 3, 3) = Single(q);
  At(out, 3, 4) = 1;
  At(out, 4, 3) = Single(-q * nearPlane);
  return kHelperOk;
}

void MakeIdentityMatrix(Matrix4& out) { out = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

void BuildRotationXMatrix(Matrix4& out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  MakeIdentityMatrix(out);
  // With row vectors, an angle of pi/2 turns +Y to +Z.
  At(out, 2, 2) = c, At(out, 2, 3) = s, At(out, 3, 2) = -s, At(out, 3, 3) = c;
}

void BuildRotationYMatrix(Matrix4& out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  MakeIdentityMatrix(out);
  // An angle of pi/2 turns +X to -Z.
  At(out, 1, 1) = c, At(out, 1, 3) = -s, At(out, 3, 1) = s, At(out, 3, 3) = c;
}

void BuildRotationZMatrix(Matrix4& out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  MakeIdentityMatrix(out);
  // An angle of pi/2 turns +X to +Y.
  At(out, 1, 1) = c, At(out, 1, 2) = s, At(out, 2, 1) = -s, At(out, 2, 2) = c;
}

float VectorLength(const Vector3& v) { return Single(Length(Of(v))); }

float VectorDot(const Vector3& a, const Vector3& b) { return Single(Dot(Of(a), Of(b))); }

void VectorCross(Vector3& out, const Vector3& a, const Vector3& b) {
  const Direction p = Of(a), q = Of(b);
  out = {Single(p.y * q.z - p.z * q.y), Single(p.z * q.x - p.x * q.z), Single(p.x * q.y - p.y * q.x)};
}

}  // namespace qm::maths
