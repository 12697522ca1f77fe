// The object model's transforms: limb matrices, the pivot, and the walks that compose the frames'
// matrices, on the device (drawing, world matrices: local x parent, the root's pivot applied) and
// on a passed matrix (the geometry queries: incoming x local, no pivot).
#include <cmath>
#include <limits>

#include "models/object_model.h"

namespace qm {
namespace {

using maths::MultiplyMatrices;

// The single-precision degrees-to-radians factor of the limb matrices.
constexpr float kLimbDegreesToRadians = 0.017453292f;

Matrix4 Identity() {
  Matrix4 m;
  maths::MakeIdentityMatrix(m);
  return m;
}

// S x R x T: scale, then rotate, then move.
Matrix4 ScaleRotateTranslate(const Vector3& position, const Matrix4& rotation, const Vector3& scale) {
  Matrix4 s = Identity(), t = Identity(), out;
  maths::At(s, 1, 1) = scale.x, maths::At(s, 2, 2) = scale.y, maths::At(s, 3, 3) = scale.z;
  maths::At(t, 4, 1) = position.x, maths::At(t, 4, 2) = position.y, maths::At(t, 4, 3) = position.z;
  MultiplyMatrices(out, s, rotation);
  MultiplyMatrices(out, out, t);
  return out;
}

// The matrix a frame hands its children on the device: local x parent, then the pivot first at the
// root while its flag is set.
Matrix4 DeviceComposition(const FrameNode& frame, const Matrix4& parent) {
  Matrix4 m;
  MultiplyMatrices(m, frame.local, parent);
  if (frame.limb == 0 && frame.pivotFlag == 1) MultiplyMatrices(m, frame.pivot, m);
  return m;
}

// Walks the chain from `first` with the matrix the chain's frames receive: each frame with
// children passes compose(frame, incoming) down; each mesh is visited with the incoming matrix.
template <typename Compose, typename AtFrame, typename AtMesh>
void WalkComposed(ModelNode* first, const Matrix4& incoming, Compose& compose, AtFrame& atFrame,
                  AtMesh& atMesh) {
  for (ModelNode* node = first; node != nullptr; node = node->nextSibling) {
    if (!node->IsFrame()) {
      atMesh(static_cast<MeshNode&>(*node), incoming);
      continue;
    }
    if (node->firstChild == nullptr) continue;
    auto& frame = static_cast<FrameNode&>(*node);
    const Matrix4 passed = compose(frame, incoming);
    atFrame(frame, passed);
    WalkComposed(node->firstChild, passed, compose, atFrame, atMesh);
  }
}

// The geometry queries' walk: incoming x local for the children, no pivot.
template <typename AtMesh>
void WalkGeometry(ModelNode* root, AtMesh&& atMesh) {
  auto compose = [](const FrameNode& frame, const Matrix4& incoming) {
    Matrix4 m;
    MultiplyMatrices(m, incoming, frame.local);
    return m;
  };
  auto atFrame = [](FrameNode&, const Matrix4&) {};
  WalkComposed(root, Identity(), compose, atFrame, atMesh);
}

// p x M with the translation row, without a w-divide.
Vector3 Transformed(const platform::Vertex& v, const Matrix4& m) {
  using maths::At;
  return {v.x * At(m, 1, 1) + v.y * At(m, 2, 1) + v.z * At(m, 3, 1) + At(m, 4, 1),
          v.x * At(m, 1, 2) + v.y * At(m, 2, 2) + v.z * At(m, 3, 2) + At(m, 4, 2),
          v.x * At(m, 1, 3) + v.y * At(m, 2, 3) + v.z * At(m, 3, 3) + At(m, 4, 3)};
}

float Distance(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The largest distance of a vertex from `centre`, starting from `maximum`.
float MaxVertexDistance(ModelNode* root, const Vector3& centre, float maximum) {
  WalkGeometry(root, [&](MeshNode& mesh, const Matrix4& m) {
    for (const platform::Vertex& v : mesh.Vertices())
      maximum = std::max(maximum, Distance(Transformed(v, m), centre));
  });
  return maximum;
}

}  // namespace

void ObjectModel::SetLimbMatrix(int32_t limb, const Matrix4& matrix) {
  for (FrameNode* frame : Frames(limb)) frame->local = matrix;
}

void ObjectModel::GetLimbMatrix(int32_t limb, Matrix4& out) const {
  if (FrameNode* frame = FindFrame(limb)) out = frame->local;
}

void ObjectModel::SetLimbMatrixFromEuler(int32_t limb, const Vector3& position, const Vector3& angles,
                                         const Vector3& scale, int32_t order) {
  if (root_ == nullptr) return;
  Matrix4 rx, ry, rz, rotation;
  maths::BuildRotationXMatrix(rx, angles.x * kLimbDegreesToRadians);
  maths::BuildRotationYMatrix(ry, angles.y * kLimbDegreesToRadians);
  maths::BuildRotationZMatrix(rz, angles.z * kLimbDegreesToRadians);
  if (order == 1) {
    MultiplyMatrices(rotation, rx, ry);
    MultiplyMatrices(rotation, rotation, rz);
  } else {
    MultiplyMatrices(rotation, rz, ry);
    MultiplyMatrices(rotation, rotation, rx);
  }
  SetLimbMatrix(limb, ScaleRotateTranslate(position, rotation, scale));
}

void ObjectModel::SetLimbMatrixFromRotation(int32_t limb, const Vector3& position, const Matrix4& rotation,
                                            const Vector3& scale) {
  if (root_ == nullptr) return;
  // A rotation that is not affine has no inverse here: the limb keeps its matrix.
  Matrix4 inverse;
  if (maths::InvertAffineMatrix(inverse, rotation) != maths::kHelperOk) return;
  SetLimbMatrix(limb, ScaleRotateTranslate(position, inverse, scale));
}

void ObjectModel::ApplyPose(std::span<const Matrix4> poses) {
  ForEachNode(root_, [&](ModelNode& node) {
    if (!node.IsFrame() || node.limb < 1 || static_cast<std::size_t>(node.limb) > poses.size()) return;
    static_cast<FrameNode&>(node).local = poses[static_cast<std::size_t>(node.limb - 1)];
  });
}

const Matrix4* ObjectModel::GetPivot() const { return root_ != nullptr ? &root_->pivot : nullptr; }

void ObjectModel::SetPivot(int32_t flag, const Matrix4& pivot) {
  if (root_ == nullptr) return;
  root_->pivotFlag = flag;
  root_->pivot = pivot;
}

void ObjectModel::ScaleLimbOffset(int32_t limb, const Vector3& f) {
  for (FrameNode* frame : Frames(limb)) {
    maths::At(frame->local, 4, 1) *= f.x, maths::At(frame->local, 4, 2) *= f.y,
        maths::At(frame->local, 4, 3) *= f.z;
  }
}

void ObjectModel::ScaleOffsets(const Vector3& f) {
  ForEachNode(root_, [&](ModelNode& node) {
    if (!node.IsFrame()) return;
    Matrix4& local = static_cast<FrameNode&>(node).local;
    maths::At(local, 4, 1) *= f.x, maths::At(local, 4, 2) *= f.y, maths::At(local, 4, 3) *= f.z;
  });
}

namespace {

// Draws the chain from `first`: a frame with children sets its composition as the device's world
// transform for them and puts the one it found back afterwards.
void RenderChain(ModelNode* first, platform::Device3D& device, int32_t textureFilter) {
  for (ModelNode* node = first; node != nullptr; node = node->nextSibling) {
    if (!node->IsFrame()) {
      static_cast<MeshNode&>(*node).Render(device, textureFilter);
      continue;
    }
    if (node->firstChild == nullptr) continue;
    const Matrix4 saved = device.GetTransform(platform::kTransformWorld);
    device.SetTransform(platform::kTransformWorld, DeviceComposition(static_cast<FrameNode&>(*node), saved));
    RenderChain(node->firstChild, device, textureFilter);
    device.SetTransform(platform::kTransformWorld, saved);
  }
}

}  // namespace

void ObjectModel::RenderModel(platform::Device3D& device, int32_t textureFilter) const {
  if (root_ == nullptr) return;
  const Matrix4 saved = device.GetTransform(platform::kTransformWorld);
  RenderChain(root_, device, textureFilter);
  device.SetTransform(platform::kTransformWorld, saved);
}

void ObjectModel::UpdateWorldMatrices(const Matrix4& placement) {
  auto atFrame = [](FrameNode& frame, const Matrix4& m) { frame.world = m; };
  auto atMesh = [](MeshNode&, const Matrix4&) {};
  WalkComposed(root_, placement, DeviceComposition, atFrame, atMesh);
}

void ObjectModel::UpdateWorldMatrices(platform::Device3D& device) {
  UpdateWorldMatrices(device.GetTransform(platform::kTransformWorld));
}

void ObjectModel::GetLimbWorldMatrix(int32_t limb, Matrix4& out) const {
  FrameNode* found = nullptr;
  for (FrameNode* frame : Frames(limb)) {
    if (frame->firstChild != nullptr) found = frame;
  }
  if (found != nullptr) out = found->world;
}

ModelResult ObjectModel::GetModelBoundingSphere(Vector3& centre, float& radius) const {
  centre = {}, radius = -1;
  if (root_ == nullptr) return kModelFailed;
  double sx = 0, sy = 0, sz = 0;
  int64_t count = 0;
  WalkGeometry(root_, [&](MeshNode& mesh, const Matrix4& m) {
    for (const platform::Vertex& v : mesh.Vertices()) {
      const Vector3 p = Transformed(v, m);
      sx += p.x, sy += p.y, sz += p.z;
    }
    count += static_cast<int64_t>(mesh.Vertices().size());
  });
  if (count > 0) {
    const double n = static_cast<double>(count);
    centre = {static_cast<float>(sx / n), static_cast<float>(sy / n), static_cast<float>(sz / n)};
  }
  radius = MaxVertexDistance(root_, centre, -1);
  return radius > 0 ? kModelOk : kModelFailed;
}

ModelResult ObjectModel::GetModelRadius(Vector3& centre, float& radius) const {
  centre = {}, radius = -1;
  if (root_ == nullptr) return kModelFailed;
  radius = MaxVertexDistance(root_, centre, -1);
  return radius > 0 ? kModelOk : kModelFailed;
}

bool ObjectModel::GetBounds(Vector3& minimum, Vector3& maximum) const {
  constexpr float kHuge = std::numeric_limits<float>::max();
  Vector3 low{kHuge, kHuge, kHuge}, high{-kHuge, -kHuge, -kHuge};
  bool any = false;
  WalkGeometry(root_, [&](MeshNode& mesh, const Matrix4& m) {
    for (const platform::Vertex& v : mesh.Vertices()) {
      Vector3 p;
      if (maths::TransformPointByMatrix(p, {v.x, v.y, v.z}, m) != maths::kHelperOk) continue;
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      any = true;
    }
  });
  if (!any) return false;
  minimum = low, maximum = high;
  return true;
}

void ObjectModel::CollectModelGeometry(const Matrix4& placement, CollectedGeometry& out, int32_t limbFilter,
                                       int32_t textureFilter) const {
  auto compose = [](const FrameNode& frame, const Matrix4& parent) {
    Matrix4 m;
    MultiplyMatrices(m, frame.local, parent);
    return m;
  };
  auto atFrame = [](FrameNode&, const Matrix4&) {};
  auto atMesh = [&](MeshNode& mesh, const Matrix4& m) {
    if ((limbFilter != -1 && mesh.limb != limbFilter) ||
        (textureFilter != -1 && mesh.textureIndex != textureFilter))
      return;
    for (platform::Vertex v : mesh.Vertices()) {
      Vector3 p;
      if (maths::TransformPointByMatrix(p, {v.x, v.y, v.z}, m) == maths::kHelperOk)
        v.x = p.x, v.y = p.y, v.z = p.z;
      out.vertices.push_back(v);
    }
    out.indices.insert(out.indices.end(), mesh.Indices().begin(), mesh.Indices().end());
    out.groupVertexCounts.push_back(static_cast<int32_t>(mesh.Vertices().size()));
    out.groupIndexCounts.push_back(static_cast<int32_t>(mesh.Indices().size()));
  };
  WalkComposed(root_, placement, compose, atFrame, atMesh);
}

}  // namespace qm
