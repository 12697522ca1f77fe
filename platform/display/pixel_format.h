// Pixel formats of surfaces: four RGB layouts with red above green above blue (blue at bit 0), the
// block-compressed DXT formats, and four formats only texture surfaces take (with alpha, or 8-bit
// indices into the surface's palette). Converting a colour into a format truncates each channel to its
// high bits; expanding a pixel shifts each channel back up (the low bits stay 0), as bitmap readers
// and writers of 16-bit surfaces expect (5-6-5 white comes back as 248, 252, 248).
#pragma once
#include <cstdint>

namespace qm::platform {

enum class PixelFormat : uint8_t {
  R5G6B5,
  X1R5G5B5,
  R8G8B8,
  X8R8G8B8,
  Dxt1,
  Dxt2,
  Dxt3,
  Dxt4,
  Dxt5,
  A1R5G5B5,
  A4R4G4B4,
  A8R8G8B8,
  P8,
};
// The last format: no surface of a value beyond it is ever made.
constexpr PixelFormat kLastPixelFormat = PixelFormat::P8;

constexpr int kRgbFormatCount = 4;
constexpr PixelFormat kRgbFormats[kRgbFormatCount] = {PixelFormat::R5G6B5, PixelFormat::X1R5G5B5,
                                                      PixelFormat::R8G8B8, PixelFormat::X8R8G8B8};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct ChannelMasks {
  uint32_t red = 0, green = 0, blue = 0;
};

constexpr bool IsCompressed(PixelFormat format) {
  return format >= PixelFormat::Dxt1 && format <= PixelFormat::Dxt5;
}
// Formats only texture surfaces are made in: no display mode, render target or Z buffer uses them.
constexpr bool IsTextureOnly(PixelFormat format) { return format >= PixelFormat::A1R5G5B5; }
// The four display formats (what render targets and the blitters' fast loops take).
constexpr bool IsRgbFormat(PixelFormat format) { return format <= PixelFormat::X8R8G8B8; }

// Bytes per pixel of an RGB format; 0 for compressed formats.
constexpr int BytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::R5G6B5:
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5:
    case PixelFormat::A4R4G4B4:
      return 2;
    case PixelFormat::R8G8B8:
      return 3;
    case PixelFormat::X8R8G8B8:
    case PixelFormat::A8R8G8B8:
      return 4;
    case PixelFormat::P8:
      return 1;
    default:
      return 0;
  }
}

// Bits per pixel as a display mode names them (5-5-5 counts as 16); 4 or 8 for DXT (per texel).
constexpr int BitsPerPixel(PixelFormat format) {
  if (format == PixelFormat::Dxt1) return 4;
  if (IsCompressed(format)) return 8;
  return BytesPerPixel(format) * 8;
}

// Bytes of one 4x4 block of a compressed format.
constexpr int BytesPerBlock(PixelFormat format) { return format == PixelFormat::Dxt1 ? 8 : 16; }

constexpr ChannelMasks MasksOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::R5G6B5:
      return {0xF800, 0x07E0, 0x001F};
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5:
      return {0x7C00, 0x03E0, 0x001F};
    case PixelFormat::A4R4G4B4:
      return {0x0F00, 0x00F0, 0x000F};
    case PixelFormat::R8G8B8:
    case PixelFormat::X8R8G8B8:
    case PixelFormat::A8R8G8B8:
      return {0xFF0000, 0x00FF00, 0x0000FF};
    default:
      return {};
  }
}

// The alpha bits of a format with alpha; 0 for the others.
constexpr uint32_t AlphaMaskOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::A1R5G5B5:
      return 0x8000;
    case PixelFormat::A4R4G4B4:
      return 0xF000;
    case PixelFormat::A8R8G8B8:
      return 0xFF000000;
    default:
      return 0;
  }
}

// The pixel value of a colour in an RGB format, each channel truncated to its high bits; formats
// with alpha get it opaque. (Palettised and compressed formats have no such value: 0.)
constexpr uint32_t PackRgb(PixelFormat format, Rgb c) {
  switch (format) {
    case PixelFormat::R5G6B5:
      return static_cast<uint32_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
    case PixelFormat::X1R5G5B5:
      return static_cast<uint32_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
    case PixelFormat::A1R5G5B5:
      return 0x8000u | static_cast<uint32_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
    case PixelFormat::A4R4G4B4:
      return 0xF000u | static_cast<uint32_t>((c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4));
    case PixelFormat::R8G8B8:
    case PixelFormat::X8R8G8B8:
      return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
    case PixelFormat::A8R8G8B8:
      return 0xFF000000u | static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
    default:
      return 0;
  }
}

// The colour of a pixel value, each channel shifted back to 8 bits.
constexpr Rgb UnpackPixel(PixelFormat format, uint32_t v) {
  switch (format) {
    case PixelFormat::R5G6B5:
      return {static_cast<uint8_t>((v >> 11 & 0x1F) << 3), static_cast<uint8_t>((v >> 5 & 0x3F) << 2),
              static_cast<uint8_t>((v & 0x1F) << 3)};
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5:
      return {static_cast<uint8_t>((v >> 10 & 0x1F) << 3), static_cast<uint8_t>((v >> 5 & 0x1F) << 3),
              static_cast<uint8_t>((v & 0x1F) << 3)};
    case PixelFormat::A4R4G4B4:
      return {static_cast<uint8_t>((v >> 8 & 0xF) << 4), static_cast<uint8_t>((v >> 4 & 0xF) << 4),
              static_cast<uint8_t>((v & 0xF) << 4)};
    case PixelFormat::R8G8B8:
    case PixelFormat::X8R8G8B8:
    case PixelFormat::A8R8G8B8:
      return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    default:
      return {};
  }
}

// A pixel of an RGB or alpha format as 0xAARRGGBB: the colour as UnpackPixel gives it, alpha
// widened to 8 bits (formats without alpha are opaque).
constexpr uint32_t PixelToArgb(PixelFormat format, uint32_t v) {
  const Rgb c = UnpackPixel(format, v);
  uint32_t alpha = 0xFF;
  if (format == PixelFormat::A1R5G5B5) alpha = (v & 0x8000) ? 0xFF : 0;
  if (format == PixelFormat::A4R4G4B4) alpha = (v >> 12 & 0xF) * 0x11;
  if (format == PixelFormat::A8R8G8B8) alpha = v >> 24;
  return alpha << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

// The pixel value of an 0xAARRGGBB colour: channels truncated to their high bits, alpha kept where
// the format has it.
constexpr uint32_t ArgbToPixel(PixelFormat format, uint32_t argb) {
  const uint32_t colour = PackRgb(format, {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                                           static_cast<uint8_t>(argb)});
  const uint32_t alpha = argb >> 24;
  switch (format) {
    case PixelFormat::A1R5G5B5:
      return (colour & 0x7FFF) | (alpha >= 0x80 ? 0x8000u : 0u);
    case PixelFormat::A4R4G4B4:
      return (colour & 0x0FFF) | (alpha >> 4) << 12;
    case PixelFormat::A8R8G8B8:
      return (colour & 0xFFFFFF) | alpha << 24;
    default:
      return colour;
  }
}

// A pixel value of the format's width: fill colours keep only these low bits.
constexpr uint32_t PixelValueMask(PixelFormat format) {
  switch (BytesPerPixel(format)) {
    case 1:
      return 0xFF;
    case 2:
      return 0xFFFF;
    case 3:
      return 0xFFFFFF;
    default:
      return 0xFFFFFFFF;
  }
}

// The RGB format a display mode of this depth uses (16 bits: 5-6-5 unless asked otherwise).
constexpr PixelFormat FormatOfDepth(int bitsPerPixel, bool use555 = false) {
  if (bitsPerPixel == 24) return PixelFormat::R8G8B8;
  if (bitsPerPixel == 32) return PixelFormat::X8R8G8B8;
  return use555 ? PixelFormat::X1R5G5B5 : PixelFormat::R5G6B5;
}

const char* PixelFormatName(PixelFormat format);

}  // namespace qm::platform
