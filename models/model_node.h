// The scene-node tree of a model: frame nodes carry a transform and children, mesh nodes one mesh
// with one texture. A limb is one limb number: the frame with that number and the meshes that
// carry it.
//
// Links: a node's children form one chain, the parent's first child then its next siblings; only
// the first child knows the parent (the others reach it through their previous links). The tree
// owns its nodes through these links; DestroyNodes frees them.
//
// Walks: every tree-wide operation visits in depth-first pre-order (a node, then its first
// child's whole subtree, then its next sibling). Sibling chains are walked in loops and only the
// depth of the tree nests calls, so a chain of any length cannot exhaust the stack.
//
// Matrices are 16 floats in the row-vector form (a point is transformed as p x M, the
// translation in row 4); A x B applies A first.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine3d/maths/matrix_helpers.h"
#include "platform/display/device3d.h"

namespace qm {

using maths::Matrix4;
using maths::Vector3;

// Node names hold at most 79 characters; longer ones are cut.
inline constexpr std::size_t kNodeNameLimit = 79;

enum class NodeKind { Frame, Mesh };

class ModelNode {
 public:
  ModelNode(NodeKind kind, std::string_view name);
  virtual ~ModelNode() = default;
  ModelNode(const ModelNode&) = delete;
  ModelNode& operator=(const ModelNode&) = delete;

  NodeKind Kind() const { return kind_; }
  bool IsFrame() const { return kind_ == NodeKind::Frame; }
  const std::string& Name() const { return name_; }

  // `node` becomes the last child (the first one takes the parent link); it keeps its children.
  void AddChild(ModelNode* node);
  // `node` goes after the last node of this chain.
  void AddSibling(ModelNode* node);
  // Detaches this node with its subtree from its parent and siblings.
  void Unlink();
  // The parent of this node's chain (walking back to the first child), null at the root level.
  ModelNode* ChainParent() const;

  // Frees what the node owns besides its links (called once, just before it is deleted).
  virtual void Release() {}

  int32_t limb = 0;
  ModelNode* nextSibling = nullptr;
  ModelNode* previousSibling = nullptr;
  ModelNode* firstChild = nullptr;
  ModelNode* parent = nullptr;  // set on a first child only

 private:
  NodeKind kind_;
  std::string name_;
};

class FrameNode : public ModelNode {
 public:
  explicit FrameNode(std::string_view name);

  Matrix4 local;  // relative to the parent frame; identity at first
  Matrix4 world;  // as the last UpdateWorldMatrices left it
  int32_t pivotFlag = 0;
  Matrix4 pivot;  // used at the root (limb 0) while the flag is 1
};

// A mesh node's vertices and 16-bit triangle list: what one vertex buffer draws.
struct MeshPiece {
  std::vector<platform::Vertex> vertices;
  std::vector<uint16_t> indices;  // three per triangle, each below the vertex count
};

// Each vertex's normal becomes the normalised sum of the unit normals of its triangles; a vertex
// of no triangle (or whose normals cancel out) gets a zero normal and stays unlit.
void ComputePieceNormals(MeshPiece& piece);

// A mesh's surface material (red, green, blue, alpha from 0 to 1): what a .x Material gives.
struct NodeMaterial {
  float diffuse[4] = {0, 0, 0, 0};
  float ambient[4] = {0, 0, 0, 0};
  float specular[4] = {0, 0, 0, 0};
  float emissive[4] = {0, 0, 0, 0};
  float power = 0;
};

class MeshNode : public ModelNode {
 public:
  explicit MeshNode(std::string_view name);
  ~MeshNode() override;

  const std::vector<platform::Vertex>& Vertices() const { return piece_.vertices; }
  std::vector<platform::Vertex>& Vertices() { return piece_.vertices; }
  const std::vector<uint16_t>& Indices() const { return piece_.indices; }
  platform::VertexBuffer* Buffer() const { return buffer_; }

  // Takes new vertices and indices; the buffer is not rebuilt here.
  void SetPiece(MeshPiece piece) { piece_ = std::move(piece); }
  // ComputePieceNormals on the node's vertices; the buffer is not rebuilt here.
  void ComputeVertexNormals();
  // Makes the vertex buffer again from the vertices (released first): false, with no buffer,
  // when the device is missing or refuses. A node without vertices has nothing to draw and
  // needs no buffer.
  bool BuildVertexBuffer(bool optimise);
  // Draws with the device's current world transform when visible: with filter -1 after setting
  // its own texture, else only when the filter is its texture.
  void Render(platform::Device3D& device, int32_t textureFilter);
  // Rebuilds the buffer with every normal multiplied by `factor` (the node's own normals stay, so
  // the next rebuild undoes it). A node without a buffer is left alone.
  void Fade(float factor);
  // Gives back a shared texture, frees the arrays and the buffer.
  void Release() override;
  // Sets the texture, giving back one the node obtained itself.
  void SetTexture(int32_t textureIndex);

  int32_t visible = 1;
  int32_t textureIndex = 0;  // TextureRecord index; 0 = none
  int32_t ownsTexture = 0;   // 1 when the node obtained the texture itself (the .x reader)
  // A further piece of a mesh too large for one buffer: it shares the first piece's texture and
  // gives back no use of it.
  bool extraPiece = false;
  std::string textureName;  // the material's texture file name, at most 79 characters
  NodeMaterial material;

 private:
  void ReleaseBuffer();

  MeshPiece piece_;
  platform::VertexBuffer* buffer_ = nullptr;
};

// Frees `first`, its later siblings and every node below them (each Release called once).
void DestroyNodes(ModelNode* first);

// What a walk does after visiting a node.
enum class WalkOn {
  Everything,  // into its children, then its later siblings
  Elsewhere,   // neither its children nor its later siblings: on after its chain's parent
  Nowhere,     // the walk ends
};

// Calls visit(node), which answers a WalkOn, for `first`, its later siblings and their subtrees in
// pre-order.
template <typename Visit>
void WalkNodes(ModelNode* first, Visit&& visit) {
  std::vector<ModelNode*> resume;
  ModelNode* node = first;
  for (;;) {
    while (node == nullptr) {
      if (resume.empty()) return;
      node = resume.back();
      resume.pop_back();
    }
    const WalkOn on = visit(*node);
    if (on == WalkOn::Nowhere) return;
    if (on == WalkOn::Elsewhere) {
      node = nullptr;
    } else if (node->firstChild != nullptr) {
      resume.push_back(node->nextSibling);
      node = node->firstChild;
    } else {
      node = node->nextSibling;
    }
  }
}

// Calls visit(node) for `first`, its later siblings and all their subtrees, in pre-order.
template <typename Visit>
void ForEachNode(ModelNode* first, Visit&& visit) {
  WalkNodes(first, [&visit](ModelNode& node) {
    visit(node);
    return WalkOn::Everything;
  });
}

// Every mesh node of `limb` below `root` (the root included), in pre-order.
std::vector<MeshNode*> LimbMeshes(ModelNode* root, int32_t limb);
// Every mesh node below `root`, in pre-order.
std::vector<MeshNode*> AllMeshes(ModelNode* root);

}  // namespace qm
