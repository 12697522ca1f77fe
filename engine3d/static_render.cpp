// The static world's visibility pass and its batched drawing.
#include "engine3d/static_render.h"

#include <algorithm>
#include <cstring>

#include "display/display_state.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/texture_surfaces.h"
#include "platform/display/device3d.h"
#include "platform/display/surface.h"

namespace qm {
namespace {

using maths::Matrix4;
using maths::TransformPointByMatrix;
using maths::Vector3;

// Add copies a group's StaticVertex array byte for byte into the locked platform::Vertex buffer,
// so the two sizes must match.
static_assert(sizeof(StaticVertex) == sizeof(platform::Vertex), "the groups' vertices are copied as drawn");

// Any status other than kHelperOk counts as a point that cannot be projected; each caller then
// keeps the group rather than culling or hiding it.
bool Project(Vector3& out, const Vector3& in, const Matrix4& m) {
  return TransformPointByMatrix(out, in, m) == maths::kHelperOk;
}

Vector3 ViewCentre(const StaticPolygonGroup& g, const Matrix4& view) {
  Vector3 out;
  TransformPointByMatrix(out, {g.centreX, g.centreY, g.centreZ}, view);
  return out;
}

// The sphere of the group outside the view: beside it (only far enough ahead to tell), behind the
// camera, or beyond the far plane.
bool SphereOutside(const StaticPolygonGroup& g, const Matrix4& view, const Matrix4& projection,
                   float farPlane) {
  const Vector3 centre = ViewCentre(g, view);
  const float z = centre.z, r = g.radius;
  // z + r < 0 puts the whole sphere behind the camera; z - r > farPlane puts it wholly past the
  // far plane.
  if (z + r < 0 || z - r > farPlane) return true;
  Vector3 projected, edge;
  if (z < kStaticSideCullDepth || !Project(projected, centre, projection) ||
      !Project(edge, {r, 0, z}, projection))
    return false;
  // `q` is the x that the view point (r, 0, z) projects to, taken as the sphere's radius on screen
  // at that depth and used for both axes. For example, a centre at x = 1.3 with q = 0.2 gives 1.1
  // > 1, so the group is outside.
  const float q = edge.x;
  return projected.x + q < -1 || projected.x - q > 1 || projected.y + q < -1 || projected.y - q > 1;
}

template <typename Visit>
void ForEachGroup(StaticWorld& world, Visit&& visit) {
  for (const auto& textures : world.textureGroups) {
    for (const auto& group : textures->polygonGroups) visit(*group);
  }
}

// Attached groups follow the room that encloses them; one that no room encloses has its own test.
bool FollowsEnclosingGroup(const StaticPolygonGroup& g) {
  // Both conditions are needed: a group attached to an object but with no enclosing group is
  // culled by its own sphere.
  return g.attachedObject > 0 && g.enclosingGroup != nullptr;
}

float Clamp(float v, float low, float high) { return std::min(std::max(v, low), high); }

// One corner of an occluder's box on screen: a corner off the depth range or beside the view is
// pushed to the screen's edge on its side.
Vector3 OccluderCorner(const Vector3& viewCorner, const Matrix4& projection) {
  // The side is taken from the view-space signs before projecting, and it decides which screen
  // edge a pushed corner goes to.
  const bool negX = viewCorner.x < 0, negY = viewCorner.y < 0;
  Vector3 p;
  // A corner that cannot be projected, or whose depth lies outside 0..1, goes to the screen corner
  // on its side. For example, view corner (-3, 2, z) goes to (-1, 1).
  if (!Project(p, viewCorner, projection) || p.z < 0 || p.z > 1) {
    p.x = negX ? -1.0f : 1.0f;
    p.y = negY ? -1.0f : 1.0f;
  }
  if (p.x < -1 || p.x > 1) p.x = negX ? -1.0f : 1.0f;
  if (p.y < -1 || p.y > 1) p.y = negY ? -1.0f : 1.0f;
  return p;
}

// The frame's occluders, nearest-made first: each visible occluder in front of the camera with at
// most half its box behind it, with its screen rectangle.
StaticPolygonGroup* CollectOccluders(StaticWorld& world, const Matrix4& view, const Matrix4& projection) {
  StaticPolygonGroup* head = nullptr;
  ForEachGroup(world, [&](StaticPolygonGroup& g) {
    g.occluderThisFrame = 0;
    g.nextOccluder = nullptr;
    if (g.visible != 1 || g.occluder != 1) return;
    int behind = 0;
    // The rectangle starts inverted (minimum 1, maximum -1), so the first corner sets it.
    float rect[4] = {1, 1, -1, -1};
    for (int corner = 0; corner < 8; ++corner) {
      const auto at = static_cast<std::size_t>(corner * 3);
      Vector3 viewCorner;
      TransformPointByMatrix(
          viewCorner,
          {g.centreX + g.innerBox[at], g.centreY + g.innerBox[at + 1], g.centreZ + g.innerBox[at + 2]}, view);
      if (viewCorner.z < 0) ++behind;
      const Vector3 p = OccluderCorner(viewCorner, projection);
      rect[0] = std::min(rect[0], p.x), rect[1] = std::min(rect[1], p.y);
      rect[2] = std::max(rect[2], p.x), rect[3] = std::max(rect[3], p.y);
    }
    // An occluder with four or more of its eight corners behind the camera is dropped for this
    // frame.
    if (behind >= 4) return;
    // A full-height occluder covers the whole screen height, whatever its box projects to.
    if (g.fullHeight == 1) rect[1] = -1, rect[3] = 1;
    const float depth = ViewCentre(g, view).z;
    // Written as !(depth > 0) so that a NaN depth is rejected as well.
    if (!(depth > 0)) return;
    g.occluderThisFrame = 1;
    std::copy(rect, rect + 4, g.occluderRect.begin());
    g.occluderDepth = depth;
    g.nextOccluder = head;
    // Prepending builds the list in the reverse of the visiting order.
    head = &g;
  });
  return head;
}

// Whether the occluders nearer than the group together cover its screen rectangle: each one that
// spans the rectangle across trims it from its side.
bool Occluded(const StaticPolygonGroup& g, const StaticPolygonGroup* occluders, const Matrix4& view,
              const Matrix4& projection) {
  const Vector3 centre = ViewCentre(g, view);
  // Ground groups use their lower radius for the vertical extent.
  const float r = g.radius, ry = g.ground == 1 ? g.lowRadius : r;
  Vector3 projected, edgeX, edgeY;
  if (!Project(projected, centre, projection) || !Project(edgeX, {r, 0, centre.z}, projection) ||
      !Project(edgeY, {0, ry, centre.z}, projection))
    return false;
  // The group's rectangle is clamped to the screen, so any part off screen needs no covering.
  float x0 = Clamp(projected.x - edgeX.x, -1, 1), x1 = Clamp(projected.x + edgeX.x, -1, 1);
  float y0 = Clamp(projected.y - edgeY.y, -1, 1), y1 = Clamp(projected.y + edgeY.y, -1, 1);
  // An occluder's depth is its centre, which is never nearer than the front of its own sphere, so
  // a group cannot hide itself.
  const float nearDepth = centre.z - r;
  for (const StaticPolygonGroup* o = occluders; o != nullptr; o = o->nextOccluder) {
    const float ox0 = o->occluderRect[0], oy0 = o->occluderRect[1], ox1 = o->occluderRect[2],
                oy1 = o->occluderRect[3];
    // Only occluders nearer than the sphere's front that overlap the rectangle take part.
    if (!(o->occluderDepth < nearDepth) || !(ox0 <= x1 && oy0 <= y1 && x0 <= ox1 && y0 <= oy1)) continue;
    if (ox0 <= x0 && x1 <= ox1) {
      // When an occluder spans the full width, it trims the part it covers from the top or the
      // bottom. For example, a group at y -0.5..0.5 behind an occluder at y -1..0.2 keeps
      // 0.2..0.5.
      if (y0 < oy0 && y1 < oy1) y1 = oy0;
      if (oy1 < y1 && oy0 < y0) y0 = oy1;
    }
    if (oy0 <= y0 && y1 <= oy1) {
      if (x0 < ox0 && x1 < ox1) x1 = ox0;
      if (ox1 < x1 && ox0 < x0) x0 = ox1;
    }
    // The trims add up across occluders, so several of them can hide a group that none of them
    // covers alone.
    if (ox0 <= x0 && oy0 <= y0 && x1 <= ox1 && y1 <= oy1) return true;
  }
  return false;
}

// The batch being filled in the locked buffer.
class Batcher {
 public:
  Batcher(StaticWorld& world, platform::Device3D& device, int32_t& polygonsDrawn)
      : world_(world), device_(device), polygonsDrawn_(polygonsDrawn) {}

  void Add(const StaticPolygonGroup& g) {
    const auto vertices = static_cast<uint32_t>(g.vertices.size());
    const auto indices = static_cast<uint32_t>(g.indices.size());
    // A flush happens only when the batch already holds vertices, so a group larger than the limit
    // is still placed, alone, in an empty batch.
    if (world_.batchVertexCount > 0 && (world_.batchVertexCount + vertices > kStaticBatchVertexLimit ||
                                        world_.batchIndexCount + indices > world_.batchIndices.size()))
      Flush();
    // If the buffer cannot be locked, the group is skipped and the counts stay unchanged.
    if (locked_ == nullptr && !Lock()) return;
    std::memcpy(locked_ + world_.batchVertexCount, g.vertices.data(), vertices * sizeof(StaticVertex));
    uint16_t* out = world_.batchIndices.data() + world_.batchIndexCount;
    // Indices are shifted by the vertices already in the batch. For example, a group added after
    // 120 vertices has its index 5 written as 125.
    const uint32_t base = world_.batchVertexCount;
    // An index past the group's vertices (a damaged stored world) stays out of range, so the device
    // refuses the batch rather than drawing another group's vertex.
    for (uint32_t i = 0; i < indices; ++i)
      out[i] = static_cast<uint16_t>(std::min<uint32_t>(g.indices[i] + base, 0xFFFF));
    world_.batchVertexCount += vertices;
    world_.batchIndexCount += indices;
  }

  void Flush() {
    if (locked_ == nullptr) return;
    world_.vertexBuffer->Unlock();
    locked_ = nullptr;
    if (world_.batchIndexCount != 0) {
      device_.DrawIndexedPrimitiveVB(platform::kTriangleList, world_.vertexBuffer, 0,
                                     static_cast<int>(world_.batchVertexCount), world_.batchIndices.data(),
                                     static_cast<int>(world_.batchIndexCount), 0);
      // The count added is the number of indices drawn, not the number of triangles.
      polygonsDrawn_ += static_cast<int32_t>(world_.batchIndexCount);
      ++world_.batchesThisFrame;
    }
    // Reached only when the buffer was locked. If nothing was locked, nothing was added, so the
    // counts are already zero.
    world_.batchVertexCount = world_.batchIndexCount = 0;
  }

 private:
  bool Lock() {
    platform::Vertex* vertices = nullptr;
    if (world_.vertexBuffer == nullptr ||
        world_.vertexBuffer->Lock(platform::kLockWait | platform::kLockWriteOnly, vertices) !=
            platform::DisplayResult::Ok)
      return false;
    ++world_.locksThisFrame;
    locked_ = vertices;
    return true;
  }

  StaticWorld& world_;
  platform::Device3D& device_;
  int32_t& polygonsDrawn_;
  platform::Vertex* locked_ = nullptr;
};

// The buffer holds the largest group and the index array its indices (and a full batch's), so a
// batch is flushed before either would overflow.
void FitBuffers(StaticWorld& world) {
  // Starting from the batch limit keeps the buffer at least one full batch large. Groups above the
  // group limit are ignored here, just as Drawable never draws them.
  uint32_t vertices = kStaticBatchVertexLimit;
  std::size_t indices = 0;
  ForEachGroup(world, [&](const StaticPolygonGroup& g) {
    if (g.vertices.size() > kStaticGroupVertexLimit) return;
    vertices = std::max(vertices, static_cast<uint32_t>(g.vertices.size()));
    indices = std::max(indices, g.indices.size());
  });
  if (world.vertexBuffer == nullptr || world.vertexCapacity < vertices ||
      world.vertexBuffer->VertexCount() < static_cast<int>(vertices)) {
    // The buffer only grows. For example, a capacity of 1000 with a largest group of 1500 becomes
    // 1500. The resize also sets the index array to five times the capacity before the check
    // below.
    ResizeStaticVertexBuffer(world, std::max(world.vertexCapacity, vertices));
  }
  if (world.batchIndices.size() < indices) world.batchIndices.resize(indices);
}

bool Drawable(const StaticPolygonGroup& g) {
  return g.visible == 1 && !g.vertices.empty() && g.vertices.size() <= kStaticGroupVertexLimit;
}

}  // namespace

int32_t PrepareStaticRender(StaticWorld& world, const Matrix4& view, const Matrix4& projection,
                            float farPlane, bool occlusion) {
  int32_t visible = 0;
  ForEachGroup(world, [&](StaticPolygonGroup& g) {
    g.visible = 0;
    // Attached groups are set aside here and given their visibility only after occlusion.
    if (FollowsEnclosingGroup(g)) return;
    g.visible = SphereOutside(g, view, projection, farPlane) ? 0 : 1;
    visible += g.visible;
  });
  // Occluders are collected only when at least one group is visible and occlusion is on; with none
  // found, nothing is hidden.
  if (visible > 0 && occlusion) {
    if (const StaticPolygonGroup* occluders = CollectOccluders(world, view, projection)) {
      ForEachGroup(world, [&](StaticPolygonGroup& g) {
        if (g.visible == 1 && Occluded(g, occluders, view, projection)) {
          g.visible = 0;
          --visible;
        }
      });
    }
  }
  // This pass runs last, so an attached group copies its enclosing group's final visibility,
  // occlusion included.
  ForEachGroup(world, [&](StaticPolygonGroup& g) {
    if (!FollowsEnclosingGroup(g)) return;
    g.visible = g.enclosingGroup->visible;
    visible += g.visible;
  });
  return visible;
}

int32_t PrepareStaticRender() {
  // range[1] is passed as the far plane.
  return PrepareStaticRender(StaticWorldObject, Camera.viewMatrix, Camera.projectionMatrix, Camera.range[1],
                             StaticSettings.occlusionOn == 1);
}

void RenderStaticWorld(StaticWorld& world, platform::Device3D& device, const Matrix4& view,
                       const Matrix4& projection, float farPlane, bool occlusion, int32_t& polygonsDrawn) {
  // The frame counters are reset even when the world is empty.
  world.locksThisFrame = world.batchesThisFrame = 0;
  if (world.textureGroups.empty()) return;
  // Visibility is worked out again here, so drawing always uses the view it was given.
  PrepareStaticRender(world, view, projection, farPlane, occlusion);
  FitBuffers(world);
  // Without a buffer (no device, or creation failed), visibility is still updated but nothing is
  // drawn.
  if (world.vertexBuffer == nullptr) return;
  world.batchVertexCount = world.batchIndexCount = 0;
  Batcher batcher(world, device, polygonsDrawn);
  for (const auto& textures : world.textureGroups) {
    bool textureSet = false;
    for (const auto& group : textures->polygonGroups) {
      if (!Drawable(*group)) continue;
      // The texture is set only for a texture group that has at least one drawable group. An index
      // of 0 or less draws with no texture.
      if (!textureSet) {
        device.SetTexture(0, textures->textureIndex > 0 ? TextureSurfaceOf(textures->textureIndex) : nullptr);
        textureSet = true;
      }
      batcher.Add(*group);
    }
    // Each texture group ends with a flush, because one batch cannot span a change of texture.
    batcher.Flush();
  }
}

bool RenderStaticWorld() {
  // Without a device nothing is drawn, and true is still returned.
  if (platform::Device3D* device = TheDisplay.device) {
    RenderStaticWorld(StaticWorldObject, *device, Camera.viewMatrix, Camera.projectionMatrix, Camera.range[1],
                      StaticSettings.occlusionOn == 1, Engine3DMarks.polygonsDrawn);
  }
  return true;
}

}  // namespace qm
