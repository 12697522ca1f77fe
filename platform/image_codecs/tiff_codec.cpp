// TIFF through libtiff, read from memory as RGBA; opened at the first TIFF file.
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "platform/constant_init.h"
#include "platform/image_codecs.h"
#include "platform/shared_library.h"

namespace qm::platform {
namespace {

#define QM_TIFF_FUNCTIONS(X) \
  X(TIFFClientOpen)          \
  X(TIFFClose)               \
  X(TIFFGetField)            \
  X(TIFFGetStrileByteCount)  \
  X(TIFFGetStrileOffset)     \
  X(TIFFIsTiled)             \
  X(TIFFNumberOfStrips)      \
  X(TIFFNumberOfTiles)       \
  X(TIFFRGBAImageBegin)      \
  X(TIFFRGBAImageEnd)        \
  X(TIFFRGBAImageGet)        \
  X(TIFFRGBAImageOK)         \
  X(TIFFSetErrorHandler)     \
  X(TIFFSetWarningHandler)

QM_LIBRARY_TABLE(TiffFunctions, QM_TIFF_FUNCTIONS)

// The run-time name of libtiff 4.x (its header carries no library number).
QM_CONSTINIT LibraryTable<TiffFunctions> gTiffLibrary("libtiff.so.6", TiffFunctions::Resolve);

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

// True when every strip (or tile) lies inside the file: one that reaches past the end means the
// file cannot hold the picture it declares, whatever the compression.
bool StripsInsideFile(TIFF* tiff, uint64_t fileSize) {
  const uint32_t count =
      Tiff().TIFFIsTiled(tiff) ? Tiff().TIFFNumberOfTiles(tiff) : Tiff().TIFFNumberOfStrips(tiff);
  if (count == 0) return false;
  for (uint32_t strip = 0; strip < count; ++strip) {
    const uint64_t offset = Tiff().TIFFGetStrileOffset(tiff, strip);
    const uint64_t bytes = Tiff().TIFFGetStrileByteCount(tiff, strip);
    if (offset > fileSize || bytes > fileSize - offset) return false;
  }
  return true;
}

// The rows read at a time: whole strips (a band that starts inside a strip decodes it again from
// its start), at least enough rows for about 4 MB of pixels.
uint32_t BandRows(TIFF* tiff, uint32_t width, uint32_t height) {
  uint32_t stripRows = height;
  if (Tiff().TIFFIsTiled(tiff)) {
    Tiff().TIFFGetField(tiff, TIFFTAG_TILELENGTH, &stripRows);
  } else {
    Tiff().TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &stripRows);
  }
  stripRows = std::clamp<uint32_t>(stripRows, 1, height);
  const uint32_t wanted = std::max<uint32_t>(1, (uint32_t{4} << 20) / (width * 4));
  return std::min(height, (wanted + stripRows - 1) / stripRows * stripRows);
}

// Reads the picture a band of rows at a time into `sink`. The library fills a band bottom-up for a
// file whose rows are stored from the bottom; the rows are put where they belong.
CodecResult ReadBands(TIFF* tiff, uint32_t width, uint32_t height, RgbRowSink& sink) {
  char message[1024];
  TIFFRGBAImage image{};
  if (!Tiff().TIFFRGBAImageBegin(&image, tiff, 0, message)) return CodecResult::Unsupported;
  image.req_orientation = ORIENTATION_TOPLEFT;
  const bool fromBottom =
      image.orientation == ORIENTATION_BOTLEFT || image.orientation == ORIENTATION_BOTRIGHT ||
      image.orientation == ORIENTATION_LEFTBOT || image.orientation == ORIENTATION_RIGHTBOT;
  const uint32_t band = BandRows(tiff, width, height);
  std::vector<uint32_t> rgba(std::size_t{width} * band);
  std::vector<uint8_t> row(std::size_t{width} * 3);
  CodecResult result = sink.Start(static_cast<int>(width), static_cast<int>(height))
                           ? CodecResult::Ok
                           : CodecResult::OutOfMemory;
  for (uint32_t top = 0; result == CodecResult::Ok && top < height; top += band) {
    const uint32_t rows = std::min(band, height - top);
    image.row_offset = static_cast<int>(top);
    image.col_offset = 0;
    if (!Tiff().TIFFRGBAImageGet(&image, rgba.data(), width, rows)) {
      result = CodecResult::BadData;
      break;
    }
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t* from = &rgba[std::size_t{r} * width];
      uint8_t* to = row.data();
      for (uint32_t x = 0; x < width; ++x, ++from) {
        *to++ = static_cast<uint8_t>(TIFFGetR(*from));
        *to++ = static_cast<uint8_t>(TIFFGetG(*from));
        *to++ = static_cast<uint8_t>(TIFFGetB(*from));
      }
      const uint32_t y = fromBottom ? height - top - rows + r : top + r;
      sink.Store(static_cast<int>(y), row.data());
    }
  }
  Tiff().TIFFRGBAImageEnd(&image);
  return result;
}

}  // namespace

bool TiffLibraryAvailable() { return gTiffLibrary.Load() != nullptr; }

CodecResult DecodeTiff(std::span<const uint8_t> file, int maxSide, RgbRowSink& out) {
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
  } else if (!StripsInsideFile(tiff, file.size())) {
    result = CodecResult::Truncated;
  } else {
    result = ReadBands(tiff, width, height, out);
  }
  Tiff().TIFFClose(tiff);
  return result;
}

}  // namespace qm::platform
