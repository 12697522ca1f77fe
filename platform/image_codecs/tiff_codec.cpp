// TIFF through libtiff, read from memory as RGBA; opened at the first TIFF file.
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "platform/image_codecs.h"
#include "platform/shared_library.h"

namespace qm::platform {
namespace {

#define QM_TIFF_FUNCTIONS(X)   \
  X(TIFFClientOpen)            \
  X(TIFFClose)                 \
  X(TIFFGetField)              \
  X(TIFFRGBAImageOK)           \
  X(TIFFReadRGBAImageOriented) \
  X(TIFFSetErrorHandler)       \
  X(TIFFSetWarningHandler)

QM_LIBRARY_TABLE(TiffFunctions, QM_TIFF_FUNCTIONS)

// The run-time name of libtiff 4.x (its header carries no library number).
LibraryTable<TiffFunctions> gTiffLibrary("libtiff.so.6", TiffFunctions::Resolve);

const TiffFunctions& Tiff() { return gTiffLibrary.Functions(); }

struct TiffSource {
  std::span<const uint8_t> bytes;
  toff_t at = 0;
};

tsize_t ReadBytes(thandle_t handle, tdata_t data, tsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  if (size < 0 || source->at > source->bytes.size()) return 0;
  std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(size), source->bytes.size() - source->at);
  std::memcpy(data, source->bytes.data() + source->at, count);
  source->at += count;
  return static_cast<tsize_t>(count);
}
tsize_t WriteNothing(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t SeekTo(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  toff_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->bytes.size() : 0;
  source->at = base + offset;
  return source->at;
}
int CloseNothing(thandle_t) { return 0; }
toff_t SizeOf(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
int MapNothing(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapNothing(thandle_t, tdata_t, toff_t) {}

// Library messages are not shown: failures come back as results.
void SilenceLibrary() {
  Tiff().TIFFSetErrorHandler(nullptr);
  Tiff().TIFFSetWarningHandler(nullptr);
}

}  // namespace

bool TiffLibraryAvailable() { return gTiffLibrary.Load() != nullptr; }

CodecResult DecodeTiff(std::span<const uint8_t> file, int maxSide, RgbImage& out) {
  if (!TiffLibraryAvailable()) return CodecResult::NoLibrary;
  SilenceLibrary();
  TiffSource source{file, 0};
  TIFF* tiff = Tiff().TIFFClientOpen("image", "rm", &source, ReadBytes, WriteNothing, SeekTo, CloseNothing,
                                     SizeOf, MapNothing, UnmapNothing);
  if (!tiff) return CodecResult::NotThisFormat;
  uint32_t width = 0, height = 0;
  Tiff().TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  Tiff().TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  char message[1024];
  CodecResult result = CodecResult::Ok;
  if (width < 1 || height < 1) {
    result = CodecResult::NotThisFormat;
  } else if (width > static_cast<uint32_t>(maxSide) || height > static_cast<uint32_t>(maxSide)) {
    result = CodecResult::TooLarge;
  } else if (!Tiff().TIFFRGBAImageOK(tiff, message)) {
    result = CodecResult::Unsupported;
  }
  std::vector<uint32_t> rgba;
  if (result == CodecResult::Ok) {
    rgba.assign(std::size_t{width} * height, 0);
    if (!Tiff().TIFFReadRGBAImageOriented(tiff, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
      result = CodecResult::BadData;
    }
  }
  Tiff().TIFFClose(tiff);
  if (result != CodecResult::Ok) return result;
  out.width = static_cast<int>(width), out.height = static_cast<int>(height);
  out.rgb.resize(rgba.size() * 3);
  uint8_t* to = out.rgb.data();
  for (uint32_t pixel : rgba) {
    *to++ = static_cast<uint8_t>(TIFFGetR(pixel));
    *to++ = static_cast<uint8_t>(TIFFGetG(pixel));
    *to++ = static_cast<uint8_t>(TIFFGetB(pixel));
  }
  return CodecResult::Ok;
}

}  // namespace qm::platform
