// Texturing by point sampling: exact texels, the address modes, perspective-correct coordinates,
// and the colour key that kills pixels without writing Z.
#include "tests/platform/raster_fixture.h"

namespace qm::platform {
namespace {

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

class RasterTexture : public RasterTest {
 protected:
  // A texture of the test's format with the texels given row by row.
  Surface* Texture(int width, int height, const std::vector<Rgb>& texels) {
    Surface* texture = Make(width, height, 0, PixelFormat::Dxt5, kCapsTexture);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        texture->SetPixelAt(x, y, PackRgb(Format(), texels[static_cast<std::size_t>(y * width + x)]));
      }
    }
    return texture;
  }
};

TEST_P(RasterTexture, PointSamplingShowsTheExactTexels) {
  MakeDevice();
  ASSERT_EQ(device_->SetTexture(0, Texture(2, 2, {kRed, kGreen, kBlue, kWhite})), DisplayResult::Ok);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(4, 4, kRed, 0));
  EXPECT_TRUE(ColourIs(60, 4, kGreen, 0));
  EXPECT_TRUE(ColourIs(4, 44, kBlue, 0));
  EXPECT_TRUE(ColourIs(60, 44, kWhite, 0));
  EXPECT_TRUE(ColourIs(31, 23, kRed, 0));
  EXPECT_TRUE(ColourIs(32, 24, kWhite, 0));
  // The texture modulates the lit colour; without one the colour shows alone.
  device_->SetRenderState(kRenderLighting, 1);
  device_->SetRenderState(kRenderAmbient, 0xFFFFFF);
  device_->SetMaterial(MaterialOf(0, 0.5f));
  device_->Clear({}, kClearZBuffer, 0, 1, 0);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(60, 4, {0, 128, 0}));
  ASSERT_EQ(device_->SetTexture(0, nullptr), DisplayResult::Ok);
  device_->Clear({}, kClearZBuffer, 0, 1, 0);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(60, 4, {128, 128, 128}));
  EXPECT_EQ(device_->SetTexture(1, target_), DisplayResult::InvalidParams);  // stage 0 only
}

TEST_P(RasterTexture, AddressModesRepeatReflectOrStretch) {
  struct Case {
    uint32_t mode;
    Rgb quarters[4];
  };
  const Case cases[] = {{1, {kRed, kGreen, kRed, kGreen}},     // WRAP
                        {2, {kRed, kGreen, kGreen, kRed}},     // MIRROR
                        {3, {kRed, kGreen, kGreen, kGreen}}};  // CLAMP
  for (const Case& c : cases) {
    MakeDevice();
    ASSERT_EQ(device_->SetTexture(0, Texture(2, 1, {kRed, kGreen})), DisplayResult::Ok);
    device_->SetTextureStageState(0, kStageAddressBoth, c.mode);
    std::vector<Vertex> quad = Quad(-1, -1, 1, 1, 0.5f);
    for (Vertex& v : quad) v.u *= 2;  // u from 0 to 2 across the screen
    ASSERT_EQ(Draw(quad), DisplayResult::Ok);
    for (int quarter = 0; quarter < 4; ++quarter) {
      EXPECT_TRUE(ColourIs(8 + 16 * quarter, 24, c.quarters[quarter], 0))
          << "mode " << c.mode << " quarter " << quarter;
    }
    DropDevice();
  }
}

TEST_P(RasterTexture, CoordinatesFollowThePerspective) {
  MakeDevice();
  device_->SetTransform(kTransformProjection, PerspectiveProjection(1, 100));
  device_->SetRenderState(kRenderCullMode, kCullModeNone);
  ASSERT_EQ(device_->SetTexture(0, Texture(1, 2, {kGreen, kRed})), DisplayResult::Ok);
  // A slope from y -1 at depth 2 (v = 1, red) up to y 1 at depth 6 (v = 0, green): its middle,
  // y 0 at depth 4, is seen at the screen's centre row, well above the middle of the two edges.
  const std::vector<Vertex> slope = {{-4, 1, 6, 0, 0, -1, 0, 0},
                                     {4, 1, 6, 0, 0, -1, 1, 0},
                                     {4, -1, 2, 0, 0, -1, 1, 1},
                                     {-4, -1, 2, 0, 0, -1, 0, 1}};
  ASSERT_EQ(Draw(slope), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(32, 26, kRed, 0));    // just below the centre row: the near half
  EXPECT_TRUE(ColourIs(32, 22, kGreen, 0));  // just above it: the far half
}

TEST_P(RasterTexture, KeyedTexelsLeaveTheBackgroundAndWriteNoZ) {
  MakeDevice();
  device_->SetRenderState(kRenderLighting, 1);
  device_->SetRenderState(kRenderAmbient, 0xFFFFFF);
  Material blue;
  blue.ambient = {0, 0, 1, 0};
  device_->SetMaterial(blue);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.75f)), DisplayResult::Ok);  // the background, far away
  device_->SetRenderState(kRenderLighting, 0);
  Surface* texture = Texture(2, 1, {Rgb{0, 0, 0}, kWhite});
  texture->SetColorKey({0, 0});
  ASSERT_EQ(device_->SetTexture(0, texture), DisplayResult::Ok);
  device_->SetRenderState(kRenderColorKeyEnable, 1);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.25f)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(8, 24, kBlue, 0));
  EXPECT_TRUE(ColourIs(56, 24, kWhite, 0));
  // An object between the two shows through where the key left no Z.
  ASSERT_EQ(device_->SetTexture(0, nullptr), DisplayResult::Ok);
  device_->SetRenderState(kRenderLighting, 1);
  Material red;
  red.ambient = {1, 0, 0, 0};
  device_->SetMaterial(red);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.5f)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(8, 24, kRed, 0));
  EXPECT_TRUE(ColourIs(56, 24, kWhite, 0));
  // Without COLORKEYENABLE the black texels draw.
  device_->SetRenderState(kRenderColorKeyEnable, 0);
  device_->SetRenderState(kRenderLighting, 0);
  ASSERT_EQ(device_->SetTexture(0, texture), DisplayResult::Ok);
  device_->Clear({}, kClearZBuffer, 0, 1, 0);
  ASSERT_EQ(Draw(Quad(-1, -1, 1, 1, 0.25f)), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(8, 24, {0, 0, 0}, 0));
}

QM_ALL_SURFACE_FORMATS(RasterTexture);

}  // namespace
}  // namespace qm::platform
