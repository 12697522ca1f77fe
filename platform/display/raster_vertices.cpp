/*
 * Carries vertices from object space into clip space and gives each one a lit colour and a fog
 * factor, working in double and narrowing to float only for the results. A VertexSetup holds what
 * one draw needs: Widened and Product build its matrices, NormalMatrix turns world-view's 3x3 part
 * into the matrix for normals, and LightInEyeSpace moves each light by the view matrix.
 * TransformAndLight then runs over the vertices, and the eye-space position it computes serves
 * both lighting and fog.
 */
#include "platform/display/raster_vertices.h"

#include <algorithm>
#include <cmath>

namespace qm::platform {
namespace {

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// p x M for a point (w = 1) or a direction (w = 0), columns 0..2.
void RowTimes(const double p[3], double w, const Matrix64& m, double out[3]) {
  // Matrices are row-major and take row vectors, so output column c sums elements c, 4 + c and 8 +
  // c, plus the translation row 12 + c, which w = 0 drops for directions.
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + w * m[12 + c];
}

void Normalise(double v[3]) {
  const double length = Length(v);
  // A zero vector is left as it is rather than divided by zero.
  if (length > 0) v[0] /= length, v[1] /= length, v[2] /= length;
}

// Clamps to 0..1; a NaN fails value > 0 and becomes 0.
float Unit(double value) { return value > 0 ? (value < 1 ? static_cast<float>(value) : 1.0f) : 0.0f; }

// The attenuation and spot factor of a positioned light at eye-space point p, and the unit vector
// toward it; 0 beyond its range.
double PositionedTerms(const EyeLight& light, const double p[3], double toLight[3]) {
  double v[3] = {light.position[0] - p[0], light.position[1] - p[1], light.position[2] - p[2]};
  const double distance = Length(v);
  // Written as a negated <= so that a NaN distance also gives 0.
  if (!(distance <= light.range)) return 0;
  // At distance 0 the vector stays zero, so the facing term is 0 and only the light's ambient term
  // is added.
  if (distance > 0) v[0] /= distance, v[1] /= distance, v[2] /= distance;
  toLight[0] = v[0], toLight[1] = v[1], toLight[2] = v[2];
  // With attenuation {1, 0, 0} the denominator is 1 and the factor is 1; with {0, 0.5, 0} at
  // distance 4 it is 2, so the factor is 0.5.
  const double denominator =
      light.attenuation[0] + light.attenuation[1] * distance + light.attenuation[2] * distance * distance;
  // No attenuation given at all reads as none rather than as an infinite light.
  double factor = denominator > 0 ? 1 / denominator : 1;
  if (light.type == kLightSpot) {
    // The cosine between the spot axis and the direction from the light to the point.
    const double rho = -Dot(v, light.spotAxis);
    if (rho <= light.cosHalfPhi) return 0;
    if (rho <= light.cosHalfTheta) {
      // This is reached only with cosHalfPhi < rho <= cosHalfTheta, so the divisor is above 0. For
      // example, phi cosine 0.5, theta cosine 0.9 and rho 0.7 give 0.5, and falloff 2 makes it
      // 0.25.
      const double inCone = (rho - light.cosHalfPhi) / (light.cosHalfTheta - light.cosHalfPhi);
      factor *= light.falloff == 1 ? inCone : std::pow(inCone, light.falloff);
    }
  }
  return factor;
}

void LightVertex(const VertexSetup& s, const double p[3], const double n[3], ClipVertex& out) {
  const Material& m = s.material;
  // Emissive plus the material's ambient times the AMBIENT state, before any light.
  double colour[3] = {m.emissive.r + m.ambient.r * s.ambient[0], m.emissive.g + m.ambient.g * s.ambient[1],
                      m.emissive.b + m.ambient.b * s.ambient[2]};
  const double diffuse[3] = {m.diffuse.r, m.diffuse.g, m.diffuse.b};
  const double ambient[3] = {m.ambient.r, m.ambient.g, m.ambient.b};
  for (int i = 0; i < s.lightCount; ++i) {
    const EyeLight& light = s.lights[i];
    double toLight[3] = {light.toLight[0], light.toLight[1], light.toLight[2]};
    // Directional lights keep factor 1 and the toLight prepared in eye space; positioned lights
    // overwrite toLight.
    const double factor = light.type == kLightDirectional ? 1 : PositionedTerms(light, p, toLight);
    // A light out of range or outside its cone adds nothing, not even its ambient term.
    if (factor == 0) continue;
    const double facing = std::max(0.0, Dot(n, toLight));
    for (int c = 0; c < 3; ++c) {
      colour[c] += factor * (diffuse[c] * light.diffuse[c] * facing + ambient[c] * light.ambient[c]);
    }
  }
  // Clamped only after every light is summed; alpha comes from the material's diffuse alpha alone.
  out.r = Unit(colour[0]), out.g = Unit(colour[1]), out.b = Unit(colour[2]);
  out.a = Unit(m.diffuse.a);
}

float FogFactor(const VertexSetup& s, double depth) {
  double f = 1;
  switch (s.fogMode) {
    case kFogLinear:
      // fogStart 10, fogEnd 50 and depth 30 give (50 - 30) / 40 = 0.5. When start equals end, fog
      // becomes a step: 1 before the end, 0 from it on.
      f = s.fogEnd != s.fogStart ? (s.fogEnd - depth) / (s.fogEnd - s.fogStart) : (depth < s.fogEnd ? 1 : 0);
      break;
    case kFogExp:
      f = std::exp(-s.fogDensity * depth);
      break;
    case kFogExp2:
      f = std::exp(-(s.fogDensity * depth) * (s.fogDensity * depth));
      break;
    default:
      break;
  }
  // Depths before fogStart give more than 1 and depths past fogEnd less than 0; both are clamped.
  return Unit(f);
}

}  // namespace

Matrix64 Widened(const Matrix& m) {
  Matrix64 out;
  for (std::size_t i = 0; i < 16; ++i) out[i] = m[i];
  return out;
}

Matrix64 Product(const Matrix64& a, const Matrix64& b) {
  Matrix64 out;
  // For row vectors, p x (a x b) applies a first, so world, view, projection multiply in that
  // order.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += a[static_cast<std::size_t>(r * 4 + k)] * b[static_cast<std::size_t>(k * 4 + c)];
      out[static_cast<std::size_t>(r * 4 + c)] = sum;
    }
  }
  return out;
}

void NormalMatrix(const Matrix64& m, double out[9]) {
  auto e = [&m](int r, int c) { return m[static_cast<std::size_t>(r * 4 + c)]; };
  // Cofactors of the 3x3 part: the inverse transpose is the cofactor matrix over the determinant.
  double cofactor[9] = {e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1), e(1, 2) * e(2, 0) - e(1, 0) * e(2, 2),
                        e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0), e(0, 2) * e(2, 1) - e(0, 1) * e(2, 2),
                        e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0), e(0, 1) * e(2, 0) - e(0, 0) * e(2, 1),
                        e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1), e(0, 2) * e(1, 0) - e(0, 0) * e(1, 2),
                        e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0)};
  const double determinant = e(0, 0) * cofactor[0] + e(0, 1) * cofactor[1] + e(0, 2) * cofactor[2];
  // A singular 3x3 gives zero normals, which make every diffuse facing term 0.
  for (int i = 0; i < 9; ++i) out[i] = determinant != 0 ? cofactor[i] / determinant : 0;
}

EyeLight LightInEyeSpace(const Light& light, const Matrix64& view) {
  EyeLight eye;
  eye.type = light.type;
  eye.diffuse[0] = light.diffuse.r, eye.diffuse[1] = light.diffuse.g, eye.diffuse[2] = light.diffuse.b;
  eye.ambient[0] = light.ambient.r, eye.ambient[1] = light.ambient.g, eye.ambient[2] = light.ambient.b;
  const double position[3] = {light.position.x, light.position.y, light.position.z};
  const double direction[3] = {light.direction.x, light.direction.y, light.direction.z};
  // The position moves as a point, the direction as a direction, so the view's translation moves
  // only the position.
  RowTimes(position, 1, view, eye.position);
  double axis[3];
  RowTimes(direction, 0, view, axis);
  Normalise(axis);
  eye.spotAxis[0] = axis[0], eye.spotAxis[1] = axis[1], eye.spotAxis[2] = axis[2];
  // Directional lights use the reverse of the shining direction as is.
  eye.toLight[0] = -axis[0], eye.toLight[1] = -axis[1], eye.toLight[2] = -axis[2];
  eye.range = light.range;
  eye.attenuation[0] = light.attenuation0, eye.attenuation[1] = light.attenuation1;
  eye.attenuation[2] = light.attenuation2;
  // std::cos reads theta and phi as radians; halving the full cone angles gives the cosines rho is
  // compared against.
  eye.cosHalfTheta = std::cos(light.theta / 2.0);
  eye.cosHalfPhi = std::cos(light.phi / 2.0);
  eye.falloff = light.falloff;
  return eye;
}

void TransformAndLight(const VertexSetup& s, const Vertex* in, int count, ClipVertex* out) {
  const Matrix64& m = s.worldViewProjection;
  for (int i = 0; i < count; ++i) {
    const Vertex& v = in[i];
    ClipVertex& o = out[i];
    const double p[3] = {v.x, v.y, v.z};
    double clip[4];
    for (int c = 0; c < 4; ++c)
      clip[c] = p[0] * m[static_cast<std::size_t>(c)] + p[1] * m[static_cast<std::size_t>(4 + c)] +
                p[2] * m[static_cast<std::size_t>(8 + c)] + m[static_cast<std::size_t>(12 + c)];
    o.x = static_cast<float>(clip[0]), o.y = static_cast<float>(clip[1]);
    o.z = static_cast<float>(clip[2]), o.w = static_cast<float>(clip[3]);
    o.u = v.u, o.v = v.v;
    // Validity rests on the position alone; colour and fog are still filled in.
    o.valid = std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z) && std::isfinite(o.w);
    double eye[3] = {0, 0, 0};
    // The eye position is computed only when lighting or fog will read it.
    if (s.lighting || s.fog) RowTimes(p, 1, s.worldView, eye);
    if (s.lighting) {
      const double normal[3] = {v.nx, v.ny, v.nz};
      double n[3];
      for (int c = 0; c < 3; ++c) {
        // The normal is multiplied by the inverse transpose so it stays perpendicular to the
        // surface under non-uniform scaling.
        n[c] = normal[0] * s.normalMatrix[c] + normal[1] * s.normalMatrix[3 + c] +
               normal[2] * s.normalMatrix[6 + c];
      }
      if (s.normalizeNormals) Normalise(n);
      LightVertex(s, eye, n, o);
    } else {
      // Without lighting every vertex is opaque white.
      o.r = o.g = o.b = o.a = 1;
    }
    // Fog reads eye-space z, the depth along the view axis, not the distance to the eye.
    o.fog = s.fog ? FogFactor(s, eye[2]) : 1;
  }
}

}  // namespace qm::platform
