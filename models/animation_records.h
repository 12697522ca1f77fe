// The animation lists of a model: animation sets, each a chain of animations (one per animated
// limb) with their time-sorted key arrays. The .x reader and the keyframe commands fill them; the
// animation player reads the keys.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

// A rotation at a frame: the quaternion scalar first (w, x, y, z).
struct RotationKey {
  float time = 0;
  float w = 1, x = 0, y = 0, z = 0;
};
// A position (or, as ScaleKey, a scale) at a frame.
struct PositionKey {
  float time = 0;
  float x = 0, y = 0, z = 0;
};
using ScaleKey = PositionKey;

struct AnimationRecord {
  AnimationRecord* next = nullptr;
  std::string frameName;  // the limb's frame name, at most 79 characters
  int32_t limb = 0;
  std::vector<RotationKey> rotationKeys;
  std::vector<ScaleKey> scaleKeys;
  std::vector<PositionKey> positionKeys;
};

struct AnimationSetRecord {
  AnimationSetRecord* next = nullptr;
  AnimationRecord* firstAnimation = nullptr;
};

// Appends `animation` at the end of the set's chain.
void AddAnimationToSet(AnimationSetRecord& set, AnimationRecord* animation);
// Deletes `animation` and every animation after it.
void FreeAnimation(AnimationRecord* animation);
// Deletes the set's animations and every later set with theirs; the caller deletes `set` itself.
void FreeAnimationSets(AnimationSetRecord& set);

}  // namespace qm
