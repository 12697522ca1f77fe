// What the software rasteriser works with: the render and texture-stage states it reads (by their
// Direct3D numbers) with their defaults, the state of one draw read once from them, and the
// vertices between the stages of a draw.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/display/pixel_format.h"

namespace qm::platform {

// Render states the rasteriser reads.
enum RenderStateId : uint32_t {
  kRenderTexturePerspective = 4,
  kRenderZEnable = 7,
  kRenderFillMode = 8,
  kRenderShadeMode = 9,
  kRenderZWriteEnable = 14,
  kRenderSrcBlend = 19,
  kRenderDestBlend = 20,
  kRenderCullMode = 22,
  kRenderZFunc = 23,
  kRenderDitherEnable = 26,
  kRenderAlphaBlendEnable = 27,
  kRenderFogEnable = 28,
  kRenderSpecularEnable = 29,
  kRenderFogColor = 34,
  kRenderFogTableMode = 35,
  kRenderFogStart = 36,
  kRenderFogEnd = 37,
  kRenderFogDensity = 38,
  kRenderColorKeyEnable = 41,
  kRenderClipping = 136,
  kRenderLighting = 137,
  kRenderAmbient = 139,
  kRenderFogVertexMode = 140,
  kRenderColorVertex = 141,
  kRenderLocalViewer = 142,
  kRenderNormalizeNormals = 143,
};
// Texture-stage states.
enum StageStateId : uint32_t {
  kStageColorOp = 1,
  kStageColorArg1 = 2,
  kStageColorArg2 = 3,
  kStageAlphaOp = 4,
  kStageAlphaArg1 = 5,
  kStageAlphaArg2 = 6,
  kStageAddressBoth = 12,
  kStageAddressU = 13,
  kStageAddressV = 14,
  kStageMagFilterId = 16,
  kStageMinFilterId = 17,
  kStageMipFilterId = 18,
};
enum FillModeValue : uint32_t { kFillModePoint = 1, kFillModeWireframe = 2, kFillModeSolid = 3 };
enum CullModeValue : uint32_t { kCullModeNone = 1, kCullModeClockwise = 2, kCullModeCounterClockwise = 3 };
enum CompareValue : uint32_t {
  kCompareNever = 1,
  kCompareLess = 2,
  kCompareEqual = 3,
  kCompareLessEqual = 4,
  kCompareGreater = 5,
  kCompareNotEqual = 6,
  kCompareGreaterEqual = 7,
  kCompareAlways = 8
};
enum FogModeValue : uint32_t { kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3 };
enum BlendValue : uint32_t {
  kBlendValueZero = 1,
  kBlendValueOne = 2,
  kBlendValueSrcColor = 3,
  kBlendValueInvSrcColor = 4,
  kBlendValueSrcAlpha = 5,
  kBlendValueInvSrcAlpha = 6,
  kBlendValueDestColor = 9,
  kBlendValueInvDestColor = 10,
};

// The value a render state has before it is set (Direct3D 7's defaults); `hasZBuffer` decides
// ZENABLE's. Unknown states are 0.
uint32_t DefaultRenderState(uint32_t state, bool hasZBuffer);
// The same for texture-stage states: stage 0 modulates the texture with the lit colour, the
// other stages are off.
uint32_t DefaultStageState(int stage, uint32_t type);

inline uint32_t FloatBits(float value) {
  uint32_t bits;
  static_assert(sizeof bits == sizeof value);
  __builtin_memcpy(&bits, &value, sizeof bits);
  return bits;
}
inline float BitsFloat(uint32_t bits) {
  float value;
  __builtin_memcpy(&value, &bits, sizeof value);
  return value;
}

// A vertex after transform and lighting: clip-space position, colour 0..1, fog factor (1 keeps
// the colour, 0 is all fog colour). `valid` is false when anything of it is not finite.
struct ClipVertex {
  float x, y, z, w;
  float r, g, b, a;
  float fog;
  float u, v;
  bool valid;
};

// Texture filter values of the MAGFILTER and MINFILTER stage states (the others draw as POINT),
// and of MIPFILTER.
enum FilterValue : uint32_t { kFilterValuePoint = 1, kFilterValueLinear = 2 };
enum MipFilterValue : uint32_t { kMipFilterNone = 1, kMipFilterPoint = 2, kMipFilterLinear = 3 };

// One level of stage 0's texture: 0xAARRGGBB texels row after row and, when keying, a byte per
// texel that is 1 within the colour key.
struct TextureLevel {
  const uint32_t* texels = nullptr;
  const uint8_t* keyMask = nullptr;
  int width = 0, height = 0;
};
// A mip chain of a 16384-texel side has 15 levels.
inline constexpr int kMaxTextureLevels = 15;

// The states of one draw that the pixel loops need.
struct PixelState {
  bool zTest = false;  // ZENABLE with a Z buffer
  bool zWrite = false;
  uint32_t zFunc = kCompareLessEqual;
  bool fog = false;
  float fogRed = 0, fogGreen = 0, fogBlue = 0;  // 0..255
  bool blend = false;
  uint32_t srcBlend = kBlendValueOne, destBlend = kBlendValueZero;
  // Stage 0's texture: its levels (level 0 the largest), how it is filtered when magnified and
  // minified and between levels, its address modes; with `colourKey` a texel within the key kills
  // its pixel (under bilinear filtering the key is tested on the nearest texel).
  TextureLevel levels[kMaxTextureLevels];
  int levelCount = 0;
  bool magnifyLinear = false, minifyLinear = false;
  uint32_t mipFilter = kMipFilterNone;
  uint32_t addressU = 1, addressV = 1;  // WRAP 1, MIRROR 2, CLAMP 3
  bool colourKey = false;
};

// Where the pixels go: the target's and Z buffer's memory, cut to the viewport.
struct PixelTarget {
  uint8_t* colour = nullptr;
  int pitch = 0;
  PixelFormat format = PixelFormat::R5G6B5;
  uint8_t* z = nullptr;
  int zPitch = 0;
  int zBytes = 0;                                // 0 without a Z test, else 2 or 4
  int left = 0, top = 0, right = 0, bottom = 0;  // the drawable rectangle (right, bottom exclusive)
};

// Memory the draws reuse, so that a draw allocates only when it is larger than every earlier one.
struct EyeLight;
struct RasterScratch {
  std::vector<ClipVertex> vertices;
  std::vector<EyeLight> lights;
};

}  // namespace qm::platform
