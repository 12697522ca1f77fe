// Keyframe animation: the playing-object list, key interpolation, posing and storing keys.
#include "engine3d/object_animation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "models/object_model.h"

namespace qm {
namespace {

using maths::Matrix4;
using maths::Quaternion;
using maths::Vector3;

// Head of the doubly linked playing list. Nodes are created by AddPlayingObject and deleted only
// by RemovePlayingObject or FreePlayingObjectList.
PlayingObjectNode* gPlayingHead = nullptr;

// The transition buffers: rotation from and to (four floats a limb), scale from and to, position
// from and to (three floats a limb).
enum TransitionBuffer { kRotationFrom, kRotationTo, kScaleFrom, kScaleTo, kPositionFrom, kPositionTo };
// Floats for each limb in every buffer, in TransitionBuffer order: a quaternion (w, x, y, z) takes
// 4, a vector takes 3.
constexpr int32_t kBufferWidths[6] = {4, 4, 3, 3, 3, 3};

// Pointer difference from record 0, so `object` must be an element of ObjectTable's own storage.
int32_t IndexOf(const ObjectRecord& object) { return static_cast<int32_t>(&object - &ObjectTable[0]); }

// Whole frame numbers: key times and frames are compared truncated.
int32_t Whole(float time) {
  // NaN and infinities count as frame 0.
  if (!std::isfinite(time)) return 0;
  // Truncates toward zero (2.9 → 2, -2.9 → -2). The clamp bound is the largest float below 2^31,
  // so the cast to int32 stays in range.
  return static_cast<int32_t>(std::clamp(std::trunc(time), -2147483520.0f, 2147483520.0f));
}

// The frames between two key times (wide, so keys far apart cannot overflow).
float Span(int32_t from, int32_t to) { return static_cast<float>(int64_t{to} - int64_t{from}); }

// Keys store w first, matching the Quaternion order.
Quaternion KeyQuaternion(const RotationKey& key) { return {key.w, key.x, key.y, key.z}; }
Vector3 KeyVector(const PositionKey& key) { return {key.x, key.y, key.z}; }

Vector3 LerpVector(const Vector3& a, const Vector3& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Removing the head moves it to the next node, or to the previous one when there is no next. The
// node's own links are cleared, so it can be deleted.
void Unlink(PlayingObjectNode* node) {
  if (node->previous != nullptr) node->previous->next = node->next;
  if (node->next != nullptr) node->next->previous = node->previous;
  if (gPlayingHead == node) gPlayingHead = node->next != nullptr ? node->next : node->previous;
  node->next = node->previous = nullptr;
}

// Linear search from the head. AddPlayingObject refuses duplicates, so at most one node matches.
PlayingObjectNode* FindNode(int32_t objectIndex) {
  for (PlayingObjectNode* node = gPlayingHead; node != nullptr; node = node->next) {
    if (node->objectIndex == objectIndex) return node;
  }
  return nullptr;
}

// The limb's present pose as a key: its translation row, and the rotation whose matrix is the
// limb's (read from the matrix's affine inverse).
void PoseOfLimb(const ObjectRecord& object, int32_t limb, Quaternion& rotation, Vector3& position) {
  // Identity is used when there is no model, which gives a zero position and identity rotation.
  Matrix4 m;
  maths::MakeIdentityMatrix(m);
  if (object.model != nullptr) object.model->GetLimbMatrix(limb, m);
  // Row 4 holds the translation, as AnimatedPose also writes it.
  position = {maths::At(m, 4, 1), maths::At(m, 4, 2), maths::At(m, 4, 3)};
  Matrix4 inverse;
  // A matrix that cannot be inverted falls back to identity, so the limb's key becomes no
  // rotation.
  if (maths::InvertAffineMatrix(inverse, m) != maths::kHelperOk) maths::MakeIdentityMatrix(inverse);
  rotation = maths::MatrixToQuaternion(inverse);
}

// Replaces the key at whole frame `frame`, or inserts one in time order (only above frame 0).
template <typename Key>
void StoreKey(std::vector<Key>& keys, int32_t frame, const Key& key) {
  // A key already at that whole frame is replaced, even at frame 0 or below.
  for (Key& existing : keys) {
    if (Whole(existing.time) == frame) {
      existing = key;
      return;
    }
  }
  // New keys go before the first key with a later whole time, which keeps the array sorted. For
  // example, with keys at 0, 10 and 20, frame 15 goes before 20.
  if (frame <= 0) return;
  auto later = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return Whole(k.time) > frame; });
  keys.insert(later, key);
}

template <typename Key>
void RemoveKeyAt(std::vector<Key>& keys, int32_t frame) {
  // An array is never emptied: with one key nothing is removed. Otherwise only the first key at
  // that frame goes.
  if (keys.size() <= 1) return;
  auto found = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return Whole(k.time) == frame; });
  if (found != keys.end()) keys.erase(found);
}

template <typename Key>
float LastKeyTime(const std::vector<Key>& keys) {
  // Relies on the keys being sorted, so the last key holds the latest time.
  return keys.empty() ? 0.0f : static_cast<float>(Whole(keys.back().time));
}

// Limb 3 in a rotation buffer starts at float 12. The limb must be below the object's
// transitionLimbs.
float* Entry(ObjectRecord& object, TransitionBuffer buffer, int32_t limb) {
  return object.transitionBuffers[buffer] + static_cast<std::ptrdiff_t>(limb) * kBufferWidths[buffer];
}

// One limb's rotation at the object's frame, blended toward the transition target while a
// transition runs (its from and to saved when it starts).
Quaternion AnimatedRotation(ObjectRecord& object, const AnimationRecord& animation, bool transition,
                            float blend) {
  // With no keys the result is the default quaternion; with one key that key is returned, and no
  // transition blending is done.
  const auto& keys = animation.rotationKeys;
  const int32_t count = static_cast<int32_t>(keys.size());
  if (count == 0) return {};
  if (count == 1) return KeyQuaternion(keys[0]);
  Quaternion q = InterpolateRotationKeys(keys.data(), count, object.frame);
  if (!transition) return q;
  float* from = Entry(object, kRotationFrom, animation.limb);
  float* to = Entry(object, kRotationTo, animation.limb);
  // From and to are captured only on the first transition step. Later steps blend between the
  // stored values even though the object's frame has since jumped to the target.
  if (object.transitionProgress == 0) {
    const Quaternion target = InterpolateRotationKeys(keys.data(), count, object.transitionTarget);
    from[0] = q.w, from[1] = q.x, from[2] = q.y, from[3] = q.z;
    to[0] = target.w, to[1] = target.x, to[2] = target.y, to[3] = target.z;
  }
  return maths::QuaternionSlerp({from[0], from[1], from[2], from[3]}, {to[0], to[1], to[2], to[3]}, blend);
}

// A limb's scale or position likewise, blended linearly.
Vector3 AnimatedVector(ObjectRecord& object, const std::vector<PositionKey>& keys, int32_t limb,
                       TransitionBuffer fromBuffer, bool transition, float blend, const Vector3& none) {
  // `none` is the value for an empty array: (1, 1, 1) for scale, the origin for position.
  const int32_t count = static_cast<int32_t>(keys.size());
  if (count == 0) return none;
  if (count == 1) return KeyVector(keys[0]);
  const Vector3 v = InterpolatePositionKeys(keys.data(), count, object.frame);
  if (!transition) return v;
  float* from = Entry(object, fromBuffer, limb);
  // The matching "to" buffer follows its "from" buffer in the enum (kScaleFrom → kScaleTo,
  // kPositionFrom → kPositionTo).
  float* to = Entry(object, static_cast<TransitionBuffer>(fromBuffer + 1), limb);
  if (object.transitionProgress == 0) {
    const Vector3 target = InterpolatePositionKeys(keys.data(), count, object.transitionTarget);
    from[0] = v.x, from[1] = v.y, from[2] = v.z;
    to[0] = target.x, to[1] = target.y, to[2] = target.z;
  }
  return LerpVector({from[0], from[1], from[2]}, {to[0], to[1], to[2]}, blend);
}

// S x R x T of a limb's animation.
Matrix4 AnimatedPose(ObjectRecord& object, const AnimationRecord& animation, bool transition, float blend) {
  Matrix4 rotation;
  maths::MatrixFromQuaternion(rotation, AnimatedRotation(object, animation, transition, blend));
  const Vector3 scale =
      AnimatedVector(object, animation.scaleKeys, animation.limb, kScaleFrom, transition, blend, {1, 1, 1});
  const Vector3 position =
      AnimatedVector(object, animation.positionKeys, animation.limb, kPositionFrom, transition, blend, {});
  Matrix4 pose = rotation;
  // Scaling whole rows 1 to 3 of the rotation by x, y and z puts the scale before the rotation.
  // For example, a scale of (2, 1, 1) doubles row 1.
  for (int column = 1; column <= 3; ++column) {
    maths::At(pose, 1, column) *= scale.x;
    maths::At(pose, 2, column) *= scale.y;
    maths::At(pose, 3, column) *= scale.z;
  }
  maths::At(pose, 4, 1) = position.x, maths::At(pose, 4, 2) = position.y, maths::At(pose, 4, 3) = position.z;
  return pose;
}

// One frame of an object in the list: its frame advanced, then its pose.
void AdvanceObject(ObjectRecord& object, AnimationSetRecord* set) {
  // Wrapping jumps to the other end rather than carrying the overshoot. With start 0, end 10 and
  // speed 3, frame 9 becomes 12 and wraps to 0.
  if (object.playing == 1) {
    object.frame += object.speed;
    if (object.looping == 1) {
      if (object.speed >= 0 && object.frame > object.endFrame) object.frame = object.startFrame;
      if (object.speed < 0 && object.frame < object.startFrame) object.frame = object.endFrame;
    } else if (object.frame > object.endFrame) {
      object.playing = 0;
      object.frame = object.endFrame;
    }
  }
  // Posing happens even when the object is not playing, so a frame set directly still shows.
  if (set != nullptr) ApplyObjectKeyframes(object, *set);
}

}  // namespace

PlayingObjectNode* PlayingObjectHead() { return gPlayingHead; }

AnimationSetRecord* ObjectAnimationSet(const ObjectRecord& object) {
  return object.model != nullptr ? object.model->animationSets : nullptr;
}

// Appends at the tail, so objects advance in the order they were added. An object already in the
// list keeps its node.
void AddPlayingObject(int32_t objectIndex) {
  ObjectRecord& object = ObjectTable[objectIndex];
  if (FindNode(objectIndex) != nullptr) return;
  auto* node = new PlayingObjectNode;
  node->objectIndex = objectIndex;
  // The cached set is refreshed on every UpdateObjectAnimations pass.
  node->set = ObjectAnimationSet(object);
  if (gPlayingHead == nullptr) {
    gPlayingHead = node;
  } else {
    PlayingObjectNode* last = gPlayingHead;
    while (last->next != nullptr) last = last->next;
    last->next = node;
    node->previous = last;
  }
  object.playingNode = node;
}

void StopObjectAnimation(ObjectRecord& object) {
  // Nothing happens unless the object has an animation set and is playing.
  if (ObjectAnimationSet(object) == nullptr || object.playing != 1) return;
  object.playing = 0;
  object.looping = 0;
  RemovePlayingObject(object);
}

void RemovePlayingObject(ObjectRecord& object) {
  // The object's pointer is cleared even when the table no longer exists and no node is searched
  // for.
  object.playingNode = nullptr;
  if (!ObjectTable.Exists()) return;
  if (PlayingObjectNode* node = FindNode(IndexOf(object))) {
    Unlink(node);
    delete node;
  }
}

// Unlinks the head over and over, so the loop ends when the list is empty. Records still taken
// lose their pointer to the deleted node.
void FreePlayingObjectList() {
  while (gPlayingHead != nullptr) {
    PlayingObjectNode* node = gPlayingHead;
    Unlink(node);
    if (ObjectTable.Exists() && ObjectTable.IsTaken(node->objectIndex))
      ObjectTable[node->objectIndex].playingNode = nullptr;
    delete node;
  }
}

Quaternion InterpolateRotationKeys(const RotationKey* keys, int32_t count, float frame) {
  if (count <= 0) return {};
  const int32_t f = Whole(frame);
  // A frame before the first key gives the first key, and one past the last gives the last. Keys
  // must be in time order.
  if (f < Whole(keys[0].time)) return KeyQuaternion(keys[0]);
  for (int32_t i = 0; i + 1 < count; ++i) {
    const int32_t a = Whole(keys[i].time), b = Whole(keys[i + 1].time);
    // Two keys with the same whole time never satisfy a <= f < b, so that pair is skipped.
    if (a <= f && f < b) {
      // The fraction comes from the unrounded frame. With keys at 10 and 20, frame 15.5 gives f =
      // 15 and t = 0.55.
      const float t = (frame - static_cast<float>(a)) / Span(a, b);
      return maths::QuaternionSlerp(KeyQuaternion(keys[i]), KeyQuaternion(keys[i + 1]), t);
    }
  }
  return KeyQuaternion(keys[count - 1]);
}

Vector3 InterpolatePositionKeys(const PositionKey* keys, int32_t count, float frame) {
  if (count <= 0) return {};
  const int32_t f = Whole(frame);
  if (f < Whole(keys[0].time)) return KeyVector(keys[0]);
  for (int32_t i = 0; i + 1 < count; ++i) {
    const int32_t a = Whole(keys[i].time), b = Whole(keys[i + 1].time);
    if (a <= f && f < b) {
      // Equal to (frame - a) / span up to float rounding. With keys at 0 and 4, frame 1 gives 0.01
      // × (25 × 1) = 0.25.
      const float t = 0.01f * (100.0f / Span(a, b) * (frame - static_cast<float>(a)));
      return LerpVector(KeyVector(keys[i]), KeyVector(keys[i + 1]), t);
    }
  }
  return KeyVector(keys[count - 1]);
}

bool EnsureTransitionBuffers(ObjectRecord& object) {
  // An object with no limbs still gets one entry per buffer.
  const int32_t limbs = std::max(object.limbCount, 1);
  bool present = object.transitionLimbs >= limbs;
  for (float* buffer : object.transitionBuffers) present = present && buffer != nullptr;
  if (present) return true;
  // All six new buffers are made before any old one is freed, so a failure leaves the old buffers
  // untouched. The new ones start zeroed; old contents are not carried over.
  float* grown[6] = {};
  for (int i = 0; i < 6; ++i) {
    grown[i] =
        static_cast<float*>(std::calloc(static_cast<std::size_t>(limbs) * kBufferWidths[i], sizeof(float)));
    if (grown[i] == nullptr) {
      for (float* made : grown) std::free(made);
      return false;
    }
  }
  for (int i = 0; i < 6; ++i) {
    std::free(object.transitionBuffers[i]);
    object.transitionBuffers[i] = grown[i];
  }
  object.transitionLimbs = limbs;
  return true;
}

void ApplyObjectKeyframes(ObjectRecord& object, AnimationSetRecord& set) {
  if (object.limbCount <= 0 || object.model == nullptr) return;
  // The transition works through the buffers; without them the target frame is taken at once.
  if (object.transitionOn == 1 && !EnsureTransitionBuffers(object)) {
    object.frame = object.transitionTarget;
    object.transitionOn = 0;
    object.transitionProgress = 0;
  }
  const bool transition = object.transitionOn == 1;
  // The first step already blends forward. With progress 0 and interpolation 0.25 the first blend
  // is 0.25.
  const float blend = object.transitionProgress + object.interpolation;
  // Reused between calls to avoid reallocating each frame. Both vectors are rebuilt fully on every
  // call.
  static thread_local std::vector<Matrix4> poses;
  static thread_local std::vector<uint8_t> animated;
  // Limb 0 is never posed; limbs 1 to limbCount - 1 map to slots 0 and up.
  const int32_t posed = object.limbCount - 1;
  poses.resize(static_cast<std::size_t>(std::max(posed, 0)));
  animated.assign(poses.size(), 0);
  for (const AnimationRecord* animation = set.firstAnimation; animation != nullptr;
       animation = animation->next) {
    // Each animation poses the limb it names; names the model has no limb for are skipped.
    if (animation->limb < 1 || animation->limb > posed) continue;
    const auto slot = static_cast<std::size_t>(animation->limb - 1);
    poses[slot] = AnimatedPose(object, *animation, transition, blend);
    animated[slot] = 1;
  }
  // Limbs without an animation keep their matrices.
  for (int32_t limb = 1; limb <= posed; ++limb) {
    const auto slot = static_cast<std::size_t>(limb - 1);
    // Limbs without an animation get their current matrix, so ApplyPose leaves them where they
    // were.
    if (animated[slot] == 0) object.model->GetLimbMatrix(limb, poses[slot]);
  }
  object.model->ApplyPose(poses);
  // Tells RunObjectCollisions to refresh transforms and run its pass.
  Engine3DMarks.objectsMoved = 1;
  if (!transition) return;
  // The frame jumps to the target on the first step, after from and to were captured above.
  if (object.transitionProgress == 0) object.frame = object.transitionTarget;
  object.transitionProgress += object.interpolation;
  // With interpolation 0.25 the blends are 0.25, 0.5 and 0.75. After the third step 0.75 + 0.25
  // reaches 1, so the transition ends, and the next call poses the target frame directly.
  if (object.transitionProgress + object.interpolation >= 1.0f) {
    object.transitionProgress = 0;
    object.transitionOn = 0;
  }
}

void UpdateObjectAnimations() {
  if (!ObjectTable.Exists()) return;
  for (PlayingObjectNode* node = gPlayingHead; node != nullptr; node = node->next) {
    // Nodes of records no longer taken, not in use or in the static world are skipped but kept in
    // the list.
    if (!ObjectTable.IsTaken(node->objectIndex)) continue;
    ObjectRecord& object = ObjectTable[node->objectIndex];
    if (object.inUse != 1 || object.inStaticWorld == 1) continue;
    // The set may have been replaced since the node was made (keys cleared and set again).
    node->set = ObjectAnimationSet(object);
    AdvanceObject(object, node->set);
  }
}

AnimationSetRecord* BuildObjectAnimation(ObjectRecord& object) {
  if (object.model == nullptr || object.limbs == nullptr) return nullptr;
  auto* set = new AnimationSetRecord;
  // Only limbs above 0 that exist get an animation, in limb order.
  for (int32_t limb = 1; limb < object.limbCapacity; ++limb) {
    if (object.limbs[limb].exists != 1) continue;
    auto* animation = new AnimationRecord;
    animation->limb = limb;
    object.model->GetLimbName(limb, animation->frameName);
    AddAnimationToSet(*set, animation);
  }
  ResetAnimationKeysToPose(*set, object);
  // The previous sets are freed only after the new one is complete.
  if (object.model->animationSets != nullptr) {
    FreeAnimationSets(*object.model->animationSets);
    delete object.model->animationSets;
  }
  object.model->animationSets = set;
  EnsureTransitionBuffers(object);
  return set;
}

void ResetAnimationKeysToPose(AnimationSetRecord& set, const ObjectRecord& object) {
  for (AnimationRecord* animation = set.firstAnimation; animation != nullptr; animation = animation->next) {
    Quaternion q;
    Vector3 p;
    PoseOfLimb(object, animation->limb, q, p);
    // Each key is placed at time 0.
    animation->rotationKeys.assign(1, RotationKey{0, q.w, q.x, q.y, q.z});
    animation->scaleKeys.clear();
    animation->positionKeys.assign(1, PositionKey{0, p.x, p.y, p.z});
  }
}

float SetKeyframe(AnimationSetRecord& set, const ObjectRecord& object, int32_t frame) {
  // Starts from the whole current frame count, so the result never shrinks. With count 30 and a
  // key stored at 45, it returns 45. Scale keys are not touched.
  float frameCount = static_cast<float>(Whole(object.frameCount));
  for (AnimationRecord* animation = set.firstAnimation; animation != nullptr; animation = animation->next) {
    Quaternion q;
    Vector3 p;
    PoseOfLimb(object, animation->limb, q, p);
    const float time = static_cast<float>(frame);
    StoreKey(animation->rotationKeys, frame, RotationKey{time, q.w, q.x, q.y, q.z});
    StoreKey(animation->positionKeys, frame, PositionKey{time, p.x, p.y, p.z});
    frameCount =
        std::max({frameCount, LastKeyTime(animation->rotationKeys), LastKeyTime(animation->positionKeys)});
  }
  return frameCount;
}

void RemoveKeyframe(AnimationSetRecord& set, int32_t frame) {
  // Frame 0 is never removed. Scale keys are left as they are.
  if (frame == 0) return;
  for (AnimationRecord* animation = set.firstAnimation; animation != nullptr; animation = animation->next) {
    RemoveKeyAt(animation->rotationKeys, frame);
    RemoveKeyAt(animation->positionKeys, frame);
  }
}

void UpdateObjectAnimationLength(AnimationSetRecord& set, ObjectRecord& object) {
  float length = 0;
  for (const AnimationRecord* animation = set.firstAnimation; animation != nullptr;
       animation = animation->next) {
    // Scale keys count here too. An empty set gives length 0; the start frame is not changed.
    length = std::max({length, LastKeyTime(animation->rotationKeys), LastKeyTime(animation->scaleKeys),
                       LastKeyTime(animation->positionKeys)});
  }
  object.frameCount = length;
  object.endFrame = length;
}

}  // namespace qm
