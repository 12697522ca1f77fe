// Setting up, measuring and deleting the records of 3D objects (ObjectTable) and their limb
// arrays.
#pragma once
#include <cstdint>

#include "engine3d/engine3d_records.h"

namespace qm {

// Sets a newly taken record up: the backdrop first for the first object of a run, the object's
// state, a new 3D display entity, limb 0, the root's matrix, the animation defaults, the bounds,
// and (with `placeCamera` and AUTOCAM on) the camera in front of it. The record's model is made
// before. Returns the display entity, or kNoRecord when none could be taken.
int32_t InitObjectRecord(int32_t objectIndex, bool placeCamera);

// The limb array reaches at least kLimbArraySpare entries beyond `limb` (doubling as often as
// needed). False, with the array unchanged, when memory is exhausted or `limb` is negative.
bool GrowObjectLimbArray(ObjectRecord& object, int32_t limb);
// GrowObjectLimbArray, then the limb's reset values: existing, visible, no image, no offset or
// angles, scale 1, linkable.
bool ResetObjectLimb(ObjectRecord& object, int32_t limb);

// The collision radius and centre from the model's bounding sphere, and the object size from its
// radius about the origin (each the whole part plus 1).
void RefreshObjectBounds(ObjectRecord& object);
// The extent of all limbs' geometry per axis; the own box takes the same bounds.
void ComputeObjectSize(ObjectRecord& object);

// Frees what the record owns (its model, animation buffers, owned meshes, limb array) and unglues
// the objects glued to it. Safe on any index below the capacity, used, zero-filled or freed before.
void FreeObjectResources(int32_t objectIndex);
// FreeObjectResources, then the record back to the free list: 1, or 0 when it is not in use.
int32_t DeleteObjectRecord(int32_t objectIndex);
// Deletes an object completely: its display entity, its record, its number.
void DestroyObject(int32_t objectIndex, int32_t userNumber);

}  // namespace qm
