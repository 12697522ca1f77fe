// Object collision: the own-box tests, the library pass and its response.
#include "engine3d/object_collision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/display_entity.h"
#include "display/engine_tables.h"
#include "display/number_maps.h"
#include "engine3d/box_overlap.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/maths/angles.h"

namespace qm {

using maths::Matrix4;
using maths::Vector3;

namespace {

// Null means no collision library, so RunObjectCollisions and QueryLibraryCollision do nothing.
const CollisionLibraryHooks* gLibrary = nullptr;

// The display entity of an object record in use, or null.
const DisplayEntity* EntityOf(int32_t objectIndex) {
  // Null when the object record is not taken or the entity table does not exist.
  if (!ObjectTable.IsTaken(objectIndex) || !DisplayEntityTable.Exists()) return nullptr;
  return DisplayEntityTable.Taken(ObjectTable[objectIndex].displayEntity);
}

bool Unlocked(const DisplayEntity& entity) { return entity.lockedToScreen != 1; }
bool Colliding(const ObjectRecord& object) { return object.collisionOn == 1; }
bool AxisAligned(const ObjectRecord& object) { return object.ownBoxFixed == 1; }

// A 3D object's record behind an entity of the used list, or null for sprites and the like.
ObjectRecord* ObjectOfEntity(const DisplayEntity& entity) {
  if (entity.is3D != 1 || !ObjectTable.IsTaken(entity.objectIndex)) return nullptr;
  return &ObjectTable[entity.objectIndex];
}

// Records the last object hit. hitFlag is raised only when that object is the one being tested
// for.
void HitBy(int32_t objectIndex, int32_t otherIndex) {
  if (!ObjectTable.IsTaken(objectIndex)) return;
  ObjectRecord& object = ObjectTable[objectIndex];
  object.hitObject = otherIndex;
  if (object.testTarget == otherIndex) object.hitFlag = 1;
}

// An own box turned with its object: its centre in the world, half-extents and the unit axes of
// its rotation (as the box tester finds them from the rotation matrix).
struct TurnedBox {
  Vector3 centre, half;
  Vector3 axes[3];
};

TurnedBox MakeTurnedBox(const DisplayEntity& entity, const ObjectRecord& object) {
  // Object angles are in degrees.
  constexpr float kDegreesToRadians = 0.017453292f;
  TurnedBox box;
  Matrix4 rotation;
  maths::RotationMatrixFromAngles(rotation, object.angle[0] * kDegreesToRadians,
                                  object.angle[1] * kDegreesToRadians, object.angle[2] * kDegreesToRadians);
  Vector3 turned;
  maths::TransformPointByMatrix(
      turned, {object.ownBoxCentre[0], object.ownBoxCentre[1], object.ownBoxCentre[2]}, rotation);
  // The own-box centre turns with the object before the entity position is added.
  box.centre = {entity.position[0] + turned.x, entity.position[1] + turned.y, entity.position[2] + turned.z};
  // Half-extents come from the unturned box: min -1 and max 3 give 2.
  box.half = {(object.ownBoxMaximum[0] - object.ownBoxMinimum[0]) * 0.5f,
              (object.ownBoxMaximum[1] - object.ownBoxMinimum[1]) * 0.5f,
              (object.ownBoxMaximum[2] - object.ownBoxMinimum[2]) * 0.5f};
  BoxAxesOf(rotation, box.axes);
  return box;
}

// A search tests every object against every other, so each record keeps its last turned box with
// the values it was made from; a box whose values are bit for bit the same is reused, which gives
// the very box MakeTurnedBox would.
struct TurnedBoxMemo {
  // Angles in 0–2, position in 3–5, box minimum in 6–8, maximum in 9–11, centre in 12–14.
  std::array<float, 15> from{};
  TurnedBox box;
  bool made = false;
};
std::vector<TurnedBoxMemo> gTurnedBoxes;

TurnedBox TurnedBoxOf(const DisplayEntity& entity, const ObjectRecord& object) {
  // A negative object index shares slot 0.
  const int32_t objectIndex = entity.objectIndex < 0 ? 0 : entity.objectIndex;
  std::array<float, 15> from;
  for (int axis = 0; axis < 3; ++axis) {
    from[static_cast<std::size_t>(axis)] = object.angle[axis];
    from[static_cast<std::size_t>(3 + axis)] = entity.position[axis];
    from[static_cast<std::size_t>(6 + axis)] = object.ownBoxMinimum[axis];
    from[static_cast<std::size_t>(9 + axis)] = object.ownBoxMaximum[axis];
    from[static_cast<std::size_t>(12 + axis)] = object.ownBoxCentre[axis];
  }
  if (static_cast<std::size_t>(objectIndex) >= gTurnedBoxes.size())
    gTurnedBoxes.resize(static_cast<std::size_t>(std::max(objectIndex, ObjectTable.Capacity())) + 1);
  TurnedBoxMemo& memo = gTurnedBoxes[static_cast<std::size_t>(objectIndex)];
  // The comparison is bitwise, so -0 and 0 differ and cause a rebuild, which still yields a
  // correct box.
  if (!memo.made || std::memcmp(memo.from.data(), from.data(), sizeof(float) * from.size()) != 0) {
    memo.box = MakeTurnedBox(entity, object);
    memo.from = from;
    memo.made = true;
  }
  return memo.box;
}

int32_t TurnedBoxesOverlap(const TurnedBox& a, const TurnedBox& b) {
  return SeparatingAxisTest(a.centre, a.half, a.axes, b.centre, b.half, b.axes);
}

int32_t UserNumberOf(int32_t objectIndex) {
  return objectIndex >= 1 && ObjectTable.IsTaken(objectIndex) ? ObjectTable[objectIndex].userNumber : 0;
}

}  // namespace

// Both objects record each other, so a test from either side sees the hit.
void ObjectCollisionCallback(void* /*clientData*/, CollisionKey first, CollisionKey second,
                             const void* /*contact*/) {
  const int32_t a = ObjectIndexOfCollisionKey(first);
  const int32_t b = ObjectIndexOfCollisionKey(second);
  // Two limbs of one object touching each other are no collision.
  if (a == b) return;
  HitBy(a, b);
  HitBy(b, a);
}

void InstallCollisionLibrary(const CollisionLibraryHooks* hooks) { gLibrary = hooks; }
bool CollisionLibraryInstalled() { return gLibrary != nullptr; }

// Always returns 1. When nothing moved since the last pass, nothing is run and the earlier hit
// results stand.
int32_t RunObjectCollisions() {
  if (gLibrary == nullptr) return 1;
  bool updated = false;
  if (Engine3DMarks.objectsMoved == 1) {
    DisplayEntityTable.ForEachUsed([&](int32_t e) {
      const DisplayEntity& entity = DisplayEntityTable[e];
      ObjectRecord* object = ObjectOfEntity(entity);
      if (object == nullptr || !Unlocked(entity) || !Colliding(*object)) return;
      // Only unlocked 3D objects with collision on are updated and have their last hit cleared.
      gLibrary->updateTransforms(*object);
      object->hitObject = 0;
      updated = true;
    });
    Engine3DMarks.objectsMoved = 0;
  }
  if (!updated) return 1;
  // hitFlag is cleared for every unlocked 3D object, collision on or off, before the library tests
  // all pairs.
  DisplayEntityTable.ForEachUsed([](int32_t e) {
    const DisplayEntity& entity = DisplayEntityTable[e];
    if (ObjectRecord* object = ObjectOfEntity(entity); object != nullptr && Unlocked(entity))
      object->hitFlag = 0;
  });
  gLibrary->testAllCollisions();
  return 1;
}

std::optional<int32_t> QueryLibraryCollision(int32_t a, int32_t target) {
  if (gLibrary == nullptr) return std::nullopt;
  // The target must be set before the pass, so that HitBy can raise hitFlag for that pair.
  ObjectTable[a].testTarget = target;
  RunObjectCollisions();
  const ObjectRecord& object = ObjectTable[a];
  // A named target gives 0 or 1; otherwise the result is the user number of the last object hit,
  // or 0.
  if (target > 0) return object.hitFlag == 1 ? 1 : 0;
  return UserNumberOf(object.hitObject);
}

// World boxes are the entity positions plus the own boxes. The comparisons are strict, so boxes
// that only touch do not overlap.
int32_t ObjectBoxesOverlap(const DisplayEntity& entityA, const ObjectRecord& a, const DisplayEntity& entityB,
                           const ObjectRecord& b) {
  float minA[3], maxA[3], minB[3], maxB[3];
  for (int axis = 0; axis < 3; ++axis) {
    minA[axis] = entityA.position[axis] + a.ownBoxMinimum[axis];
    maxA[axis] = entityA.position[axis] + a.ownBoxMaximum[axis];
    minB[axis] = entityB.position[axis] + b.ownBoxMinimum[axis];
    maxB[axis] = entityB.position[axis] + b.ownBoxMaximum[axis];
  }
  if (!(minA[0] < maxB[0] && minA[2] < maxB[2] && maxA[0] > minB[0] && maxA[2] > minB[2] &&
        minA[1] < maxB[1] && maxA[1] > minB[1]))
    return 0;
  // The push-back axis is chosen by the boxes' extents in model space, the positions left out: the
  // smallest of the six distances wins, the lower index on a tie.
  const float distance[6] = {
      std::fabs(a.ownBoxMaximum[0] - b.ownBoxMinimum[0]), std::fabs(b.ownBoxMaximum[0] - a.ownBoxMinimum[0]),
      std::fabs(a.ownBoxMaximum[1] - b.ownBoxMinimum[1]), std::fabs(b.ownBoxMaximum[1] - a.ownBoxMinimum[1]),
      std::fabs(a.ownBoxMaximum[2] - b.ownBoxMinimum[2]), std::fabs(b.ownBoxMaximum[2] - a.ownBoxMinimum[2])};
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (distance[i] < distance[best]) best = i;
  }
  // An even index pushes by maxA - minB, which is positive when overlapping; an odd index pushes
  // by minA - maxB, which is negative. For example, equal own boxes of -1..1 with A at x 0 and B
  // at x 1.5 make all six distances 2, so index 0 wins and the x push is 1 - 0.5 = 0.5.
  const int axis = best / 2;
  // Only one axis is written; the caller zeroes the others first.
  Engine3DMarks.objectCollisionVector[axis] =
      best % 2 == 0 ? maxA[axis] - minB[axis] : minA[axis] - maxB[axis];
  return 1;
}

int32_t ObjectsCollide(const DisplayEntity& entityA, const ObjectRecord& a, const DisplayEntity& entityB,
                       const ObjectRecord& b) {
  // The push vector is set only when both boxes are axis-aligned; turned boxes give just the
  // overlap result.
  if (AxisAligned(a) && AxisAligned(b)) return ObjectBoxesOverlap(entityA, a, entityB, b);
  return TurnedBoxesOverlap(TurnedBoxOf(entityA, a), TurnedBoxOf(entityB, b));
}

int32_t FindObjectCollision(int32_t a, int32_t b) {
  for (float& component : Engine3DMarks.objectCollisionVector) component = 0;
  ObjectRecord& objectA = ObjectTable[a];
  objectA.hitObject = 0;
  const DisplayEntity* entityA = EntityOf(a);
  if (entityA == nullptr || !Unlocked(*entityA)) return 0;
  // With a named object the result is 0 or 1 for overlap, not a user number.
  if (b > 0) {
    const DisplayEntity* entityB = EntityOf(b);
    if (entityB == nullptr || !Unlocked(*entityB)) return 0;
    return ObjectsCollide(*entityA, objectA, *entityB, ObjectTable[b]);
  }
  // Every other unlocked 3D object with collision and an own box is tested. The last overlapping
  // one in iteration order is the one recorded.
  DisplayEntityTable.ForEachUsed([&](int32_t e) {
    const DisplayEntity& entity = DisplayEntityTable[e];
    const ObjectRecord* other = ObjectOfEntity(entity);
    if (&entity == entityA || other == nullptr || !Unlocked(entity) || !Colliding(*other) ||
        other->ownBoxOn != 1)
      return;
    if (ObjectsCollide(*entityA, objectA, entity, *other) == 1) objectA.hitObject = entity.objectIndex;
  });
  return UserNumberOf(objectA.hitObject);
}

std::optional<int32_t> TestObjectCollision(int32_t a, int32_t secondNumber) {
  // With global collision off every test gives 0, even with a library installed.
  if (Engine3DMarks.globalCollisionOn != 1) return 0;
  const ObjectRecord& objectA = ObjectTable[a];
  const DisplayEntity* entityA = EntityOf(a);
  if (entityA == nullptr || !Unlocked(*entityA) || !Colliding(objectA)) return 0;
  // Number 0 means test against any object.
  const int32_t target = secondNumber == 0 ? 0 : ObjectNumberMap.Find(secondNumber);
  const DisplayEntity* entityB = nullptr;
  if (secondNumber != 0) {
    // A number without an object names the reserved record 0, which never collides.
    entityB = EntityOf(target);
    if (target == 0 || entityB == nullptr || !Unlocked(*entityB) || !Colliding(ObjectTable[target])) return 0;
  }
  if (objectA.ownBoxOn == 1) {
    // An own-box test needs the target to have an own box too.
    if (secondNumber != 0 && ObjectTable[target].ownBoxOn != 1) return 0;
    return FindObjectCollision(a, target);
  }
  // Empty when no library is installed.
  return QueryLibraryCollision(a, target);
}

}  // namespace qm
