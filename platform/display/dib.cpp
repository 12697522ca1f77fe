/*
 * Decodes BMP bitmaps. SplitBmpFile separates the 14-byte file header from the info header and the
 * pixel data. ParseHeader reads a 12-byte core header or a longer info header, with its bit-field
 * masks or colour table. DecodePixels then walks uncompressed rows or RLE4/RLE8 runs, handing each
 * pixel to a callback. DecodeDib gathers the pixels, plus palette indices at 8 bits or fewer, into
 * a DibImage, while DecodeBmpFileToSurface writes them straight into a new surface. DrawDibImage
 * copies an image onto a surface, and SurfaceToDibRows24 turns a surface back into bottom-up
 * 24-bit rows.
 */
#include "platform/display/dib.h"

#include <algorithm>
#include <array>
#include <bit>

#include "platform/display/checked_bytes.h"

namespace qm::platform {
namespace {

constexpr uint32_t kCompressionRgb = 0, kCompressionRle8 = 1, kCompressionRle4 = 2, kCompressionBitFields = 3;
constexpr uint32_t kCoreHeaderSize = 12, kInfoHeaderSize = 40;
constexpr std::size_t kFileHeaderSize = 14;

// One colour channel of a bit-field pixel.
struct Channel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  // Fields of 8 bits or more keep their top 8 bits. Narrower fields are widened by repeating their
  // bits, as the loop below does.
  uint8_t Of(uint32_t pixel) const {
    if (bits == 0) return 0;
    uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    // Fewer than 8 bits: repeat the channel's bits downwards, so full scale stays full scale.
    uint32_t out = 0;
    // With a 5-bit field, pos takes the values 3 and -2. Value 31 gives 248 | 7 = 255, and value
    // 16 gives 128 | 4 = 132.
    for (int pos = 8 - bits; pos > -bits; pos -= bits) out |= pos >= 0 ? v << pos : v >> -pos;
    return static_cast<uint8_t>(out);
  }
};

// A zero mask is accepted as an absent channel that always reads 0. For mask 0x03E0: shift 5,
// field 0x1F, 5 bits. For 0x5: field 5, and 5 & 6 = 4, so the mask is refused as not contiguous.
bool MakeChannel(uint32_t mask, Channel& out) {
  out = {};
  if (mask == 0) return true;
  out.mask = mask;
  out.shift = std::countr_zero(mask);
  uint32_t field = mask >> out.shift;
  if ((field & (field + 1)) != 0) return false;  // the bits of a channel are contiguous
  out.bits = std::popcount(field);
  return true;
}

// Width and height are 64-bit, so negating a top-down height of INT32_MIN cannot overflow. The
// 256-entry table starts zeroed, so entries a file does not supply read as black.
struct Header {
  int64_t width = 0, height = 0;
  bool topDown = false;
  int bitsPerPixel = 0;
  uint32_t compression = kCompressionRgb;
  uint32_t headerSize = 0;
  std::array<Channel, 3> channels;  // red, green, blue
  std::array<Rgb, 256> table{};
};

// All three masks are read before any is checked, so a header too short for them reports Truncated
// rather than BadHeader.
DibError ReadMasks(const CheckedBytes& info, std::size_t offset, Header& h) {
  uint32_t masks[3];
  for (int i = 0; i < 3; ++i) {
    if (!info.U32(offset + 4 * static_cast<std::size_t>(i), masks[i])) return DibError::Truncated;
  }
  for (int i = 0; i < 3; ++i) {
    if (!MakeChannel(masks[i], h.channels[static_cast<std::size_t>(i)])) return DibError::BadHeader;
  }
  return DibError::None;
}

// At 16 bits the default is 5-5-5 with the top bit unused. Otherwise it is 8 bits per channel, and
// the top byte of a 32-bit pixel is ignored. These masks are contiguous, so MakeChannel's result
// can be ignored.
void DefaultMasks(Header& h) {
  if (h.bitsPerPixel == 16) {
    MakeChannel(0x7C00, h.channels[0]), MakeChannel(0x03E0, h.channels[1]),
        MakeChannel(0x001F, h.channels[2]);
  } else {
    MakeChannel(0xFF0000, h.channels[0]), MakeChannel(0x00FF00, h.channels[1]),
        MakeChannel(0x0000FF, h.channels[2]);
  }
}

// Core fields are unsigned 16-bit values, so width and height are never negative and core bitmaps
// are always bottom-up. The values are stored before being checked.
DibError ReadCoreHeader(const CheckedBytes& info, Header& h) {
  uint16_t width, height, planes, bits;
  if (!info.U16(4, width) || !info.U16(6, height) || !info.U16(8, planes) || !info.U16(10, bits)) {
    return DibError::Truncated;
  }
  h.width = width;
  h.height = height;
  h.bitsPerPixel = bits;
  if (planes != 1) return DibError::BadHeader;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return DibError::BadHeader;
  return DibError::None;
}

DibError ReadInfoHeader(const CheckedBytes& info, Header& h, uint32_t& coloursUsed) {
  int32_t width, height;
  uint16_t planes, bits;
  if (!info.I32(4, width) || !info.I32(8, height) || !info.U16(12, planes) || !info.U16(14, bits) ||
      !info.U32(16, h.compression) || !info.U32(32, coloursUsed)) {
    return DibError::Truncated;
  }
  h.width = width;
  // A negative height marks top-down rows. A height of -2147483648 becomes 2147483648 here and is
  // later refused as TooLarge.
  h.topDown = height < 0;
  h.height = height < 0 ? -static_cast<int64_t>(height) : height;
  h.bitsPerPixel = bits;
  if (planes != 1) return DibError::BadHeader;
  switch (h.compression) {
    case kCompressionRgb:
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return DibError::BadHeader;
      break;
    case kCompressionRle8:
    case kCompressionRle4:
      if (bits != (h.compression == kCompressionRle8 ? 8 : 4)) return DibError::BadHeader;
      if (h.topDown) return DibError::BadHeader;  // compressed bitmaps are always bottom-up
      break;
    case kCompressionBitFields:
      if (bits != 16 && bits != 32) return DibError::BadHeader;
      break;
    default:
      return DibError::Unsupported;
  }
  return DibError::None;
}

// The whole table's extent is checked once, so the per-entry reads whose results are ignored
// cannot fail. Entries are stored B, G, R. Core entries are 3 bytes long; info entries are 4, and
// the fourth byte is skipped.
DibError ReadColourTable(const CheckedBytes& info, std::size_t offset, std::size_t entrySize, uint32_t count,
                         Header& h) {
  if (!info.Has(offset, static_cast<std::size_t>(count) * entrySize)) return DibError::Truncated;
  for (uint32_t i = 0; i < count; ++i) {
    std::size_t at = offset + i * entrySize;
    uint8_t b = 0, g = 0, r = 0;
    info.U8(at, b), info.U8(at + 1, g), info.U8(at + 2, r);
    h.table[i] = {r, g, b};
  }
  return DibError::None;
}

DibError ParseHeader(const CheckedBytes& info, Header& h) {
  if (!info.U32(0, h.headerSize)) return DibError::Truncated;
  bool core = h.headerSize == kCoreHeaderSize;
  // Any header size other than 12 must be 40 to 1024, and the whole header must lie within the
  // info bytes.
  if (!core && (h.headerSize < kInfoHeaderSize || h.headerSize > 1024)) return DibError::BadHeader;
  if (!info.Has(0, h.headerSize)) return DibError::Truncated;
  uint32_t coloursUsed = 0;
  DibError error = core ? ReadCoreHeader(info, h) : ReadInfoHeader(info, h, coloursUsed);
  if (error != DibError::None) return error;
  if (h.width < 1 || h.height < 1) return DibError::BadHeader;
  if (h.width > kMaxSurfaceSide || h.height > kMaxSurfaceSide) return DibError::TooLarge;
  std::size_t afterHeader = h.headerSize;
  if (h.compression == kCompressionBitFields) {
    // A 40-byte header is followed by the three masks; longer headers hold them at offset 40.
    if ((error = ReadMasks(info, kInfoHeaderSize, h)) != DibError::None) return error;
    if (h.headerSize == kInfoHeaderSize) afterHeader += 12;
  } else if (h.bitsPerPixel >= 16) {
    DefaultMasks(h);
  }
  // Above 8 bits there is no colour table to read. Otherwise the table has 2^bits entries, unless
  // colours-used gives fewer; more is BadHeader. At 4 bits with 10 colours used, 10 entries are
  // read and entries 10 to 15 stay black.
  if (h.bitsPerPixel > 8) return DibError::None;
  uint32_t entries = 1u << h.bitsPerPixel;
  if (!core && coloursUsed != 0) {
    if (coloursUsed > entries) return DibError::BadHeader;
    entries = coloursUsed;
  }
  return ReadColourTable(info, afterHeader, core ? 3 : 4, entries, h);
}

// Rows are padded to whole 32-bit words. Width 5 at 24 bits is 120 bits, so (120 + 31) / 32 * 4 =
// 16 bytes per row.
uint64_t RowStride(const Header& h) {
  return (static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.bitsPerPixel) + 31) / 32 * 4;
}

// The colour-table index of a pixel of 8 bits or fewer.
uint8_t IndexOfRow(const Header& h, const uint8_t* row, int64_t x) {
  switch (h.bitsPerPixel) {
    case 1:
      return static_cast<uint8_t>((row[x / 8] >> (7 - x % 8)) & 1);
    case 4:
      return static_cast<uint8_t>((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    default:
      return row[x];
  }
}

// 16- and 32-bit pixels are read little-endian and split by the channel masks. 24-bit pixels are
// read directly as B, G, R bytes, without masks. The default case serves 32 bits.
Rgb PixelOfRow(const Header& h, const uint8_t* row, int64_t x) {
  switch (h.bitsPerPixel) {
    case 1:
    case 4:
    case 8:
      return h.table[IndexOfRow(h, row, x)];
    case 16: {
      uint32_t v = static_cast<uint32_t>(row[2 * x] | row[2 * x + 1] << 8);
      return {h.channels[0].Of(v), h.channels[1].Of(v), h.channels[2].Of(v)};
    }
    case 24:
      return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    default: {
      const uint8_t* p = row + 4 * x;
      uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
      return {h.channels[0].Of(v), h.channels[1].Of(v), h.channels[2].Of(v)};
    }
  }
}

// Every pixel of uncompressed rows goes to `put(x, y, colour, index)`, y counted from the top
// (the index is the colour-table entry at 8 bits or fewer, else 0).
template <typename Put>
DibError DecodeRows(const Header& h, const CheckedBytes& bits, Put put) {
  // The whole pixel area is checked once, so every row slice below has its full length.
  uint64_t stride = RowStride(h);
  if (!bits.Has(0, stride * static_cast<uint64_t>(h.height))) return DibError::Truncated;
  for (int64_t y = 0; y < h.height; ++y) {
    // Unless the rows are top-down, output row 0 is the file's last row, height - 1.
    int64_t fileRow = h.topDown ? y : h.height - 1 - y;
    const uint8_t* row = bits.Slice(static_cast<std::size_t>(fileRow) * stride, stride).data();
    for (int64_t x = 0; x < h.width; ++x)
      put(x, y, PixelOfRow(h, row, x), h.bitsPerPixel <= 8 ? IndexOfRow(h, row, x) : uint8_t{0});
  }
  return DibError::None;
}

// Run-length data: (count, index) runs, and escapes 0 (end of line), 1 (end of bitmap), 2 (move
// right and up) and 3-255 (that many literal indices, padded to an even number of bytes). Only the
// pixels a run covers go to `put`; the others stay black.
template <typename Put>
DibError DecodeRle(const Header& h, const CheckedBytes& bits, Put putPixel) {
  bool rle4 = h.compression == kCompressionRle4;
  // x and y may run past the image through long runs and delta moves. put writes only inside the
  // image, flipping y to count from the top.
  int64_t x = 0, y = 0;  // y counts from the bottom row
  auto put = [&](uint8_t index) {
    if (x < h.width && y < h.height) putPixel(x, h.height - 1 - y, h.table[index], index);
    ++x;
  };
  std::size_t pos = 0;
  uint8_t count = 0, value = 0;
  while (y < h.height && bits.U8(pos, count) && bits.U8(pos + 1, value)) {
    pos += 2;
    if (count > 0) {
      // A run past the row's end puts nothing more: it stops there.
      const int shown = static_cast<int>(std::clamp<int64_t>(h.width - x, 0, count));
      for (int i = 0; i < shown; ++i)
        put(rle4 ? static_cast<uint8_t>(i % 2 ? value & 15 : value >> 4) : value);
      x += count - shown;
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return DibError::None;
    } else if (value == 2) {
      uint8_t dx = 0, dy = 0;
      // A delta escape missing its two bytes is BadRle. dy raises y, because y counts upward from
      // the bottom row.
      if (!bits.U8(pos, dx) || !bits.U8(pos + 1, dy)) return DibError::BadRle;
      pos += 2;
      x += dx;
      y += dy;
    } else {
      // RLE4 packs two indices per byte. Five RLE4 indices take 3 bytes and three RLE8 indices
      // take 3 bytes, and each is padded to 4.
      std::size_t bytes = rle4 ? (value + 1u) / 2 : value;
      std::span<const uint8_t> literal = bits.Slice(pos, bytes);
      if (literal.size() != bytes) return DibError::BadRle;
      for (int i = 0; i < value; ++i) {
        uint8_t b = literal[static_cast<std::size_t>(rle4 ? i / 2 : i)];
        put(rle4 ? static_cast<uint8_t>(i % 2 ? b & 15 : b >> 4) : b);
      }
      pos += (bytes + 1) & ~std::size_t{1};
    }
  }
  // Data that ends without an end-of-bitmap escape, even in the middle of a pair, is accepted; the
  // pixels not yet reached stay as they were.
  return DibError::None;
}

bool IsRle(const Header& h) { return h.compression == kCompressionRle8 || h.compression == kCompressionRle4; }

// Every pixel the data gives goes to `put(x, y, colour, index)`.
template <typename Put>
DibError DecodePixels(const Header& h, const CheckedBytes& bits, Put put) {
  return IsRle(h) ? DecodeRle(h, bits, put) : DecodeRows(h, bits, put);
}

// The header and the pixel data of a file; false with the error when the file header is wrong.
DibError SplitBmpFile(std::span<const uint8_t> file, std::span<const uint8_t>& info,
                      std::span<const uint8_t>& bits) {
  CheckedBytes bytes(file);
  uint8_t b = 0, m = 0;
  uint32_t bitsOffset = 0;
  // The pixel-data offset is read from byte 10. Info is everything between the 14-byte file header
  // and that offset, so an offset of 14 leaves info empty and ParseHeader reports Truncated.
  if (!bytes.U8(0, b) || !bytes.U8(1, m) || !bytes.U32(10, bitsOffset)) return DibError::Truncated;
  if (b != 'B' || m != 'M') return DibError::BadHeader;
  if (bitsOffset < kFileHeaderSize || bitsOffset > file.size()) return DibError::BadHeader;
  info = file.subspan(kFileHeaderSize, bitsOffset - kFileHeaderSize);
  bits = file.subspan(bitsOffset);
  return DibError::None;
}

}  // namespace

const char* DibErrorText(DibError error) {
  switch (error) {
    case DibError::None:
      return "no error";
    case DibError::Truncated:
      return "the bitmap data ends early";
    case DibError::BadHeader:
      return "the bitmap header is not valid";
    case DibError::Unsupported:
      return "the bitmap uses a compression that is not supported";
    case DibError::TooLarge:
      return "the bitmap is too large";
    case DibError::BadRle:
      return "the bitmap's run-length data is not valid";
  }
  // Reached only for a value outside the enum's named errors.
  return "unknown bitmap error";
}

// The work is done in a local image, which is moved into out only on success, so a failure leaves
// out unchanged.
DibError DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, DibImage& out) {
  Header h;
  CheckedBytes infoBytes(info);
  if (DibError error = ParseHeader(infoBytes, h); error != DibError::None) return error;
  DibImage image;
  image.width = static_cast<int>(h.width);
  image.height = static_cast<int>(h.height);
  image.bitsPerPixel = h.bitsPerPixel;
  CheckedBytes bitBytes(bits);
  // Repeats DecodeRows' size check so that a short uncompressed file fails before the pixel array
  // is allocated.
  if (!IsRle(h) && !bitBytes.Has(0, RowStride(h) * static_cast<uint64_t>(h.height)))
    return DibError::Truncated;
  // Both sides are at most kMaxSurfaceSide, so the 64-bit product cannot overflow. Pixels that
  // run-length data never covers stay black, with index 0.
  image.pixels.assign(static_cast<std::size_t>(h.width * h.height), Rgb{});
  const bool indexed = h.bitsPerPixel <= 8;
  if (indexed) {
    image.indices.assign(image.pixels.size(), 0);
    image.colourTable = h.table;
  }
  DibError error = DecodePixels(h, bitBytes, [&](int64_t x, int64_t y, Rgb c, uint8_t index) {
    image.pixels[static_cast<std::size_t>(y * h.width + x)] = c;
    if (indexed) image.indices[static_cast<std::size_t>(y * h.width + x)] = index;
  });
  if (error != DibError::None) return error;
  out = std::move(image);
  return DibError::None;
}

DibError DecodeBmpFile(std::span<const uint8_t> file, DibImage& out) {
  std::span<const uint8_t> info, bits;
  if (DibError error = SplitBmpFile(file, info, bits); error != DibError::None) return error;
  return DecodeDib(info, bits, out);
}

DisplayResult DrawDibImage(const DibImage& image, Surface& target, int x, int y) {
  LockedRect locked;
  if (DisplayResult result = target.Lock(nullptr, kLockWriteOnly, locked); result != DisplayResult::Ok) {
    return result;
  }
  // Clips the image to the surface. With x = -3 on a 100-wide surface and a 10-wide image, left =
  // 3 and right = 10, so columns 3 to 9 land at destination 0 to 6.
  int left = std::max(0, -x), top = std::max(0, -y);
  int right = std::min(image.width, target.Width() - x), bottom = std::min(image.height, target.Height() - y);
  for (int row = top; row < bottom; ++row) {
    for (int col = left; col < right; ++col) {
      target.SetPixelAt(x + col, y + row, PackRgb(target.Format(), image.At(col, row)));
    }
  }
  // The whole surface stays locked for the copy, and Unlock's result is the function's result.
  return target.Unlock();
}

// Straight into the surface: no copy of the picture is made beside it, and the pixels a
// run-length file leaves out are never touched.
DibError DecodeBmpFileToSurface(std::span<const uint8_t> file, PixelFormat format, Surface*& out) {
  out = nullptr;
  std::span<const uint8_t> info, bits;
  if (DibError error = SplitBmpFile(file, info, bits); error != DibError::None) return error;
  Header h;
  // The header and the size check are done before any surface is made. A Surface::Create failure
  // of any kind is reported as TooLarge.
  if (DibError error = ParseHeader(CheckedBytes(info), h); error != DibError::None) return error;
  CheckedBytes bitBytes(bits);
  if (!IsRle(h) && !bitBytes.Has(0, RowStride(h) * static_cast<uint64_t>(h.height)))
    return DibError::Truncated;
  Surface* surface = nullptr;
  SurfaceDesc desc{static_cast<int>(h.width), static_cast<int>(h.height), format,
                   kCapsOffscreenPlain | kCapsSystemMemory};
  desc.sparseWrites = IsRle(h);
  if (Surface::Create(desc, surface) != DisplayResult::Ok) return DibError::TooLarge;
  DibError error = DecodePixels(h, bitBytes, [&](int64_t x, int64_t y, Rgb c, uint8_t) {
    surface->SetPixelAt(static_cast<int>(x), static_cast<int>(y), PackRgb(format, c));
  });
  // On a decode error the new surface is released and out stays null.
  if (error != DibError::None) {
    surface->Release();
    return error;
  }
  out = surface;
  return DibError::None;
}

std::vector<uint8_t> SurfaceToDibRows24(const Surface& surface) {
  // Only pixel rows are produced, with no headers: each row is padded to 4 bytes and rows are
  // stored bottom-up. Width 5 gives 15 bytes padded to 16, and surface row 0 goes in the last
  // stride.
  std::size_t stride = (static_cast<std::size_t>(surface.Width()) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> rows(stride * static_cast<std::size_t>(surface.Height()), 0);
  for (int y = 0; y < surface.Height(); ++y) {
    uint8_t* out = &rows[static_cast<std::size_t>(surface.Height() - 1 - y) * stride];
    for (int x = 0; x < surface.Width(); ++x, out += 3) {
      Rgb c = UnpackPixel(surface.Format(), surface.PixelAt(x, y));
      // Bytes are written B, G, R. Padding bytes keep the zero from the initial fill.
      out[0] = c.b, out[1] = c.g, out[2] = c.r;
    }
  }
  return rows;
}

}  // namespace qm::platform
