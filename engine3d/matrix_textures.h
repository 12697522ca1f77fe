// The textures of terrain matrices: the image a matrix's tiles are cut from, as limb 0's texture.
#pragma once
#include <cstdint>

namespace qm {

// Limb 0 records the image (number and record) and takes the image's texture.
void AttachMatrixTexture(int32_t matrixIndex, int32_t imageNumber, int32_t imageIndex);
// The limb textures again after a change of the colour-key transparency (SET MATRIX).
void RefreshMatrixTextures(int32_t matrixIndex);
// The matrix's textures with mipmaps, when the device has them.
void MipmapMatrixTextures(int32_t matrixIndex);

}  // namespace qm
