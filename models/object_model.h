// The model of one 3D object (or terrain matrix, or the backdrop): the root of its scene-node tree,
// its limb count and its animation sets. The 3D engine reaches the nodes only through these
// operations. An empty model (no root) does nothing: operations with a result report 0, except
// those documented to fail.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/animation_records.h"
#include "models/mesh_geometry.h"
#include "models/model_node.h"
#include "models/texture_batches.h"

namespace qm {

// Results of the operations that report one.
using ModelResult = int32_t;
inline constexpr ModelResult kModelOk = 0;
inline constexpr ModelResult kModelFailed = static_cast<int32_t>(0x80004005u);

// The model's geometry gathered into one vertex list and one index list, a group per mesh node
// (each group's indices count from its own first vertex).
struct CollectedGeometry {
  std::vector<platform::Vertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<int32_t> groupVertexCounts, groupIndexCounts;
};

class ObjectModel {
 public:
  ObjectModel() = default;
  ~ObjectModel() { Clear(); }
  ObjectModel(const ObjectModel&) = delete;
  ObjectModel& operator=(const ObjectModel&) = delete;

  FrameNode* Root() const { return root_; }
  bool Empty() const { return root_ == nullptr; }
  // Frames read from a file plus 1 (set by the file reader).
  int32_t limbCount = 0;
  AnimationSetRecord* animationSets = nullptr;

  // Frees the animation sets and the whole tree; the model is empty again.
  void Clear();
  // Makes the model the root of a tree read elsewhere (the .x reader); refused when not empty.
  ModelResult TakeRoot(FrameNode* root);

  // Limb 0 on an empty model: the root "root" holding one "usermesh" built from the geometry.
  // A limb above 0 on a model with a root: a "userframe" of that number under the root, holding
  // its "usermesh". Meshes too large for one buffer become several "usermesh" nodes. Fails when
  // the limb does not suit the model or a vertex buffer cannot be made (nothing is added then).
  ModelResult AddUserFrame(int32_t limb, const MeshGeometry& mesh, int32_t textureIndex);
  // Every mesh node of the limb takes the geometry (texture, visibility and name kept).
  void ChangeLimbMesh(int32_t limb, const MeshGeometry& mesh);
  ModelResult TryChangeLimbMesh(int32_t limb, const MeshGeometry& mesh);

  // Moves the frame of `limb`, with its subtree, to the end of the children of `parentLimb`'s
  // frame. Refused (the tree unchanged) when either is missing or the root, or when the frame is
  // the new parent or one of its ancestors. An empty model gives kModelOk.
  ModelResult LinkLimb(int32_t limb, int32_t parentLimb);

  // The limb's local matrix: scale x rotation x translation, the rotation turning about Z, then Y,
  // then X by default, about X, then Y, then Z with order 1. Angles in degrees.
  void SetLimbMatrixFromEuler(int32_t limb, const Vector3& position, const Vector3& angles,
                              const Vector3& scale, int32_t order);
  // The same with the affine inverse of `rotation` as the rotation.
  void SetLimbMatrixFromRotation(int32_t limb, const Vector3& position, const Matrix4& rotation,
                                 const Vector3& scale);
  void SetLimbMatrix(int32_t limb, const Matrix4& matrix);
  void GetLimbMatrix(int32_t limb, Matrix4& out) const;
  // Frame n (n >= 1) takes matrix n - 1; frames beyond the poses keep theirs.
  void ApplyPose(std::span<const Matrix4> poses);
  // The root's pivot, applied before its matrix while the flag is 1 (null for an empty model).
  const Matrix4* GetPivot() const;
  void SetPivot(int32_t flag, const Matrix4& pivot);
  // Multiplies the translation of the limb's (every frame's) local matrix.
  void ScaleLimbOffset(int32_t limb, const Vector3& factors);
  void ScaleOffsets(const Vector3& factors);

  // Mean of all vertices and the largest distance from it, in the model's own space (frames
  // applied, pivot not): kModelFailed, radius -1, for a model without vertices off the centre.
  ModelResult GetModelBoundingSphere(Vector3& centre, float& radius) const;
  // The largest vertex distance from the model's origin; the centre given is (0, 0, 0).
  ModelResult GetModelRadius(Vector3& centre, float& radius) const;
  // The box of every vertex in the model's own space; false (outputs untouched) without vertices.
  bool GetBounds(Vector3& minimum, Vector3& maximum) const;
  // Appends the geometry of the meshes passing the filters (-1 passes all), placed by `placement`
  // and the frames (local x parent, no pivot), normals and texture coordinates unchanged.
  void CollectModelGeometry(const Matrix4& placement, CollectedGeometry& out, int32_t limbFilter,
                            int32_t textureFilter) const;

  // The name of the limb's frame (the last one of that number outside an earlier match's own
  // subtree and later siblings); kModelFailed, with `name` emptied, on an empty model.
  ModelResult GetLimbName(int32_t limb, std::string& name) const;
  // The limb number of the frame called `name` (case-sensitive; found as GetLimbName finds).
  void FindLimbByName(std::string_view name, int32_t& limb) const;
  // The local matrix of the first frame called `name` in pre-order; null when none.
  const Matrix4* FindFrameMatrix(std::string_view name) const;
  // Appends (limb number, frame name) to the checklist for every frame above limb 0, in pre-order,
  // until the checklist is full.
  void ListLimbs() const;

  // Counting from `counter`: mesh `meshIndex` of the limb gives its texture and name; every mesh
  // of the limb advances the counter (-2 only counts).
  void GetLimbMeshTexture(int32_t limb, int32_t meshIndex, int32_t& counter, int32_t& textureIndex,
                          std::string& textureName) const;
  void SetLimbTexture(int32_t limb, int32_t textureIndex);
  // The texture of the limb's meshes (the last one's when several); untouched when it has none.
  void GetLimbTextureIndex(int32_t limb, int32_t& textureIndex) const;
  void GetLimbTextureName(int32_t limb, std::string& name) const;
  void SetLimbVisible(int32_t limb, int32_t visible);
  // These change the meshes' vertices and rebuild their buffers.
  void ScrollLimbTexture(int32_t limb, float du, float dv);
  void ScaleLimbTexture(int32_t limb, float su, float sv);
  void ScaleLimbVertices(int32_t limb, const Vector3& factors);
  void ScaleVertices(const Vector3& factors);
  // Every mesh's lighting scaled by `factor` until its next rebuild.
  void FadeMeshes(float factor);
  // Makes every vertex buffer again (the device was replaced).
  void RestoreDeviceObjects();

  // Every mesh node (visible or not) enters its texture into the batch list at `depth`.
  void AddToTextureBatches(TextureBatchList& batches, double depth) const;
  // The texture of every mesh node (visible or not), appended in the order the batches meet them.
  void AppendMeshTextures(std::vector<int32_t>& out) const;
  // Draws the visible meshes (filter -1: each with its own texture; else only the meshes of that
  // texture), each frame composing local x parent on the device's world transform, the root's
  // pivot applied; the world transform is as it was afterwards.
  void RenderModel(platform::Device3D& device, int32_t textureFilter) const;
  // Every frame with children stores its world matrix (local x parent, the root's pivot applied)
  // starting from `placement`; the device form starts from its world transform.
  void UpdateWorldMatrices(const Matrix4& placement);
  void UpdateWorldMatrices(platform::Device3D& device);
  // The stored world matrix of the limb's frame (untouched for a frame without children).
  void GetLimbWorldMatrix(int32_t limb, Matrix4& out) const;

 private:
  FrameNode* FindFrame(int32_t limb) const;
  std::vector<FrameNode*> Frames(int32_t limb) const;
  ModelResult BuildUserMeshes(FrameNode& frame, const MeshGeometry& mesh, int32_t textureIndex) const;

  FrameNode* root_ = nullptr;
};

}  // namespace qm
