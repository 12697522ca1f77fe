// The rasteriser's lighting, fog and blending against their formulas: colour =
// clamp(Ma x AMBIENT + sum of Md x Ld x attenuation x spot x max(0, N.L)), linear fog from 0,
// and s x Fs + d x Fd. Values are computed from the formulas, never taken from our own output.
#include <cmath>

#include "tests/platform/raster_fixture.h"

namespace qm::platform {
namespace {

Light Directional(float x, float y, float z) {
  Light light;
  light.type = kLightDirectional;
  light.diffuse = {1, 1, 1, 0};
  light.direction = {x, y, z};
  return light;
}

Light Positioned(uint32_t type, float x, float y, float z, float range) {
  Light light;
  light.type = type;
  light.diffuse = {1, 1, 1, 0};
  light.position = {x, y, z};
  light.range = range;
  light.attenuation0 = 1;
  light.attenuation2 = 9 / (range * range);  // as the system's lights set it
  light.falloff = 1;
  return light;
}

struct LightingCase {
  const char* name;
  Material material;
  Light light;
  float normalLength;
  bool normalize;
  float expected;  // 0..1, every channel
};

Light Rotated60() {
  const float angle = 60 * 3.14159265f / 180;
  return Directional(std::sin(angle), 0, std::cos(angle));
}

// The plane faces the viewer at eye depth 50 (normal -Z); the view looks along +Z.
const LightingCase kLightingCases[] = {
    {"FacingLight", MaterialOf(0.5f, 0.5f), Directional(0, 0, 1), 1, true, 1.0f},
    {"LightTurned60Degrees", MaterialOf(0.5f, 0.5f), Rotated60(), 1, true, 0.75f},
    {"LightBehindThePlane", MaterialOf(0.5f, 0.5f), Directional(0, 0, -1), 1, true, 0.5f},
    // Range 300 at distance 100: 1 / (1 + 0.0001 x 100^2) = 0.5.
    {"PointLightHalfway", MaterialOf(1, 0), Positioned(kLightPoint, 0, 0, -50, 300), 1, true, 0.5f},
    {"PointLightOutOfRange", MaterialOf(1, 0), Positioned(kLightPoint, 0, 0, -50, 99), 1, true, 0.0f},
    {"HalvedNormalsKept", MaterialOf(0.5f, 0.5f), Directional(0, 0, 1), 0.5f, false, 0.75f},
    {"HalvedNormalsRenormalised", MaterialOf(0.5f, 0.5f), Directional(0, 0, 1), 0.5f, true, 1.0f},
    {"DoubledNormalsClamp", MaterialOf(0.5f, 0.5f), Directional(0, 0, 1), 2, false, 1.0f},
};

class RasterLighting : public RasterTest {
 protected:
  void Light(const qm::platform::Light& light) {
    ASSERT_EQ(device_->SetLight(7, light), DisplayResult::Ok);
    ASSERT_EQ(device_->LightEnable(7, true), DisplayResult::Ok);
  }
  void LitScene() {
    MakeDevice();
    device_->SetRenderState(kRenderLighting, 1);
    device_->SetRenderState(kRenderAmbient, 0xFFFFFF);
    device_->SetTransform(kTransformProjection, FlatProjection(100));
  }
};

TEST_P(RasterLighting, LightsFollowTheFormula) {
  for (const LightingCase& c : kLightingCases) {
    LitScene();
    device_->SetMaterial(c.material);
    device_->SetRenderState(kRenderNormalizeNormals, c.normalize ? 1 : 0);
    Light(c.light);
    // The view is the identity: world space is eye space.
    ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 50, c.normalLength)), DisplayResult::Ok);
    const auto value = static_cast<uint8_t>(std::lround(c.expected * 255));
    EXPECT_TRUE(ColourIs(32, 24, {value, value, value})) << c.name;
    DropDevice();
  }
}

TEST_P(RasterLighting, ThePointLightsDistanceIsTakenInEyeSpace) {
  LitScene();
  device_->SetMaterial(MaterialOf(1, 0));
  // The camera 30 units back: the plane at world z 20 is at eye depth 50, the light at world -80
  // is 100 away from it.
  Matrix view = IdentityMatrix();
  view[14] = 30;
  device_->SetTransform(kTransformView, view);
  Light(Positioned(kLightPoint, 0, 0, -80, 300));
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 20)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(32, 24, {128, 128, 128}));
}

TEST_P(RasterLighting, SpotLightsLightTheirConeOnly) {
  LitScene();
  device_->SetMaterial(MaterialOf(1, 0));
  qm::platform::Light spot = Positioned(kLightSpot, 0, 0, 49, 300);
  spot.attenuation2 = 0;
  spot.direction = {0, 0, 1};
  spot.theta = 0.2f, spot.phi = 0.4f;
  Light(spot);
  // A finely divided plane, so that the cone's edge falls between vertices close together.
  std::vector<Vertex> grid;
  std::vector<uint16_t> indices;
  constexpr int kCells = 32;
  for (int j = 0; j <= kCells; ++j) {
    for (int i = 0; i <= kCells; ++i) {
      const float x = -1 + 2.0f * static_cast<float>(i) / kCells,
                  y = -1 + 2.0f * static_cast<float>(j) / kCells;
      grid.push_back({x, y, 50, 0, 0, -1, 0, 0});
    }
  }
  for (int j = 0; j < kCells; ++j) {
    for (int i = 0; i < kCells; ++i) {
      const auto at = [](int x, int y) { return static_cast<uint16_t>(y * (kCells + 1) + x); };
      indices.insert(indices.end(),
                     {at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), at(i, j + 1), at(i + 1, j), at(i, j)});
    }
  }
  ASSERT_EQ(Draw(grid, indices), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(32, 24, {255, 255, 255}, 2));  // on the axis: inside theta
  EXPECT_TRUE(ColourIs(2, 2, {0, 0, 0}, 2));          // far outside phi
}

TEST_P(RasterLighting, GouraudShadingBlendsTheVertexColours) {
  LitScene();
  device_->SetMaterial(MaterialOf(1, 0));
  // Normals turned from the light on the right: the colour falls from 1 at the left edge to 0 at
  // the right, linearly across the screen.
  std::vector<Vertex> quad = Quad(-1, -1, 1, 1, 50);
  for (Vertex& v : quad) v.nz = v.x < 0 ? -1.0f : 1.0f;
  Light(Directional(0, 0, 1));
  ASSERT_EQ(Draw(quad), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(0, 24, {255, 255, 255}, 2));
  EXPECT_TRUE(ColourIs(32, 24, {128, 128, 128}, 2));
  EXPECT_TRUE(ColourIs(48, 24, {64, 64, 64}, 2));
}

TEST_P(RasterLighting, LinearFogFromZeroToItsEnd) {
  MakeDevice();
  device_->SetTransform(kTransformProjection, FlatProjection(1000));
  device_->SetRenderState(kRenderFogEnable, 1);
  device_->SetRenderState(kRenderFogVertexMode, kFogLinear);
  device_->SetRenderState(kRenderFogEnd, FloatBits(100));
  device_->SetRenderState(kRenderFogColor, 0x0000FF);
  // A quarter of the fog end: 75 % of the white object, 25 % of the blue fog.
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 25)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(32, 24, {191, 191, 255}));
  // Beyond the end: all fog.
  device_->Clear({}, kClearZBuffer, 0, 1, 0);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 150)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(32, 24, {0, 0, 255}));
  // The weak device has no fog: the same draw shows the object's colour.
  DropDevice();
  Device3DConfiguration().devices = {Device3DConfig::WeakSoftwareDevice()};
  MakeDevice();
  device_->SetTransform(kTransformProjection, FlatProjection(1000));
  device_->SetRenderState(kRenderFogEnable, 1);
  device_->SetRenderState(kRenderFogVertexMode, kFogLinear);
  device_->SetRenderState(kRenderFogEnd, FloatBits(100));
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 25)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(32, 24, {255, 255, 255}));
}

TEST_P(RasterLighting, BlendFactorsOverMidGrey) {
  struct Case {
    uint32_t source, destination;
    float expected;  // s = 0.4, d = 128 / 255
  };
  const float s = 0.4f, d = 128.0f / 255;
  const Case cases[] = {
      {kBlendValueOne, kBlendValueInvSrcColor, s + d * (1 - s)},  // the ghost pair
      {kBlendValueZero, kBlendValueSrcColor, d * s},
      {kBlendValueDestColor, kBlendValueZero, s * d},
      {kBlendValueInvDestColor, kBlendValueOne, s * (1 - d) + d},
      {kBlendValueOne, kBlendValueOne, s + d},
      {kBlendValueSrcAlpha, kBlendValueInvSrcAlpha, s * 0.25f + d * 0.75f},
  };
  for (const Case& c : cases) {
    MakeDevice();
    target_->Fill(nullptr, PackRgb(Format(), {128, 128, 128}));
    device_->SetRenderState(kRenderLighting, 1);
    device_->SetRenderState(kRenderAmbient, 0xFFFFFF);
    Material m = MaterialOf(0, s);
    m.diffuse.a = 0.25f;
    device_->SetMaterial(m);
    device_->SetRenderState(kRenderAlphaBlendEnable, 1);
    device_->SetRenderState(kRenderSrcBlend, c.source);
    device_->SetRenderState(kRenderDestBlend, c.destination);
    ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
    const auto value = static_cast<uint8_t>(std::lround(std::min(c.expected, 1.0f) * 255));
    EXPECT_TRUE(ColourIs(32, 24, {value, value, value}, 2)) << c.source << "," << c.destination;
    DropDevice();
  }
}

TEST_P(RasterLighting, LightsAreRefusedWhenTheyCannotBeDrawn) {
  MakeDevice();
  qm::platform::Light zeroDirection = Directional(0, 0, 0);
  qm::platform::Light zeroRange = Positioned(kLightPoint, 0, 0, 0, 0);
  qm::platform::Light negativeRange = Positioned(kLightSpot, 0, 0, 0, -5);
  negativeRange.direction = {0, 0, 1};
  qm::platform::Light notFinite = Directional(0, 0, 1);
  notFinite.diffuse.g = std::nanf("");
  qm::platform::Light unknownType = Directional(0, 0, 1);
  unknownType.type = 9;
  for (const qm::platform::Light& bad : {zeroDirection, zeroRange, negativeRange, notFinite, unknownType}) {
    EXPECT_EQ(device_->SetLight(3, bad), DisplayResult::InvalidParams);
  }
  qm::platform::Light kept;
  EXPECT_EQ(device_->GetLight(3, kept), DisplayResult::InvalidParams);  // nothing stored
  // Any index, and enabling an index never set makes a white light along +Z.
  EXPECT_EQ(device_->SetLight(4000000000u, Directional(1, 0, 0)), DisplayResult::Ok);
  EXPECT_EQ(device_->LightEnable(123456, true), DisplayResult::Ok);
  ASSERT_EQ(device_->GetLight(123456, kept), DisplayResult::Ok);
  EXPECT_EQ(kept.type, kLightDirectional);
  EXPECT_EQ(kept.direction, (Vector3f{0, 0, 1}));
  EXPECT_TRUE(device_->LightEnabled(123456));
  EXPECT_FALSE(device_->LightEnabled(4000000000u));
  // Failures by injection.
  InjectDeviceError(DeviceOp::SetLight, DisplayResult::Generic, 1);
  EXPECT_EQ(device_->SetLight(1, Directional(0, 0, 1)), DisplayResult::Generic);
  InjectDeviceError(DeviceOp::LightEnable, DisplayResult::Generic, 1);
  EXPECT_EQ(device_->LightEnable(1, true), DisplayResult::Generic);
  EXPECT_EQ(device_->SetLight(1, Directional(0, 0, 1)), DisplayResult::Ok);
}

TEST_P(RasterLighting, ManyLightsAddUp) {
  LitScene();
  device_->SetMaterial(MaterialOf(0.05f, 0));
  for (uint32_t i = 0; i < 12; ++i) Light(Directional(0, 0, 1)), device_->LightEnable(i * 1000, true);
  // Twelve enabled lights of 0.05 each (index 7 and the made ones at 0, 1000, ... 11000).
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 50)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(32, 24, {166, 166, 166}, 2));  // 13 x 0.05 = 0.65
}

QM_ALL_SURFACE_FORMATS(RasterLighting);

}  // namespace
}  // namespace qm::platform
