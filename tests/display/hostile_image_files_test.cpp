// Hostile image files: tiny files that declare pictures near the largest size are refused before
// a surface of that size is made, when their data cannot fill it; damaged and cut JPEG files are
// not taken for whole pictures; run-length bitmaps go straight into the surface.
#include <array>

#include "tests/display/image_files_fixture.h"

namespace qm::testing {
namespace {

void Append32BE(std::vector<uint8_t>& to, uint32_t v) {
  to.insert(to.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}
void Append16LE(std::vector<uint8_t>& to, uint32_t v) { to.insert(to.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Append32LE(std::vector<uint8_t>& to, uint32_t v) {
  Append16LE(to, v & 0xFFFF);
  Append16LE(to, v >> 16);
}

uint32_t Crc32(const uint8_t* data, std::size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PngChunk(std::vector<uint8_t>& to, const char* type, const std::vector<uint8_t>& body) {
  Append32BE(to, static_cast<uint32_t>(body.size()));
  const std::size_t start = to.size();
  to.insert(to.end(), type, type + 4);
  to.insert(to.end(), body.begin(), body.end());
  Append32BE(to, Crc32(&to[start], to.size() - start));
}

// A PNG of width x height 8-bit RGB whose image data is `idat` (correct checksums throughout).
std::vector<uint8_t> PngFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& idat) {
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Append32BE(header, width);
  Append32BE(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PngChunk(f, "IHDR", header);
  PngChunk(f, "IDAT", idat);
  PngChunk(f, "IEND", {});
  return f;
}

// A little-endian TIFF of one strip: 1-bit group 4 fax data of `width` x `height`, the strip
// declared as `stripBytes` long and the file holding `dataBytes` of it.
std::vector<uint8_t> FaxTiff(uint32_t width, uint32_t height, uint32_t stripBytes, std::size_t dataBytes) {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  const uint32_t entries = 8, dataAt = 8 + 2 + entries * 12 + 4;
  const Entry ifd[entries] = {{256, 4, width}, {257, 4, height}, {258, 3, 1},      {259, 3, 4},
                              {262, 3, 0},     {273, 4, dataAt}, {278, 4, height}, {279, 4, stripBytes}};
  std::vector<uint8_t> f = {'I', 'I', 42, 0};
  Append32LE(f, 8);
  Append16LE(f, entries);
  for (const Entry& e : ifd) {
    Append16LE(f, e.tag);
    Append16LE(f, e.type);
    Append32LE(f, 1);
    if (e.type == 3) {
      Append16LE(f, e.value);
      Append16LE(f, 0);
    } else {
      Append32LE(f, e.value);
    }
  }
  Append32LE(f, 0);
  f.insert(f.end(), dataBytes, 0);
  return f;
}

std::vector<uint8_t> PcxHeader(uint16_t width, uint16_t height, uint16_t bytesPerLine,
                               std::size_t dataBytes) {
  std::vector<uint8_t> f(128, 0);
  f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
  f[8] = uint8_t(width - 1), f[9] = uint8_t((width - 1) >> 8);
  f[10] = uint8_t(height - 1), f[11] = uint8_t((height - 1) >> 8);
  f[65] = 1, f[66] = uint8_t(bytesPerLine), f[67] = uint8_t(bytesPerLine >> 8);
  f.insert(f.end(), dataBytes, 0xC1);
  return f;
}

// A run-length PSD of three channels, its row byte counts, then `dataBytes` of runs.
std::vector<uint8_t> RunLengthPsd(uint32_t width, uint32_t height, std::size_t dataBytes) {
  std::vector<uint8_t> f = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
  Append32BE(f, height);
  Append32BE(f, width);
  f.insert(f.end(), {0, 8, 0, 3});
  f.insert(f.end(), 12, 0);
  f.insert(f.end(), {0, 1});
  f.insert(f.end(), std::size_t{2} * height * 3, 0);
  for (std::size_t i = 0; i < dataBytes; i += 2) f.insert(f.end(), {129, 7});
  return f;
}

std::vector<uint8_t> RunLengthTga(uint16_t width, uint16_t height, std::size_t packets) {
  std::vector<uint8_t> f = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Append16LE(f, width);
  Append16LE(f, height);
  f.insert(f.end(), {24, 0});
  for (std::size_t i = 0; i < packets; ++i) f.insert(f.end(), {0xFF, 1, 2, 3});
  return f;
}

// An 8-bit run-length bitmap of width x height: a grey palette, then `data` as its runs.
std::vector<uint8_t> RleBitmap(int32_t width, int32_t height, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f = {'B', 'M'};
  const uint32_t bitsAt = 14 + 40 + 256 * 4;
  Append32LE(f, bitsAt + static_cast<uint32_t>(data.size()));
  Append32LE(f, 0);
  Append32LE(f, bitsAt);
  Append32LE(f, 40);
  Append32LE(f, static_cast<uint32_t>(width));
  Append32LE(f, static_cast<uint32_t>(height));
  Append16LE(f, 1);
  Append16LE(f, 8);
  Append32LE(f, 1);  // RLE8
  for (int field = 0; field < 5; ++field) Append32LE(f, 0);
  for (int i = 0; i < 256; ++i) f.insert(f.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

struct HostileFile {
  const char* what;
  const char* extension;
  std::vector<uint8_t> bytes;
  ImageError error;
};
void PrintTo(const HostileFile& hostile, std::ostream* out) { *out << hostile.what; }

class HostileFiles : public ::testing::TestWithParam<HostileFile> {};

// Each file would need a surface of hundreds of megabytes; it is refused before one is made.
TEST_P(HostileFiles, AreRefusedBeforeTheirPictureIsMade) {
  const ImageFileFormat* format = ImageFormatForName(std::string("x.") + GetParam().extension);
  ASSERT_NE(format, nullptr);
  for (PixelFormat pixels : {PixelFormat::R5G6B5, PixelFormat::X8R8G8B8}) {
    Surface* s = nullptr;
    EXPECT_EQ(format->load(GetParam().bytes, pixels, s), GetParam().error);
    EXPECT_EQ(s, nullptr);
    if (s) s->Release();
  }
}

INSTANTIATE_TEST_SUITE_P(
    ImageFiles, HostileFiles,
    ::testing::Values(
        // 69 bytes declaring 16384 x 16384: its 10 bytes of data inflate to 10 KB at most.
        HostileFile{"png_69_bytes_16384_square", "png", PngFile(16384, 16384, std::vector<uint8_t>(10, 0)),
                    ImageError::Truncated},
        HostileFile{"pcx_header_only_16384_square", "pcx", PcxHeader(16384, 16384, 16384, 0),
                    ImageError::Truncated},
        HostileFile{"pcx_a_byte_a_line_short", "pcx", PcxHeader(16384, 16384, 16384, 16384 * 261 - 1),
                    ImageError::Truncated},
        HostileFile{"tif_fax_strip_past_the_end", "tif", FaxTiff(16384, 16384, 0x7FFFFFFF, 2000),
                    ImageError::Truncated},
        HostileFile{"psd_past_the_surface_limit", "psd", RunLengthPsd(20000, 20000, 0), ImageError::TooLarge},
        HostileFile{"psd_runs_short_of_16384_square", "psd", RunLengthPsd(16384, 16384, 1000),
                    ImageError::Truncated},
        HostileFile{"tga_runs_short_of_16384_square", "tga", RunLengthTga(16384, 16384, 250),
                    ImageError::Truncated}),
    [](const auto& hostile) { return std::string(hostile.param.what); });

TEST(HostileImageFiles, RunLengthBitmapsTouchOnlyTheRowsTheirRunsCover) {
  // 4096 x 4096: a run of five 200s at the bottom row's start, moves 10 right and 4000 up, three
  // 90s, and the end of the bitmap. Everything else stays black.
  std::vector<uint8_t> runs = {5, 200, 0, 2, 10, 175};
  for (int move = 0; move < 15; ++move) runs.insert(runs.end(), {0, 2, 0, 255});
  runs.insert(runs.end(), {3, 90, 0, 1});
  Surface* s = nullptr;
  ASSERT_EQ(ReadBmpFile(RleBitmap(4096, 4096, runs), PixelFormat::R8G8B8, s), ImageError::None);
  EXPECT_EQ(RgbAt(*s, 0, 4095), (Rgb{200, 200, 200}));
  EXPECT_EQ(RgbAt(*s, 4, 4095), (Rgb{200, 200, 200}));
  EXPECT_EQ(RgbAt(*s, 5, 4095), (Rgb{0, 0, 0}));
  const int up = 4095 - 4000;
  EXPECT_EQ(RgbAt(*s, 14, up), (Rgb{0, 0, 0}));
  for (int x = 15; x < 18; ++x) EXPECT_EQ(RgbAt(*s, x, up), (Rgb{90, 90, 90})) << x;
  EXPECT_EQ(RgbAt(*s, 18, up), (Rgb{0, 0, 0}));
  EXPECT_EQ(RgbAt(*s, 2000, 2000), (Rgb{0, 0, 0}));
  s->Release();
}

// A photograph cut short, or with its scan broken by a marker, is a file that could not be loaded,
// though the library would make a whole picture of it (grey below the cut).
TEST(HostileImageFiles, CutAndDamagedJpegsAreNotTakenForWholePictures) {
  ImageTools tools;
  tools.Run("convert -size 160x120 plasma:fractal -seed 7 -quality 92 photo.jpg");
  const std::vector<uint8_t> whole = Bytes(tools.folder.Read("photo.jpg"));
  ASSERT_GT(whole.size(), 1000u);
  Surface* s = nullptr;
  ASSERT_EQ(ReadJpegFile(whole, PixelFormat::R5G6B5, s), ImageError::None);
  s->Release();

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> tenth(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 10));
  std::vector<uint8_t> half(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  std::vector<uint8_t> marker = whole;
  marker[whole.size() / 2] = 0xFF, marker[whole.size() / 2 + 1] = 0xD0 + 3;  // a restart marker mid-scan
  for (const Case& c : {Case{"a tenth", tenth}, Case{"half", half}, Case{"a marker mid-scan", marker}}) {
    s = nullptr;
    const ImageError error = ReadJpegFile(c.bytes, PixelFormat::R5G6B5, s);
    EXPECT_NE(error, ImageError::None) << c.what;
    Surface* checked = s;
    EXPECT_NE(ValidateLoadedImage(error, checked), ImageError::None) << c.what;
    EXPECT_EQ(checked, nullptr) << c.what;
  }
  tools.folder.Write("cut.jpg", std::string(tenth.begin(), tenth.end()));
  ImageError error = ImageError::None;
  EXPECT_EQ(LoadImageFileToSurface(tools.Path("cut.jpg"), &error), nullptr);
  EXPECT_EQ(error, ImageError::Truncated);
}

}  // namespace
}  // namespace qm::testing
