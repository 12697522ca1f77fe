// Object records: set-up, limb arrays, bounds and deletion.
#include "engine3d/object_records.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "display/display_entity.h"
#include "display/engine_tables.h"
#include "display/number_maps.h"
#include "engine3d/backdrop.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_animation.h"
#include "engine3d/scene_renderer.h"
#include "engine3d/static_world_groups.h"
#include "models/object_model.h"

namespace qm {
namespace {

// The whole part plus 1, as the bounds keep radii; a value that is not finite gives 0.
float WholePlusOne(float value) { return std::isfinite(value) ? std::trunc(value) + 1.0f : 0.0f; }

// The entity settings of a new 3D object: at the origin, visible, depth test and write, culling,
// filtering, lighting, fog and ambient on, texture wrap.
void SetUpObjectEntity(DisplayEntity& entity, int32_t objectIndex) {
  // objectIndex links the entity back to its record; UnglueFrom and DestroyObject read it to tell
  // whether an entity still belongs to an object.
  entity.objectIndex = objectIndex;
  entity.is3D = 1;
  entity.position[0] = entity.position[1] = entity.position[2] = 0;
  entity.zEnable = 1, entity.zWrite = 1, entity.zDepthOff = 0;
  entity.transparent = 0, entity.ghost = 0, entity.ghostMode = 0;
  entity.wireframe = 0, entity.cull = 1, entity.textureFilter = 1;
  entity.lighting = 1, entity.fog = 1, entity.ambient = 1;
  entity.lockedToScreen = 0;
  entity.textureAddressMode = 1;
  entity.visible = 1;
  entity.backgroundSave = 0;
}

// ComputeObjectSize refills the box's bounds afterwards, but ownBoxOn stays 0 until a loader turns
// it on.
void ClearOwnBox(ObjectRecord& object) {
  object.ownBoxOn = 0;
  object.ownBoxFixed = 0;
  object.ownBoxFixedByte = 0;
  for (int axis = 0; axis < 3; ++axis) {
    object.ownBoxMinimum[axis] = object.ownBoxMaximum[axis] = object.ownBoxCentre[axis] = 0;
  }
}

// The object's state as a new object has it: no rotation, natural scale, not glued, colliding.
void ResetObjectState(ObjectRecord& object) {
  object.inUse = 1;
  object.inStaticWorld = 0;
  for (int axis = 0; axis < 3; ++axis) object.angle[axis] = 0, object.scale[axis] = 1.0f;
  object.rotationOrder = 0;
  object.rotationMode = 0;
  object.glueParent = object.glueLimb = 0;
  std::memset(object.freeRotation, 0, sizeof(object.freeRotation));
  // Positions 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so the free rotation starts as the
  // identity.
  for (int i = 0; i < 4; ++i) object.freeRotation[i * 5] = 1.0f;
  object.collisionOn = 1;
}

void ResetAnimationState(ObjectRecord& object) {
  object.frame = 0;
  object.speed = 0.2f;
  object.startFrame = object.endFrame = 0;
  object.interpolation = 1.0f;
  object.transitionOn = 0;
  object.transitionProgress = 0;
  // The pointers are nulled, not freed: SetUpLoadedObject and FreeObjectResources pass each to
  // std::free, which takes null.
  for (float*& buffer : object.transitionBuffers) buffer = nullptr;
  object.transitionLimbs = 0;
  object.transitionTarget = 0;
  object.collisionShapeType = kShapeNone;
}

// The root's matrix from the object's position (the origin), angles, scale and order.
void ApplyRootMatrix(ObjectRecord& object) {
  // On a load, the model already exists when InitObjectRecord runs, so the root takes the reset
  // angles and scale.
  if (object.model == nullptr) return;
  object.model->SetLimbMatrixFromEuler(0, {}, {object.angle[0], object.angle[1], object.angle[2]},
                                       {object.scale[0], object.scale[1], object.scale[2]},
                                       object.rotationOrder);
}

// Every 3D object glued to `objectIndex` lets go (its glue limb stays).
void UnglueFrom(int32_t objectIndex) {
  if (!DisplayEntityTable.Exists()) return;
  DisplayEntityTable.ForEachUsed([&](int32_t e) {
    const DisplayEntity& entity = DisplayEntityTable[e];
    // Only entities of 3D objects whose record is still taken are visited; a glued child keeps its
    // glueLimb, only glueParent goes to 0.
    if (entity.is3D != 1 || !ObjectTable.IsTaken(entity.objectIndex)) return;
    ObjectRecord& glued = ObjectTable[entity.objectIndex];
    if (glued.glueParent == objectIndex) glued.glueParent = 0;
  });
}

}  // namespace

// The order matters: ClearOwnBox must come before ComputeObjectSize, which refills the box's
// bounds, and bounds come last so they see the root matrix. Returns the new entity, which is
// kNoRecord (also stored in displayEntity) when none could be made.
int32_t InitObjectRecord(int32_t objectIndex, bool placeCamera) {
  // The backdrop is switched on by the first object of a run only.
  if (Engine3DMarks.autoBackdropPending != 0) SwitchBackdropOn();
  ObjectRecord& object = ObjectTable[objectIndex];
  ResetObjectState(object);
  const int32_t entity = NewDisplayEntity();
  object.displayEntity = entity;
  if (entity != kNoRecord) SetUpObjectEntity(DisplayEntityTable[entity], objectIndex);
  ClearOwnBox(object);
  // The result is not checked: when the array cannot grow, limb 0 is not made.
  ResetObjectLimb(object, 0);
  ApplyRootMatrix(object);
  ResetAnimationState(object);
  RefreshObjectBounds(object);
  ComputeObjectSize(object);
  // GetModelRadius may leave the radius at -1, which is what a record without a model passes too.
  if (placeCamera && object.model != nullptr) {
    Vector3 centre;
    float radius = -1;
    object.model->GetModelRadius(centre, radius);
    PlaceCameraForNewObject(radius);
  } else if (placeCamera) {
    PlaceCameraForNewObject(-1);
  }
  return entity;
}

// A limb fits while limb <= capacity - kLimbArraySpare. A new array starts at
// kInitialLimbCapacity; an existing one at least doubles, then doubles until the limb fits. Old
// entries are copied and new ones are zeroed by calloc, so their exists is 0. On failure the old
// array and capacity stay.
bool GrowObjectLimbArray(ObjectRecord& object, int32_t limb) {
  if (limb < 0 || limb > INT32_MAX / 2 - kLimbArraySpare) return false;
  if (object.limbs != nullptr && limb <= object.limbCapacity - kLimbArraySpare) return true;
  int32_t capacity =
      object.limbs != nullptr && object.limbCapacity > 0 ? object.limbCapacity : kInitialLimbCapacity;
  if (object.limbs != nullptr) capacity *= 2;
  while (limb > capacity - kLimbArraySpare) capacity *= 2;
  auto* grown = static_cast<LimbRecord*>(std::calloc(static_cast<std::size_t>(capacity), sizeof(LimbRecord)));
  if (grown == nullptr) return false;
  if (object.limbs != nullptr) {
    std::memcpy(grown, object.limbs, static_cast<std::size_t>(object.limbCapacity) * sizeof(LimbRecord));
    std::free(object.limbs);
  }
  object.limbs = grown;
  object.limbCapacity = capacity;
  return true;
}

// linkable starts at 1; SetUpLoadedObject sets it to 0 for limbs read from a file. ownedMesh is
// left as it was.
bool ResetObjectLimb(ObjectRecord& object, int32_t limb) {
  if (!GrowObjectLimbArray(object, limb)) return false;
  LimbRecord& entry = object.limbs[limb];
  entry.exists = 1;
  entry.visible = 1;
  entry.imageNumber = entry.imageIndex = 0;
  for (int axis = 0; axis < 3; ++axis) entry.offset[axis] = entry.angle[axis] = 0, entry.scale[axis] = 1.0f;
  entry.linkable = 1;
  return true;
}

// WholePlusOne keeps whole radii: a sphere radius of 3.7 gives 4, and the -1 left when there is no
// model gives 0.
void RefreshObjectBounds(ObjectRecord& object) {
  Vector3 centre;
  float radius = -1;
  if (object.model != nullptr) object.model->GetModelBoundingSphere(centre, radius);
  object.collisionCentre[0] = centre.x, object.collisionCentre[1] = centre.y,
  object.collisionCentre[2] = centre.z;
  object.collisionRadius = WholePlusOne(radius);
  // Reset so a model that reports no radius gives size 0 instead of the sphere's radius.
  radius = -1;
  if (object.model != nullptr) object.model->GetModelRadius(centre, radius);
  object.objectSize = WholePlusOne(radius);
}

// With no model or no bounds the box collapses to zero. Bounds from -1 to 3 give size 4, own box
// -1 to 3 and centre 1.
void ComputeObjectSize(ObjectRecord& object) {
  Vector3 low, high;
  if (object.model == nullptr || !object.model->GetBounds(low, high)) low = high = {};
  const float minimum[3] = {low.x, low.y, low.z}, maximum[3] = {high.x, high.y, high.z};
  for (int axis = 0; axis < 3; ++axis) {
    object.size[axis] = std::fabs(maximum[axis] - minimum[axis]);
    object.ownBoxMinimum[axis] = minimum[axis];
    object.ownBoxMaximum[axis] = maximum[axis];
    object.ownBoxCentre[axis] = minimum[axis] + (maximum[axis] - minimum[axis]) * 0.5f;
  }
}

// Only the table's capacity is checked, not whether the record is taken. Static polygons and glued
// children are released before the model goes.
void FreeObjectResources(int32_t objectIndex) {
  if (objectIndex < 0 || objectIndex >= ObjectTable.Capacity()) return;
  // An attached object's polygons go with it: a later object of this record would otherwise share
  // them, and nothing could take them away short of emptying the static world.
  if (ObjectTable[objectIndex].inStaticWorld == 1)
    RemoveStaticPolygonsOfObject(StaticWorldObject, objectIndex);
  // Cleared even when no polygons were removed, so a reused record never starts attached.
  ObjectTable[objectIndex].inStaticWorld = 0;
  UnglueFrom(objectIndex);
  ObjectRecord& object = ObjectTable[objectIndex];
  if (object.model != nullptr) {
    object.model->Clear();
    delete object.model;
    object.model = nullptr;
  }
  RemovePlayingObject(object);
  for (float*& buffer : object.transitionBuffers) {
    std::free(buffer);
    buffer = nullptr;
  }
  object.transitionLimbs = 0;
  if (object.limbs != nullptr) {
    for (int32_t limb = 0; limb < object.limbCapacity; ++limb) {
      // Cleared as it goes, so a second free (or DELETE MATRIX before) never deletes it again.
      if (object.limbs[limb].ownedMesh > 0) DeleteMesh(object.limbs[limb].ownedMesh);
      object.limbs[limb].ownedMesh = 0;
    }
    // Both limbs and limbCapacity go to zero, so the array is regrown from kInitialLimbCapacity on
    // the next use.
    std::free(object.limbs);
  }
  object.limbs = nullptr;
  object.limbCapacity = 0;
}

// Answers Release's result, or 0 when the record is not taken, in which case nothing is freed.
int32_t DeleteObjectRecord(int32_t objectIndex) {
  if (!ObjectTable.IsTaken(objectIndex)) return 0;
  FreeObjectResources(objectIndex);
  return ObjectTable.Release(objectIndex);
}

// inUse and the own box are cleared first. The entity is deleted only when it still names this 3D
// object, so an entity handed to something else is left alone.
void DestroyObject(int32_t objectIndex, int32_t userNumber) {
  if (!ObjectTable.IsTaken(objectIndex)) return;
  ObjectRecord& object = ObjectTable[objectIndex];
  object.inUse = 0;
  ClearOwnBox(object);
  const int32_t entity = object.displayEntity;
  if (DisplayEntityTable.IsTaken(entity) && DisplayEntityTable[entity].objectIndex == objectIndex &&
      DisplayEntityTable[entity].is3D == 1) {
    DeleteDisplayEntity(entity);
  }
  DeleteObjectRecord(objectIndex);
  // The number is freed only when it still maps to this record, so a number already given to
  // another object keeps it.
  if (ObjectNumberMap.Find(userNumber) == objectIndex) ObjectNumberMap.Set(userNumber, 0);
}

}  // namespace qm
