/*
 * Gives each render state and texture-stage state the value it holds before a program sets it, so
 * the tables the rasteriser reads start out complete. Both functions are plain switches over the
 * state number, and any state they do not list reads as 0.
 */
#include "platform/display/raster_state.h"

namespace qm::platform {

uint32_t DefaultRenderState(uint32_t state, bool hasZBuffer) {
  switch (state) {
    case kRenderZEnable:
      // The Z test starts on only when there is a Z buffer to test against.
      return hasZBuffer ? 1 : 0;
    case kRenderTexturePerspective:
    case kRenderZWriteEnable:
    case kRenderLighting:
    case kRenderClipping:
    case kRenderColorVertex:
    case kRenderLocalViewer:
      return 1;
    case kRenderFillMode:
      return kFillModeSolid;
    case kRenderShadeMode:
      return 2;  // Gouraud
    case kRenderSrcBlend:
      return kBlendValueOne;
    case kRenderDestBlend:
      return kBlendValueZero;
    case kRenderCullMode:
      return kCullModeCounterClockwise;
    case kRenderZFunc:
      return kCompareLessEqual;
    case kRenderFogEnd:
    case kRenderFogDensity:
      // Fog parameters are kept as the bits of a float in the 32-bit state value, and BitsFloat
      // turns them back.
      return FloatBits(1.0f);
    case kRenderFogStart:
      return FloatBits(0.0f);
    default:
      return 0;
  }
}

uint32_t DefaultStageState(int stage, uint32_t type) {
  switch (type) {
    case kStageColorOp:
      return stage == 0 ? 4 : 1;  // MODULATE, else DISABLE
    case kStageAlphaOp:
      return stage == 0 ? 2 : 1;  // SELECTARG1, else DISABLE
    case kStageColorArg1:
    case kStageAlphaArg1:
      return 2;  // TEXTURE
    case kStageColorArg2:
    case kStageAlphaArg2:
      return 1;  // CURRENT
    case kStageAddressBoth:
    case kStageAddressU:
    case kStageAddressV:
      return 1;  // WRAP
    case kStageMagFilterId:
    case kStageMinFilterId:
      return 1;  // POINT
    case kStageMipFilterId:
      return 1;  // NONE
    default:
      return 0;
  }
}

}  // namespace qm::platform
