// The angle functions: rotations from angles and back, pointing, and the wrap of degrees.
#include "engine3d/maths/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qm::maths {
namespace {

// Tests that turn angles into rotation matrices and back, point a direction at a target, and wrap
// degrees into 0 up to 360. RotationMatrixFromAngles and PointAtPosition work in radians, while
// AnglesFromMatrix returns degrees, so the helpers convert with kDegreesToRadiansSingle before
// building their matrices. InverseRotation builds matrices in the order that AnglesFromMatrix
// decodes, and the parameterised tables pair each such matrix with the degrees expected back.
constexpr float kPi = 3.14159265f;

Matrix4 InverseRotation(float xDegrees, float yDegrees, float zDegrees) {
  // Rz(-z) x Ry(-y) x Rx(-x), the form AnglesFromMatrix reads.
  Matrix4 rx, ry, rz, m;
  BuildRotationXMatrix(rx, -xDegrees * kDegreesToRadiansSingle);
  BuildRotationYMatrix(ry, -yDegrees * kDegreesToRadiansSingle);
  BuildRotationZMatrix(rz, -zDegrees * kDegreesToRadiansSingle);
  MultiplyMatrices(m, rz, ry);
  // Multiplying in place into m is allowed, because MultiplyMatrices gives the same result when
  // the output is also an input.
  MultiplyMatrices(m, m, rx);
  return m;
}

TEST(AnglesTest, RotationMatrixFromAngles) {
  Matrix4 m;
  RotationMatrixFromAngles(m, 0, 0, 0);
  EXPECT_EQ(m, (Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  // The angles here are radians, so a quarter turn about y carries the point (0, 0, 1) onto (1, 0,
  // 0).
  RotationMatrixFromAngles(m, 0, kPi / 2, 0);
  Vector3 p;
  ASSERT_EQ(TransformPointByMatrix(p, {0, 0, 1}, m), kHelperOk);
  EXPECT_NEAR(p.x, 1, 1e-6f);
  EXPECT_NEAR(p.y, 0, 1e-6f);
  EXPECT_NEAR(p.z, 0, 1e-6f);
}

struct AnglesCase {
  const char* name;
  Matrix4 matrix;
  float x, y, z;
};

class AnglesFromMatrixTest : public testing::TestWithParam<AnglesCase> {};

TEST_P(AnglesFromMatrixTest, ReadsDegrees) {
  const AnglesCase& c = GetParam();
  const EulerAngles angles = AnglesFromMatrix(c.matrix);
  // A tolerance of 2e-3 degrees allows for the float trigonometry in the round trip through a
  // matrix.
  EXPECT_NEAR(angles.x, c.x, 2e-3f);
  EXPECT_NEAR(angles.y, c.y, 2e-3f);
  EXPECT_NEAR(angles.z, c.z, 2e-3f);
}

Matrix4 FromAngles(float x, float y, float z) {
  Matrix4 m;
  RotationMatrixFromAngles(m, x * kDegreesToRadiansSingle, y * kDegreesToRadiansSingle,
                           z * kDegreesToRadiansSingle);
  return m;
}

Matrix4 Identity() {
  Matrix4 m;
  MakeIdentityMatrix(m);
  return m;
}

Matrix4 WithTranslation(Matrix4 m) {
  // Row 4 holds the translation; the TranslationIgnored case expects the same angles as the plain
  // rotation.
  At(m, 4, 1) = 50, At(m, 4, 2) = 60, At(m, 4, 3) = 70;  // not read
  return m;
}

INSTANTIATE_TEST_SUITE_P(Cases, AnglesFromMatrixTest,
                         testing::Values(AnglesCase{"Inverse203040", InverseRotation(20, 30, 40), 20, 30, 40},
                                         AnglesCase{"Identity", Identity(), 0, 0, 0},
                                         AnglesCase{"TranslationIgnored",
                                                    WithTranslation(InverseRotation(20, 30, 40)), 20, 30, 40},
                                         // Gimbal lock: y at 90 degrees, the x and z turns merge into x.
                                         AnglesCase{"GimbalLock", InverseRotation(45, 90, 30), 15, 90, 0},
                                         // Not wrapped into 0..360.
                                         AnglesCase{"NotWrapped", InverseRotation(350, 10, 90), -10, 10, 90}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(AnglesTest, AnglesFromMatrixOfAForwardRotationGivesTheInverseAngles) {
  // M = Rz(-z) Ry(-y) Rx(-x) is the transpose of RotationMatrixFromAngles(x, y, z).
  Matrix4 forward = FromAngles(20, 30, 40), transposed = forward;
  for (int r = 1; r <= 3; ++r) {
    // Only the 3x3 rotation part is swapped; row and column 4 stay as copied from forward.
    for (int c = 1; c <= 3; ++c) At(transposed, r, c) = At(forward, c, r);
  }
  const EulerAngles angles = AnglesFromMatrix(transposed);
  EXPECT_NEAR(angles.x, 20, 2e-3f);
  EXPECT_NEAR(angles.y, 30, 2e-3f);
  EXPECT_NEAR(angles.z, 40, 2e-3f);
}

TEST(AnglesTest, AnglesFromMatrixCoreReturnsItsOrderCode) {
  // The order code passed in is returned in the order field.
  EXPECT_EQ(AnglesFromMatrixCore(Identity(), 0).order, 0.0f);
}

struct PointCase {
  const char* name;
  Vector3 from, to;
  float x, y;
};

class PointAtPositionTest : public testing::TestWithParam<PointCase> {};

TEST_P(PointAtPositionTest, FacesTheTarget) {
  const PointCase& c = GetParam();
  const EulerAngles angles = PointAtPosition(c.from, c.to);
  EXPECT_NEAR(angles.x, c.x, 1e-5f);
  EXPECT_NEAR(angles.y, c.y, 1e-5f);
  // Pointing never produces a roll, so z is compared exactly with 0.
  EXPECT_EQ(angles.z, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointAtPositionTest,
    testing::Values(PointCase{"Right", {0, 0, 0}, {100, 0, 0}, 0, kPi / 2},
                    PointCase{"Behind", {0, 0, 0}, {0, 0, -100}, 0, kPi},
                    PointCase{"UpAhead", {0, 0, 0}, {0, 100, 100}, kFullTurnSingle - kPi / 4, 0},
                    PointCase{"Ahead", {1, 2, 3}, {1, 2, 30}, 0, 0},
                    PointCase{"SamePlace", {5, 5, 5}, {5, 5, 5}, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(AnglesTest, FullTurnIsJustBelowTwoPi) { EXPECT_NEAR(kFullTurnSingle, 6.2831852585f, 1e-6f); }

TEST(AnglesTest, WrapAngleByRemainder) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const struct {
    float in, out;
  } cases[] = {{-30, 330},     {725, 5},        {360, 0},          {0, 0},
               {36010, 10},    {-36010, 350},   {359.5f, 359.5f},  {-1e-7f, 0},
               {kInfinity, 0}, {-kInfinity, 0}, {std::nanf(""), 0}};
  for (const auto& c : cases) {
    const float wrapped = WrapAngle(c.in);
    EXPECT_NEAR(wrapped, c.out, 1e-3f) << c.in;
    // The range check is the rule every case must keep, whatever its value.
    EXPECT_TRUE(wrapped >= 0 && wrapped < 360) << c.in;
  }
}

}  // namespace
}  // namespace qm::maths
