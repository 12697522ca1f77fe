// Texture files: an 8-bit bitmap keeps its palette and is keyed on index 0, deeper bitmaps come in
// the display's format, point-sampled to the texture's size; a DDS file keeps its DXT format and
// mip levels; DXT1 compression; the ".dds" second try; model folders of any length.
#include "engine3d/texture_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "display/image_files/image_files.h"
#include "engine3d/object_loading.h"
#include "platform/display/dxt_blocks.h"
#include "platform/display/palette.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using platform::PixelFormat;
using platform::Rgb;
using platform::Surface;

// Writes the low 16 bits of v low byte first, as BMP headers store them; higher bits are cut off
// by the byte casts, so 0x1234 gives 0x34 then 0x12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Two Put16 calls, low half first, so 54 becomes 36 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A bottom-up .bmp of `bits` (8 or 24) per pixel; `pixel(x, y)` (y from the top) gives an index
// or 0x00RRGGBB.
template <typename Pixel>
std::vector<uint8_t> Bitmap(int width, int height, int bits, const std::vector<Rgb>& table, Pixel pixel) {
  // Only 8-bit bitmaps carry a colour table, and it always has 256 entries of 4 bytes (1024
  // bytes); entries past `table` are written as black.
  const uint32_t tableBytes = bits == 8 ? 256 * 4 : 0;
  // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 9 bytes, (9 + 3) / 4 * 4 =
  // 12; 4 pixels at 8 bits stay 4.
  const uint32_t stride = (static_cast<uint32_t>(width) * static_cast<uint32_t>(bits) / 8 + 3) / 4 * 4;
  std::vector<uint8_t> out{'B', 'M'};
  // Total file size: 14-byte file header and 40-byte info header (54), the table, then the rows.
  // For the 4 x 2 eight-bit picture below: 54 + 1024 + 4 * 2 = 1086.
  Put32(out, 54 + tableBytes + stride * static_cast<uint32_t>(height));
  Put32(out, 0);
  // Offset from the start of the file to the first pixel row.
  Put32(out, 54 + tableBytes);
  // Info header size, then width and a positive height (rows stored bottom-up), one plane and the
  // bit count.
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bits));
  // Compression (0, none), image size, both resolutions, colours used and colours important, all
  // zero.
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  for (uint32_t i = 0; i < tableBytes / 4; ++i) {
    const Rgb c = i < table.size() ? table[i] : Rgb{};
    // Table entries are stored blue, green, red, then a reserved zero byte.
    out.insert(out.end(), {c.b, c.g, c.r, 0});
  }
  // Rows go out from the last to the first, so the file is bottom-up while `pixel` still sees y
  // counted from the top.
  for (int y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixel(x, y);
      if (bits == 8) {
        row.push_back(static_cast<uint8_t>(v));
      } else {
        // 0x00RRGGBB is written low byte first: blue, green, red.
        row.insert(row.end(),
                   {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
      }
    }
    // Pads the row with zeros up to the stride.
    row.resize(stride, 0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// The size callback handed to the loaders: it doubles the requested size, so the 4 x 2 bitmap
// becomes an 8 x 4 texture and each source pixel a 2 x 2 block, as `expected` shows.
void Double(int& width, int& height) { width *= 2, height *= 2; }

TEST(TextureFiles, AnEightBitTextureKeepsTheBitmapsPaletteAndIsKeyedOnIndexZero) {
  const std::vector<Rgb> table{{255, 0, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Top row 0 1 2 3, bottom row 3 2 1 0.
  const auto file =
      Bitmap(4, 2, 8, table, [](int x, int y) { return static_cast<uint32_t>(y == 0 ? x : 3 - x); });
  Surface* texture = BitmapTextureSurface(file, Double, PixelFormat::P8, true);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Format(), PixelFormat::P8);
  ASSERT_EQ(texture->Width(), 8);
  ASSERT_EQ(texture->Height(), 4);
  ASSERT_NE(texture->GetPalette(), nullptr);
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(texture->GetPalette()->entries[i], table[i]) << i;
  const uint32_t expected[4][8] = {
      {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2, 3, 3}, {3, 3, 2, 2, 1, 1, 0, 0}, {3, 3, 2, 2, 1, 1, 0, 0}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(texture->PixelAt(x, y), expected[y][x]) << x << "," << y;
  // The key starts at 9, 9 so the checks prove GetColorKey wrote both bounds.
  platform::ColorKey key{9, 9};
  ASSERT_TRUE(texture->GetColorKey(key));
  EXPECT_EQ(key.low, 0u);
  EXPECT_EQ(key.high, 0u);
  texture->Release();
  // In a deeper texture the palette gives the colours, and the key is black.
  Surface* deep = BitmapTextureSurface(file, nullptr, PixelFormat::X8R8G8B8, true);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->Format(), PixelFormat::X8R8G8B8);
  // (0, 0) and (3, 1) hold index 0, magenta in the table; (1, 0) holds index 1, red. The mask
  // drops the unused top byte.
  EXPECT_EQ(deep->PixelAt(0, 0) & 0xFFFFFF, 0xFF00FFu);
  EXPECT_EQ(deep->PixelAt(3, 1) & 0xFFFFFF, 0xFF00FFu);
  EXPECT_EQ(deep->PixelAt(1, 0) & 0xFFFFFF, 0xFF0000u);
  deep->Release();
  // A 24-bit bitmap has no indices for an 8-bit texture.
  const auto deeper = Bitmap(2, 2, 24, {}, [](int, int) { return 0x123456u; });
  EXPECT_EQ(BitmapTextureSurface(deeper, nullptr, PixelFormat::P8, true), nullptr);
}

TEST(TextureFiles, DeeperBitmapsComeInTheDisplayFormatPointSampled) {
  const uint32_t colours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x808080}};
  const auto file = Bitmap(3, 2, 24, {}, [&](int x, int y) { return colours[y][x]; });
  // No callback keeps the 3 x 2 size, and false as the last argument leaves the texture without a
  // colour key.
  Surface* texture = BitmapTextureSurface(file, nullptr, PixelFormat::X8R8G8B8, false);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Format(), PixelFormat::X8R8G8B8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(texture->PixelAt(x, y) & 0xFFFFFF, colours[y][x]) << x << "," << y;
  platform::ColorKey key;
  EXPECT_FALSE(texture->GetColorKey(key));
  texture->Release();
  // A 3-wide picture stretched to 8: source column floor(i x 3 / 8).
  Surface* wide = BitmapTextureSurface(file, Double, PixelFormat::X8R8G8B8, true);
  ASSERT_NE(wide, nullptr);
  // Only the first six columns are checked; each source column fills two of them.
  const int columns[6] = {0, 0, 1, 1, 2, 2};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(wide->PixelAt(x, 0) & 0xFFFFFF, colours[0][columns[x]]) << x;
  wide->Release();
  // Damaged bitmaps make no texture.
  std::vector<uint8_t> cut(file.begin(), file.begin() + 60);
  EXPECT_EQ(BitmapTextureSurface(cut, nullptr, PixelFormat::X8R8G8B8, true), nullptr);
  EXPECT_EQ(BitmapTextureSurface({}, nullptr, PixelFormat::X8R8G8B8, true), nullptr);
}

class TextureFolderTest : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX of `made` in place; the new folder becomes the current one so the
  // tests' relative names land in it, and the loader is set to X8R8G8B8 after its own format is
  // kept for TearDown.
  void SetUp() override {
    char made[] = "/tmp/qm_texture_files_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    folder_ = made;
    previous_ = fs::current_path();
    fs::current_path(folder_);
    displayFormat_ = ImageLoaderDisplayFormat();
    ImageLoaderInit(PixelFormat::X8R8G8B8);
  }
  // Undone in reverse; the folder is left before it is removed.
  void TearDown() override {
    ImageLoaderInit(displayFormat_);
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  // A red picture saved as a DXT1 .dds file with its mip levels.
  static void SaveRedDds(const std::string& name) {
    Surface* red = nullptr;
    // 32 x 32 so the saved file has mip levels below it; the first is checked at 16 wide.
    ASSERT_EQ(Surface::Create({32, 32, PixelFormat::X8R8G8B8}, red), platform::DisplayResult::Ok);
    red->Fill(nullptr, 0xFF0000);
    ASSERT_EQ(SaveSurfaceToImageFile(red, name), ImageError::None);
    red->Release();
  }

  fs::path folder_, previous_;
  // Filled in SetUp; the initial value is what TearDown restores if SetUp stopped before reading
  // the loader's format.
  PixelFormat displayFormat_ = PixelFormat::R5G6B5;
};

TEST_F(TextureFolderTest, ADdsFileKeepsItsFormatAndMipLevels) {
  SaveRedDds("red.dds");
  Surface* texture = ImageTextureSurface("red.dds");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Format(), PixelFormat::Dxt1);
  EXPECT_NE(texture->Caps() & platform::kCapsMipMap, 0u);
  Surface* level = nullptr;
  ASSERT_EQ(texture->GetAttachedSurface(platform::kCapsMipMap, level), platform::DisplayResult::Ok);
  EXPECT_EQ(level->Width(), 16);
  level->Release();
  texture->Release();
  // A device without DXT1 textures has no place for it: no texture rather than a broken one.
  const PixelFormat plain[] = {PixelFormat::R5G6B5, PixelFormat::X8R8G8B8};
  EXPECT_EQ(ImageTextureSurface("red.dds", plain), nullptr);
  EXPECT_EQ(ImageTextureSurface("missing.png"), nullptr);
}

TEST_F(TextureFolderTest, CompressionToDxt1KeepsTheColours) {
  Surface* source = nullptr;
  ASSERT_EQ(Surface::Create({64, 64, PixelFormat::X8R8G8B8, platform::kCapsTexture}, source),
            platform::DisplayResult::Ok);
  // Pure blue is exact in DXT1's 5:6:5 end colours, so the decoded texel can be compared exactly.
  source->Fill(nullptr, 0x0000FF);
  Surface* compressed = CompressSurfaceToDxt1(*source);
  ASSERT_NE(compressed, nullptr);
  EXPECT_EQ(compressed->Format(), PixelFormat::Dxt1);
  EXPECT_EQ(compressed->Width(), 64);
  std::vector<uint32_t> texels;
  // Expands the compressed blocks back into 32-bit texels for the comparison.
  platform::DecodeDxtTexels(*compressed, texels);
  EXPECT_EQ(texels[0] & 0xFFFFFF, 0x0000FFu);
  compressed->Release();
  source->Release();
}

TEST_F(TextureFolderTest, TheDdsFormIsTheSecondTry) {
  // A name not ending in .dds gets the .dds form as a second try; a .dds name, or one without an
  // extension, is tried only as it stands.
  EXPECT_EQ(TextureFileAttempts("tex.bmp"), (std::vector<std::string>{"tex.bmp", "tex.dds"}));
  EXPECT_EQ(TextureFileAttempts("tex.dds"), (std::vector<std::string>{"tex.dds"}));
  EXPECT_EQ(TextureFileAttempts("ab"), (std::vector<std::string>{"ab"}));
  EXPECT_TRUE(IsBitmapTextureName("A.BMP"));
  EXPECT_FALSE(IsBitmapTextureName("a.dds"));
  SaveRedDds("tex.dds");
  // Only tex.dds exists, so the second try is the one found.
  EXPECT_EQ(LocateTextureFile("tex.bmp", 0), std::optional<std::string>("tex.dds"));
  Surface* texture = LoadTextureFileSurface("tex.bmp", 0, nullptr, PixelFormat::X8R8G8B8);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Format(), PixelFormat::Dxt1);
  texture->Release();
  // With the bitmap there too, the bitmap is taken.
  const auto bitmap = Bitmap(2, 2, 24, {}, [](int, int) { return 0x00FF00u; });
  std::ofstream("tex.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(bitmap.data()), static_cast<std::streamsize>(bitmap.size()));
  // Now tex.bmp exists and wins: the 2 x 2 picture doubles to 4 x 4 and is green, not the red of
  // the .dds file.
  Surface* second = LoadTextureFileSurface("tex.bmp", 0, Double, PixelFormat::X8R8G8B8);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Width(), 4);
  EXPECT_EQ(second->PixelAt(3, 3) & 0xFFFFFF, 0x00FF00u);
  second->Release();
  // Neither none.bmp nor none.dds exists.
  EXPECT_EQ(LoadTextureFileSurface("none.bmp", 0, nullptr, PixelFormat::X8R8G8B8), nullptr);
}

TEST_F(TextureFolderTest, TexturesBesideAModelInALongFolder) {
  // A model in a folder of 250 characters naming a texture of 40: found beside the model.
  const std::string folder(250, 'f'), texture = std::string(36, 't') + ".dds";
  fs::create_directory(folder);
  SaveRedDds(folder + "/" + texture);
  // A text .x file header and one empty frame.
  std::ofstream(folder + "/m.x") << "xof 0302txt 0032\nFrame A { }\n";
  // Looked up from the current folder, where it is not.
  EXPECT_EQ(LocateTextureFile(texture, 0), std::nullopt);  // outside a model load: not in this folder
  // The model's folder keeps its trailing slash.
  EXPECT_EQ(ModelFolderOf(folder + "/m.x"), folder + "/");
  EXPECT_EQ(LocateTextureFile(folder + "/" + texture, 0), std::optional<std::string>(folder + "/" + texture));
}

}  // namespace
}  // namespace qm
