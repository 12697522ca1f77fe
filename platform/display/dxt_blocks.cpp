// DXT blocks. Decoding follows the block layout: two 5-6-5 end colours and 2-bit indices (DXT1 with
// the first end colour not above the second has three colours and transparent black); DXT2/3 put 16
// explicit 4-bit alphas before the colour block, DXT4/5 two end alphas and 3-bit indices. Encoding
// uses stb_dxt (platform/image_codecs.h).
#include "platform/display/dxt_blocks.h"

#include <algorithm>

#include "platform/image_codecs.h"

namespace qm::platform {
namespace {

uint32_t Expand565(unsigned v) {
  const unsigned r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
  return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// wa parts of a and wb parts of b in `total`, per colour channel; opaque.
uint32_t Mix(uint32_t a, uint32_t b, unsigned wa, unsigned wb, unsigned total) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= (((a >> shift & 0xFF) * wa + (b >> shift & 0xFF) * wb) / total) << shift;
  }
  return out;
}

// The 16 texels of one colour block, in rows of four.
void DecodeColourBlock(const uint8_t* block, bool threeColourMode, uint32_t out[16]) {
  const auto c0 = static_cast<unsigned>(block[0] | block[1] << 8),
             c1 = static_cast<unsigned>(block[2] | block[3] << 8);
  uint32_t palette[4] = {Expand565(c0), Expand565(c1), 0, 0};
  if (c0 > c1 || !threeColourMode) {
    palette[2] = Mix(palette[0], palette[1], 2, 1, 3);
    palette[3] = Mix(palette[0], palette[1], 1, 2, 3);
  } else {
    palette[2] = Mix(palette[0], palette[1], 1, 1, 2);
    palette[3] = 0;  // transparent black
  }
  for (int i = 0; i < 16; ++i) out[i] = palette[(block[4 + i / 4] >> (2 * (i % 4))) & 3];
}

// DXT2/3: sixteen 4-bit alphas, two to a byte, low nibble first.
void ApplyExplicitAlpha(const uint8_t* block, uint32_t texels[16]) {
  for (int i = 0; i < 16; ++i) {
    const uint32_t alpha = (block[i / 2] >> (4 * (i % 2)) & 0xF) * 0x11;
    texels[i] = (texels[i] & 0xFFFFFF) | alpha << 24;
  }
}

// DXT4/5: two end alphas and 3-bit indices; above each other the ends give six steps between
// them, otherwise four steps and 0 and 255.
void ApplyInterpolatedAlpha(const uint8_t* block, uint32_t texels[16]) {
  const unsigned a0 = block[0], a1 = block[1];
  unsigned alphas[8] = {a0, a1};
  if (a0 > a1) {
    for (unsigned i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (unsigned i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    alphas[6] = 0, alphas[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) {
    texels[i] = (texels[i] & 0xFFFFFF) | static_cast<uint32_t>(alphas[bits >> (3 * i) & 7]) << 24;
  }
}

}  // namespace

void DecodeDxtTexels(const Surface& level, std::vector<uint32_t>& out) {
  const int w = level.Width(), h = level.Height();
  out.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  if (!IsCompressed(level.Format())) return;
  const int blockBytes = BytesPerBlock(level.Format());
  const PixelFormat format = level.Format();
  for (int by = 0; by < (h + 3) / 4; ++by) {
    const uint8_t* block = level.Row(by);
    for (int bx = 0; bx < (w + 3) / 4; ++bx, block += blockBytes) {
      uint32_t texels[16];
      if (format == PixelFormat::Dxt1) {
        DecodeColourBlock(block, true, texels);
      } else {
        DecodeColourBlock(block + 8, false, texels);
        if (format == PixelFormat::Dxt2 || format == PixelFormat::Dxt3) {
          ApplyExplicitAlpha(block, texels);
        } else {
          ApplyInterpolatedAlpha(block, texels);
        }
      }
      for (int i = 0; i < 16; ++i) {
        const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
        if (x < w && y < h) {
          out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
              texels[i];
        }
      }
    }
  }
}

std::vector<Rgb> DecodeDxtSurface(const Surface& level) {
  std::vector<uint32_t> texels;
  DecodeDxtTexels(level, texels);
  std::vector<Rgb> pixels(texels.size());
  for (std::size_t i = 0; i < texels.size(); ++i) {
    pixels[i] = {static_cast<uint8_t>(texels[i] >> 16), static_cast<uint8_t>(texels[i] >> 8),
                 static_cast<uint8_t>(texels[i])};
  }
  return pixels;
}

void EncodeDxtSurface(const Surface& source, Surface& level) {
  int w = level.Width(), h = level.Height();
  int blockBytes = BytesPerBlock(level.Format());
  bool alphaBlock = level.Format() != PixelFormat::Dxt1;
  for (int by = 0; by < (h + 3) / 4; ++by) {
    uint8_t* block = level.Row(by);
    for (int bx = 0; bx < (w + 3) / 4; ++bx, block += blockBytes) {
      uint8_t rgba[64];
      for (int i = 0; i < 16; ++i) {
        // Pixels past the edge repeat the last column or row.
        int x = std::min(bx * 4 + i % 4, w - 1), y = std::min(by * 4 + i / 4, h - 1);
        Rgb c = UnpackPixel(source.Format(), source.PixelAt(x, y));
        rgba[i * 4] = c.r, rgba[i * 4 + 1] = c.g, rgba[i * 4 + 2] = c.b, rgba[i * 4 + 3] = 255;
      }
      // DXT2 and DXT3 keep explicit 4-bit alpha: opaque is all ones. DXT4/5 get stb's alpha block.
      if (alphaBlock && (level.Format() == PixelFormat::Dxt2 || level.Format() == PixelFormat::Dxt3)) {
        for (int i = 0; i < 8; ++i) block[i] = 0xFF;
        CompressDxtBlock(block + 8, rgba, false);
      } else {
        CompressDxtBlock(block, rgba, alphaBlock);
      }
    }
  }
}

}  // namespace qm::platform
