// Keyframe animation of objects: the list of objects whose animation the frame step advances, the
// interpolation of the keys, posing the limbs from them (with a smooth transition to a frame set
// by SET OBJECT FRAME), and the keys the program stores from the limbs' present pose. An object's
// animation is the first animation set of its model; each animation poses the limb it names.
#pragma once
#include <cstdint>

#include "engine3d/engine3d_records.h"
#include "engine3d/maths/matrix_helpers.h"
#include "engine3d/maths/quaternions.h"
#include "models/animation_records.h"

namespace qm {

// A node of the playing-object list.
struct PlayingObjectNode {
  PlayingObjectNode* next = nullptr;
  PlayingObjectNode* previous = nullptr;
  int32_t objectIndex = 0;
  AnimationSetRecord* set = nullptr;
};

// The first node of the list (null when empty).
PlayingObjectNode* PlayingObjectHead();

// The object's animation set (its model's first), or null when it has none.
AnimationSetRecord* ObjectAnimationSet(const ObjectRecord& object);

// The object gets a node at the end of the list unless it has one.
void AddPlayingObject(int32_t objectIndex);
// Playing and looping end and the object leaves the list, only while it is playing.
void StopObjectAnimation(ObjectRecord& object);
// The object leaves the list whatever its state (its keys are cleared or it is deleted).
void RemovePlayingObject(ObjectRecord& object);
// Every node deleted (run end).
void FreePlayingObjectList();

// The rotation at `frame` between the two neighbouring keys (times compared as whole frames).
maths::Quaternion InterpolateRotationKeys(const RotationKey* keys, int32_t count, float frame);
// The position (or scale) at `frame` likewise.
maths::Vector3 InterpolatePositionKeys(const PositionKey* keys, int32_t count, float frame);

// Poses every animated limb of the object from the set's keys at its frame (blending toward the
// transition target while a transition runs) and advances the transition.
void ApplyObjectKeyframes(ObjectRecord& object, AnimationSetRecord& set);
// The frame step: each object in the list advances by its speed (ending or wrapping at its end
// frame) and is posed.
void UpdateObjectAnimations();

// A new set with an animation for every existing limb above 0, keyed to the limbs' present pose at
// frame 0; it becomes the model's animation. Null when the object has no model.
AnimationSetRecord* BuildObjectAnimation(ObjectRecord& object);
// Each animation's keys become one rotation and one position key at frame 0 from its limb's pose,
// and no scale keys.
void ResetAnimationKeysToPose(AnimationSetRecord& set, const ObjectRecord& object);
// Stores every animated limb's present rotation and position as keys at whole frame `frame`
// (replacing keys at that frame; none are added at frame 0 or below). Returns the new frame
// count: the larger of the old one and the last key's time.
float SetKeyframe(AnimationSetRecord& set, const ObjectRecord& object, int32_t frame);
// Removes the rotation and position keys at whole frame `frame` from every animation that keeps
// at least one key; keys at frame 0 stay.
void RemoveKeyframe(AnimationSetRecord& set, int32_t frame);
// Frame count (the latest whole key time of any array) and end frame from the set's keys.
void UpdateObjectAnimationLength(AnimationSetRecord& set, ObjectRecord& object);

// The object's transition buffers hold an entry for each of its limbs (grown when limbs were
// added). False when memory is exhausted; the buffers are then as they were.
bool EnsureTransitionBuffers(ObjectRecord& object);

}  // namespace qm
