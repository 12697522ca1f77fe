// The oriented-box separating-axis test.
#include "engine3d/box_overlap.h"

#include <cmath>

namespace qm {

using maths::Matrix4;
using maths::Vector3;

const BoxOverlapTester TheBoxOverlapTester;

void SubtractVector(Vector3& from, const Vector3& v) {
  from.x -= v.x;
  from.y -= v.y;
  from.z -= v.z;
}

Vector3 DivideVector(const Vector3& v, float divisor) {
  return {v.x / divisor, v.y / divisor, v.z / divisor};
}

float VectorLengthSquared(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

namespace {

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// Maps the origin and the three unit points, then subtracts the origin so translation drops out;
// normalising removes scale, so half sizes must already be given at scale. An axis the matrix
// collapses to zero length gives non-finite components.
void BoxAxesOf(const Matrix4& m, Vector3 axes[3]) {
  Vector3 origin;
  maths::TransformPointByMatrix(origin, {0, 0, 0}, m);
  const Vector3 unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    Vector3 axis;
    maths::TransformPointByMatrix(axis, unit[i], m);
    SubtractVector(axis, origin);
    axes[i] = DivideVector(axis, std::sqrt(VectorLengthSquared(axis)));
  }
}

// Tries 15 candidate axes (A's three, B's three and their nine cross products), answers 0 at the
// first one that separates and 1 when none does. t is the centre offset in A's axes and r is B's
// axes in A's axes; only a strict > separates, so touching boxes overlap.
int32_t SeparatingAxisTest(const Vector3& centreA, const Vector3& halfA, const Vector3 axesA[3],
                           const Vector3& centreB, const Vector3& halfB, const Vector3 axesB[3]) {
  const float a[3] = {halfA.x, halfA.y, halfA.z};
  const float b[3] = {halfB.x, halfB.y, halfB.z};
  Vector3 between = centreB;
  SubtractVector(between, centreA);
  float t[3], r[3][3], ar[3][3];
  for (int i = 0; i < 3; ++i) {
    t[i] = Dot(between, axesA[i]);
    for (int j = 0; j < 3; ++j) {
      r[i][j] = Dot(axesA[i], axesB[j]);
      ar[i][j] = std::fabs(r[i][j]);
    }
  }
  // A's own axes.
  for (int i = 0; i < 3; ++i) {
    // Unrotated boxes with unit half sizes 3 apart on x: 3 > 1 + 1, so they are separated; 2
    // apart: 2 > 2 fails, so this axis does not separate them.
    if (std::fabs(t[i]) > a[i] + b[0] * ar[i][0] + b[1] * ar[i][1] + b[2] * ar[i][2]) return 0;
  }
  // B's own axes.
  for (int j = 0; j < 3; ++j) {
    if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >
        b[j] + a[0] * ar[0][j] + a[1] * ar[1][j] + a[2] * ar[2][j])
      return 0;
  }
  // A's axis i crossed with B's axis j; (i1, i2) are A's other two axes in turn order, (k, l) B's
  // other two in increasing order.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      // j = 0 gives k, l = 1, 2; j = 1 gives 0, 2; j = 2 gives 0, 1.
      const int k = j == 0 ? 1 : 0, l = j == 2 ? 1 : 2;
      const float left = std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]);
      const float right = a[i1] * ar[i2][j] + a[i2] * ar[i1][j] + b[k] * ar[i][l] + b[l] * ar[i][k];
      if (left > right) return 0;
    }
  }
  return 1;
}

int32_t BoxOverlapTester::TestBoxPairOverlap(Vector3 centreA, Vector3 halfA, Matrix4 matrixA, Vector3 centreB,
                                             Vector3 halfB, Matrix4 matrixB) const {
  Vector3 axesA[3], axesB[3];
  BoxAxesOf(matrixA, axesA);
  BoxAxesOf(matrixB, axesB);
  return SeparatingAxisTest(centreA, halfA, axesA, centreB, halfB, axesB) == 1 ? 1 : 0;
}

}  // namespace qm
