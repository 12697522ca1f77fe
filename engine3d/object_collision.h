// Collision between 3D objects. Objects with their own collision box are tested here, box against
// box; every other object through the collision library, whose all-pairs test reports colliding
// pairs to ObjectCollisionCallback. The results live in the object records (hit object, test
// target, hit flag) and, for axis-aligned boxes, in the push-back vector of Engine3DMarks.
#pragma once
#include <cstdint>
#include <optional>

#include "collision/collision_services.h"
#include "engine3d/engine3d_records.h"

namespace qm {
struct DisplayEntity;

// The default response the run start installs in the collision library: turns both keys back into
// object record indices; each object of a pair of two different objects takes the other as its hit
// object, and its hit flag when the other is the target it asked about. Keys that name no object in
// use are skipped.
void ObjectCollisionCallback(void* clientData, CollisionKey first, CollisionKey second, const void* contact);

// What the library path needs of the collision library: every collision object of an object's
// model moved to the model's present world transform, and the all-pairs test, which reports each
// colliding pair through the default response.
struct CollisionLibraryHooks {
  void (*updateTransforms)(ObjectRecord& object) = nullptr;
  void (*testAllCollisions)() = nullptr;
};
// Installs the library (null: none). Until one is installed, queries that need it cannot answer.
void InstallCollisionLibrary(const CollisionLibraryHooks* hooks);
bool CollisionLibraryInstalled();

// The collision pass: when an object moved since the last pass, every colliding 3D object that is
// not locked to the screen gets its collision transforms updated and its hit object cleared, the
// hit flags are cleared and the library tests all pairs. Otherwise the last pass's results stand.
// Needs an installed library. Returns 1.
int32_t RunObjectCollisions();

// The library's answer for object record `a`: with `target` (a record index) 1 when the last pass
// found the two colliding, else 0; with target 0 the user number of the object it last hit, or 0.
// Empty when no library is installed.
std::optional<int32_t> QueryLibraryCollision(int32_t a, int32_t target);

// 1 when the axis-aligned own boxes of the two objects overlap strictly (touching is apart); the
// push-back vector then takes A's way out along one axis. Unchanged on no overlap.
int32_t ObjectBoxesOverlap(const DisplayEntity& entityA, const ObjectRecord& a, const DisplayEntity& entityB,
                           const ObjectRecord& b);
// 1 when the own boxes overlap: axis-aligned when both are so, else both turned with their objects.
int32_t ObjectsCollide(const DisplayEntity& entityA, const ObjectRecord& a, const DisplayEntity& entityB,
                       const ObjectRecord& b);
// The own-box search for record `a`. With `b` (a record index): 1 when the two collide, else 0.
// With b 0: every other colliding own-box object is tested and the last one hit in the display
// list's order answers with its user number (0 for none). Clears the push-back vector first.
int32_t FindObjectCollision(int32_t a, int32_t b);

// The answer of OBJECT COLLISION for record `a` and the second object's number (0 for any object;
// checked to be within the number map; an unused number never collides), before OBJECT HIT's edge
// filter. 0 while global collision is off. Empty when the answer needs the collision library and
// none is installed.
std::optional<int32_t> TestObjectCollision(int32_t a, int32_t secondNumber);

}  // namespace qm
