// TIFF files, read through libtiff's RGBA interface (every compression and layout it takes); TIFF
// files are not written. The library calls live in platform/image_codecs.h.
#include "display/image_files/image_file_formats.h"
#include "platform/image_codecs.h"

namespace qm {
using namespace platform;

ImageError ReadTiffFile(ImageBytes file, PixelFormat format, Surface*& out) {
  if (file.size() < 8) return ImageError::Truncated;
  RgbImage image;
  if (ImageError error = FromCodecResult(DecodeTiff(file, kMaxSurfaceSide, image)); error != ImageError::None)
    return error;
  return SurfaceFromRgbRows(image.width, image.height, format, image.rgb.data(), out);
}

}  // namespace qm
