// The static world: scenery that no longer moves. The polygons of objects handed over by MAKE
// STATIC OBJECT and ATTACH OBJECT TO STATIC are merged per texture into polygon groups; every frame
// the visible groups are drawn texture by texture through one shared vertex buffer. A list of
// axis-aligned collision boxes (MAKE STATIC COLLISION BOX) answers the static collision and line of
// sight queries. One world per process, `StaticWorldObject`; main thread only.
//
// Groups are held by unique_ptr so that the links between them (a group's enclosing group, the
// frame's occluder list) stay valid while the vectors grow.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qm {
namespace platform {
class VertexBuffer;
}

// One vertex as drawn and as stored in the world file: position, normal, texture coordinates.
struct StaticVertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(StaticVertex) == 32);

struct StaticPolygonGroup {
  std::vector<StaticVertex> vertices;
  std::vector<uint16_t> indices;                // triangle list into `vertices`
  int32_t attachedObject = 0;                   // object record index when attached, 0 for permanent polygons
  float centreX = 0, centreY = 0, centreZ = 0;  // mean of the vertex positions
  float radius = 0;                             // 1.25 x the largest vertex distance from the centre
  float lowRadius = 0;                          // vertical extent of a ground group, else 0
  uint8_t visible = 0;                          // this frame's visibility
  uint8_t occluder = 0;                         // has an inner box and may hide other groups
  uint8_t ground = 0;                           // occlusion uses the low radius as its vertical extent
  uint8_t geometryDropped = 0;                  // vertices and indices freed after the inner box was computed
  uint8_t fullHeight = 0;                       // as an occluder, covers the whole screen height
  std::array<float, 24> innerBox{};             // 8 corners x (x, y, z), relative to the centre
  // Occlusion scratch of the last frame (kept in the file, overwritten before use).
  uint8_t occluderThisFrame = 0;
  std::array<float, 4> occluderRect{};  // minimum x, minimum y, maximum x, maximum y
  float occluderDepth = 0;
  // Not stored: links rebuilt at insertion or every frame.
  StaticPolygonGroup* enclosingGroup = nullptr;
  StaticPolygonGroup* nextOccluder = nullptr;
};

struct StaticTextureGroup {
  int32_t textureIndex = 0;  // texture record; 0 = untextured. The group holds one use of it.
  std::vector<std::unique_ptr<StaticPolygonGroup>> polygonGroups;
};

// Stored as given; the tests take the first corner as the minimum and the second as the maximum.
struct StaticCollisionBox {
  float x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
};

struct StaticWorld {
  std::vector<std::unique_ptr<StaticTextureGroup>> textureGroups;
  std::vector<StaticCollisionBox> collisionBoxes;
  // The shared vertex buffer of the batches and the batch's index array.
  uint32_t vertexCapacity = 0;
  platform::VertexBuffer* vertexBuffer = nullptr;
  std::vector<uint16_t> batchIndices;
  uint32_t batchVertexCount = 0;
  uint32_t batchIndexCount = 0;
  // The last frame's work, for the statistics of tests and benches.
  uint32_t locksThisFrame = 0;
  uint32_t batchesThisFrame = 0;
};

// The switches of the static-world commands; a device set-up puts the first two back to their
// defaults, occlusion is on at every run start and device set-up.
struct StaticWorldSettings {
  uint8_t wireframeOn = 0;  // SET STATIC OBJECTS WIREFRAME ON/OFF
  int32_t textureMode = 1;  // SET STATIC OBJECTS TEXTURE: the stage address mode (1 wrap, 2 mirror, 3 clamp)
  uint8_t occlusionOn = 1;  // ENABLE/DISABLE STATIC OCCLUSION
};

// What the static queries report until the next test: the push-back vector of GET STATIC
// COLLISION HIT (and of SET CAMERA TO FOLLOW's collision) and the point of STATIC LINE OF SIGHT.
struct StaticQueryResults {
  float collision[3] = {0, 0, 0};
  float lineOfSight[3] = {0, 0, 0};
};

extern StaticWorldSettings StaticSettings;
extern StaticQueryResults StaticQueries;

extern StaticWorld StaticWorldObject;

// The vertex capacity of a new scene, which only grows afterwards.
inline constexpr uint32_t kStaticInitialVertexCapacity = 4000;
// The most vertices one polygon group holds: its indices are 16 bits and the whole group must fit
// the shared buffer. Larger meshes are split into several groups when added; a loaded group above
// it is never drawn.
inline constexpr uint32_t kStaticGroupVertexLimit = 0xFFFF;

// (Re)creates the vertex buffer on the display's device (when there is one) and the index array
// for `capacity` vertices.
void ResizeStaticVertexBuffer(uint32_t capacity);
void ResizeStaticVertexBuffer(StaticWorld& world, uint32_t capacity);
// A new texture group appended at the end of the world's list, holding one use of the texture
// when the texture has a shared entry.
StaticTextureGroup& AppendStaticTextureGroup(StaticWorld& world, int32_t textureIndex);
// Frees all collision boxes, then all texture groups with their polygon groups, releasing the
// textures' uses.
void ClearStaticWorld(StaticWorld& world);
void ClearStaticWorld();
// Scene start: the vertex buffer for the initial capacity.
void InitStaticWorld();
// Run start: the query results back to 0 and occlusion on.
void ResetStaticWorldForRun();
// A device was set up: wireframe off, texture mode 1, occlusion on.
void ResetStaticSettingsForDevice();
// ClearStaticWorld, then the vertex buffer and the index array are released (run end, exit).
void CloseStaticWorld();

}  // namespace qm
