// The rasteriser's pixel loops: one row span at a time, with Z test and write, texturing, colour
// keys, fog and blending. One loop exists per target format, Z depth, fog, blending, texturing and
// keying, and per filter (point or bilinear); a draw picks its loops once, each span picks its
// texture level and filter once, so the loops make no call and take no decision per pixel beyond
// the Z compare, the key and the texture's address modes.
#pragma once
#include "platform/display/raster_state.h"

namespace qm::platform {

// Pixels x0 .. x1 - 1 of row y, the values at x0 and their steps per pixel: z 0..1, colour 0..255,
// alpha and fog 0..1, and u / w, v / w and 1 / w (texture coordinates are found per pixel by one
// division, so they follow the perspective). The steps of u / w, v / w and 1 / w per row down
// give, with those across, the texture's minification, which chooses the mip level per span.
struct Span {
  int y = 0, x0 = 0, x1 = 0;
  float z = 0, r = 0, g = 0, b = 0, a = 0, fog = 0, uw = 0, vw = 0, q = 0;
  float dz = 0, dr = 0, dg = 0, db = 0, da = 0, dfog = 0, duw = 0, dvw = 0, dq = 0;
  float duwDown = 0, dvwDown = 0, dqDown = 0;
};

using SpanFunction = void (*)(const PixelTarget& target, const PixelState& state, const Span& span);

// `keyed` only counts for textured spans.
SpanFunction ChooseSpanFunction(PixelFormat format, int zBytes, bool fog, bool blend, bool textured,
                                bool keyed);

// The texture levels a span samples: `first`, and with a `secondWeight` above 0 (of 256) `second`
// mixed in (linear filtering between levels); `linear` for bilinear filtering within a level.
struct LevelChoice {
  const TextureLevel* first = nullptr;
  const TextureLevel* second = nullptr;
  uint32_t secondWeight = 0;
  bool linear = false;
};
// The level of detail at the span's middle: log2 of the texels per pixel of level 0 along the
// axis of the larger minification. 0 and below magnify.
float LevelOfDetail(const PixelState& state, const Span& span);
LevelChoice ChooseLevels(const PixelState& state, float levelOfDetail);

// The texel index along one axis of `size` texels for coordinate t (0..1 across the texture) by
// the address mode: WRAP repeats, MIRROR reflects every other repeat, CLAMP keeps the edge texel.
// Point sampling: the texel whose area holds t.
int TexelIndex(float t, int size, uint32_t mode);

}  // namespace qm::platform
