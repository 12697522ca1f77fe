// Stage 0's texture as the pixel loops sample it: each level of its mip chain decoded to 32-bit
// texels (DXT blocks, palette indices, 16-bit and alpha formats alike), with the texels within the
// colour key marked. Each level keeps its decoded copy (Surface::TexelCache) until it changes.
#pragma once
#include "platform/display/raster_state.h"
#include "platform/display/surface.h"

namespace qm::platform {

// Fills `state.levels` and `state.levelCount` from `texture` and, with `withMipLevels`, the levels
// of its chain that follow on (each half the size of the one before, down to 1, in the same
// format; the chain is used as far as it goes). With `keyed` and a source colour key on the
// texture, the texels of every level within that key are marked (levels[i].keyMask is set): the raw value for
// RGB, alpha and palettised formats, the decoded 5-6-5 value for DXT (a three-colour DXT1 block's transparent
// black is black, 0). False when the texture cannot be sampled (lost or locked, palettised without a
// palette): the draw is then untextured.
bool PrepareTextureLevels(Surface& texture, bool keyed, bool withMipLevels, PixelState& state);

}  // namespace qm::platform
