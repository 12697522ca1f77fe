// Texture filtering and mip levels, the texture formats sampled with their alpha, colour keys of
// every format (DXT1's transparent black among them), and textures decoded again after each change.
#include <cstring>

#include "platform/display/dxt_blocks.h"
#include "platform/display/palette.h"
#include "tests/platform/raster_fixture.h"

namespace qm::platform {
namespace {

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

uint32_t Argb(Rgb c, uint32_t alpha = 0xFF) {
  return alpha << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

class RasterFiltering : public RasterTest {
 protected:
  // A texture surface (released at the end of the test) of `levels` mip levels, each filled with
  // the colour `colours` gives for it.
  Surface* Texture(PixelFormat format, int width, int height, const std::vector<uint32_t>& argbLevels = {}) {
    SurfaceDesc desc{width, height, format, kCapsTexture};
    if (argbLevels.size() > 1) {
      desc.caps |= kCapsMipMap;
      desc.mipLevels = static_cast<int>(argbLevels.size());
    }
    Surface* texture = nullptr;
    EXPECT_EQ(Surface::Create(desc, texture), DisplayResult::Ok);
    made_.push_back(texture);
    Surface* level = texture;
    for (uint32_t argb : argbLevels) {
      EXPECT_EQ(level->Fill(nullptr, ArgbToPixel(format, argb)), DisplayResult::Ok);
      Surface* next = nullptr;
      if (level->GetAttachedSurface(kCapsMipMap, next) != DisplayResult::Ok) break;
      next->Release();
      level = next;
    }
    return texture;
  }

  // Writes raw bytes into a whole level (DXT blocks).
  static void WriteLevel(Surface& level, const std::vector<uint8_t>& bytes) {
    LockedRect locked;
    ASSERT_EQ(level.Lock(nullptr, 0, locked), DisplayResult::Ok);
    ASSERT_LE(bytes.size(), locked.linearSize);
    std::memcpy(locked.bits, bytes.data(), bytes.size());
    ASSERT_EQ(level.Unlock(), DisplayResult::Ok);
  }

  // A screen-filling quad with u from 0 to `uEnd` and v from 0 to `vEnd`.
  DisplayResult DrawScaled(float uEnd, float vEnd, float z = 0.5f) {
    std::vector<Vertex> quad = Quad(-1, -1, 1, 1, z);
    for (Vertex& v : quad) v.u *= uEnd, v.v *= vEnd;
    return Draw(quad);
  }

  void SetFilters(uint32_t magnify, uint32_t minify, uint32_t mip) {
    device_->SetTextureStageState(0, kStageMagFilterId, magnify);
    device_->SetTextureStageState(0, kStageMinFilterId, minify);
    device_->SetTextureStageState(0, kStageMipFilterId, mip);
  }
};

// A 2x2 checker magnified over the screen: pixel (16, 12) lies on the first texel's centre, the
// screen's centre (32, 24) between all four. Linear filtering takes effect only as the
// magnifying filter, and only on a device that reports it.
TEST_P(RasterFiltering, LinearFilteringMixesTheFourNearestTexels) {
  struct Case {
    const char* name;
    bool weak;
    uint32_t magnify, minify;
    Rgb centre;
  };
  const Rgb mean{127, 127, 127};  // of red, green, blue and white
  const Case cases[] = {{"point", false, kFilterValuePoint, kFilterValuePoint, kWhite},
                        {"linear", false, kFilterValueLinear, kFilterValuePoint, mean},
                        {"linear minifying only", false, kFilterValuePoint, kFilterValueLinear, kWhite},
                        {"weak device", true, kFilterValueLinear, kFilterValueLinear, kWhite}};
  for (const Case& c : cases) {
    if (c.weak) Device3DConfiguration().devices = {Device3DConfig::WeakSoftwareDevice()};
    MakeDevice();
    Surface* checker = Texture(PixelFormat::X8R8G8B8, 2, 2);
    const Rgb texels[4] = {kRed, kGreen, kBlue, kWhite};
    for (int i = 0; i < 4; ++i) checker->SetPixelAt(i % 2, i / 2, Argb(texels[i]));
    ASSERT_EQ(device_->SetTexture(0, checker), DisplayResult::Ok);
    SetFilters(c.magnify, c.minify, kMipFilterNone);
    ASSERT_EQ(DrawScaled(1, 1), DisplayResult::Ok);
    EXPECT_TRUE(ColourIs(16, 12, kRed, 1)) << c.name;
    EXPECT_TRUE(ColourIs(32, 24, c.centre, 2)) << c.name;
    EXPECT_TRUE(ColourIs(48, 36, kWhite, 1)) << c.name;
    DropDevice();
    ResetDevice3DConfiguration();
  }
}

// A 16x16 texture whose five levels hold one colour each, drawn with u and v scaled so that a
// pixel covers a known number of level-0 texels: 2 to the level of detail.
TEST_P(RasterFiltering, MipLevelsFollowTheMinification) {
  const std::vector<uint32_t> levels = {Argb(kRed), Argb(kGreen), Argb(kBlue), Argb(kWhite), Argb(kBlack)};
  struct Case {
    const char* name;
    float texelsPerPixel;
    uint32_t mipFilter;
    int levelCount;  // of the chain made
    Rgb expected;
  };
  const Case cases[] = {
      {"magnified", 0.5f, kMipFilterPoint, 5, kRed},
      {"one to one", 1, kMipFilterPoint, 5, kRed},
      {"four to one", 4, kMipFilterPoint, 5, kBlue},
      {"without mip filter", 4, kMipFilterNone, 5, kRed},
      {"nearest of 1.4", 2.639f, kMipFilterPoint, 5, kGreen},
      {"nearest of 1.6", 3.031f, kMipFilterPoint, 5, kBlue},
      {"between 1 and 2", 2.828f, kMipFilterLinear, 5, {0, 127, 127}},
      {"beyond the last", 1024, kMipFilterLinear, 5, kBlack},
      {"a chain of three", 1024, kMipFilterPoint, 3, kBlue},
  };
  for (const Case& c : cases) {
    MakeDevice();
    const std::vector<uint32_t> chain(levels.begin(), levels.begin() + c.levelCount);
    ASSERT_EQ(device_->SetTexture(0, Texture(PixelFormat::R5G6B5, 16, 16, chain)), DisplayResult::Ok);
    SetFilters(kFilterValuePoint, kFilterValuePoint, c.mipFilter);
    // 64 x 48 pixels: u to 4 t and v to 3 t give t level-0 texels per pixel both ways.
    ASSERT_EQ(DrawScaled(4 * c.texelsPerPixel, 3 * c.texelsPerPixel), DisplayResult::Ok);
    EXPECT_TRUE(ColourIs(32, 24, c.expected, 4)) << c.name;
    EXPECT_TRUE(ColourIs(3, 40, c.expected, 4)) << c.name;
    DropDevice();
  }
}

// Each texture format shows its colour (its channels widened to 8 bits, white staying white), and
// its alpha is the source alpha of blending: white
// texels at about half alpha over mid-grey with (SRCALPHA, INVSRCALPHA).
TEST_P(RasterFiltering, TextureFormatsSampleTheirColourAndAlpha) {
  struct Case {
    PixelFormat format;
    uint32_t pixel;
    Rgb expected;  // c a + 128 (1 - a)
  };
  const Case cases[] = {{PixelFormat::X8R8G8B8, 0x00FFFFFF, kWhite},
                        {PixelFormat::X1R5G5B5, 0x7FFF, kWhite},
                        {PixelFormat::A8R8G8B8, 0x80FFFFFF, {192, 192, 192}},
                        {PixelFormat::A4R4G4B4, 0x8FFF, {196, 196, 196}},
                        {PixelFormat::A1R5G5B5, 0x7FFF, {128, 128, 128}},
                        {PixelFormat::A1R5G5B5, 0xFFFF, kWhite},
                        {PixelFormat::R5G6B5, 0xFFFF, kWhite}};
  for (const Case& c : cases) {
    MakeDevice();
    ASSERT_EQ(target_->Fill(nullptr, Pack(128, 128, 128)), DisplayResult::Ok);
    Surface* texture = Texture(c.format, 1, 1);
    texture->SetPixelAt(0, 0, c.pixel);
    ASSERT_EQ(device_->SetTexture(0, texture), DisplayResult::Ok);
    device_->SetRenderState(kRenderAlphaBlendEnable, 1);
    device_->SetRenderState(kRenderSrcBlend, kBlendValueSrcAlpha);
    device_->SetRenderState(kRenderDestBlend, kBlendValueInvSrcAlpha);
    ASSERT_EQ(DrawScaled(1, 1), DisplayResult::Ok);
    EXPECT_TRUE(ColourIs(20, 20, c.expected, 2)) << PixelFormatName(c.format);
    DropDevice();
  }
}

// Palettised textures show their palette's entries; one without a palette cannot be sampled and
// draws as no texture (white), reading nothing.
TEST_P(RasterFiltering, PalettisedTexturesShowTheirPalette) {
  MakeDevice();
  Surface* texture = Texture(PixelFormat::P8, 2, 1);
  texture->SetPixelAt(0, 0, 0);
  texture->SetPixelAt(1, 0, 200);
  ASSERT_EQ(device_->SetTexture(0, texture), DisplayResult::Ok);
  ASSERT_EQ(DrawScaled(1, 1), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(8, 24, kWhite, 0));
  std::array<Rgb, 256> entries{};
  entries[0] = kGreen;
  entries[200] = kBlue;
  Palette* palette = CreatePalette(entries);
  texture->SetPalette(palette);
  ASSERT_EQ(DrawScaled(1, 1), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(8, 24, kGreen, 0));
  EXPECT_TRUE(ColourIs(56, 24, kBlue, 0));
  // A changed entry shows at the next draw.
  palette->entries[200] = kRed;
  ASSERT_EQ(DrawScaled(1, 1, 0.25f), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(56, 24, kRed, 0));
  palette->Release();
}

// The device decodes a level once and again after each change of it: a lock, a fill, a blit, a
// pixel written, a new colour key.
TEST_P(RasterFiltering, ChangedTexturesAreDecodedAgain) {
  MakeDevice(0);
  Surface* texture = Texture(PixelFormat::A4R4G4B4, 2, 2, {Argb(kRed)});
  ASSERT_EQ(device_->SetTexture(0, texture), DisplayResult::Ok);
  device_->SetRenderState(kRenderColorKeyEnable, 1);
  auto centreAfter = [&](const std::function<void()>& change) {
    change();
    EXPECT_EQ(target_->Fill(nullptr, Pack(0, 0, 128)), DisplayResult::Ok);
    EXPECT_EQ(DrawScaled(1, 1), DisplayResult::Ok);
    return At(32, 24);
  };
  centreAfter([] {});
  EXPECT_TRUE(ColourIs(32, 24, kRed, 0));
  centreAfter([&] {
    LockedRect locked;
    ASSERT_EQ(texture->Lock(nullptr, 0, locked), DisplayResult::Ok);
    for (int y = 0; y < 2; ++y) {
      const uint16_t green = 0xF0F0;
      std::memcpy(locked.bits + y * locked.pitch, &green, 2);
      std::memcpy(locked.bits + y * locked.pitch + 2, &green, 2);
    }
    ASSERT_EQ(texture->Unlock(), DisplayResult::Ok);
  });
  EXPECT_TRUE(ColourIs(32, 24, kGreen, 0));
  centreAfter([&] { ASSERT_EQ(texture->Fill(nullptr, 0xF00F), DisplayResult::Ok); });
  EXPECT_TRUE(ColourIs(32, 24, kBlue, 0));
  Surface* white = Texture(PixelFormat::X8R8G8B8, 1, 1, {Argb(kWhite)});
  centreAfter([&] { ASSERT_EQ(texture->Blt(nullptr, white, nullptr, 0), DisplayResult::Ok); });
  EXPECT_TRUE(ColourIs(32, 24, kWhite, 0));
  centreAfter([&] { texture->SetColorKey({0xFFFF, 0xFFFF}); });
  EXPECT_TRUE(ColourIs(32, 24, {0, 0, 128}, 0));  // keyed: the background stays
  centreAfter([&] { texture->SetPixelAt(1, 1, 0xF000); });
  EXPECT_TRUE(ColourIs(32, 24, kBlack, 0));
}

// A DXT1 block in three-colour mode (first end colour below the second): its fourth colour is
// transparent black, decoded with alpha 0 and keyed by a black key; the others are opaque.
TEST_P(RasterFiltering, ThreeColourDxt1TransparentBlackIsKeyBlack) {
  // Ends blue (0x001F) and red (0xF800); the top row index 3, the others index 1 (red).
  const std::vector<uint8_t> block = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0x55, 0x55, 0x55};
  MakeDevice();
  Surface* texture = Texture(PixelFormat::Dxt1, 4, 4);
  WriteLevel(*texture, block);
  std::vector<uint32_t> texels;
  DecodeDxtTexels(*texture, texels);
  ASSERT_EQ(texels.size(), 16u);
  EXPECT_EQ(texels[0], 0u);
  EXPECT_EQ(texels[4], 0xFFFF0000u);
  EXPECT_EQ(DecodeDxtSurface(*texture)[3], kBlack);
  ASSERT_EQ(target_->Fill(nullptr, Pack(0, 0, 255)), DisplayResult::Ok);
  texture->SetColorKey({0, 0});
  ASSERT_EQ(device_->SetTexture(0, texture), DisplayResult::Ok);
  device_->SetRenderState(kRenderColorKeyEnable, 1);
  ASSERT_EQ(DrawScaled(1, 1), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(30, 4, kBlue, 0));  // the transparent row: the background stays
  EXPECT_TRUE(ColourIs(30, 30, kRed, 0));
  // Under bilinear filtering the nearest texel decides: the row next to the keyed one draws,
  // its colour mixed with the key's black.
  SetFilters(kFilterValueLinear, kFilterValueLinear, kMipFilterNone);
  ASSERT_EQ(target_->Fill(nullptr, Pack(0, 0, 255)), DisplayResult::Ok);
  device_->Clear({}, kClearZBuffer, 0, 1, 0);
  ASSERT_EQ(DrawScaled(1, 1), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(30, 11, kBlue, 0));
  EXPECT_TRUE(ColourIs(30, 13, {148, 0, 0}, 3));  // 0.58 of the way from the black row to red
  EXPECT_TRUE(ColourIs(30, 30, kRed, 0));
}

// DXT5's alpha block: two end alphas with six steps between them; DXT3's explicit 4-bit alphas.
TEST(DxtAlpha, InterpolatedAndExplicitAlphasDecode) {
  Surface* dxt5 = nullptr;
  ASSERT_EQ(Surface::Create({4, 4, PixelFormat::Dxt5, kCapsTexture}, dxt5), DisplayResult::Ok);
  // Alphas 255 and 0; three index bits per texel from bit 0: texel 0 index 0, texel 1 index 1,
  // texel 2 index 2, the others index 7.
  uint64_t indices = 0;
  for (int i = 0; i < 16; ++i) indices |= static_cast<uint64_t>(i < 3 ? i : 7) << (3 * i);
  uint8_t block[16] = {255, 0};
  for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(indices >> (8 * i));
  LockedRect locked;
  ASSERT_EQ(dxt5->Lock(nullptr, 0, locked), DisplayResult::Ok);
  std::memcpy(locked.bits, block, 16);
  dxt5->Unlock();
  std::vector<uint32_t> texels;
  DecodeDxtTexels(*dxt5, texels);
  EXPECT_EQ(texels[0] >> 24, 255u);
  EXPECT_EQ(texels[1] >> 24, 0u);
  EXPECT_EQ(texels[2] >> 24, (6u * 255) / 7);
  EXPECT_EQ(texels[3] >> 24, (1u * 255) / 7);
  dxt5->Release();

  Surface* dxt3 = nullptr;
  ASSERT_EQ(Surface::Create({4, 4, PixelFormat::Dxt3, kCapsTexture}, dxt3), DisplayResult::Ok);
  ASSERT_EQ(dxt3->Lock(nullptr, 0, locked), DisplayResult::Ok);
  std::memset(locked.bits, 0, 16);
  locked.bits[0] = 0x5F;  // texel 0 alpha 15, texel 1 alpha 5
  dxt3->Unlock();
  DecodeDxtTexels(*dxt3, texels);
  EXPECT_EQ(texels[0] >> 24, 0xFFu);
  EXPECT_EQ(texels[1] >> 24, 0x55u);
  EXPECT_EQ(texels[2] >> 24, 0u);
  dxt3->Release();
}

// Textures smaller than a block, chains that stop early or hold a level of another size, and
// mip filtering of a texture without a chain all draw from the levels there are.
TEST_P(RasterFiltering, ShortChainsAndTinyLevelsDrawWithinTheirLevels) {
  MakeDevice();
  Surface* tiny = Texture(PixelFormat::Dxt5, 1, 1);
  // One block: both ends green, every index 0, alpha opaque.
  WriteLevel(*tiny, {255, 255, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0});
  ASSERT_EQ(device_->SetTexture(0, tiny), DisplayResult::Ok);
  SetFilters(kFilterValueLinear, kFilterValueLinear, kMipFilterLinear);
  ASSERT_EQ(DrawScaled(200, 200), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(32, 24, kGreen, 0));
  // A level attached by hand that does not halve its parent ends the chain there.
  Surface* base = Texture(PixelFormat::X8R8G8B8, 8, 8, {Argb(kRed)});
  SurfaceDesc mipDesc{8, 8, PixelFormat::X8R8G8B8, kCapsTexture | kCapsMipMap};
  Surface* mip = nullptr;
  ASSERT_EQ(Surface::Create(mipDesc, mip), DisplayResult::Ok);
  made_.push_back(mip);
  ASSERT_EQ(mip->Fill(nullptr, Argb(kBlue)), DisplayResult::Ok);
  ASSERT_EQ(base->AddAttachedSurface(mip), DisplayResult::Ok);
  ASSERT_EQ(device_->SetTexture(0, base), DisplayResult::Ok);
  SetFilters(kFilterValuePoint, kFilterValuePoint, kMipFilterPoint);
  device_->Clear({}, kClearZBuffer, 0, 1, 0);
  ASSERT_EQ(DrawScaled(64, 48), DisplayResult::Ok);
  EXPECT_TRUE(ColourIs(32, 24, kRed, 0));
}

QM_ALL_SURFACE_FORMATS(RasterFiltering);

}  // namespace
}  // namespace qm::platform
