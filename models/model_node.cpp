// The node links, frames, and the freeing of a tree.
#include "models/model_node.h"

namespace qm {

ModelNode::ModelNode(NodeKind kind, std::string_view name)
    : kind_(kind), name_(name.substr(0, kNodeNameLimit)) {}

void ModelNode::AddChild(ModelNode* node) {
  if (firstChild == nullptr) {
    firstChild = node;
    // Only the first child receives the parent link; later children reach the parent through their
    // previous links.
    node->parent = this;
  } else {
    firstChild->AddSibling(node);
  }
}

void ModelNode::AddSibling(ModelNode* node) {
  ModelNode* last = this;
  while (last->nextSibling != nullptr) last = last->nextSibling;
  last->nextSibling = node;
  // The node's own later siblings stay linked behind it and join this chain.
  node->previousSibling = last;
}

void ModelNode::Unlink() {
  if (previousSibling != nullptr) previousSibling->nextSibling = nextSibling;
  if (nextSibling != nullptr) nextSibling->previousSibling = previousSibling;
  // Only a first child has a parent link, so only it hands the first-child place to its next
  // sibling.
  if (parent != nullptr) {
    // The first child: the next sibling becomes the parent's first child and takes the link.
    parent->firstChild = nextSibling;
    if (nextSibling != nullptr) nextSibling->parent = parent;
  }
  // firstChild stays set, so the subtree moves with the node.
  nextSibling = previousSibling = parent = nullptr;
}

ModelNode* ModelNode::ChainParent() const {
  const ModelNode* first = this;
  while (first->previousSibling != nullptr) first = first->previousSibling;
  return first->parent;
}

FrameNode::FrameNode(std::string_view name) : ModelNode(NodeKind::Frame, name) {
  maths::MakeIdentityMatrix(local);
  maths::MakeIdentityMatrix(world);
  maths::MakeIdentityMatrix(pivot);
}

void DestroyNodes(ModelNode* first) {
  // An explicit stack of chains stands in for recursion, so neither chain length nor tree depth
  // nests calls.
  std::vector<ModelNode*> chains{first};
  while (!chains.empty()) {
    ModelNode* node = chains.back();
    chains.pop_back();
    while (node != nullptr) {
      ModelNode* next = node->nextSibling;
      // The child chain is queued before the node is deleted, because its link would be lost with
      // it.
      if (node->firstChild != nullptr) chains.push_back(node->firstChild);
      node->Release();
      delete node;
      node = next;
    }
  }
}

std::vector<MeshNode*> LimbMeshes(ModelNode* root, int32_t limb) {
  std::vector<MeshNode*> meshes;
  ForEachNode(root, [&](ModelNode& node) {
    // A node that is not a frame must be a mesh, since NodeKind has only those two values; the
    // cast rests on that.
    if (!node.IsFrame() && node.limb == limb) meshes.push_back(static_cast<MeshNode*>(&node));
  });
  return meshes;
}

std::vector<MeshNode*> AllMeshes(ModelNode* root) {
  std::vector<MeshNode*> meshes;
  ForEachNode(root, [&](ModelNode& node) {
    if (!node.IsFrame()) meshes.push_back(static_cast<MeshNode*>(&node));
  });
  return meshes;
}

}  // namespace qm
