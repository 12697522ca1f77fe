// The image libraries (libpng, libjpeg, libtiff, stb_dxt) behind one small interface: compressed
// bytes in, 8-bit RGB rows out, and back. What a format's file must hold, and how its pixels go
// into a surface, is the image file loader's business (display/image_files/); only the calls into
// the libraries live here. Each library is opened at its first use; a missing one is NoLibrary.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace qm::platform {

enum class CodecResult {
  Ok,
  NoLibrary,      // the library cannot be opened
  NotThisFormat,  // the bytes are no file of the format
  Unsupported,    // a valid file of a kind not taken
  TooLarge,       // wider or taller than the limit given
  BadData,        // the library refused the data
  OutOfMemory,    // the library's own structures, or the target, could not be made
  Truncated,      // the data ends before the picture does
  WriteFailed,    // encoding failed
};

// Where a decoder puts its picture, row by row, so that no copy of the whole picture is made
// beside the surface it goes into. Rows are 8-bit RGB (width x 3 bytes: red, green, blue), y
// counted from the top.
class RgbRowSink {
 public:
  virtual ~RgbRowSink() = default;
  // Called once, when the size is known and the file could hold the picture; false when the
  // target cannot be made (the decoder then gives OutOfMemory).
  virtual bool Start(int width, int height) = 0;
  // Row `y` as it stands: a decoder that fills a row in several passes (interlaced PNG) takes the
  // pixels of the earlier passes before adding those of the next.
  virtual void Load(int y, uint8_t* rgb) = 0;
  virtual void Store(int y, const uint8_t* rgb) = 0;
};

// Fills row `y` of an image being encoded (width x 3 bytes).
using RgbRowSource = std::function<void(int y, uint8_t* row)>;

// PNG: every colour type and depth expanded to 8-bit RGB, alpha dropped; written as 8-bit RGB,
// not interlaced. A side beyond `maxSide` is BadData (the library refuses it while reading), and
// so is a file whose compressed bytes, inflated at zlib's largest ratio, could not fill the picture
// it declares: refused before anything is allocated.
bool PngLibraryAvailable();
CodecResult DecodePng(std::span<const uint8_t> file, int maxSide, RgbRowSink& out);
CodecResult EncodePng(int width, int height, const RgbRowSource& rows, std::string& file);

// JPEG: three-component files only (grey and CMYK are Unsupported); written as baseline JPEG at
// quality 100 with full-resolution colour. Data that ends early is Truncated and corrupt data
// BadData, though the library would make a picture of what it has.
bool JpegLibraryAvailable();
CodecResult DecodeJpeg(std::span<const uint8_t> file, int maxSide, RgbRowSink& out);
CodecResult EncodeJpeg(int width, int height, const RgbRowSource& rows, std::string& file);

// TIFF, read through libtiff's RGBA interface (every compression and layout it takes), a band of
// rows at a time. A file it cannot open, or without a size, is NotThisFormat; a strip or tile that
// reaches past the end of the file is Truncated, refused before anything is allocated.
bool TiffLibraryAvailable();
CodecResult DecodeTiff(std::span<const uint8_t> file, int maxSide, RgbRowSink& out);

// One 4x4 block of RGBA pixels (64 bytes, rows of four) compressed by stb_dxt at high quality:
// 8 bytes of DXT1 colour, or with `alphaBlock` 16 bytes (an interpolated alpha block, then colour).
void CompressDxtBlock(uint8_t* block, const uint8_t rgba[64], bool alphaBlock);

}  // namespace qm::platform
