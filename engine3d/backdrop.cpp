// The backdrop's object, its grid and its texture.
#include "engine3d/backdrop.h"

#include "display/engine_tables.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/maths/matrix_helpers.h"
#include "engine3d/mesh_filling.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_records.h"
#include "engine3d/shared_textures.h"
#include "models/object_model.h"

namespace qm {

BackdropState Backdrop;

namespace {

constexpr float kBackdropWidth = 1.6025f, kBackdropDepth = 1.2025f;
constexpr int32_t kTilesAcross = 3, kTilesDown = 2;
constexpr float kBackdropNormalY = 8.0f;
constexpr float kBackdropPosition[3] = {-0.80125f, -0.6f, 1.0f};
constexpr float kBackdropAngleX = 270.0f;

// A flat grid in x and z: four vertices per tile, (x0, z0), (x1, z0), (x1, z1), (x0, z1), with
// the texture coordinates of SetMeshTileUVs, and two triangles that face -y, which the backdrop's
// turn of 270 degrees about x makes the side toward the camera.
void MakeBackdropGrid(MeshRecord& mesh) {
  constexpr int32_t tiles = kTilesAcross * kTilesDown;
  if (!AllocateMeshArrays(mesh, tiles * 4, tiles * 4, tiles * 2, tiles * 2 * 7)) return;
  const float width = kBackdropWidth / kTilesAcross, depth = kBackdropDepth / kTilesDown;
  int32_t vertex = 0, word = 0;
  for (int32_t ix = 0; ix < kTilesAcross; ++ix) {
    for (int32_t iz = 0; iz < kTilesDown; ++iz) {
      const float x0 = static_cast<float>(ix) * width, z0 = static_cast<float>(iz) * depth;
      const float corners[4][2] = {{x0, z0}, {x0 + width, z0}, {x0 + width, z0 + depth}, {x0, z0 + depth}};
      for (int32_t c = 0; c < 4; ++c) {
        float* at = mesh.vertices + (vertex + c) * 3;
        at[0] = corners[c][0], at[1] = 0, at[2] = corners[c][1];
      }
      for (const int32_t corner : {0, 3, 2, 0, 2, 1}) {
        if ((word % 7) == 0) mesh.faces[word++] = 3;
        mesh.faces[word++] = vertex + corner;
        mesh.faces[word++] = vertex + corner;
      }
      vertex += 4;
    }
  }
  mesh.faceCount = tiles * 2;
}

// The turn of 270 degrees about x (the grid's z becomes up, its y toward the camera) made exactly,
// then the place in front of the initial view. The plane lies on the near plane of the fixed
// projection: a turn off by the least rounding would tip part of it in front of that plane.
maths::Matrix4 BackdropPlacement() {
  maths::Matrix4 placement;
  maths::MakeIdentityMatrix(placement);
  maths::At(placement, 2, 2) = 0, maths::At(placement, 2, 3) = -1;
  maths::At(placement, 3, 2) = 1, maths::At(placement, 3, 3) = 0;
  for (int axis = 0; axis < 3; ++axis) maths::At(placement, 4, axis + 1) = kBackdropPosition[axis];
  return placement;
}

void MakeBackdropObject() {
  const int32_t index = NewObject();
  if (index == kNoRecord) return;
  const int32_t mesh = NewMesh();
  if (mesh == kNoRecord) {
    DeleteObjectRecord(index);
    return;
  }
  MakeBackdropGrid(MeshTable[mesh]);
  SetMeshNormals(mesh, 0, kBackdropNormalY, 0);
  SetMeshTileUVs(mesh, 0, 0, 1, 1);
  EnsureObjectModel(index, mesh);
  Backdrop.object = index;
  Backdrop.mesh = mesh;
  Backdrop.entity = InitObjectRecord(index, false);
  ObjectRecord& object = ObjectTable[index];
  object.limbCount = 1;
  object.limbs[0].ownedMesh = mesh;
  object.matrixWords[0] = static_cast<int32_t>(kBackdropWidth);
  object.matrixWords[2] = kTilesAcross;
  object.matrixWords[3] = kTilesDown;
  if (Backdrop.entity != kNoRecord) {
    DisplayEntity& entity = DisplayEntityTable[Backdrop.entity];
    for (int axis = 0; axis < 3; ++axis) entity.position[axis] = kBackdropPosition[axis];
    entity.visible = 0;  // the scene passes leave it to the backdrop step
    entity.lockedToScreen = 1;
  }
  object.angle[0] = kBackdropAngleX;
  if (object.model != nullptr) object.model->SetLimbMatrix(0, BackdropPlacement());
  SetBackdropColour(kDefaultBackdropColour);
}

bool BackdropMade() { return Backdrop.object > 0 && ObjectTable.IsTaken(Backdrop.object); }

void ReleaseOwnedTexture() {
  if (Backdrop.texture > 0 && Backdrop.textureOwned == 1) ReleaseTexture(Backdrop.texture, false);
  Backdrop.texture = 0;
  Backdrop.textureOwned = 0;
}

void GiveTexture(int32_t texture) {
  if (ObjectModel* model = ObjectTable[Backdrop.object].model) model->SetLimbTexture(0, texture);
  Backdrop.texture = texture;
}

}  // namespace

void ResetBackdropState() { Backdrop = BackdropState{}; }

void SwitchBackdropOn() {
  Engine3DMarks.autoBackdropPending = 0;
  if (!BackdropMade()) MakeBackdropObject();
  Backdrop.showPending = 1;
}

void SwitchBackdropOff() {
  Engine3DMarks.autoBackdropPending = 0;
  Backdrop.shown = Backdrop.showPending = 0;
}

int32_t SetBackdropColour(uint32_t colour) {
  if (!BackdropMade()) return 0;
  ReleaseOwnedTexture();
  GiveTexture(GetSharedColourTexture(colour & 0xFFFFFF));
  Backdrop.textureOwned = 1;
  return Backdrop.texture;
}

int32_t SetBackdropImage(int32_t imageIndex) {
  if (!BackdropMade()) return 0;
  ReleaseOwnedTexture();
  GiveTexture(GetImageTextureCached(imageIndex, true));
  return Backdrop.texture;
}

void ScrollBackdrop(int32_t u, int32_t v) {
  if (!BackdropMade() || !MeshTable.IsTaken(Backdrop.mesh)) return;
  const float umin = static_cast<float>(u) / 100.0f, vmin = static_cast<float>(v) / 100.0f;
  SetMeshTileUVs(Backdrop.mesh, umin, vmin, umin + 1, vmin + 1);
  if (ObjectModel* model = ObjectTable[Backdrop.object].model)
    model->ChangeLimbMesh(0, GeometryOf(MeshTable[Backdrop.mesh]));
}

}  // namespace qm
