// The image libraries (libpng, libjpeg, libtiff, stb_dxt) behind one small interface: compressed
// bytes in, 8-bit RGB rows out, and back. What a format's file must hold, and how its pixels go
// into a surface, is the image file loader's business (display/image_files/); only the calls into
// the libraries live here. Each library is opened at its first use; a missing one is NoLibrary.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qm::platform {

enum class CodecResult {
  Ok,
  NoLibrary,      // the library cannot be opened
  NotThisFormat,  // the bytes are no file of the format
  Unsupported,    // a valid file of a kind not taken
  TooLarge,       // wider or taller than the limit given
  BadData,        // the library refused the data
  OutOfMemory,    // the library's own structures could not be made
  WriteFailed,    // encoding failed
};

// Pixels three bytes each (red, green, blue), rows from the top, no padding (a TIFF file's).
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Fills row `y` of an image being encoded (width x 3 bytes).
using RgbRowSource = std::function<void(int y, uint8_t* row)>;

// Takes an image as it is decoded, a row at a time, so no whole decoded copy of it is kept: Start
// once with its size (anything but Ok ends the decode with that result), then every row from the
// top, width x 3 bytes, readable only during the call. After a failed decode the rows already
// taken are meaningless.
class RgbRowSink {
 public:
  virtual ~RgbRowSink() = default;
  virtual CodecResult Start(int width, int height) = 0;
  virtual void Row(int y, const uint8_t* rgb) = 0;
};

// PNG: every colour type and depth expanded to 8-bit RGB, alpha dropped; written as 8-bit RGB,
// not interlaced. A side beyond `maxSide` is BadData (the library refuses it while reading).
bool PngLibraryAvailable();
CodecResult DecodePng(std::span<const uint8_t> file, int maxSide, RgbRowSink& rows);
CodecResult EncodePng(int width, int height, const RgbRowSource& rows, std::string& file);

// JPEG: three-component files only (grey and CMYK are Unsupported); written as baseline JPEG at
// quality 100 with full-resolution colour.
bool JpegLibraryAvailable();
CodecResult DecodeJpeg(std::span<const uint8_t> file, int maxSide, RgbRowSink& rows);
CodecResult EncodeJpeg(int width, int height, const RgbRowSource& rows, std::string& file);

// TIFF, read through libtiff's RGBA interface (every compression and layout it takes). A file it
// cannot open, or without a size, is NotThisFormat.
bool TiffLibraryAvailable();
CodecResult DecodeTiff(std::span<const uint8_t> file, int maxSide, RgbImage& out);

// One 4x4 block of RGBA pixels (64 bytes, rows of four) compressed by stb_dxt at high quality:
// 8 bytes of DXT1 colour, or with `alphaBlock` 16 bytes (an interpolated alpha block, then colour).
void CompressDxtBlock(uint8_t* block, const uint8_t rgba[64], bool alphaBlock);

}  // namespace qm::platform
