// Building the static world's polygon groups.
#include "engine3d/static_world_groups.h"

#include <algorithm>
#include <cmath>

#include "models/model_node.h"

namespace qm {
namespace {

// An attached object this far along -x is kept away from the rooms: no group encloses it.
constexpr float kNoEnclosureX = -5000.0f;
// The search for the enclosing group starts from this distance.
constexpr float kEnclosureSearchStart = 99999.9f;
// The octant search weighs x more, so that the box follows walls running along z.
constexpr float kOctantXWeight = 1.2f;
// Sentinels for ComputeGroupBounds: an axis whose low or high side got no octant vertex keeps one
// of these, and is then given the other side's value.
constexpr float kNoLow = -99999.0f, kNoHigh = 99999.0f;

// Linear search for the first texture group with this index; only when none exists is a new one
// appended, which takes one use of the texture.
StaticTextureGroup& TextureGroupFor(StaticWorld& world, int32_t textureIndex) {
  for (const auto& group : world.textureGroups) {
    if (group->textureIndex == textureIndex) return *group;
  }
  return AppendStaticTextureGroup(world, textureIndex);
}

float Distance(float ax, float ay, float az, float bx, float by, float bz) {
  const float dx = ax - bx, dy = ay - by, dz = az - bz;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Centre, radius (1.25 x the largest distance t), and t and the lowest depth below the centre.
struct Sphere {
  float largest = 0;  // t
  float lowest = 0;   // the largest (centre y - vertex y), at least 0
};

// Needs at least one vertex (n of 0 would divide by zero); AddPiece makes sure of that. Sums are
// kept in double to limit rounding over many vertices. Example: two vertices at y 0 and y 10 (same
// x, z) give centre y 5, largest 5, radius 6.25, lowest 5.
Sphere ComputeSphere(StaticPolygonGroup& group) {
  double sx = 0, sy = 0, sz = 0;
  for (const StaticVertex& v : group.vertices) sx += v.x, sy += v.y, sz += v.z;
  const auto n = static_cast<double>(group.vertices.size());
  group.centreX = static_cast<float>(sx / n);
  group.centreY = static_cast<float>(sy / n);
  group.centreZ = static_cast<float>(sz / n);
  Sphere sphere;
  for (const StaticVertex& v : group.vertices) {
    sphere.largest =
        std::max(sphere.largest, Distance(v.x, v.y, v.z, group.centreX, group.centreY, group.centreZ));
    sphere.lowest = std::max(sphere.lowest, group.centreY - v.y);
  }
  group.radius = sphere.largest * 1.25f;
  return sphere;
}

// Copies each vertex field by field and the indices as they are; centre, radius, flags and links
// are left for AddPiece to set.
std::unique_ptr<StaticPolygonGroup> GroupFromPiece(const MeshPiece& piece, const StaticGroupFlags& flags) {
  auto group = std::make_unique<StaticPolygonGroup>();
  group->vertices.resize(piece.vertices.size());
  for (std::size_t i = 0; i < piece.vertices.size(); ++i) {
    const platform::Vertex& v = piece.vertices[i];
    group->vertices[i] = {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v};
  }
  group->indices = piece.indices;
  group->attachedObject = flags.attachedObject;
  return group;
}

// The order matters: the buffer grows first so every group fits it, the sphere comes before the
// enclosure search that reads centre and radius, and the bounds are computed before an invisible
// occluder's geometry is freed. The group is pushed last, so it cannot find itself as its
// enclosing group.
void AddPiece(StaticWorld& world, StaticTextureGroup& textures, const MeshPiece& piece,
              const StaticGroupFlags& flags) {
  if (piece.vertices.empty()) return;  // nothing to draw, and no centre to place
  const auto count = static_cast<uint32_t>(piece.vertices.size());
  if (world.vertexCapacity < count) ResizeStaticVertexBuffer(world, count);
  std::unique_ptr<StaticPolygonGroup> group = GroupFromPiece(piece, flags);
  const Sphere sphere = ComputeSphere(*group);
  if (group->attachedObject > 0) group->enclosingGroup = FindEnclosingGroup(world, *group);
  if (flags.ground && !flags.occluder) {
    group->ground = 1;
    // Example: lowest 5 and largest 5 give a low radius of 5.
    group->lowRadius = sphere.lowest * 0.5f + sphere.largest * 0.5f;
  }
  group->fullHeight = flags.fullHeight ? 1 : 0;
  if (flags.occluder) {
    ComputeGroupBounds(*group);
    group->occluder = 1;
    if (flags.ground) {
      // An invisible occluder: only its box is kept.
      group->geometryDropped = 1;
      group->vertices = {};
      group->indices = {};
    }
  }
  textures.polygonGroups.push_back(std::move(group));
}

// The vertex of each octant nearest to its corner of the box.
struct OctantSearch {
  const StaticVertex* kept[8] = {};
  float best[8] = {};
};

// Each vertex is put in an octant around the mean centre (bit 4 x, 2 y, 1 z) and measured to that
// octant's bounding-box corner, with x scaled by 1.2. On a tie the earlier vertex stays; an octant
// with no vertex stays null.
OctantSearch NearestToOctantCorners(const StaticPolygonGroup& group, const float low[3], const float high[3],
                                    const float centre[3]) {
  OctantSearch search;
  for (const StaticVertex& v : group.vertices) {
    const int octant = (v.x >= centre[0] ? 4 : 0) | (v.y >= centre[1] ? 2 : 0) | (v.z >= centre[2] ? 1 : 0);
    const float rx = (octant & 4) != 0 ? high[0] : low[0];
    const float ry = (octant & 2) != 0 ? high[1] : low[1];
    const float rz = (octant & 1) != 0 ? high[2] : low[2];
    const float d = Distance(v.x * kOctantXWeight, v.y, v.z, rx * kOctantXWeight, ry, rz);
    if (search.kept[octant] == nullptr || d < search.best[octant]) {
      search.kept[octant] = &v;
      search.best[octant] = d;
    }
  }
  return search;
}

}  // namespace

// Builds the inner box: on each axis, the innermost of the corner-nearest vertices from each side,
// so the box tends to lie inside the geometry. Its corners are stored relative to the mean centre.
void ComputeGroupBounds(StaticPolygonGroup& group) {
  if (group.vertices.empty()) return;
  float low[3] = {group.vertices[0].x, group.vertices[0].y, group.vertices[0].z};
  float high[3] = {low[0], low[1], low[2]};
  double sum[3] = {0, 0, 0};
  for (const StaticVertex& v : group.vertices) {
    const float p[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], p[a]);
      high[a] = std::max(high[a], p[a]);
      sum[a] += p[a];
    }
  }
  const auto n = static_cast<double>(group.vertices.size());
  const float centre[3] = {static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n),
                           static_cast<float>(sum[2] / n)};
  const OctantSearch search = NearestToOctantCorners(group, low, high, centre);
  // Per axis: the low side's octants (the axis bit clear) give the largest coordinate, the high
  // side's the smallest.
  float inLow[3] = {kNoLow, kNoLow, kNoLow}, inHigh[3] = {kNoHigh, kNoHigh, kNoHigh};
  const int bits[3] = {4, 2, 1};
  for (int octant = 0; octant < 8; ++octant) {
    const StaticVertex* v = search.kept[octant];
    if (v == nullptr) continue;
    const float p[3] = {v->x, v->y, v->z};
    for (int a = 0; a < 3; ++a) {
      if ((octant & bits[a]) == 0) {
        inLow[a] = std::max(inLow[a], p[a]);
      } else {
        inHigh[a] = std::min(inHigh[a], p[a]);
      }
    }
  }
  // Example: if every vertex has the same x, all fall on the high side, inLow x stays kNoLow and
  // takes inHigh x, giving a flat box on that axis.
  for (int a = 0; a < 3; ++a) {
    if (inLow[a] == kNoLow) inLow[a] = inHigh[a];
    if (inHigh[a] == kNoHigh) inHigh[a] = inLow[a];
  }
  // Corner bits match the octant bits, so corner 0 is the all-low corner and corner 7 the all-high
  // one.
  for (int corner = 0; corner < 8; ++corner) {
    for (int a = 0; a < 3; ++a) {
      group.innerBox[static_cast<std::size_t>(corner * 3 + a)] =
          ((corner & bits[a]) != 0 ? inHigh[a] : inLow[a]) - centre[a];
    }
  }
}

// Only attached groups with centre x above -5000 are placed; a NaN centre fails the negated test
// too. t recovers the largest vertex distance. A permanent group qualifies when its sphere holds
// this one's t-sphere wholly: t 2, radius 20, distance 10 gives 12 < 20. The nearest such centre
// wins.
StaticPolygonGroup* FindEnclosingGroup(const StaticWorld& world, const StaticPolygonGroup& group) {
  if (group.attachedObject <= 0 || !(group.centreX > kNoEnclosureX)) return nullptr;
  const float t = group.radius / 1.25f;
  StaticPolygonGroup* nearest = nullptr;
  float best = kEnclosureSearchStart;
  for (const auto& textures : world.textureGroups) {
    for (const auto& other : textures->polygonGroups) {
      if (other->attachedObject != 0) continue;
      const float d = Distance(group.centreX, group.centreY, group.centreZ, other->centreX, other->centreY,
                               other->centreZ);
      if (d < best && d + t < other->radius) {
        best = d;
        nearest = other.get();
      }
    }
  }
  return nearest;
}

// Each cut piece becomes its own polygon group in one texture group, found or appended even when
// no piece has vertices. Always answers true.
bool AddObjectToStaticWorld(StaticWorld& world, int32_t textureIndex, const MeshGeometry& geometry,
                            const StaticGroupFlags& flags) {
  const std::vector<MeshPiece> pieces = CutMeshPieces(geometry);
  StaticTextureGroup& textures = TextureGroupFor(world, textureIndex);
  for (const MeshPiece& piece : pieces) AddPiece(world, textures, piece, flags);
  return true;
}

// Index 0 is ignored, so permanent polygons are never removed here. Matching groups leave every
// texture group; texture groups left empty stay in the list.
void RemoveStaticPolygonsOfObject(StaticWorld& world, int32_t attachedObject) {
  if (attachedObject == 0) return;
  for (const auto& textures : world.textureGroups) {
    std::erase_if(textures->polygonGroups, [&](const std::unique_ptr<StaticPolygonGroup>& g) {
      return g->attachedObject == attachedObject;
    });
  }
}

// The corners are stored as given, not reordered; always answers 1.
int32_t AddStaticCollisionBox(StaticWorld& world, float x1, float y1, float z1, float x2, float y2,
                              float z2) {
  world.collisionBoxes.push_back({x1, y1, z1, x2, y2, z2});
  return 1;
}

}  // namespace qm
