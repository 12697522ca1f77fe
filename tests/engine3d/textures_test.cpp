// Texture surfaces (sizes, formats, colour keys, solid colours) and the shared texture list (keys,
// use counts, image textures, releases).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/images.h"
#include "display/number_maps.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/shared_textures.h"
#include "engine3d/texture_surfaces.h"
#include "platform/display/device3d.h"
#include "platform/files.h"

namespace qm {
namespace {

using platform::PixelFormat;
using platform::TextureFormatDesc;

// Lets the case tables name descriptors by their pixel format.
TextureFormatDesc Format(PixelFormat format) { return DescOfPixelFormat(format); }

// Replaces the device's global format list: the count is reset and then raised once per entry, so
// an empty vector leaves the device listing no texture formats.
void ListFormats(const std::vector<TextureFormatDesc>& formats) {
  DeviceCaps.textureFormatCount = 0;
  for (const TextureFormatDesc& desc : formats)
    DeviceCaps.textureFormats[static_cast<std::size_t>(DeviceCaps.textureFormatCount++)] = desc;
}

TEST(TextureSizes, FittedToSquarePowersOfTwoWithinTheDeviceLimits) {
  struct Case {
    TextureLimits limits;
    int32_t width, height;
    TextureSize fitted;
  };
  // Worked cases: 100 x 50 takes the larger side's next power of two, 128, for both sides; 2000 is
  // held to 1024; 4 x 4 is raised to 16; a limit of 32 in the first field raises 4 x 4 to 32; 256
  // in the third field holds 1000 to 256.
  const Case cases[] = {
      {{}, 100, 50, {128, 128}},
      {{}, 2000, 10, {1024, 1024}},
      {{}, 4, 4, {16, 16}},  // no reported minimum: 16
      {{}, 1, 0, {16, 16}},
      {{}, 17, 300, {512, 512}},
      {{32, 8, 0, 0}, 4, 4, {32, 32}},
      {{0, 0, 256, 64}, 1000, 10, {256, 256}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitTextureSize(c.limits, c.width, c.height), c.fitted) << c.width << " x " << c.height;
  }
}

TEST(TextureFormats, TheChoiceAndItsSubstitutes) {
  const auto all = platform::Device3DConfig::DefaultTextureFormats();
  const std::vector<TextureFormatDesc> alphaFormats = {
      Format(PixelFormat::R5G6B5), Format(PixelFormat::A1R5G5B5), Format(PixelFormat::A4R4G4B4)};
  const std::vector<TextureFormatDesc> oneBitAlpha = {Format(PixelFormat::A1R5G5B5),
                                                      Format(PixelFormat::R5G6B5)};
  const std::vector<TextureFormatDesc> noAlpha = {Format(PixelFormat::R5G6B5), Format(PixelFormat::X8R8G8B8)};
  struct Case {
    const std::vector<TextureFormatDesc>* formats;
    PixelFormat wish;
    std::optional<PixelFormat> chosen;
  };
  // A listed DXT format is taken as it is; otherwise the substitute follows the alpha bits: Dxt3
  // gets the 4-bit A4R4G4B4, Dxt1 the 1-bit A1R5G5B5, and with no alpha anywhere the first listed
  // format.
  const Case cases[] = {
      {&all, PixelFormat::Dxt1, PixelFormat::Dxt1},
      {&all, PixelFormat::Dxt5, PixelFormat::Dxt5},
      {&alphaFormats, PixelFormat::Dxt3, PixelFormat::A4R4G4B4},
      {&alphaFormats, PixelFormat::Dxt1, PixelFormat::A1R5G5B5},
      {&oneBitAlpha, PixelFormat::Dxt3, PixelFormat::A1R5G5B5},  // the most alpha bits there are
      {&noAlpha, PixelFormat::Dxt5, PixelFormat::R5G6B5},        // the first with the most (none)
      {&alphaFormats, PixelFormat::Dxt2, std::nullopt},          // premultiplied: nothing here is
      {&noAlpha, PixelFormat::A8R8G8B8, std::nullopt},
      {&all, PixelFormat::X1R5G5B5, PixelFormat::X1R5G5B5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseTexturePixelFormat(*c.formats, Format(c.wish)), c.chosen) << static_cast<int>(c.wish);
  }
  // A listed format of the depth asked for is returned; without one, another plain RGB format from
  // the list; an empty list gives none.
  EXPECT_EQ(FindTextureFormatByDepth(all, 16), PixelFormat::R5G6B5);
  EXPECT_EQ(FindTextureFormatByDepth(all, 32), PixelFormat::X8R8G8B8);
  EXPECT_EQ(FindTextureFormatByDepth(all, 24), PixelFormat::X1R5G5B5) << "the last plain RGB format";
  EXPECT_EQ(FindTextureFormatByDepth(alphaFormats, 32), PixelFormat::R5G6B5);
  EXPECT_EQ(FindTextureFormatByDepth({}, 16), std::nullopt);
  EXPECT_TRUE(IsTextureFormatSupported(all, PixelFormat::A4R4G4B4));
  EXPECT_FALSE(IsTextureFormatSupported(all, PixelFormat::R8G8B8));
}

// A display with a device at 16 or 32 bits, the engine's and the display's tables.
class TextureTest : public ::testing::TestWithParam<PixelFormat> {
 protected:
  // A 64 x 48 target in the parameter's format with a software RGB device on it; the device, back
  // buffer and format list go into the globals before the tables are built, so the tests' texture
  // calls find them.
  void SetUp() override {
    using platform::DisplayResult;
    ASSERT_EQ(platform::Surface::Create({64, 48, GetParam(), platform::kCaps3DDevice}, target_),
              DisplayResult::Ok);
    ASSERT_EQ(platform::Device3D::Create(platform::kDeviceRgb, target_, device_), DisplayResult::Ok);
    TheDisplay.device = device_;
    TheDisplay.backBuffer = target_;
    ListFormats(platform::Device3DConfig::DefaultTextureFormats());
    ASSERT_TRUE(CreateEngineTables());
    InitGameData();
    InitEngine3DData();
  }
  void TearDown() override {
    // The images' surfaces are the display's: free them before the tables go.
    for (int32_t i = 0; i < ImageTable.Capacity(); ++i) DeleteImage(i);
    // The texture list goes before the tables that hold its records.
    ClearTextureList();
    FreeEngine3DTables();
    FreeEngineTables();
    ClearNumberMaps();
    TheDisplay.device = nullptr;
    TheDisplay.backBuffer = nullptr;
    DeviceCaps.textureFormatCount = 0;
    // The device is released before the surface it draws on.
    device_->Release();
    target_->Release();
  }
  // An image of w x h: its left half `left`, its right half `right` (0xRRGGBB).
  int32_t MakeImage(int32_t width, int32_t height, uint32_t left, uint32_t right) {
    // A new image record with its own surface; each colour is packed into that surface's format.
    const int32_t image = NewImageRecord();
    EXPECT_EQ(CreateImageSurface(image, width, height), 1);
    platform::Surface& surface = *ImageTable[image].surface;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // For an odd width the middle column falls in the right half.
        const uint32_t c = x < width / 2 ? left : right;
        surface.SetPixelAt(
            x, y,
            platform::PackRgb(surface.Format(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                                 static_cast<uint8_t>(c)}));
      }
    return image;
  }
  platform::Rgb TexelAt(int32_t texture, int x, int y) {
    const platform::Surface& surface = *TextureSurfaceOf(texture);
    // Unpacked to Rgb so tests can compare channels whatever the depth.
    return platform::UnpackPixel(surface.Format(), surface.PixelAt(x, y));
  }

  platform::Surface* target_ = nullptr;
  platform::Device3D* device_ = nullptr;
};

TEST_P(TextureTest, ASolidColourTextureScalesEachChannelToTheFormat) {
  Texture texture{};
  // 0xFF8000 is red 255, green 128, blue 0.
  ASSERT_EQ(CreateSolidColourTexture(texture, 0xFF8000), 1);
  ASSERT_NE(texture.surface, nullptr);
  EXPECT_EQ(texture.surface->Format(), GetParam()) << "the back buffer's format";
  EXPECT_EQ(texture.surface->Width(), 32);
  const uint32_t pixel = texture.surface->PixelAt(5, 7);
  if (GetParam() == PixelFormat::R5G6B5) {
    // 63 / 255 x 128 = 31.6, cut to 31.
    EXPECT_EQ(pixel, 31u << 11 | 31u << 5 | 0u);
  } else {
    // At 32 bits each channel is kept as given.
    EXPECT_EQ(pixel, 0xFF8000u);
  }
  ReleaseTextureObjects(texture);
}

TEST_P(TextureTest, ASurfaceBecomesAFittedTextureWithABlackColourKey) {
  // 100 x 50, black on the left and white on the right.
  const int32_t image = MakeImage(100, 50, 0x000000, 0xFFFFFF);
  Texture texture{};
  // Of the three flags, the first gives the black colour key, the second compresses (as below) and
  // the third forces a plain format.
  ASSERT_EQ(CreateTextureFromSurface(texture, image, ImageTable[image].surface, true, false, false), 1);
  // 100 x 50 fits to 128 x 128 as in FitTextureSize.
  EXPECT_EQ(texture.surface->Width(), 128);
  EXPECT_EQ(texture.surface->Height(), 128);
  const PixelFormat format = ImageTable[image].surface->Format();
  EXPECT_EQ(texture.surface->Format(), format) << "the source's own format";
  EXPECT_EQ(texture.imageNumber, image);
  EXPECT_EQ(texture.sourceWidth, 100);
  EXPECT_EQ(texture.sourceHeight, 50);
  EXPECT_EQ(texture.textureWidth, 128);
  platform::ColorKey key;
  ASSERT_TRUE(texture.surface->GetColorKey(key));
  EXPECT_EQ(key.low, 0u);
  EXPECT_EQ(key.high, 0u);
  // The whole source is stretched over the whole texture.
  EXPECT_EQ(platform::UnpackPixel(format, texture.surface->PixelAt(10, 100)), (platform::Rgb{0, 0, 0}));
  EXPECT_NE(platform::UnpackPixel(format, texture.surface->PixelAt(120, 100)).r, 0);
  // Forced to the plain format of the source's depth.
  Texture forced{};
  // Image number -1 keeps no source record.
  ASSERT_EQ(CreateTextureFromSurface(forced, -1, ImageTable[image].surface, false, false, true), 1);
  EXPECT_EQ(forced.surface->Format(), platform::FormatOfDepth(platform::BitsPerPixel(format)));
  EXPECT_FALSE(forced.surface->GetColorKey(key));
  ReleaseTextureObjects(forced);

  // Rebuilt from itself: the recorded image and sizes stay, the key is black.
  ASSERT_EQ(ReloadTexture(texture), 1);
  EXPECT_EQ(texture.sourceWidth, 100);
  EXPECT_EQ(texture.surface->Width(), 128);
  EXPECT_TRUE(texture.surface->GetColorKey(key));

  // Compressed: a DXT1 surface.
  Texture compressed{};
  ASSERT_EQ(CreateTextureFromSurface(compressed, -1, ImageTable[image].surface, false, true, false), 1);
  EXPECT_EQ(compressed.surface->Format(), PixelFormat::Dxt1);
  EXPECT_EQ(compressed.compressed, 1);
  EXPECT_EQ(compressed.sourceWidth, 0) << "-1 records nothing";
  ReleaseTextureObjects(texture);
  ReleaseTextureObjects(compressed);
}

TEST_P(TextureTest, NoTextureIsMadeWhenTheDeviceListsNoFittingFormat) {
  const int32_t image = MakeImage(8, 8, 0x102030, 0x102030);
  // The device now offers no format, so each path below must fail without keeping anything.
  ListFormats({});
  Texture texture{};
  EXPECT_EQ(CreateTextureFromSurface(texture, image, ImageTable[image].surface, true, false, false), 0);
  EXPECT_EQ(texture.surface, nullptr);
  EXPECT_EQ(CreateSolidColourTexture(texture, 0xFF), 0);
  EXPECT_EQ(texture.surface, nullptr);
  // Counted so the failed shared lookups can be shown to return their records.
  const int32_t takenBefore = TextureTable.UsedCount();
  EXPECT_EQ(GetSharedColourTexture(0xFF), 0);
  EXPECT_EQ(GetImageTextureCached(image, true), 0);
  EXPECT_EQ(TextureTable.UsedCount(), takenBefore) << "a texture that cannot be made gives its record back";
  EXPECT_EQ(ImageTable[image].textureIndex, 0);
  // A null source surface also makes nothing.
  EXPECT_EQ(CreateTextureFromSurface(texture, image, nullptr, true, false, false), 0);
}

TEST_P(TextureTest, ColourTexturesAreSharedByKeyAndFreedWithTheirLastUser) {
  // Counted so the end of the test can show both textures gone.
  const int32_t takenBefore = TextureTable.UsedCount();
  const int32_t first = GetSharedColourTexture(255);
  ASSERT_GT(first, 0);
  // 255 and 0xFF are one value, so they share the key "255", its decimal text.
  EXPECT_EQ(GetSharedColourTexture(0xFF), first) << "one key: the text 255";
  EXPECT_EQ(FindTextureListNode(first)->key, "255");
  // Each of the two lookups added one use.
  EXPECT_EQ(TextureUseCount(first), 2);
  const int32_t other = GetSharedColourTexture(0x00FF00);
  EXPECT_NE(other, first);

  // 1 means a use was dropped or the texture freed; 0 means no node was found.
  EXPECT_EQ(ReleaseTexture(first, false), 1) << "one user left";
  EXPECT_TRUE(TextureTable.IsTaken(first));
  EXPECT_EQ(ReleaseTexture(first, false), 1) << "freed";
  EXPECT_FALSE(TextureTable.IsTaken(first));
  EXPECT_EQ(FindTextureListNode(first), nullptr);
  EXPECT_EQ(ReleaseTexture(first, false), 0) << "no node: nothing changes";
  EXPECT_EQ(ReleaseTexture(0, false), 0);
  EXPECT_EQ(GetSharedColourTexture(0x00FF00), other);
  // `other` still has two users (its two lookups), yet a forced release frees it.
  EXPECT_EQ(ReleaseTexture(other, true), 1) << "forced: freed whatever its users";
  EXPECT_EQ(TextureTable.UsedCount(), takenBefore);
}

TEST_P(TextureTest, FileKeysHoldTheFolderAndNamesOfAnyLength) {
  // A registered file texture is found again under the current folder followed by the name, however
  // long; a colour's key never equals it (a file key starts with a folder).
  const std::string name(300, 'n');
  // A solid colour merely gives the record a surface to register.
  const int32_t index = NewTexture();
  ASSERT_EQ(CreateSolidColourTexture(TextureTable[index].texture, 0x123456), 1);
  // The key is the current folder with the name appended, which a later lookup of `name` rebuilds.
  RegisterTextureName(index, platform::CurrentFolder() + name);
  EXPECT_EQ(GetSharedFileTexture(name, 0), index);
  EXPECT_EQ(TextureUseCount(index), 2);
  // This name names no file, so the lookup gives 0 and the use count stays at 2.
  EXPECT_EQ(GetSharedFileTexture(name.substr(1), 0), 0) << "no such file: no texture, no record kept";
  EXPECT_EQ(TextureUseCount(index), 2);
}

TEST_P(TextureTest, ImageTexturesAreCachedForcedAndLetGoOfOnlyTheUsesTheImageHeld) {
  const int32_t image = MakeImage(16, 16, 0xFF0000, 0x0000FF);
  // The second cached lookup returns the same texture and adds a use.
  const int32_t cached = GetImageTextureCached(image, true);
  ASSERT_GT(cached, 0);
  EXPECT_EQ(GetImageTextureCached(image, true), cached);
  EXPECT_EQ(TextureUseCount(cached), 2) << "two objects use it";
  EXPECT_EQ(ImageTable[image].textureIndex, cached);
  EXPECT_EQ(FindTextureListNode(cached)->key, "") << "never found by key";

  // LOAD IMAGE or GET IMAGE with a texture flag: a texture the image holds itself.
  const int32_t forced = GetImageTextureForced(image, true, 1);
  ASSERT_GT(forced, 0);
  EXPECT_NE(forced, cached);
  EXPECT_EQ(ImageTable[image].textureIndex, forced);
  EXPECT_EQ(TextureTable[forced].texture.transparent, 1);
  EXPECT_EQ(TextureUseCount(cached), 2) << "the objects keep the texture they use";
  EXPECT_EQ(GetImageTextureCached(image, true), forced);
  EXPECT_EQ(TextureUseCount(forced), 2);

  // The display reset: the image drops its own use; the object's texture keeps its surface.
  ReleaseImageTexturesForReset();
  EXPECT_EQ(ImageTable[image].textureIndex, 0);
  EXPECT_EQ(TextureUseCount(forced), 1);
  EXPECT_NE(TextureSurfaceOf(forced), nullptr);
  EXPECT_EQ(TextureUseCount(cached), 2);
  EXPECT_EQ(TextureTable[forced].texture.imageNumber, 0) << "the image no longer answers for it";
  EXPECT_EQ(ImageTexturesChanged, 1);
  // The next request makes it again from the image.
  const int32_t again = GetImageTextureCached(image, true);
  EXPECT_GT(again, 0);
  EXPECT_NE(again, forced);
  // Deleting the image lets go of nothing it did not hold.
  DeleteImage(image);
  EXPECT_EQ(TextureUseCount(again), 1);
  EXPECT_EQ(ReleaseTexture(again, false), 1);

  // An image without a picture gives no texture and takes no record.
  const int32_t empty = NewImageRecord();
  EXPECT_EQ(GetImageTextureCached(empty, true), 0);
  EXPECT_EQ(GetImageTextureForced(empty, true, 0), 0);
}

TEST_P(TextureTest, AnImageTextureFollowsItsImagesNewPixels) {
  const int32_t image = MakeImage(16, 16, 0xFF0000, 0xFF0000);
  const int32_t texture = GetImageTextureCached(image, true);
  ASSERT_GT(texture, 0);
  EXPECT_EQ(TexelAt(texture, 3, 3).r, 0xF8 & 0xFF);
  platform::Surface* surfaceBefore = TextureSurfaceOf(texture);
  // The same size: copied over the same surface.
  ImageTable[image].surface->Fill(nullptr,
                                  platform::PackRgb(ImageTable[image].surface->Format(), {0, 255, 0}));
  // The image records 16 x 16, the same as the texture's recorded source, which takes the
  // copy-in-place path.
  ImageTable[image].width = ImageTable[image].height = 16;
  UpdateTextureFromImage(image, true, false);
  EXPECT_EQ(TextureSurfaceOf(texture), surfaceBefore);
  EXPECT_EQ(TexelAt(texture, 3, 3).r, 0);
  EXPECT_GT(TexelAt(texture, 3, 3).g, 0);
  // Another size: rebuilt in its own record, its users keep it.
  ASSERT_EQ(CreateImageSurface(image, 40, 20), 1);
  ImageTable[image].surface->Fill(nullptr,
                                  platform::PackRgb(ImageTable[image].surface->Format(), {0, 0, 255}));
  UpdateTextureFromImage(image, true, false);
  EXPECT_EQ(TextureTable[texture].texture.sourceWidth, 40);
  EXPECT_EQ(TextureSurfaceOf(texture)->Width(), 64);
  EXPECT_GT(TexelAt(texture, 3, 3).b, 0);
  EXPECT_EQ(TextureUseCount(texture), 1);
}

// Every TextureTest runs at 16 and at 32 bits, named "16" and "32".
INSTANTIATE_TEST_SUITE_P(Depths, TextureTest, ::testing::Values(PixelFormat::R5G6B5, PixelFormat::X8R8G8B8),
                         [](const auto& depth) { return depth.param == PixelFormat::R5G6B5 ? "16" : "32"; });

}  // namespace
}  // namespace qm
