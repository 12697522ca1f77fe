// The object model: building user meshes, limbs by number, names, textures, linking.
#include "models/object_model.h"

#include "models/model_host.h"
#include "runtime/checklist.h"

namespace qm {
namespace {

constexpr const char* kUserMeshName = "usermesh";
constexpr const char* kUserMeshTextureName = "Default";

// Gives null for a non-frame node; every caller here tests IsFrame first, so the result is
// non-null where it is used.
FrameNode* AsFrame(ModelNode& node) { return node.IsFrame() ? static_cast<FrameNode*>(&node) : nullptr; }

// True when `frame` is `node` or one of its ancestors.
bool IsSelfOrAncestor(const ModelNode* frame, const ModelNode* node) {
  // Climbs the ChainParent links until they run out, so a node with no parent ends the walk.
  // LinkLimb uses this to refuse moving a frame under itself or its own descendant.
  for (; node != nullptr; node = node->ChainParent()) {
    if (node == frame) return true;
  }
  return false;
}

}  // namespace

void ObjectModel::Clear() {
  // Each pointer is reset after it is freed, so a second Clear, such as the one the destructor
  // runs, does nothing.
  if (animationSets != nullptr) {
    FreeAnimationSets(*animationSets);
    delete animationSets;
    animationSets = nullptr;
  }
  if (root_ != nullptr) {
    // The root's own Release is never needed: a frame owns nothing besides its links.
    if (root_->firstChild != nullptr) DestroyNodes(root_->firstChild);
    delete root_;
    root_ = nullptr;
  }
}

ModelResult ObjectModel::TakeRoot(FrameNode* root) {
  // Refuses to replace an existing root or to take a null one. On success the model owns the tree,
  // and Clear deletes it.
  if (root_ != nullptr || root == nullptr) return kModelFailed;
  root_ = root;
  return kModelOk;
}

ModelResult ObjectModel::BuildUserMeshes(FrameNode& frame, const MeshGeometry& mesh,
                                         int32_t textureIndex) const {
  std::vector<MeshNode*> built;
  bool failed = false;
  // The first piece becomes the main node and every later piece is flagged extraPiece. For
  // example, a mesh cut into three pieces gives nodes flagged false, true, true. ChangeLimbMesh
  // and GetLimbMeshTexture rely on that flag.
  for (MeshPiece& piece : CutMeshPieces(mesh)) {
    auto* node = new MeshNode(kUserMeshName);
    node->limb = frame.limb;
    node->extraPiece = !built.empty();
    node->SetPiece(std::move(piece));
    built.push_back(node);
    // The failing node is already in `built`, so the cleanup below deletes it too.
    if (!node->BuildVertexBuffer(true)) {
      failed = true;
      break;
    }
  }
  if (failed) {
    for (MeshNode* node : built) delete node;  // no texture taken yet: nothing to give back
    return kModelFailed;
  }
  // Nodes join the frame only after every buffer was built, so a failure never leaves the frame
  // half filled.
  for (MeshNode* node : built) {
    node->textureIndex = textureIndex;
    node->textureName = kUserMeshTextureName;
    frame.AddChild(node);
  }
  return kModelOk;
}

ModelResult ObjectModel::AddUserFrame(int32_t limb, const MeshGeometry& mesh, int32_t textureIndex) {
  // Limb 0 is accepted only on an empty model, and any other number only when a root exists. So
  // (0, empty) and (3, rooted) pass, while (0, rooted) and (3, empty) fail.
  if ((limb == 0) != (root_ == nullptr)) return kModelFailed;
  auto* frame = new FrameNode(limb == 0 ? "root" : "userframe");
  frame->limb = limb;
  // On failure BuildUserMeshes attached nothing and deleted its nodes, so deleting the bare frame
  // frees everything.
  if (BuildUserMeshes(*frame, mesh, textureIndex) != kModelOk) {
    delete frame;
    return kModelFailed;
  }
  if (limb == 0) {
    root_ = frame;
  } else {
    root_->AddChild(frame);
  }
  return kModelOk;
}

void ObjectModel::ChangeLimbMesh(int32_t limb, const MeshGeometry& mesh) {
  for (MeshNode* node : LimbMeshes(root_, limb)) {
    // Extra pieces of the old mesh are dropped. Each main node is then refilled and gets new
    // extras as needed.
    if (node->extraPiece) {
      // The extra pieces of the old mesh go; the first piece takes the new one.
      node->Unlink();
      DestroyNodes(node);
      continue;
    }
    // The geometry is cut again for each main node, so every main mesh of the limb gets its own
    // pieces.
    std::vector<MeshPiece> pieces = CutMeshPieces(mesh);
    node->SetPiece(std::move(pieces.front()));
    node->BuildVertexBuffer(true);
    // If the new mesh is cut into two pieces, the main node keeps piece 0 and one sibling takes
    // piece 1. It copies the name, visibility and texture, so the limb looks unchanged apart from
    // the geometry.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      auto* extra = new MeshNode(node->Name());
      extra->limb = node->limb;
      extra->extraPiece = true;
      extra->visible = node->visible;
      extra->textureIndex = node->textureIndex;
      extra->textureName = node->textureName;
      extra->SetPiece(std::move(pieces[i]));
      extra->BuildVertexBuffer(true);
      node->AddSibling(extra);
    }
  }
}

ModelResult ObjectModel::TryChangeLimbMesh(int32_t limb, const MeshGeometry& mesh) {
  // Only an empty model fails. Otherwise the result is kModelOk whatever the rebuild did.
  if (root_ == nullptr) return kModelFailed;
  ChangeLimbMesh(limb, mesh);
  return kModelOk;
}

ModelResult ObjectModel::LinkLimb(int32_t limb, int32_t parentLimb) {
  if (root_ == nullptr) return kModelOk;
  // The search starts below the root, so the root can never be the target or the frame moved.
  ModelNode* below = root_->firstChild;
  FrameNode* target = nullptr;
  WalkNodes(below, [&](ModelNode& node) {
    // The walk stops at the first frame numbered `parentLimb`.
    if (node.IsFrame() && node.limb == parentLimb) target = AsFrame(node);
    return target != nullptr ? WalkOn::Nowhere : WalkOn::Everything;
  });
  if (target == nullptr) return kModelFailed;
  FrameNode* moved = nullptr;
  WalkNodes(below, [&](ModelNode& node) {
    // A frame that is the target or one of its ancestors is skipped, because moving it would make
    // a cycle. If limb 5 sits under limb 2, linking 2 under 5 skips that frame, and it fails
    // unless some other frame numbered 2 exists.
    if (node.IsFrame() && node.limb == limb && !IsSelfOrAncestor(&node, target)) moved = AsFrame(node);
    return moved != nullptr ? WalkOn::Nowhere : WalkOn::Everything;
  });
  if (moved == nullptr) return kModelFailed;
  // Unlinking first keeps the frame under one parent. AddChild then places it after the target's
  // existing children.
  moved->Unlink();
  target->AddChild(moved);
  return kModelOk;
}

std::vector<FrameNode*> ObjectModel::Frames(int32_t limb) const {
  std::vector<FrameNode*> frames;
  ForEachNode(root_, [&](ModelNode& node) {
    if (node.IsFrame() && node.limb == limb) frames.push_back(AsFrame(node));
  });
  return frames;
}

FrameNode* ObjectModel::FindFrame(int32_t limb) const {
  std::vector<FrameNode*> frames = Frames(limb);
  // With duplicate limb numbers the frame met last in the walk wins. No match gives null.
  return frames.empty() ? nullptr : frames.back();
}

ModelResult ObjectModel::GetLimbName(int32_t limb, std::string& name) const {
  // Emptied first, so an empty model or a limb with no frame leaves an empty name. A missing limb
  // still returns kModelOk.
  name.clear();
  if (root_ == nullptr) return kModelFailed;
  WalkNodes(root_, [&](ModelNode& node) {
    if (!node.IsFrame() || node.limb != limb) return WalkOn::Everything;
    name = node.Name();
    // The walk continues after a match, and each later match it reaches overwrites `name`.
    return WalkOn::Elsewhere;
  });
  return kModelOk;
}

void ObjectModel::FindLimbByName(std::string_view name, int32_t& limb) const {
  // `limb` is left untouched when no frame has that name.
  WalkNodes(root_, [&](ModelNode& node) {
    if (!node.IsFrame() || node.Name() != name) return WalkOn::Everything;
    limb = node.limb;
    return WalkOn::Elsewhere;
  });
}

const Matrix4* ObjectModel::FindFrameMatrix(std::string_view name) const {
  const Matrix4* found = nullptr;
  WalkNodes(root_, [&](ModelNode& node) {
    if (node.IsFrame() && node.Name() == name) found = &AsFrame(node)->local;
    return found != nullptr ? WalkOn::Nowhere : WalkOn::Everything;
  });
  return found;
}

void ObjectModel::ListLimbs() const {
  WalkNodes(root_, [&](ModelNode& node) {
    // Frames numbered below 1, the root's limb 0 among them, are not listed.
    if (!node.IsFrame() || node.limb < 1) return WalkOn::Everything;
    ChecklistEntry* entry = ChecklistAppend(node.Name());
    if (entry == nullptr) return WalkOn::Nowhere;  // the checklist is full
    entry->a = node.limb;
    return WalkOn::Everything;
  });
}

// The counter carries across calls, so meshes can be numbered over several limbs.
void ObjectModel::GetLimbMeshTexture(int32_t limb, int32_t meshIndex, int32_t& counter, int32_t& textureIndex,
                                     std::string& textureName) const {
  for (MeshNode* node : LimbMeshes(root_, limb)) {
    // Extra pieces are skipped, so each user mesh counts once. With counter 0, meshIndex 1 and
    // nodes A, A's extra and B, the reply is B's texture, and the counter ends at 2.
    if (node->extraPiece) continue;
    if (meshIndex != -2 && meshIndex == counter) {
      textureIndex = node->textureIndex;
      textureName = node->textureName;
    }
    ++counter;
  }
}

void ObjectModel::SetLimbTexture(int32_t limb, int32_t textureIndex) {
  // Extra pieces are changed too, so every piece of a mesh shares one texture.
  for (MeshNode* node : LimbMeshes(root_, limb)) node->SetTexture(textureIndex);
}

void ObjectModel::GetLimbTextureIndex(int32_t limb, int32_t& textureIndex) const {
  for (MeshNode* node : LimbMeshes(root_, limb)) textureIndex = node->textureIndex;
}

void ObjectModel::GetLimbTextureName(int32_t limb, std::string& name) const {
  for (MeshNode* node : LimbMeshes(root_, limb)) name = node->textureName;
}

void ObjectModel::SetLimbVisible(int32_t limb, int32_t visible) {
  for (MeshNode* node : LimbMeshes(root_, limb)) node->visible = visible;
}

namespace {

// Applies `change` to every vertex of the nodes, then rebuilds their buffers.
template <typename Change>
void ChangeVertices(const std::vector<MeshNode*>& nodes, Change&& change) {
  // Each node's buffer is rebuilt right after its vertices change, so the next draw uses the new
  // values.
  for (MeshNode* node : nodes) {
    for (platform::Vertex& v : node->Vertices()) change(v);
    node->BuildVertexBuffer(true);
  }
}

}  // namespace

void ObjectModel::ScrollLimbTexture(int32_t limb, float du, float dv) {
  // For example, u 0.25 with du 0.5 becomes 0.75.
  ChangeVertices(LimbMeshes(root_, limb), [&](platform::Vertex& v) { v.u += du, v.v += dv; });
}

void ObjectModel::ScaleLimbTexture(int32_t limb, float su, float sv) {
  // Scaling is about 0, so u 0.5 with su 2 becomes 1.0.
  ChangeVertices(LimbMeshes(root_, limb), [&](platform::Vertex& v) { v.u *= su, v.v *= sv; });
}

void ObjectModel::ScaleLimbVertices(int32_t limb, const Vector3& f) {
  ChangeVertices(LimbMeshes(root_, limb), [&](platform::Vertex& v) { v.x *= f.x, v.y *= f.y, v.z *= f.z; });
}

void ObjectModel::ScaleVertices(const Vector3& f) {
  // Only vertices change here, not the frames' offsets.
  ChangeVertices(AllMeshes(root_), [&](platform::Vertex& v) { v.x *= f.x, v.y *= f.y, v.z *= f.z; });
}

void ObjectModel::FadeMeshes(float factor) {
  for (MeshNode* node : AllMeshes(root_)) node->Fade(factor);
}

void ObjectModel::RestoreDeviceObjects() {
  for (MeshNode* node : AllMeshes(root_)) node->BuildVertexBuffer(true);
}

void ObjectModel::AddToTextureBatches(TextureBatchList& batches, double depth) const {
  // Every node makes its own entry, so a texture on n nodes is averaged n times. With a batch
  // already at depth 10 and two nodes at 20, the depth becomes 15, then 17.5.
  for (MeshNode* node : AllMeshes(root_)) batches.Enter(node->textureIndex, depth);
}

void ObjectModel::AppendMeshTextures(std::vector<int32_t>& out) const {
  for (MeshNode* node : AllMeshes(root_)) out.push_back(node->textureIndex);
}

}  // namespace qm
