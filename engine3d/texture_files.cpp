// Texture files by name. The readers of texture files (bitmaps and the other image formats, the
// packed media, the model's folder) belong with the model loaders; until they are in, no file
// loads, and a request for a file texture answers 0 (no texture) without keeping a record.
#include "engine3d/shared_textures.h"

namespace qm {

int32_t LoadTextureFile(int32_t, const std::string&, int32_t) { return 0; }

}  // namespace qm
