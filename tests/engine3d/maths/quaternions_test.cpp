// Quaternions: the convention pinned by the round trip through the matrix conversion, products,
// and the shortest-arc slerp.
#include "engine3d/maths/quaternions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine3d/maths/angles.h"

namespace qm::maths {
namespace {

TEST(QuaternionsTest, RotationAboutXMatchesTheRotationMatrix) {
  Matrix4 fromQuaternion, expected;
  MatrixFromQuaternion(fromQuaternion, QuaternionFromRotation({2, 0, 0}, 0.8f));
  BuildRotationXMatrix(expected, 0.8f);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(fromQuaternion[i], expected[i], 1e-6f) << i;
  EXPECT_NEAR(At(fromQuaternion, 2, 3), std::sin(0.8f), 1e-6f);
}

TEST(QuaternionsTest, ZeroAxisGivesTheIdentity) {
  EXPECT_EQ(QuaternionFromRotation({0, 0, 0}, 1.0f), (Quaternion{1, 0, 0, 0}));
}

// For random rotations M: MatrixFromQuaternion(MatrixToQuaternion(inverse of M)) is M again.
TEST(QuaternionsTest, RoundTripThroughTheInverseGivesTheRotationBack) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
  float worst = 0;
  for (int i = 0; i < 1000; ++i) {
    Matrix4 m, inverse, back;
    RotationMatrixFromAngles(m, angle(random), angle(random), angle(random));
    ASSERT_EQ(InvertAffineMatrix(inverse, m), kHelperOk);
    MatrixFromQuaternion(back, MatrixToQuaternion(inverse));
    for (std::size_t k = 0; k < 16; ++k) worst = std::max(worst, std::fabs(back[k] - m[k]));
  }
  EXPECT_LE(worst, 1e-5f);
}

TEST(QuaternionsTest, MultiplyComposesRotations) {
  // Two quarter turns about Y are a half turn; the Hamilton product of i and j is k.
  const Quaternion quarter = QuaternionFromRotation({0, 1, 0}, 3.14159265f / 2);
  const Quaternion half = QuaternionMultiply(quarter, quarter);
  EXPECT_NEAR(half.w, 0, 1e-6f);
  EXPECT_NEAR(half.y, 1, 1e-6f);
  const Quaternion k = QuaternionMultiply({0, 1, 0, 0}, {0, 0, 1, 0});
  EXPECT_EQ(k, (Quaternion{0, 0, 0, 1}));
}

TEST(QuaternionsTest, SlerpTakesTheShorterArc) {
  const Quaternion a = QuaternionFromRotation({0, 0, 1}, 0.2f);
  const Quaternion b = QuaternionFromRotation({0, 0, 1}, 0.6f);
  const Quaternion middle = QuaternionSlerp(a, b, 0.5f);
  const Quaternion expected = QuaternionFromRotation({0, 0, 1}, 0.4f);
  EXPECT_NEAR(middle.w, expected.w, 1e-6f);
  EXPECT_NEAR(middle.z, expected.z, 1e-6f);
  // -b is the same rotation as b: the way halfway stays the 0.4 turn, not the long way round.
  const Quaternion negated{-b.w, -b.x, -b.y, -b.z};
  const Quaternion viaNegated = QuaternionSlerp(a, negated, 0.5f);
  EXPECT_NEAR(viaNegated.w, expected.w, 1e-6f);
  EXPECT_NEAR(viaNegated.z, expected.z, 1e-6f);
  EXPECT_EQ(QuaternionSlerp(a, b, 0), a);
  const Quaternion end = QuaternionSlerp(a, b, 1);
  EXPECT_NEAR(end.w, b.w, 1e-6f);
  EXPECT_NEAR(end.z, b.z, 1e-6f);
}

}  // namespace
}  // namespace qm::maths
