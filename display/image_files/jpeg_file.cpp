// JPEG files: colour (three-component) files are read; grey-scale and CMYK files are refused.
// Written as baseline JPEG at quality 100. The library calls live in platform/image_codecs.h.
#include "display/image_files/image_file_formats.h"
#include "platform/image_codecs.h"

namespace qm {
using namespace platform;

bool IsJpegSignature(ImageBytes file) { return file.size() >= 4 && file[0] == 0xFF && file[1] == 0xD8; }

ImageError ReadJpegFile(ImageBytes file, PixelFormat format, Surface*& out) {
  if (!IsJpegSignature(file)) return ImageError::BadHeader;
  SurfaceRowSink rows(format, out);
  // A decode that fails after the surface was made leaves none behind.
  return ValidateLoadedImage(FromCodecResult(DecodeJpeg(file, kMaxSurfaceSide, rows)), out);
}

ImageError WriteJpegFile(const Surface& surface, std::string& file) {
  if (!Writable(surface) || surface.Width() > 65500 || surface.Height() > 65500)
    return ImageError::Unsupported;
  return FromCodecResult(EncodeJpeg(surface.Width(), surface.Height(), SurfaceRgbRows(surface), file));
}

}  // namespace qm
