// TGA files: the reader takes colour-mapped (8-bit index, 15/16/24/32-bit map entries), true-colour
// (15/16/24/32 bits) and grey (8 bits) images, uncompressed or run-length encoded, with either
// vertical origin (and the right-to-left bit). The writer writes an uncompressed 24-bit image from
// the bottom row up.
#include <algorithm>
#include <vector>

#include "display/image_files/image_file_formats.h"
#include "platform/display/checked_bytes.h"

namespace qm {
using namespace platform;

namespace {

// Fields as read from the 18-byte header; the origin fields at bytes 8 to 11 are not read.
struct TgaHeader {
  uint8_t idLength = 0, mapType = 0, imageType = 0;
  uint16_t mapFirst = 0, mapLength = 0;
  uint8_t mapEntryBits = 0;
  uint16_t width = 0, height = 0;
  uint8_t pixelBits = 0, descriptor = 0;
};

// False as soon as any read falls outside the file, so a file shorter than the 18-byte header is
// refused as truncated.
bool ReadTgaHeader(const CheckedBytes& in, TgaHeader& h) {
  uint8_t entryBits = 0;
  return in.U8(0, h.idLength) && in.U8(1, h.mapType) && in.U8(2, h.imageType) && in.U16(3, h.mapFirst) &&
         in.U16(5, h.mapLength) && in.U8(7, entryBits) && (h.mapEntryBits = entryBits, true) &&
         in.U16(12, h.width) && in.U16(14, h.height) && in.U8(16, h.pixelBits) && in.U8(17, h.descriptor);
}

// A colour from 2, 3 or 4 little-endian bytes (2 bytes: 5-5-5 with red at the top).
Rgb ColourOf(const uint8_t* p, int bytes) {
  // Bits 10 to 14 are red, 5 to 9 green and 0 to 4 blue; bit 15 is ignored. Each 5-bit value is
  // widened by repeating its top three bits, so 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
  if (bytes == 2) {
    unsigned v = static_cast<unsigned>(p[0] | p[1] << 8);
    auto five = [](unsigned c) { return static_cast<uint8_t>((c & 31) << 3 | (c & 31) >> 2); };
    return {five(v >> 10), five(v >> 5), five(v)};
  }
  // Three- and four-byte colours are stored blue, green, red; a fourth byte is ignored.
  return {p[2], p[1], p[0]};
}

// 0 means the width is not taken, and callers turn it into Unsupported.
int EntryBytes(int bits) {
  switch (bits) {
    case 15:
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 0;
  }
}

// Gives the image's pixels, each `bytesPerPixel` bytes, to `put(index, bytes)` in file order,
// decompressing run-length data; false when the data ends early.
template <typename Put>
bool ForEachPixel(ImageBytes data, bool rle, std::size_t pixelCount, int bytesPerPixel, Put put) {
  const std::size_t bpp = static_cast<std::size_t>(bytesPerPixel);
  if (!rle) {
    // Dividing, rather than multiplying pixelCount by bpp, keeps the size check from overflowing.
    if (data.size() / bpp < pixelCount) return false;
    for (std::size_t i = 0; i < pixelCount; ++i) put(i, &data[i * bpp]);
    return true;
  }
  std::size_t at = 0, done = 0;
  while (done < pixelCount) {
    if (at >= data.size()) return false;
    uint8_t packet = data[at++];
    // The low seven bits give 1 to 128 pixels. The count is cut to the pixels still wanted, so the
    // last packet cannot write past the picture.
    std::size_t count = std::min<std::size_t>((packet & 0x7F) + 1u, pixelCount - done);
    // A packet with the top bit set repeats one stored pixel, so only bpp bytes follow it.
    // Otherwise count separate pixels follow.
    std::size_t literalBytes = (packet & 0x80) ? bpp : count * bpp;
    if (data.size() - at < literalBytes) return false;
    const uint8_t* src = &data[at];
    at += literalBytes;
    for (std::size_t i = 0; i < count; ++i, ++done) put(done, (packet & 0x80) ? src : src + i * bpp);
  }
  return true;
}

}  // namespace

ImageError ReadTgaFile(ImageBytes file, PixelFormat format, Surface*& out) {
  CheckedBytes in(file);
  TgaHeader h;
  if (!ReadTgaHeader(in, h)) return ImageError::Truncated;
  // The low three bits give the kind: 1 colour-mapped, 2 true-colour, 3 grey. Bit 3 marks
  // run-length data. Any other bit set, as in type 4, is refused below.
  int kind = h.imageType & 7;
  bool rle = h.imageType & 8;
  if (h.imageType & ~0xB || kind < 1 || kind > 3 || h.mapType > 1) return ImageError::BadHeader;
  if (h.width == 0 || h.height == 0) return ImageError::BadHeader;
  // Colour-mapped and grey pixels must be 8-bit indexes or levels; true-colour pixels may be 15,
  // 16, 24 or 32 bits.
  int pixelBytes = kind == 2 ? EntryBytes(h.pixelBits) : (h.pixelBits == 8 ? 1 : 0);
  if (pixelBytes == 0 || (kind == 1 && h.mapType != 1)) return ImageError::Unsupported;
  std::size_t at = 18 + std::size_t{h.idLength};
  std::vector<Rgb> map;
  if (h.mapType == 1) {
    int entry = EntryBytes(h.mapEntryBits);
    if (entry == 0) return ImageError::Unsupported;
    std::span<const uint8_t> table = in.Slice(at, std::size_t{h.mapLength} * static_cast<std::size_t>(entry));
    // A colour map cut short by the end of the file is refused.
    if (table.size() != std::size_t{h.mapLength} * static_cast<std::size_t>(entry))
      return ImageError::Truncated;
    for (std::size_t i = 0; i < h.mapLength; ++i)
      map.push_back(ColourOf(&table[i * static_cast<std::size_t>(entry)], entry));
    at += table.size();
  }
  if (at > file.size()) return ImageError::Truncated;
  std::size_t pixelCount = std::size_t{h.width} * h.height;
  if (h.width > kMaxSurfaceSide || h.height > kMaxSurfaceSide) return ImageError::TooLarge;
  // A packet gives at most 128 pixels: data shorter than that cannot fill the picture, and is
  // refused before the surface is made.
  const ImageBytes data = file.subspan(at);
  const uint64_t least = rle ? LeastCodedBytes(pixelCount, 1 + static_cast<uint64_t>(pixelBytes), 128)
                             : uint64_t{pixelCount} * static_cast<uint64_t>(pixelBytes);
  if (data.size() < least) return ImageError::Truncated;
  if (ImageError error = CreateImageSurface(h.width, h.height, format, out); error != ImageError::None) {
    return error;
  }
  // Descriptor bit 5 puts row 0 at the top; bit 4 runs columns right to left.
  const bool topDown = h.descriptor & 0x20, rightToLeft = h.descriptor & 0x10;
  const bool whole = ForEachPixel(data, rle, pixelCount, pixelBytes, [&](std::size_t i, const uint8_t* p) {
    const int row = static_cast<int>(i / h.width), column = static_cast<int>(i % h.width);
    const int y = topDown ? row : h.height - 1 - row;
    const int x = rightToLeft ? h.width - 1 - column : column;
    Rgb c;
    if (kind == 3) {
      c = {p[0], p[0], p[0]};
    } else if (kind == 1) {
      // Stored indexes count from mapFirst, so index 0 of the map is colour mapFirst.
      int index = p[0] - h.mapFirst;
      if (index >= 0 && static_cast<std::size_t>(index) < map.size())
        c = map[static_cast<std::size_t>(index)];
    } else {
      c = ColourOf(p, pixelBytes);
    }
    PutRgb(*out, x, y, c);
  });
  // On truncation the surface made above goes to ValidateLoadedImage together with the error.
  return ValidateLoadedImage(whole ? ImageError::None : ImageError::Truncated, out);
}

ImageError WriteTgaFile(const Surface& surface, std::string& file) {
  // The header holds each side in 16 bits.
  if (!Writable(surface) || surface.Width() > 0xFFFF || surface.Height() > 0xFFFF) {
    return ImageError::Unsupported;
  }
  // Twelve bytes: no ID field, no colour map, type 2 (uncompressed true colour), and zero map
  // fields and origin.
  file.assign("\0\0\2\0\0\0\0\0\0\0\0\0", 12);
  AppendU16(file, static_cast<unsigned>(surface.Width()));
  AppendU16(file, static_cast<unsigned>(surface.Height()));
  AppendU8(file, 24);
  AppendU8(file, 0);  // bottom-left origin, no alpha bits
  // Rows go out bottom first, matching descriptor 0. Each pixel is written blue, green, red, the
  // order ColourOf reads back.
  for (int y = surface.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < surface.Width(); ++x) {
      Rgb c = RgbAt(surface, x, y);
      AppendU8(file, c.b);
      AppendU8(file, c.g);
      AppendU8(file, c.r);
    }
  }
  return ImageError::None;
}

}  // namespace qm
