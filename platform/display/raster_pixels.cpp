#include "platform/display/raster_pixels.h"

#include <cmath>
#include <cstring>

namespace qm::platform {
namespace {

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
  return s * Factor(state.srcBlend, s, d, a, true) + d * Factor(state.destBlend, s, d, a, false);
}

}  // namespace

int TexelIndex(float t, int size, uint32_t mode) {
  const float scaled = t * static_cast<float>(size);
  // Far outside (or not a number): held where the conversion to int is defined.
  const float held = scaled > -1e9f ? (scaled < 1e9f ? scaled : 1e9f) : -1e9f;
  const auto index = static_cast<int64_t>(std::floor(held));
  switch (mode) {
    case 2: {  // MIRROR
      const int64_t period = 2 * static_cast<int64_t>(size);
      int64_t m = index % period;
      if (m < 0) m += period;
      return static_cast<int>(m < size ? m : period - 1 - m);
    }
    case 3:  // CLAMP
      return static_cast<int>(index < 0 ? 0 : (index >= size ? size - 1 : index));
    default: {  // WRAP
      int64_t m = index % size;
      if (m < 0) m += size;
      return static_cast<int>(m);
    }
  }
}

namespace {

template <PixelFormat format, int zBytes, bool fog, bool blend, bool textured>
void DrawSpan(const PixelTarget& target, const PixelState& state, const Span& span) {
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
      draw = ZPasses(state.zFunc, zValue, ReadZ<zBytes>(depth));
    }
    Colour c{r, g, b};
    float alpha = a;
    if constexpr (textured) {
      if (draw) {
        const float u = uw / q, v = vw / q;
        const uint32_t texel =
            state.texels[static_cast<std::size_t>(TexelIndex(v, state.textureHeight, state.addressV)) *
                             static_cast<std::size_t>(state.textureWidth) +
                         static_cast<std::size_t>(TexelIndex(u, state.textureWidth, state.addressU))];
        c = {c.r * static_cast<float>(texel >> 16 & 0xFF) / 255,
             c.g * static_cast<float>(texel >> 8 & 0xFF) / 255, c.b * static_cast<float>(texel & 0xFF) / 255};
        alpha = static_cast<float>(texel >> 24) / 255;
        // A keyed texel kills the pixel: no colour, no Z.
        if (state.colourKey && (texel >> 24) == 0) draw = false;
      }
    }
    if (draw) {
      if constexpr (fog) {
        const float kept = f > 0 ? (f < 1 ? f : 1.0f) : 0.0f;
        c = {c.r * kept + state.fogRed * (1 - kept), c.g * kept + state.fogGreen * (1 - kept),
             c.b * kept + state.fogBlue * (1 - kept)};
      }
      if constexpr (blend) {
        const Rgb d = UnpackPixel(format, ReadPixel<format>(pixel));
        const float held = alpha > 0 ? (alpha < 1 ? alpha : 1.0f) : 0.0f;
        c = {BlendChannel(state, ToByte(c.r), d.r, held), BlendChannel(state, ToByte(c.g), d.g, held),
             BlendChannel(state, ToByte(c.b), d.b, held)};
      }
      WritePixel<format>(pixel, PackRgb(format, {ToByte(c.r), ToByte(c.g), ToByte(c.b)}));
      if constexpr (zBytes != 0) {
        if (state.zWrite) WriteZ<zBytes>(depth, zValue);
      }
    }
    pixel += BytesPerPixel(format);
    if constexpr (zBytes != 0) depth += zBytes;
    z += span.dz, r += span.dr, g += span.dg, b += span.db, a += span.da, f += span.dfog;
    if constexpr (textured) uw += span.duw, vw += span.dvw, q += span.dq;
  }
}

template <PixelFormat format, int zBytes, bool textured>
SpanFunction ChooseEffects(bool fog, bool blend) {
  if (fog) {
    return blend ? DrawSpan<format, zBytes, true, true, textured>
                 : DrawSpan<format, zBytes, true, false, textured>;
  }
  return blend ? DrawSpan<format, zBytes, false, true, textured>
               : DrawSpan<format, zBytes, false, false, textured>;
}

template <PixelFormat format, bool textured>
SpanFunction ChooseDepth(int zBytes, bool fog, bool blend) {
  if (zBytes == 2) return ChooseEffects<format, 2, textured>(fog, blend);
  if (zBytes == 4) return ChooseEffects<format, 4, textured>(fog, blend);
  return ChooseEffects<format, 0, textured>(fog, blend);
}

template <PixelFormat format>
SpanFunction ChooseTexturing(int zBytes, bool fog, bool blend, bool textured) {
  return textured ? ChooseDepth<format, true>(zBytes, fog, blend)
                  : ChooseDepth<format, false>(zBytes, fog, blend);
}

}  // namespace

SpanFunction ChooseSpanFunction(PixelFormat format, int zBytes, bool fog, bool blend, bool textured) {
  switch (format) {
    case PixelFormat::R5G6B5:
      return ChooseTexturing<PixelFormat::R5G6B5>(zBytes, fog, blend, textured);
    case PixelFormat::X1R5G5B5:
      return ChooseTexturing<PixelFormat::X1R5G5B5>(zBytes, fog, blend, textured);
    case PixelFormat::R8G8B8:
      return ChooseTexturing<PixelFormat::R8G8B8>(zBytes, fog, blend, textured);
    default:
      return ChooseTexturing<PixelFormat::X8R8G8B8>(zBytes, fog, blend, textured);
  }
}

}  // namespace qm::platform
