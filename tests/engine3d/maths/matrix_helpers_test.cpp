// The matrix and vector helpers: the cases of their contract as tables, aliasing of outputs with
// inputs, and failures that leave the output untouched.
#include "engine3d/maths/matrix_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/maths/angles.h"

namespace qm::maths {
namespace {

// Tests for the matrix and vector helpers, with points treated as row vectors. At(m, row, column)
// is 1-based, translation sits in row 4, and the left matrix of a product is applied first. Each
// helper that can fail is tested to return kHelperInvalidArgument and leave its output holding
// kMarker. Aliased calls, where the output is also an input, are checked against separate calls
// with exact equality.
constexpr Matrix4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr Matrix4 kMarker = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

// Compares element by element, so a failure names the index out of the 16; a tolerance of 0
// demands exact values.
void ExpectNear(const Matrix4& actual, const Matrix4& expected, float tolerance = 1e-5f) {
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

Matrix4 Translation(float x, float y, float z) {
  Matrix4 m = kIdentity;
  // Writing row 4 gives a translation for row-vector points, which add the row to x, y and z.
  At(m, 4, 1) = x, At(m, 4, 2) = y, At(m, 4, 3) = z;
  return m;
}

Matrix4 Transposed3x3(const Matrix4& m) {
  // Starts from the identity so row 4 and column 4 stay (0, 0, 0, 1) and only the rotation is
  // transposed.
  Matrix4 t = kIdentity;
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) At(t, r, c) = At(m, c, r);
  }
  return t;
}

TEST(MatrixHelpersTest, DegreesToRadiansUsesTheShortFactor) {
  // The factor is 3.141 / 180, not full pi, so 180 degrees gives exactly 3.141 and 90 gives
  // 1.5705.
  EXPECT_DOUBLE_EQ(DegreesToRadians(180), 3.141);
  EXPECT_DOUBLE_EQ(DegreesToRadians(90), 1.5705);
}

TEST(MatrixHelpersTest, MultiplyMatricesGivesTheSameResultWhenTheOutputIsAnInput) {
  Matrix4 a, b;
  BuildRotationXMatrix(a, 0.3f);
  At(a, 4, 1) = 5;
  BuildRotationZMatrix(b, -1.1f);
  At(b, 4, 3) = 2;
  Matrix4 separate;
  MultiplyMatrices(separate, a, b);
  Matrix4 first = a, second = b;
  MultiplyMatrices(first, first, b);
  MultiplyMatrices(second, a, second);
  // EXPECT_EQ demands bit-for-bit equality, so an in-place product must not read any element it
  // has already overwritten.
  EXPECT_EQ(first, separate);
  EXPECT_EQ(second, separate);
  // A product applies its left matrix first: the point turns, then moves.
  Vector3 p;
  ASSERT_EQ(TransformPointByMatrix(p, {0, 1, 0}, separate), kHelperOk);
  Vector3 turned, expected;
  TransformPointByMatrix(turned, {0, 1, 0}, a);
  TransformPointByMatrix(expected, turned, b);
  EXPECT_NEAR(p.x, expected.x, 1e-5f);
  EXPECT_NEAR(p.y, expected.y, 1e-5f);
  EXPECT_NEAR(p.z, expected.z, 1e-5f);
}

TEST(MatrixHelpersTest, InvertAffineMatrixOfRotationsAndTranslations) {
  Matrix4 rotation;
  BuildRotationYMatrix(rotation, 0.7f);
  Matrix4 inverse;
  ASSERT_EQ(InvertAffineMatrix(inverse, rotation), kHelperOk);
  // A pure rotation inverts to its transpose.
  ExpectNear(inverse, Transposed3x3(rotation));

  // Rotation then translation t: the transpose, with row 4 = -t x transpose.
  Matrix4 moved;
  MultiplyMatrices(moved, rotation, Translation(3, -4, 5));
  ASSERT_EQ(InvertAffineMatrix(inverse, moved), kHelperOk);
  Matrix4 expected = Transposed3x3(rotation);
  Vector3 row4;
  // Row 4 of expected is still zero and w is 1, so transforming -t yields -t times the transposed
  // rotation, the row the inverse needs.
  TransformPointByMatrix(row4, {-3, 4, -5}, expected);
  At(expected, 4, 1) = row4.x, At(expected, 4, 2) = row4.y, At(expected, 4, 3) = row4.z;
  ExpectNear(inverse, expected);

  // The output may be the input.
  Matrix4 inPlace = moved;
  ASSERT_EQ(InvertAffineMatrix(inPlace, inPlace), kHelperOk);
  ExpectNear(inPlace, expected);
}

TEST(MatrixHelpersTest, InvertAffineMatrixRefusesAProjectionAndLeavesTheOutput) {
  Matrix4 projection;
  ASSERT_EQ(BuildProjectionMatrix(projection, 1.0814433f, 0.75f, 1, 3000), kHelperOk);
  Matrix4 out = kMarker;
  // The projection's column 4 holds 1 in row 3 and 0 in row 4, not (0, 0, 0, 1), and the call is
  // refused with the output untouched.
  EXPECT_EQ(InvertAffineMatrix(out, projection), kHelperInvalidArgument);
  EXPECT_EQ(out, kMarker);
}

TEST(MatrixHelpersTest, TransformPointByMatrixFailsWhenWIsZero) {
  Matrix4 flat = kIdentity;
  At(flat, 4, 4) = 0;
  Vector3 out{7, 7, 7};
  EXPECT_EQ(TransformPointByMatrix(out, {1, 2, 3}, flat), kHelperInvalidArgument);
  EXPECT_EQ(out, (Vector3{7, 7, 7}));
  // In place, divided by w.
  Matrix4 scaled = Translation(1, 2, 3);
  At(scaled, 4, 4) = 2;
  Vector3 p{1, 1, 1};
  ASSERT_EQ(TransformPointByMatrix(p, p, scaled), kHelperOk);
  // With translation (1, 2, 3) and w = 2, the point (1, 1, 1) becomes (2, 3, 4) / 2 = (1, 1.5, 2),
  // even though the output is also the input.
  EXPECT_EQ(p, (Vector3{1, 1.5f, 2}));
}

struct ViewCase {
  const char* name;
  Vector3 eye, target, up;
  // Read from column 2, rows 1 to 3, of the view matrix.
  Vector3 expectedUp;  // the matrix's column 2 (u)
};

class BuildViewMatrixTest : public testing::TestWithParam<ViewCase> {};

TEST_P(BuildViewMatrixTest, FindsItsUpDirection) {
  const ViewCase& c = GetParam();
  Matrix4 view;
  ASSERT_EQ(BuildViewMatrix(view, c.eye, c.target, c.up), kHelperOk);
  EXPECT_NEAR(At(view, 1, 2), c.expectedUp.x, 1e-6f);
  EXPECT_NEAR(At(view, 2, 2), c.expectedUp.y, 1e-6f);
  EXPECT_NEAR(At(view, 3, 2), c.expectedUp.z, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildViewMatrixTest,
                         testing::Values(ViewCase{"AlongZ", {0, 0, 0}, {0, 0, 100}, {0, 1, 0}, {0, 1, 0}},
                                         ViewCase{"StraightUp", {0, 0, 0}, {0, 50, 0}, {0, 1, 0}, {0, 0, 1}},
                                         ViewCase{"ZeroUp", {1, 2, 3}, {1, 2, 30}, {0, 0, 0}, {0, 1, 0}}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MatrixHelpersTest, BuildViewMatrixLookingAlongZFromTheOriginIsTheIdentity) {
  Matrix4 view;
  ASSERT_EQ(BuildViewMatrix(view, {0, 0, 0}, {0, 0, 100}, {0, 1, 0}), kHelperOk);
  ExpectNear(view, kIdentity, 0);
  // Moved eye: the eye maps to the origin.
  ASSERT_EQ(BuildViewMatrix(view, {10, 20, 30}, {10, 20, 130}, {0, 1, 0}), kHelperOk);
  Vector3 eye;
  TransformPointByMatrix(eye, {10, 20, 30}, view);
  // Exact equality holds here because the eye's offsets are whole numbers.
  EXPECT_EQ(eye, (Vector3{0, 0, 0}));
}

TEST(MatrixHelpersTest, BuildViewMatrixFailsWhenEyeMeetsTargetAndLeavesTheOutput) {
  Matrix4 view = kMarker;
  EXPECT_EQ(BuildViewMatrix(view, {1, 1, 1}, {1, 1, 1}, {0, 1, 0}), kHelperInvalidArgument);
  EXPECT_EQ(view, kMarker);
}

TEST(MatrixHelpersTest, BuildProjectionMatrixOfTheDefaultCamera) {
  Matrix4 p;
  ASSERT_EQ(BuildProjectionMatrix(p, 1.0814433f, 0.75f, 1, 3000), kHelperOk);
  // The half angle is 0.54072165, and its cotangent, about 1.66553, is the y scale.
  const float cotangent = static_cast<float>(1 / std::tan(0.54072165));
  EXPECT_NEAR(At(p, 2, 2), 1.66553f, 1e-4f);
  EXPECT_NEAR(At(p, 2, 2), cotangent, 1e-5f);
  EXPECT_NEAR(At(p, 1, 1), 0.75f * cotangent, 1e-5f);
  // The depth scale q is far / (far - near) = 3000 / 2999, and row 4 column 3 holds -q x near.
  EXPECT_FLOAT_EQ(At(p, 3, 3), 3000.0f / 2999.0f);
  EXPECT_FLOAT_EQ(At(p, 4, 3), -3000.0f / 2999.0f);
  EXPECT_EQ(At(p, 3, 4), 1.0f);
  EXPECT_EQ(At(p, 4, 4), 0.0f);
}

// The default field of view is answered from stored constants: the matrix must be, bit for bit,
// the one the sine and cosine computed at run time give, whatever the aspect and range.
TEST(MatrixHelpersTest, BuildProjectionMatrixOfTheDefaultFieldOfViewMatchesTheComputedOne) {
  // Volatile stops the compiler folding the sine and cosine into constants, so expected holds the
  // values computed at run time.
  volatile float fieldOfView = kDefaultFieldOfView;  // computed at run time, not folded
  const double half = fieldOfView / 2.0;
  const double c = std::cos(half) / std::sin(half);
  struct {
    float aspect, nearPlane, farPlane;
  } cases[] = {{0.75f, 1, 3000}, {0.5625f, 0.5f, 100}, {1.6f, 10, 20000}};
  for (const auto& k : cases) {
    Matrix4 p;
    ASSERT_EQ(BuildProjectionMatrix(p, kDefaultFieldOfView, k.aspect, k.nearPlane, k.farPlane), kHelperOk);
    const double q = k.farPlane / (static_cast<double>(k.farPlane) - k.nearPlane);
    const Matrix4 expected = {static_cast<float>(k.aspect * c),
                              0,
                              0,
                              0,
                              0,
                              static_cast<float>(c),
                              0,
                              0,
                              0,
                              0,
                              static_cast<float>(q),
                              1,
                              0,
                              0,
                              static_cast<float>(-q * k.nearPlane),
                              0};
    // Compares exactly, so the stored constants must match these computed values in every bit.
    EXPECT_EQ(p, expected) << k.aspect;
  }
}

TEST(MatrixHelpersTest, BuildProjectionMatrixRefusesDegenerateValues) {
  struct {
    float fov, nearPlane, farPlane;
  } cases[] = {{1.0f, 5, 5.005f}, {0.0f, 1, 100}, {6.2831853f, 1, 100}};
  for (const auto& c : cases) {
    Matrix4 p = kMarker;
    EXPECT_EQ(BuildProjectionMatrix(p, c.fov, 1, c.nearPlane, c.farPlane), kHelperInvalidArgument) << c.fov;
    EXPECT_EQ(p, kMarker);
  }
}

TEST(MatrixHelpersTest, RotationsAndVectors) {
  Matrix4 rx;
  BuildRotationXMatrix(rx, 0.5f);
  EXPECT_FLOAT_EQ(At(rx, 2, 3), std::sin(0.5f));
  // Sine sits at row 2 column 3 and its negative at row 3 column 2, which is the layout for
  // row-vector points.
  EXPECT_FLOAT_EQ(At(rx, 3, 2), -std::sin(0.5f));
  EXPECT_FLOAT_EQ(VectorLength({3, 4, 12}), 13);
  EXPECT_FLOAT_EQ(VectorDot({1, 2, 3}, {4, -5, 6}), 12);
  Vector3 a{1, 0, 0}, b{0, 1, 0};
  VectorCross(a, a, b);
  // x cross y is z, computed correctly even though the output is the first input.
  EXPECT_EQ(a, (Vector3{0, 0, 1}));
  Vector3 c{0, 1, 0};
  VectorCross(c, Vector3{0, 0, 1}, c);
  // z cross y is -x, with the output aliased to the second input.
  EXPECT_EQ(c, (Vector3{-1, 0, 0}));
}

}  // namespace
}  // namespace qm::maths
