// DDS textures made by ImageMagick with three mip levels, read by our DDS reader and drawn by the
// 3D device: each level, chosen by drawing it at its own size, shows the texels our DXT decoder
// gives for that level, in every target format.
#include <map>
#include <memory>

#include "display/image_files/image_file_formats.h"
#include "platform/display/dxt_blocks.h"
#include "tests/display/image_files_fixture.h"
#include "tests/platform/raster_fixture.h"

namespace qm::platform {
namespace {

constexpr int kSourceSize = 16, kLevels = 3;

// The two files, made once per test process from one picture of many colours.
const std::vector<uint8_t>& MadeDds(const std::string& compression) {
  static qm::testing::ImageTools tools;
  static std::map<std::string, std::vector<uint8_t>> made;
  auto found = made.find(compression);
  if (found != made.end()) return found->second;
  tools.Run(
      "convert -size 16x16 gradient:yellow-blue \\( -size 16x16 gradient:red-green -rotate 90 \\) "
      "-compose multiply -composite -depth 8 src.png");
  const std::string file = compression + ".dds";
  // ImageMagick writes DXT1 for a picture without alpha whatever it is asked: DXT5 gets some.
  const std::string alpha = compression == "dxt5" ? "-alpha set -channel A -evaluate set 80% +channel " : "";
  tools.Run("convert src.png " + alpha + "-define dds:compression=" + compression +
            " -define dds:mipmaps=" + std::to_string(kLevels - 1) + " " + file);
  return made[compression] = qm::testing::Bytes(tools.folder.Read(file));
}

class DdsTextureLevels : public RasterTest {};

TEST_P(DdsTextureLevels, EachLevelDrawsAsTheDecoderDecodesIt) {
  struct Case {
    const char* compression;
    PixelFormat format;
  };
  for (const Case& c : {Case{"dxt1", PixelFormat::Dxt1}, Case{"dxt5", PixelFormat::Dxt5}}) {
    Surface* texture = nullptr;
    ASSERT_EQ(ReadDdsFile(MadeDds(c.compression), PixelFormat::X8R8G8B8, texture), ImageError::None)
        << c.compression;
    std::unique_ptr<Surface, void (*)(Surface*)> held(texture, [](Surface* s) { s->Release(); });
    ASSERT_EQ(texture->Format(), c.format);
    std::vector<Surface*> levels = {texture};
    for (Surface* next = nullptr;
         levels.back()->GetAttachedSurface(kCapsMipMap, next) == DisplayResult::Ok;) {
      next->Release();  // the chain holds it
      levels.push_back(next);
    }
    ASSERT_EQ(levels.size(), static_cast<std::size_t>(kLevels)) << c.compression;

    for (int level = 0; level < kLevels; ++level) {
      MakeDevice();
      ASSERT_EQ(device_->SetTexture(0, texture), DisplayResult::Ok);
      device_->SetTextureStageState(0, kStageMagFilterId, kFilterValuePoint);
      device_->SetTextureStageState(0, kStageMinFilterId, kFilterValuePoint);
      device_->SetTextureStageState(0, kStageMipFilterId, kMipFilterPoint);
      // The whole texture over size x size pixels from the top left: 2 to the level texels of
      // level 0 per pixel, so the level itself lies one texel to a pixel. Pixel centres lie at
      // whole coordinates, so the quad starts half a pixel before the first.
      const int size = kSourceSize >> level;
      const float left = -1 - 1.0f / kRasterWidth, top = 1 + 1.0f / kRasterHeight;
      const float right = left + 2.0f * static_cast<float>(size) / kRasterWidth,
                  bottom = top - 2.0f * static_cast<float>(size) / kRasterHeight;
      ASSERT_EQ(Draw(Quad(left, bottom, right, top, 0.5f)), DisplayResult::Ok);
      const std::vector<Rgb> decoded = DecodeDxtSurface(*levels[static_cast<std::size_t>(level)]);
      int wrong = 0;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const Rgb want = decoded[static_cast<std::size_t>(y * size + x)];
          if (!ColourIs(x, y, want, 1) && ++wrong <= 3) {
            ADD_FAILURE() << c.compression << " level " << level << ": " << ColourIs(x, y, want, 1).message();
          }
        }
      }
      EXPECT_EQ(wrong, 0) << c.compression << " level " << level;

      DropDevice();
    }
  }
}

QM_ALL_SURFACE_FORMATS(DdsTextureLevels);

}  // namespace
}  // namespace qm::platform
