// Reading a .x model into the scene-node tree of an ObjectModel: a root frame "root", a frame node
// per Frame (numbered 1, 2, 3 ... in depth-first pre-order), mesh nodes for the Meshes with their
// materials and textures, the limb count, and the file's last AnimationSet with each animation
// bound to a limb by its frame name.
//
// A file our .x reader refuses gives no model. Problems inside a readable file only leave parts
// out: a Mesh without room for its faces, normals or texture coordinates that are not one per
// vertex, materials beyond 256, keys with too few values.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "models/object_model.h"
#include "models/x_file.h"

namespace qm {

// A MeshMaterialList uses at most this many materials; later ones are left out.
inline constexpr uint32_t kMaxXMaterials = 256;

// What a whole read gives: the root (null when nothing was read), the limb count (the highest
// frame number plus 1) and the last AnimationSet (null when none). The caller owns both.
struct XModelTree {
  FrameNode* root = nullptr;
  int32_t limbCount = 0;
  AnimationSetRecord* animationSets = nullptr;
};

// Builds the tree of a parsed file. Textures come from the model host: a material's file name is
// tried as written and then with its extension replaced by ".bmp"; a material without a loadable
// file that is not white gets the shared texture of its colour.
XModelTree ReadXModel(const XFile& file);

// The last AnimationSet of the files taken as one (a later set replaces an earlier one, in
// order), each animation's frame reference resolved through all the files in order, so an
// animation file may name the frames of a model file read with it. Every animation is bound to the
// limb of the frame under `root` with its frame name, or to limb -1 when none has it. Null when no
// file has a set; otherwise the caller owns the set.
AnimationSetRecord* ReadBoundAnimationSet(std::span<const XFile* const> files, FrameNode& root);

// Reads the file at the host path `path` into an empty model: kModelFailed, the model untouched,
// when it already has a root or the file cannot be read or parsed (`why` says why).
ModelResult LoadModelFromXFile(ObjectModel& model, const std::string& path, std::string* why = nullptr);
// The same from the file's bytes.
ModelResult LoadModelFromXBytes(ObjectModel& model, std::string_view bytes, std::string* why = nullptr);

// Frees the model's animation sets and nodes; the limb count stays.
inline void ClearObjectModel(ObjectModel& model) { model.Clear(); }

// The name a material's texture file is also tried under: the text after the last '.' (at
// position 1 or later) replaced by "bmp" ("wood.tga" gives "wood.bmp"); names without such a dot
// have none (empty).
std::string BitmapFormOfTextureName(std::string_view name);
// The colour value of a material's faceColor: each of red, green and blue times 255, truncated
// and kept to its low 8 bits, as 0x00RRGGBB.
uint32_t MaterialColourValue(float red, float green, float blue);

}  // namespace qm
