// Mesh nodes: their vertex buffers on the device, drawing, normals and the fade.
#include <cmath>

#include "models/model_host.h"
#include "models/model_node.h"

namespace qm {
namespace {

using platform::DisplayResult;
using platform::Vertex;

// Placement flag of a buffer kept in system memory (a hint: all our buffers live in memory).
constexpr uint32_t kBufferInSystemMemory = 0x800;
constexpr uint32_t kLockWriteOnly = 0x20;

Vector3 Position(const Vertex& v) { return {v.x, v.y, v.z}; }

Vector3 Minus(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The unit normal of a triangle; a degenerate one (no area) gives (0, 0, 0), adding nothing.
Vector3 TriangleNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2) {
  // The normal's direction follows the corner order: swapping two corners turns it around.
  const Vector3 e0 = Minus(p1, p0), e1 = Minus(p2, p1);
  Vector3 n;
  maths::VectorCross(n, e0, e1);
  const float length = maths::VectorLength(n);
  // The negated test also returns zero for a NaN length.
  if (!(length > 0)) return {};
  return {n.x / length, n.y / length, n.z / length};
}

}  // namespace

MeshNode::MeshNode(std::string_view name) : ModelNode(NodeKind::Mesh, name) {}

// Only the buffer goes here; the texture is given back by Release, which DestroyNodes calls before
// deleting.
MeshNode::~MeshNode() { ReleaseBuffer(); }

void MeshNode::ReleaseBuffer() {
  // The pointer is cleared so a rebuild or the destructor never releases the same buffer twice.
  if (buffer_ != nullptr) buffer_->Release();
  buffer_ = nullptr;
}

void ComputePieceNormals(MeshPiece& piece) {
  std::vector<Vector3> sums(piece.vertices.size());
  const auto& indices = piece.indices;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const Vector3 n =
        TriangleNormal(Position(piece.vertices[indices[t]]), Position(piece.vertices[indices[t + 1]]),
                       Position(piece.vertices[indices[t + 2]]));
    for (std::size_t k = 0; k < 3; ++k) {
      Vector3& sum = sums[indices[t + k]];
      // Unit normals are summed, so every triangle weighs the same whatever its area.
      sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
  }
  // A vertex of no triangle (or whose normals cancel out) keeps a zero normal: it is unlit.
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const float length = maths::VectorLength(sums[i]);
    // A zero sum gives scale 0, not a division by zero.
    const float scale = length > 0 ? 1.0f / length : 0.0f;
    Vertex& v = piece.vertices[i];
    v.nx = sums[i].x * scale, v.ny = sums[i].y * scale, v.nz = sums[i].z * scale;
  }
}

void MeshNode::ComputeVertexNormals() { ComputePieceNormals(piece_); }

bool MeshNode::BuildVertexBuffer(bool optimise) {
  // The old buffer goes first, so a failed rebuild leaves the node with none.
  ReleaseBuffer();
  if (piece_.vertices.empty()) return true;
  platform::Device3D* device = Host().Device();
  if (device == nullptr) return false;
  platform::VertexBufferDesc desc;
  desc.caps = Host().SystemMemoryBuffers() ? kBufferInSystemMemory : 0;
  desc.vertexCount = static_cast<int>(piece_.vertices.size());
  platform::VertexBuffer* buffer = nullptr;
  if (device->CreateVertexBuffer(desc, buffer) != DisplayResult::Ok || buffer == nullptr) return false;
  Vertex* out = nullptr;
  // On a failed lock the new buffer is released, and buffer_ stays null.
  if (buffer->Lock(kLockWriteOnly, out) != DisplayResult::Ok) {
    buffer->Release();
    return false;
  }
  std::copy(piece_.vertices.begin(), piece_.vertices.end(), out);
  buffer->Unlock();
  if (optimise) buffer->Optimize(device);
  // buffer_ is set only after the copy succeeded.
  buffer_ = buffer;
  return true;
}

void MeshNode::Render(platform::Device3D& device, int32_t textureFilter) {
  if (visible == 0 || buffer_ == nullptr || piece_.indices.empty()) return;
  // With filter -1 every mesh draws with its own texture; with any other filter only meshes of
  // that texture draw, without setting it.
  if (textureFilter == -1) {
    Host().SetCurrentTexture(textureIndex);
  } else if (textureFilter != textureIndex) {
    return;
  }
  const int indexCount = static_cast<int>(piece_.indices.size());
  device.DrawIndexedPrimitiveVB(platform::kTriangleList, buffer_, 0, buffer_->VertexCount(),
                                piece_.indices.data(), indexCount, 0);
  // This adds indices, not triangles: a 12-triangle mesh adds 36.
  Host().AddPolygonsDrawn(indexCount);
}

void MeshNode::Fade(float factor) {
  if (buffer_ == nullptr) return;
  // Rebuilding from piece_ keeps fades from compounding: Fade(0.5) twice leaves the normals at
  // half, not a quarter.
  if (!BuildVertexBuffer(false) || buffer_ == nullptr) return;
  Vertex* out = nullptr;
  if (buffer_->Lock(kLockWriteOnly, out) == DisplayResult::Ok) {
    for (std::size_t i = 0; i < piece_.vertices.size(); ++i) {
      // Only the normals are scaled; a factor of 0 leaves every vertex unlit.
      out[i].nx = piece_.vertices[i].nx * factor;
      out[i].ny = piece_.vertices[i].ny * factor;
      out[i].nz = piece_.vertices[i].nz * factor;
    }
    buffer_->Unlock();
  }
  buffer_->Optimize(Host().Device());
}

void MeshNode::SetTexture(int32_t texture) {
  if (ownsTexture != 0) {
    // Index 0 means no texture; an extra piece never gives back the first piece's use.
    if (textureIndex > 0 && !extraPiece) Host().ReleaseTexture(textureIndex, false);
    ownsTexture = 0;
  }
  textureIndex = texture;
}

void MeshNode::Release() {
  // This gives back the texture whatever ownsTexture says; only an extra piece or index 0 skips
  // it.
  if (textureIndex > 0 && !extraPiece) Host().ReleaseTexture(textureIndex, false);
  ownsTexture = 0;
  piece_ = MeshPiece{};
  ReleaseBuffer();
}

}  // namespace qm
