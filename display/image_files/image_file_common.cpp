// What the image formats share: creating the surface a reader fills, and byte helpers.
#include <cstddef>

#include "display/image_files/image_file_formats.h"
#include "platform/display/checked_bytes.h"

namespace qm {
using namespace platform;

ImageError CreateImageSurface(int width, int height, PixelFormat format, Surface*& out) {
  out = nullptr;
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    return ImageError::TooLarge;
  }
  out = NewSystemSurface(width, height, format);
  return out == nullptr ? ImageError::OutOfMemory : ImageError::None;
}

namespace {

// Packs a row of `width` RGB pixels (3 bytes each) into a surface row of one format, each pixel's
// value stored low byte first as Surface::SetPixelAt stores it. One converter per format, chosen
// once per image, so the loop inlines the packing and calls nothing per pixel.
using RgbRowPacker = void (*)(const uint8_t* rgb, uint8_t* row, int width);

template <PixelFormat format>
void PackRgbRow(const uint8_t* rgb, uint8_t* row, int width) {
  constexpr int kBytes = BytesPerPixel(format);
  for (int x = 0; x < width; ++x, rgb += 3, row += kBytes) {
    const uint32_t pixel = PackRgb(format, {rgb[0], rgb[1], rgb[2]});
    for (int i = 0; i < kBytes; ++i) row[i] = static_cast<uint8_t>(pixel >> (8 * i));
  }
}

// Compressed formats hold no RGB pixels: their rows are left as made.
void LeaveRow(const uint8_t*, uint8_t*, int) {}

RgbRowPacker RgbRowPackerFor(PixelFormat format) {
  switch (format) {
    case PixelFormat::R5G6B5:
      return &PackRgbRow<PixelFormat::R5G6B5>;
    case PixelFormat::X1R5G5B5:
      return &PackRgbRow<PixelFormat::X1R5G5B5>;
    case PixelFormat::R8G8B8:
      return &PackRgbRow<PixelFormat::R8G8B8>;
    case PixelFormat::X8R8G8B8:
      return &PackRgbRow<PixelFormat::X8R8G8B8>;
    default:
      return &LeaveRow;
  }
}

}  // namespace

bool SurfaceRowSink::Start(int width, int height) {
  return CreateImageSurface(width, height, format_, out_) == ImageError::None;
}

void SurfaceRowSink::Load(int y, uint8_t* rgb) {
  // Unpacking and packing again gives the same pixel, so a row read back loses nothing.
  for (int x = 0; x < out_->Width(); ++x, rgb += 3) {
    const Rgb c = RgbAt(*out_, x, y);
    rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
  }
}

void SurfaceRowSink::Store(int y, const uint8_t* rgb) {
  RgbRowPackerFor(format_)(rgb, out_->Row(y), out_->Width());
}

ImageError FromCodecResult(CodecResult result) {
  switch (result) {
    case CodecResult::Ok:
      return ImageError::None;
    case CodecResult::NoLibrary:
      return ImageError::NoLibrary;
    case CodecResult::NotThisFormat:
      return ImageError::BadHeader;
    case CodecResult::Unsupported:
      return ImageError::Unsupported;
    case CodecResult::TooLarge:
      return ImageError::TooLarge;
    case CodecResult::BadData:
      return ImageError::BadData;
    case CodecResult::OutOfMemory:
      return ImageError::OutOfMemory;
    case CodecResult::Truncated:
      return ImageError::Truncated;
    case CodecResult::WriteFailed:
      return ImageError::WriteFailed;
  }
  return ImageError::BadData;
}

RgbRowSource SurfaceRgbRows(const Surface& surface) {
  return [&surface](int y, uint8_t* row) {
    for (int x = 0; x < surface.Width(); ++x, row += 3) {
      const Rgb c = RgbAt(surface, x, y);
      row[0] = c.r, row[1] = c.g, row[2] = c.b;
    }
  };
}

void AppendU8(std::string& out, unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); }
void AppendU16(std::string& out, unsigned v) {
  AppendU8(out, v);
  AppendU8(out, v >> 8);
}
void AppendU32(std::string& out, uint32_t v) {
  AppendU16(out, v & 0xFFFF);
  AppendU16(out, v >> 16);
}

bool ReadU16BE(ImageBytes bytes, std::size_t offset, uint16_t& out) {
  return CheckedBytes(bytes).U16BE(offset, out);
}
bool ReadU32BE(ImageBytes bytes, std::size_t offset, uint32_t& out) {
  return CheckedBytes(bytes).U32BE(offset, out);
}

}  // namespace qm
