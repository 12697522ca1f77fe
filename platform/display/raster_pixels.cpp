/*
 * Draws horizontal spans of triangles into a colour buffer and an optional 2- or 4-byte Z buffer.
 * ChooseSpanFunction turns the target format, Z depth, fog, blending, texturing and colour-key
 * flags into template arguments, so each combination gets its own SpanLoop with no per-pixel tests
 * of those flags. Each pixel runs the Z test, perspective-correct texture sampling, colour
 * modulation, fog, blending and packing, in that order. For a textured span, LevelOfDetail and
 * ChooseLevels pick the mip levels and filter once, from the span's middle pixel.
 */
#include "platform/display/raster_pixels.h"

#include <cmath>
#include <cstring>

namespace qm::platform {
namespace {

// Any comparison value not listed passes, so the pixel is drawn.
bool ZPasses(uint32_t func, uint32_t incoming, uint32_t stored) {
  switch (func) {
    case kCompareNever:
      return false;
    case kCompareLess:
      return incoming < stored;
    case kCompareEqual:
      return incoming == stored;
    case kCompareLessEqual:
      return incoming <= stored;
    case kCompareGreater:
      return incoming > stored;
    case kCompareNotEqual:
      return incoming != stored;
    case kCompareGreaterEqual:
      return incoming >= stored;
    default:
      return true;
  }
}

// z (0..1) in the Z buffer's steps, as Clear stores it.
template <int zBytes>
uint32_t ZSteps(float z) {
  // Clamps z to 0..1, and NaN fails z > 0 so it becomes 0. For a 2-byte buffer, z = 0.5 gives 0.5
  // * 65535 + 0.5 = 32768. Double keeps the 32-bit scale exact, which float cannot.
  const double clamped = z > 0 ? (z < 1 ? static_cast<double>(z) : 1.0) : 0.0;
  if constexpr (zBytes == 2) {
    return static_cast<uint32_t>(clamped * 65535.0 + 0.5);
  } else {
    return static_cast<uint32_t>(clamped * 4294967295.0 + 0.5);
  }
}

template <int zBytes>
uint32_t ReadZ(const uint8_t* at) {
  if constexpr (zBytes == 2) {
    uint16_t v;
    // memcpy reads the value in native byte order at any alignment of the buffer.
    std::memcpy(&v, at, 2);
    return v;
  } else {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
  }
}

template <int zBytes>
void WriteZ(uint8_t* at, uint32_t value) {
  if constexpr (zBytes == 2) {
    const auto v = static_cast<uint16_t>(value);
    std::memcpy(at, &v, 2);
  } else {
    std::memcpy(at, &value, 4);
  }
}

template <PixelFormat format>
uint32_t ReadPixel(const uint8_t* at) {
  if constexpr (BytesPerPixel(format) == 2) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
  } else if constexpr (BytesPerPixel(format) == 3) {
    // 24-bit pixels are stored low byte first, so byte 0 is blue, as PackRgb places it.
    return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16);
  } else {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
  }
}

template <PixelFormat format>
void WritePixel(uint8_t* at, uint32_t value) {
  if constexpr (BytesPerPixel(format) == 2) {
    // A 2-byte pixel keeps only the low 16 bits of the value.
    const auto v = static_cast<uint16_t>(value);
    std::memcpy(at, &v, 2);
  } else if constexpr (BytesPerPixel(format) == 3) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
  } else {
    std::memcpy(at, &value, 4);
  }
}

uint8_t ToByte(float value) {
  // NaN and negative values fail this test and give 0. Other values round to nearest, so 127.6
  // gives 128.
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return static_cast<uint8_t>(value + 0.5f);
}

struct Colour {
  float r, g, b;
};

// One blend factor for one channel: s and d the source and destination channel (0..255), a the
// source alpha (0..1). Factors the device does not report act as ONE for the source and ZERO for
// the destination (the caps name exactly the factors drawn).
float Factor(uint32_t factor, float s, float d, float a, bool source) {
  switch (factor) {
    case kBlendValueZero:
      return 0;
    case kBlendValueOne:
      return 1;
    case kBlendValueSrcColor:
      return s / 255;
    case kBlendValueInvSrcColor:
      return 1 - s / 255;
    case kBlendValueSrcAlpha:
      return a;
    case kBlendValueInvSrcAlpha:
      return 1 - a;
    case kBlendValueDestColor:
      return d / 255;
    case kBlendValueInvDestColor:
      return 1 - d / 255;
    default:
      return source ? 1.0f : 0.0f;
  }
}

float BlendChannel(const PixelState& state, float s, float d, float a) {
  // The sum is not limited here: ONE plus ONE can pass 255, and ToByte clamps it when the pixel is
  // packed. With SrcAlpha and InvSrcAlpha, s = 200, d = 100 and a = 0.25 give 50 + 75 = 125.
  return s * Factor(state.srcBlend, s, d, a, true) + d * Factor(state.destBlend, s, d, a, false);
}

}  // namespace

namespace {

// A coordinate in texels, held where the conversion to an integer is defined (far outside, or not
// a number), rounded down.
inline int64_t FloorHeld(float scaled) {
  // NaN fails the first comparison and is held at -1e9.
  const float held = scaled > -1e9f ? (scaled < 1e9f ? scaled : 1e9f) : -1e9f;
  auto index = static_cast<int64_t>(held);
  // The cast truncates toward zero, so negative fractions step down one: -2.5 casts to -2 and
  // becomes -3.
  if (held < static_cast<float>(index)) --index;
  return index;
}

// A texel index along an axis of `size` texels by the address mode: WRAP repeats, MIRROR reflects
// every other repeat, CLAMP keeps the edge texel. Indices inside the texture take no division.
inline int Addressed(int64_t index, int size, uint32_t mode) {
  // The unsigned comparison also catches negative indices, which become huge values.
  if (static_cast<uint64_t>(index) < static_cast<uint64_t>(size)) return static_cast<int>(index);
  switch (mode) {
    case 2: {  // MIRROR
      const int64_t period = 2 * static_cast<int64_t>(size);
      int64_t m = index % period;
      if (m < 0) m += period;
      // With size 4 and index 5, the period is 8, m = 5 and the result is 8 - 1 - 5 = 2; index -1
      // gives m = 7, which maps to 0.
      return static_cast<int>(m < size ? m : period - 1 - m);
    }
    case 3:  // CLAMP
      return index < 0 ? 0 : size - 1;
    default: {  // WRAP
      // The C++ remainder keeps the sign of the index, so -1 with size 4 gives -1, corrected to 3.
      int64_t m = index % size;
      if (m < 0) m += size;
      return static_cast<int>(m);
    }
  }
}

inline std::size_t TexelAt(const TextureLevel& level, int x, int y) {
  // Texels are taken as row-major with a row length of exactly width. size_t keeps large y * width
  // from overflowing int.
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(level.width) + static_cast<std::size_t>(x);
}

// The texel whose area holds (u, v).
inline std::size_t NearestTexel(const PixelState& state, const TextureLevel& level, float u, float v) {
  const int x = Addressed(FloorHeld(u * static_cast<float>(level.width)), level.width, state.addressU);
  const int y = Addressed(FloorHeld(v * static_cast<float>(level.height)), level.height, state.addressV);
  return TexelAt(level, x, y);
}

// a and b mixed channel by channel, b by `weight` of 256: two channels at a time in one word.
inline uint32_t MixTexels(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  // The weights sum to 256, so each 8-bit channel times its weight stays below 65536 and cannot
  // spill into the channel 16 bits above. Weight 0 returns a, and weight 256 returns b.
  const uint32_t redBlue = ((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8 & 0xFF00FF;
  // Alpha and green are moved down 8 bits before the multiply. The product's extra factor of 256
  // lifts them back into place, so no shift down follows.
  const uint32_t alphaGreen = ((a >> 8 & 0xFF00FF) * keep + (b >> 8 & 0xFF00FF) * weight) & 0xFF00FF00;
  return redBlue | alphaGreen;
}

// The four texels around (u, v) mixed by their distances (texel centres at half steps).
inline uint32_t BilinearTexel(const PixelState& state, const TextureLevel& level, float u, float v) {
  // The half-texel offset measures weights from texel centres: with width 4, u = 0.5 gives s =
  // 1.5, left = 1 and across = 128, mixing texels 1 and 2 equally.
  const float s = u * static_cast<float>(level.width) - 0.5f, t = v * static_cast<float>(level.height) - 0.5f;
  const int64_t left = FloorHeld(s), top = FloorHeld(t);
  const auto across = static_cast<uint32_t>((s - static_cast<float>(left)) * 256);
  const auto down = static_cast<uint32_t>((t - static_cast<float>(top)) * 256);
  const int x0 = Addressed(left, level.width, state.addressU);
  const int x1 = Addressed(left + 1, level.width, state.addressU);
  const int y0 = Addressed(top, level.height, state.addressV);
  const int y1 = Addressed(top + 1, level.height, state.addressV);
  // Each weight is capped at 256, the most MixTexels takes.
  const uint32_t upper = MixTexels(level.texels[TexelAt(level, x0, y0)], level.texels[TexelAt(level, x1, y0)],
                                   across > 256 ? 256 : across);
  const uint32_t lower = MixTexels(level.texels[TexelAt(level, x0, y1)], level.texels[TexelAt(level, x1, y1)],
                                   across > 256 ? 256 : across);
  return MixTexels(upper, lower, down > 256 ? 256 : down);
}

}  // namespace

int TexelIndex(float t, int size, uint32_t mode) {
  // The nearest-texel index along one axis, addressed the same way the samplers address it.
  return Addressed(FloorHeld(t * static_cast<float>(size)), size, mode);
}

float LevelOfDetail(const PixelState& state, const Span& span) {
  // The midpoint offset of the span in pixels; a one-pixel span is measured at offset 0.
  const float middle = static_cast<float>(span.x1 - span.x0 - 1) * 0.5f;
  const float q = span.q + span.dq * middle;
  if (!(q > 0)) return 0;
  // uw and vw are u and v multiplied by q, so dividing by the interpolated q gives
  // perspective-correct coordinates.
  const float u = (span.uw + span.duw * middle) / q, v = (span.vw + span.dvw * middle) / q;
  const float width = static_cast<float>(state.levels[0].width),
              height = static_cast<float>(state.levels[0].height);
  // The quotient rule gives du/dx = (duw - u * dq) / q. It is scaled by the size of level 0, so
  // these are texel steps per pixel, across the span and down to the next row.
  const float uAcross = (span.duw - u * span.dq) / q * width, vAcross = (span.dvw - v * span.dq) / q * height;
  const float uDown = (span.duwDown - u * span.dqDown) / q * width,
              vDown = (span.dvwDown - v * span.dqDown) / q * height;
  const float across = uAcross * uAcross + vAcross * vAcross, down = uDown * uDown + vDown * vDown;
  const float larger = across > down ? across : down;
  // An infinite step returns 1e9, which selects the last level; NaN or zero returns 0, which
  // magnifies.
  if (!(larger > 0) || !std::isfinite(larger)) return larger > 0 ? 1e9f : 0.0f;
  // Half the log2 of a squared length is the log2 of the longer step: 2 texels per pixel gives
  // larger = 4 and a level of detail of 1.
  return 0.5f * std::log2(larger);
}

LevelChoice ChooseLevels(const PixelState& state, float levelOfDetail) {
  LevelChoice choice;
  choice.first = &state.levels[0];
  // A level of detail of 0 or below, or NaN, magnifies from level 0 with the magnification filter.
  if (!(levelOfDetail > 0)) {
    choice.linear = state.magnifyLinear;
    return choice;
  }
  choice.linear = state.minifyLinear;
  const int last = state.levelCount - 1;
  if (state.mipFilter == kMipFilterPoint) {
    // levelOfDetail is positive here, so nearest is at least 0; it is capped at the last level.
    const float nearest = std::floor(levelOfDetail + 0.5f);
    choice.first = &state.levels[nearest < static_cast<float>(last) ? static_cast<int>(nearest) : last];
  } else if (state.mipFilter == kMipFilterLinear) {
    const float below = std::floor(levelOfDetail);
    if (below >= static_cast<float>(last)) {
      choice.first = &state.levels[last];
    } else {
      const int level = static_cast<int>(below);
      choice.first = &state.levels[level];
      choice.second = &state.levels[level + 1];
      // The fraction picks how far toward the next level to mix: 1.25 gives levels 1 and 2 with
      // weight 64.
      choice.secondWeight = static_cast<uint32_t>((levelOfDetail - below) * 256);
      // A zero weight would add nothing, so the second level is dropped and only one is sampled.
      if (choice.secondWeight == 0) choice.second = nullptr;
    }
  }
  // Any other mip filter value keeps level 0 alone.
  return choice;
}

namespace {

enum class Sampling { None, Point, Bilinear };

// The texel of one level at (u, v) by the sampling; `killed` when keyed and the nearest texel lies
// within the key.
template <Sampling sampling, bool keyed>
inline uint32_t Sample(const PixelState& state, const TextureLevel& level, float u, float v, bool& killed) {
  if constexpr (sampling == Sampling::Point) {
    const std::size_t at = NearestTexel(state, level, u, v);
    if constexpr (keyed) killed = level.keyMask[at] != 0;
    return level.texels[at];
  } else {
    // The key is always tested on the nearest texel, even when the colour comes from bilinear
    // filtering.
    if constexpr (keyed) killed = level.keyMask[NearestTexel(state, level, u, v)] != 0;
    return BilinearTexel(state, level, u, v);
  }
}

template <PixelFormat format, int zBytes, bool fog, bool blend, Sampling sampling, bool keyed>
void SpanLoop(const PixelTarget& target, const PixelState& state, const Span& span,
              const LevelChoice& levels) {
  // Both pointers start at pixel x0 of row y and advance one pixel each step.
  uint8_t* pixel = target.colour + static_cast<std::ptrdiff_t>(span.y) * target.pitch +
                   static_cast<std::ptrdiff_t>(span.x0) * BytesPerPixel(format);
  uint8_t* depth = nullptr;
  if constexpr (zBytes != 0) {
    depth = target.z + static_cast<std::ptrdiff_t>(span.y) * target.zPitch +
            static_cast<std::ptrdiff_t>(span.x0) * zBytes;
  }
  float z = span.z, r = span.r, g = span.g, b = span.b, a = span.a, f = span.fog;
  float uw = span.uw, vw = span.vw, q = span.q;
  for (int x = span.x0; x < span.x1; ++x) {
    bool draw = true;
    uint32_t zValue = 0;
    if constexpr (zBytes != 0) {
      zValue = ZSteps<zBytes>(z);
      // Without a Z buffer, draw stays true for every pixel.
      draw = ZPasses(state.zFunc, zValue, ReadZ<zBytes>(depth));
    }
    Colour c{r, g, b};
    float alpha = a;
    if constexpr (sampling != Sampling::None) {
      // Pixels that fail the Z test skip sampling.
      if (draw) {
        const float perW = 1 / q;
        const float u = uw * perW, v = vw * perW;
        bool killed = false;
        uint32_t texel = Sample<sampling, keyed>(state, *levels.first, u, v, killed);
        if (levels.second) {
          bool ignored = false;
          // Only the first level is tested against the key.
          texel = MixTexels(texel, Sample<sampling, false>(state, *levels.second, u, v, ignored),
                            levels.secondWeight);
        }
        // The texel is read as 0xAARRGGBB and scales the interpolated vertex colour.
        c = {c.r * static_cast<float>(texel >> 16 & 0xFF) / 255,
             c.g * static_cast<float>(texel >> 8 & 0xFF) / 255, c.b * static_cast<float>(texel & 0xFF) / 255};
        // The texel's alpha replaces the vertex alpha; untextured spans keep the interpolated
        // alpha.
        alpha = static_cast<float>(texel >> 24) / 255;
        // A keyed texel kills the pixel: no colour, no Z.
        if constexpr (keyed) draw = !killed;
      }
    }
    if (draw) {
      if constexpr (fog) {
        // f is the fraction of the pixel's own colour kept, clamped to 0..1: 1 leaves no fog, and
        // 0 gives the fog colour.
        const float kept = f > 0 ? (f < 1 ? f : 1.0f) : 0.0f;
        c = {c.r * kept + state.fogRed * (1 - kept), c.g * kept + state.fogGreen * (1 - kept),
             c.b * kept + state.fogBlue * (1 - kept)};
      }
      if constexpr (blend) {
        // Blending reads the destination pixel already in the buffer, widened to 8-bit channels.
        const Rgb d = UnpackPixel(format, ReadPixel<format>(pixel));
        const float held = alpha > 0 ? (alpha < 1 ? alpha : 1.0f) : 0.0f;
        // The source channels are rounded to bytes before blending, so the factors see the same
        // 0..255 values as the destination.
        c = {BlendChannel(state, ToByte(c.r), d.r, held), BlendChannel(state, ToByte(c.g), d.g, held),
             BlendChannel(state, ToByte(c.b), d.b, held)};
      }
      WritePixel<format>(pixel, PackRgb(format, {ToByte(c.r), ToByte(c.g), ToByte(c.b)}));
      if constexpr (zBytes != 0) {
        // Z is written only for drawn pixels, and only when state.zWrite is set.
        if (state.zWrite) WriteZ<zBytes>(depth, zValue);
      }
    }
    pixel += BytesPerPixel(format);
    if constexpr (zBytes != 0) depth += zBytes;
    // Every interpolant advances whether or not the pixel was drawn, so the next pixel's values
    // stay in step with x.
    z += span.dz, r += span.dr, g += span.dg, b += span.db, a += span.da, f += span.dfog;
    if constexpr (sampling != Sampling::None) uw += span.duw, vw += span.dvw, q += span.dq;
  }
}

template <PixelFormat format, int zBytes, bool fog, bool blend>
void PlainSpan(const PixelTarget& target, const PixelState& state, const Span& span) {
  // An empty LevelChoice is passed because Sampling::None never reads it.
  SpanLoop<format, zBytes, fog, blend, Sampling::None, false>(target, state, span, {});
}

// A textured span chooses its level and filter once: a texture of one level without linear
// filtering needs no level of detail.
template <PixelFormat format, int zBytes, bool fog, bool blend, bool keyed>
void TexturedSpan(const PixelTarget& target, const PixelState& state, const Span& span) {
  LevelChoice levels;
  if (state.levelCount == 1 && !state.magnifyLinear && !state.minifyLinear) {
    levels.first = &state.levels[0];
  } else {
    levels = ChooseLevels(state, LevelOfDetail(state, span));
  }
  // The filter and levels chosen from the middle pixel hold for the whole span.
  if (levels.linear) {
    SpanLoop<format, zBytes, fog, blend, Sampling::Bilinear, keyed>(target, state, span, levels);
  } else {
    SpanLoop<format, zBytes, fog, blend, Sampling::Point, keyed>(target, state, span, levels);
  }
}

template <PixelFormat format, int zBytes, bool fog, bool blend>
SpanFunction ChooseTexturing(bool textured, bool keyed) {
  // Each runtime flag picks a separate template instantiation, so the per-pixel loop carries no
  // branch on it.
  if (!textured) return PlainSpan<format, zBytes, fog, blend>;
  return keyed ? TexturedSpan<format, zBytes, fog, blend, true>
               : TexturedSpan<format, zBytes, fog, blend, false>;
}

template <PixelFormat format, int zBytes>
SpanFunction ChooseEffects(bool fog, bool blend, bool textured, bool keyed) {
  if (fog) {
    return blend ? ChooseTexturing<format, zBytes, true, true>(textured, keyed)
                 : ChooseTexturing<format, zBytes, true, false>(textured, keyed);
  }
  return blend ? ChooseTexturing<format, zBytes, false, true>(textured, keyed)
               : ChooseTexturing<format, zBytes, false, false>(textured, keyed);
}

template <PixelFormat format>
SpanFunction ChooseDepth(int zBytes, bool fog, bool blend, bool textured, bool keyed) {
  if (zBytes == 2) return ChooseEffects<format, 2>(fog, blend, textured, keyed);
  if (zBytes == 4) return ChooseEffects<format, 4>(fog, blend, textured, keyed);
  // Any Z depth other than 2 or 4 draws with no Z test or Z write.
  return ChooseEffects<format, 0>(fog, blend, textured, keyed);
}

}  // namespace

SpanFunction ChooseSpanFunction(PixelFormat format, int zBytes, bool fog, bool blend, bool textured,
                                bool keyed) {
  switch (format) {
    case PixelFormat::R5G6B5:
      return ChooseDepth<PixelFormat::R5G6B5>(zBytes, fog, blend, textured, keyed);
    case PixelFormat::X1R5G5B5:
      return ChooseDepth<PixelFormat::X1R5G5B5>(zBytes, fog, blend, textured, keyed);
    case PixelFormat::R8G8B8:
      return ChooseDepth<PixelFormat::R8G8B8>(zBytes, fog, blend, textured, keyed);
    // Any other format, including formats with alpha, is drawn as 4-byte X8R8G8B8.
    default:
      return ChooseDepth<PixelFormat::X8R8G8B8>(zBytes, fog, blend, textured, keyed);
  }
}

}  // namespace qm::platform
