// Saving a model's keyframe animation as a text .x file: one AnimationSet "xqm_animset_0" with an
// Animation "xqm_anim_<n>" per animation of the model's first set, each referring to its limb's
// frame by name and holding three AnimationKey blocks (rotation w, x, y, z; scale; position), every
// block written even without keys. Key times are written as whole frames.
#pragma once
#include <string>

#include "models/animation_records.h"
#include "models/object_model.h"

namespace qm {

// The file's text (the header and, with a set, the animation set).
std::string FormatXAnimationText(const AnimationSetRecord* sets);
// Writes the text to the host path through a temporary file renamed over the target, so a failed
// save leaves any old file whole. False when it could not be written.
bool WriteXAnimationFile(const std::string& path, const AnimationSetRecord* sets);

// Appends the keys of `appended` (its animations bound to limbs; limb numbers below 1 are
// unbound) to the first animation of `model` that poses the same limb: per key type the old keys,
// then, when there were old keys and the last one is before frame `join`, a key at `join` holding
// the last old values, then the new keys moved `offset` frames on. Animations without a match on
// either side are left as they are.
void MergeAppendedAnimation(AnimationSetRecord& model, const AnimationSetRecord& appended, int32_t offset,
                            int32_t join);

// The animation of the .x file at the host path `path` appended to the model's: the file's last
// AnimationSet, bound to the model's limbs by frame name, is merged as MergeAppendedAnimation
// merges (a model without animation keeps having none). False, the model unchanged, when the
// model has no root or the file cannot be read or has no AnimationSet.
bool AppendModelFromXFile(ObjectModel& model, const std::string& path, int32_t offset, int32_t join);
// The same for a model file and an animation file read together: both are parsed (each in its own
// encoding) and their references resolve through the first file and then the second, so the
// animation may name frames the first file defines. The second file's last AnimationSet is used,
// or the first file's when the second has none. False, the model unchanged, when either file
// cannot be read or parsed, or neither has an AnimationSet.
bool AppendModelAnimation(ObjectModel& model, const std::string& first, const std::string& second,
                          int32_t offset, int32_t join);

}  // namespace qm
