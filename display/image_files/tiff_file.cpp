// TIFF files, read through libtiff's RGBA interface (every compression and layout it takes); TIFF
// files are not written. The library calls live in platform/image_codecs.h.
#include "display/image_files/image_file_formats.h"
#include "platform/image_codecs.h"

namespace qm {
using namespace platform;

ImageError ReadTiffFile(ImageBytes file, PixelFormat format, Surface*& out) {
  if (file.size() < 8) return ImageError::Truncated;
  SurfaceRowSink rows(format, out);
  // A decode that fails after the surface was made leaves none behind.
  return ValidateLoadedImage(FromCodecResult(DecodeTiff(file, kMaxSurfaceSide, rows)), out);
}

}  // namespace qm
