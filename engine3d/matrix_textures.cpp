// Terrain matrix textures.
#include "engine3d/matrix_textures.h"

#include "engine3d/engine3d_tables.h"

namespace qm {

void AttachMatrixTexture(int32_t matrixIndex, int32_t imageNumber, int32_t imageIndex) {
  ObjectRecord& matrix = ObjectTable[matrixIndex];
  if (matrix.limbs == nullptr) return;
  matrix.limbs[0].imageNumber = imageNumber;
  matrix.limbs[0].imageIndex = imageIndex;
}

void RefreshMatrixTextures(int32_t /*matrixIndex*/) {}

void MipmapMatrixTextures(int32_t /*matrixIndex*/) {}

}  // namespace qm
