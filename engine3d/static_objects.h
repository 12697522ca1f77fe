// What the object commands and queries ask of the static world: an object's polygons handed over
// (for good, or attached and given back later), the world emptied, the collision boxes and tests.
#pragma once
#include <cstdint>

#include "engine3d/static_world_groups.h"

namespace qm {

// The polygons of every limb of the object, per texture of the limb, given to the static world
// with the flags: 0, or -1 when some mesh could not be made (the others are added).
int32_t MakeStaticObject(int32_t objectIndex, const StaticGroupFlags& flags);
// The object's polygons added as attached to it.
int32_t AttachObjectToStatic(int32_t objectIndex);
// The polygons that came from the object removed.
void DetachObjectFromStatic(int32_t objectIndex);
// The static world emptied; every object that was in it is shown again and may be attached again.
void DeleteStaticObjects();
// MAKE STATIC OBJECT's mode: 1 occluder; 2 ground; 3 occluder and ground (invisible occluder); 4 those
// and full height; anything else none.
StaticGroupFlags StaticFlagsOfMode(int32_t mode);

}  // namespace qm
