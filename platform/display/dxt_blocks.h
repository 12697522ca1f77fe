// DXT (S3 texture compression) blocks: decoding DXT1-5 levels, for the image files and for the 3D
// device's texture sampling alike, and encoding RGB pixels as DXT blocks.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/display/surface.h"

namespace qm::platform {

// The texels of a compressed level as 0xAARRGGBB, rows from the top, into `out` (resized to width x
// height). Alpha: DXT1 opaque except the transparent black of a three-colour block (alpha 0);
// DXT2/3 the explicit 4-bit values; DXT4/5 the interpolated 8-bit values. Only the level's own
// blocks are read, whatever its size (a level smaller than a block has one block).
void DecodeDxtTexels(const Surface& level, std::vector<uint32_t>& out);
// The colours of a compressed level, rows from the top (alpha dropped).
std::vector<Rgb> DecodeDxtSurface(const Surface& level);
// Encodes the RGB surface `source` (of the same size) into the compressed surface `level`.
void EncodeDxtSurface(const Surface& source, Surface& level);

}  // namespace qm::platform
