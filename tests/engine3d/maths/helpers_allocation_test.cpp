// The helpers run many times a frame: none of them allocates. A counting operator new in this test
// program shows any allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine3d/maths/angles.h"
#include "engine3d/maths/quaternions.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

// GCC takes a replaced operator new that calls malloc for a mismatch with the free below.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }

namespace qm::maths {
namespace {

TEST(HelpersAllocationTest, NoHelperAllocates) {
  Matrix4 a, b, c;
  Vector3 v{1, 2, 3};
  const long before = gAllocations.load();
  MakeIdentityMatrix(a);
  BuildRotationXMatrix(b, 0.3f);
  BuildRotationYMatrix(c, 0.4f);
  BuildRotationZMatrix(c, 0.5f);
  MultiplyMatrices(a, b, c);
  MultiplyMatrix4x4(a, a, c);
  InvertAffineMatrix(b, a);
  TransformPointByMatrix(v, v, a);
  BuildViewMatrix(a, {0, 0, 0}, {1, 2, 3}, {0, 1, 0});
  BuildProjectionMatrix(a, 1, 0.75f, 1, 100);
  VectorCross(v, v, {0, 0, 1});
  volatile float sink = VectorLength(v) + VectorDot(v, v) + WrapAngle(725);
  RotationMatrixFromAngles(a, 0.1f, 0.2f, 0.3f);
  const EulerAngles pointed = PointAtPosition({0, 0, 0}, {1, 1, 1});
  const EulerAngles read = AnglesFromMatrix(a);
  const Quaternion q = QuaternionSlerp(QuaternionFromRotation({1, 0, 0}, 1), MatrixToQuaternion(a), 0.5f);
  MatrixFromQuaternion(c, QuaternionMultiply(q, q));
  sink = sink + pointed.x + read.y;
  EXPECT_EQ(gAllocations.load(), before);
}

}  // namespace
}  // namespace qm::maths
