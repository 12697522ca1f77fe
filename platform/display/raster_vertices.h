// The rasteriser's vertex stage: positions into clip space (row vectors, p x world x view x
// projection), per-vertex lighting in eye space and per-vertex fog from the eye depth.
#pragma once
#include <array>
#include <vector>

#include "platform/display/device3d.h"

namespace qm::platform {

using Matrix64 = std::array<double, 16>;

// A light moved into eye space, with what its terms need.
struct EyeLight {
  uint32_t type = kLightDirectional;
  double diffuse[3] = {0, 0, 0}, ambient[3] = {0, 0, 0};
  double position[3] = {0, 0, 0};
  double toLight[3] = {0, 0, 0};   // directional lights: the unit vector toward the light
  double spotAxis[3] = {0, 0, 1};  // spot lights: the unit direction the light shines in
  double range = 0, attenuation[3] = {1, 0, 0};
  double cosHalfTheta = 1, cosHalfPhi = 1, falloff = 1;
};

struct VertexSetup {
  Matrix64 worldView{}, worldViewProjection{};
  double normalMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // inverse transpose of world-view's 3x3
  bool lighting = true;
  bool normalizeNormals = false;
  Material material;
  double ambient[3] = {0, 0, 0};  // the AMBIENT state, 0..1
  const EyeLight* lights = nullptr;
  int lightCount = 0;
  bool fog = false;
  uint32_t fogMode = kFogLinear;
  double fogStart = 0, fogEnd = 1, fogDensity = 1;
};

Matrix64 Widened(const Matrix& m);
Matrix64 Product(const Matrix64& a, const Matrix64& b);
// The inverse transpose of the upper 3x3 part (all zeros when it is singular).
void NormalMatrix(const Matrix64& m, double out[9]);
EyeLight LightInEyeSpace(const Light& light, const Matrix64& view);

// Transforms, lights and fogs `count` vertices.
void TransformAndLight(const VertexSetup& setup, const Vertex* in, int count, ClipVertex* out);

}  // namespace qm::platform
