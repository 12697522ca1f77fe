// Free functions on 4x4 single-precision matrices and three-component vectors, shared by the
// camera, lights, objects, keyframes, collision, the renderer and the model scene nodes.
//
// Matrices are 16 floats row by row; element _rc (rows and columns from 1) is at index
// (r - 1) * 4 + (c - 1). Points are row vectors multiplied on the left (p' = p x M), so the
// translation lies in row 4 and a product A x B applies A first. Angles are radians.
//
// The functions keep no state and allocate nothing. A function that fails leaves its output
// untouched; outputs may be the same objects as inputs unless a comment says otherwise.
#pragma once
#include <array>
#include <cstdint>

namespace qm::maths {

using Matrix4 = std::array<float, 16>;

struct Vector3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vector3&, const Vector3&) = default;
};

// The results of the helpers that can fail: 0, or the invalid-argument code programs know.
using HelperResult = uint32_t;
inline constexpr HelperResult kHelperOk = 0;
inline constexpr HelperResult kHelperInvalidArgument = 0x80070057;

// Degrees to radians for the maths commands and the value functions: the factor is 0.01745, not
// pi / 180, and programs see the difference (180 degrees is 3.141).
inline constexpr double kDegreesToRadiansFactor = 0.01745;
// The camera, light and angle code converts with the single-precision values nearest pi / 180 and
// 180 / pi instead.
inline constexpr float kDegreesToRadiansSingle = 0.0174532924f;
inline constexpr float kRadiansToDegreesSingle = 57.29578f;
// The camera's vertical field of view until a program sets its own (radians).
inline constexpr float kDefaultFieldOfView = 1.0814433f;

constexpr double DegreesToRadians(double degrees) { return degrees * kDegreesToRadiansFactor; }

// Element _rc of a matrix, rows and columns counted from 1.
constexpr float& At(Matrix4& m, int row, int column) {
  return m[static_cast<std::size_t>((row - 1) * 4 + (column - 1))];
}
constexpr float At(const Matrix4& m, int row, int column) {
  return m[static_cast<std::size_t>((row - 1) * 4 + (column - 1))];
}

// out = a x b, the sums carried in double.
void MultiplyMatrices(Matrix4& out, const Matrix4& a, const Matrix4& b);
// The inverse of an affine matrix (column 4 within 0.001 of (0, 0, 0, 1), else invalid argument).
// A singular 3x3 part is not tested for and gives infinities.
HelperResult InvertAffineMatrix(Matrix4& out, const Matrix4& in);
// out = p x M divided by w; invalid argument when |w| < 0.00001.
HelperResult TransformPointByMatrix(Vector3& out, const Vector3& p, const Matrix4& m);
// A left-handed look-at view; invalid argument when eye and target (nearly) meet or no up
// direction can be found.
HelperResult BuildViewMatrix(Matrix4& out, const Vector3& eye, const Vector3& target, const Vector3& up);
// A left-handed perspective projection from the vertical field of view; invalid argument when far
// and near are within 0.01 or sin(fov / 2) is within 0.01 of 0.
HelperResult BuildProjectionMatrix(Matrix4& out, float fieldOfView, float aspect, float nearPlane,
                                   float farPlane);
void MakeIdentityMatrix(Matrix4& out);
void BuildRotationXMatrix(Matrix4& out, float angle);
void BuildRotationYMatrix(Matrix4& out, float angle);
void BuildRotationZMatrix(Matrix4& out, float angle);

float VectorLength(const Vector3& v);
float VectorDot(const Vector3& a, const Vector3& b);
void VectorCross(Vector3& out, const Vector3& a, const Vector3& b);

}  // namespace qm::maths
