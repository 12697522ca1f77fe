// DXT block compression through stb_dxt (header only).
#include <cstring>  // stb_dxt uses memcpy and memset

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

#include "platform/image_codecs.h"

namespace qm::platform {

void CompressDxtBlock(uint8_t* block, const uint8_t rgba[64], bool alphaBlock) {
  stb_compress_dxt_block(block, rgba, alphaBlock ? 1 : 0, STB_DXT_HIGHQUAL);
}

}  // namespace qm::platform
