// Terrain matrix textures: limb 0 of a matrix holds the texture of the image its tiles come from.
#include "engine3d/matrix_textures.h"

#include "display/display_entity.h"
#include "display/display_state.h"
#include "display/engine_tables.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/shared_textures.h"
#include "models/object_model.h"

namespace qm {
namespace {

// The texture limb 0 is drawn with (0: none).
int32_t MatrixTexture(const ObjectRecord& matrix) {
  int32_t texture = 0;
  if (matrix.model != nullptr) matrix.model->GetLimbTextureIndex(0, texture);
  return texture;
}

}  // namespace

void AttachMatrixTexture(int32_t matrixIndex, int32_t imageNumber, int32_t imageIndex) {
  ObjectRecord& matrix = ObjectTable[matrixIndex];
  if (matrix.limbs == nullptr) return;
  const int32_t texture = GetImageTextureCached(imageIndex, true);
  if (matrix.model != nullptr) {
    // The limb's meshes hold one use of the texture they are drawn with: the new one's use is
    // taken above, the old one's is given back (a second PREPARE MATRIX TEXTURE leaks nothing).
    const int32_t previous = MatrixTexture(matrix);
    matrix.model->SetLimbTexture(0, texture);
    if (previous > 0) ReleaseTexture(previous, false);
  } else if (texture > 0) {
    ReleaseTexture(texture, false);
  }
  matrix.limbs[0].imageNumber = imageNumber;
  matrix.limbs[0].imageIndex = imageIndex;
  matrix.limbs[0].textureIndex = matrix.model != nullptr ? texture : 0;
}

void RefreshMatrixTextures(int32_t matrixIndex) {
  const ObjectRecord& matrix = ObjectTable[matrixIndex];
  if (!DisplayEntityTable.IsTaken(matrix.displayEntity)) return;
  // The colour key takes effect when the texture is made again from its own surface.
  if (DisplayEntityTable[matrix.displayEntity].transparent != 1) return;
  if (const int32_t texture = MatrixTexture(matrix); texture > 0) ReloadTextureRecord(texture);
}

void MipmapMatrixTextures(int32_t matrixIndex) {
  if (DeviceCaps.mipmapSupported != 1) return;
  // 49 asks for the first compressed form ('1').
  if (const int32_t texture = MatrixTexture(ObjectTable[matrixIndex]); texture > 0)
    ConvertTexture(texture, 49);
}

}  // namespace qm
