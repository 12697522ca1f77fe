// Building the static world: an object's polygons become polygon groups merged per texture, each
// with its bounding sphere and, for occluders, the inner box the visibility pass projects. Also the
// removal of an attached object's polygons and the collision boxes.
#pragma once
#include <cstdint>

#include "engine3d/static_world.h"
#include "models/mesh_geometry.h"

namespace qm {

// How MAKE STATIC OBJECT's mode and ATTACH OBJECT TO STATIC give the polygons to the world.
struct StaticGroupFlags {
  bool occluder = false;       // gets an inner box and may hide other groups
  bool ground = false;         // alone: the occlusion test uses the low radius vertically; with
                               // occluder: an invisible occluder (its geometry is dropped)
  int32_t attachedObject = 0;  // the object record whose polygons these are, 0 for permanent ones
  bool fullHeight = false;     // as an occluder, covers the whole screen height
};

// The mesh's faces fanned into triangles (A B C D gives (A B C), (A C D)), vertex i taking position,
// normal and texture coordinates i, added to the texture group of `textureIndex` (made at the end of
// the list when new). A mesh above the group vertex limit becomes several groups of consecutive
// triangles. The shared vertex buffer grows to the largest group. Always true.
bool AddObjectToStaticWorld(StaticWorld& world, int32_t textureIndex, const MeshGeometry& geometry,
                            const StaticGroupFlags& flags);
// The inner box of an occluder: per octant around the centre the vertex nearest to the box corner
// of that octant; the box lies within those vertices (corners relative to the centre).
void ComputeGroupBounds(StaticPolygonGroup& group);
// The nearest permanent group whose sphere encloses the attached group's, or null (none, or a
// centre x of -5000 or below). Used at insertion; a reader of a stored world may call it again.
StaticPolygonGroup* FindEnclosingGroup(const StaticWorld& world, const StaticPolygonGroup& group);
// Every polygon group of that attached object is removed from every texture group; the texture
// groups stay. Key 0 (the permanent polygons) removes nothing.
void RemoveStaticPolygonsOfObject(StaticWorld& world, int32_t attachedObject);
// Appends a box, stored as given. Always 1.
int32_t AddStaticCollisionBox(StaticWorld& world, float x1, float y1, float z1, float x2, float y2, float z2);

}  // namespace qm
