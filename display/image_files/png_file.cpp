// PNG files: every colour type and depth is expanded to 8-bit RGB (palette with transparency,
// grey, 16-bit samples reduced to 8); alpha is dropped, since the display's formats have none.
// Written as 8-bit RGB, not interlaced. The library calls live in platform/image_codecs.h.
#include <cstring>

#include "display/image_files/image_file_formats.h"
#include "platform/byte_reader.h"
#include "platform/image_codecs.h"

namespace qm {
using namespace platform;

namespace {

// True when every chunk up to IEND fits in the bytes after its header. The library allocates a
// buffer of a chunk's declared length before it reads the chunk, so a few bytes of header could
// otherwise make it allocate up to 2 GB for a chunk the file does not hold.
bool ChunksFitTheFile(ImageBytes file) {
  std::size_t at = 8;
  uint32_t length = 0;
  while (ReadU32BE(file, at, length) && file.size() - at >= 12) {
    if (length > file.size() - at - 12) return false;
    if (std::memcmp(file.data() + at + 4, "IEND", 4) == 0) break;
    at += 12 + std::size_t{length};
  }
  return true;
}

}  // namespace

bool IsPngSignature(ImageBytes file) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return file.size() >= 8 && std::memcmp(file.data(), kSignature, 8) == 0;
}

ImageError ReadPngFile(ImageBytes file, PixelFormat format, Surface*& out) {
  if (!PngLibraryAvailable()) return ImageError::NoLibrary;
  if (!IsPngSignature(file)) return ImageError::BadHeader;
  if (!ChunksFitTheFile(file)) return ImageError::BadData;
  SurfaceRowSink rows(format, out);
  // A decode that fails after the surface was made leaves none behind.
  return ValidateLoadedImage(FromCodecResult(DecodePng(file, kMaxSurfaceSide, rows)), out);
}

ImageError WritePngFile(const Surface& surface, std::string& file) {
  if (!Writable(surface)) return ImageError::Unsupported;
  return FromCodecResult(EncodePng(surface.Width(), surface.Height(), SurfaceRgbRows(surface), file));
}

}  // namespace qm
