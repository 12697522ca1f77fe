// PSD files: the flattened composite image of an 8-bit RGB file, raw or run-length encoded. The
// first three channels are red, green and blue (missing ones are 0); further channels (alpha) are
// not shown by the display's formats.
#include <algorithm>
#include <vector>

#include "display/image_files/image_file_formats.h"

namespace qm {
using namespace platform;

namespace {

constexpr uint32_t kMaxPsdSide = 30000;  // the format's own limit

// Skips a section stored as a 32-bit length and that many bytes.
bool SkipSection(ImageBytes file, std::size_t& at) {
  uint32_t length = 0;
  if (!ReadU32BE(file, at, length) || file.size() - at - 4 < length) return false;
  at += 4 + std::size_t{length};
  return true;
}

// The next `count` bytes of a channel from the run-length data at `at`; false when the data ends
// first. Runs are cut where the row ends, as they never cross one.
bool DecodePsdRow(ImageBytes file, std::size_t& at, std::size_t count, uint8_t* out) {
  std::size_t filled = 0;
  while (filled < count) {
    if (at >= file.size()) return false;
    uint8_t n = file[at++];
    if (n == 128) continue;
    if (n < 128) {
      std::size_t literal = std::min<std::size_t>(n + 1u, count - filled);
      if (file.size() - at < std::size_t{n} + 1) return false;
      std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), literal, out + filled);
      filled += literal;
      at += std::size_t{n} + 1;
    } else {
      if (at >= file.size()) return false;
      std::size_t repeat = std::min<std::size_t>(257u - n, count - filled);
      std::fill_n(out + filled, repeat, file[at++]);
      filled += repeat;
    }
  }
  return true;
}

// Sets channel `k` (0 red, 1 green, 2 blue) of row `y` from `values`; packing a pixel again keeps
// the channels set before.
void PutChannelRow(Surface& surface, int y, std::size_t k, const uint8_t* values) {
  for (int x = 0; x < surface.Width(); ++x) {
    Rgb c = k == 0 ? Rgb{} : RgbAt(surface, x, y);
    (k == 0 ? c.r : k == 1 ? c.g : c.b) = values[x];
    PutRgb(surface, x, y, c);
  }
}

}  // namespace

ImageError ReadPsdFile(ImageBytes file, PixelFormat format, Surface*& out) {
  uint16_t version = 0, channels = 0, depth = 0, mode = 0, compression = 0;
  uint32_t height = 0, width = 0;
  if (!ReadU16BE(file, 4, version) || !ReadU16BE(file, 12, channels) || !ReadU32BE(file, 14, height) ||
      !ReadU32BE(file, 18, width) || !ReadU16BE(file, 22, depth) || !ReadU16BE(file, 24, mode)) {
    return ImageError::Truncated;
  }
  if (version != 1 || channels < 1 || channels > 16 || width < 1 || height < 1) return ImageError::BadHeader;
  if (depth != 8 || mode != 3) return ImageError::Unsupported;
  if (width > kMaxPsdSide || height > kMaxPsdSide) return ImageError::BadHeader;
  // Past the surface's side limit nothing is read: the file's own limit is larger.
  if (width > static_cast<uint32_t>(kMaxSurfaceSide) || height > static_cast<uint32_t>(kMaxSurfaceSide)) {
    return ImageError::TooLarge;
  }
  std::size_t at = 26;
  for (int section = 0; section < 3; ++section) {
    if (!SkipSection(file, at)) return ImageError::Truncated;
  }
  if (!ReadU16BE(file, at, compression)) return ImageError::Truncated;
  at += 2;
  if (compression > 1) return ImageError::Unsupported;
  const std::size_t shown = std::min<std::size_t>(channels, 3);
  const std::size_t pixels = std::size_t{width} * height;
  if (compression == 1) {
    std::size_t counts = 2 * std::size_t{height} * channels;
    if (file.size() - at < counts) return ImageError::Truncated;
    at += counts;
  }
  // Raw channels are there whole; run-length ones give at most 128 bytes for 2. Data shorter than
  // that cannot fill the picture, and is refused before the surface is made.
  const uint64_t least =
      compression == 0 ? uint64_t{pixels} * shown : shown * uint64_t{height} * LeastCodedBytes(width, 2, 128);
  if (file.size() - at < least) return ImageError::Truncated;
  if (ImageError error = CreateImageSurface(static_cast<int>(width), static_cast<int>(height), format, out);
      error != ImageError::None) {
    return error;
  }
  // The channels follow one another, each a whole picture of rows.
  std::vector<uint8_t> row(width);
  for (std::size_t k = 0; k < shown; ++k) {
    for (int y = 0; y < static_cast<int>(height); ++y) {
      if (compression == 0) {
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), width, row.begin());
        at += width;
      } else if (!DecodePsdRow(file, at, width, row.data())) {
        return ValidateLoadedImage(ImageError::Truncated, out);
      }
      PutChannelRow(*out, y, k, row.data());
    }
  }
  return ImageError::None;
}

}  // namespace qm
