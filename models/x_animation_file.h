// Saving a model's keyframe animation as a text .x file: one AnimationSet "xqm_animset_0" with an
// Animation "xqm_anim_<n>" per animation of the model's first set, each referring to its limb's
// frame by name and holding three AnimationKey blocks (rotation w, x, y, z; scale; position), every
// block written even without keys. Key times are written as whole frames.
#pragma once
#include <string>

#include "models/animation_records.h"

namespace qm {

// The file's text (the header and, with a set, the animation set).
std::string FormatXAnimationText(const AnimationSetRecord* sets);
// Writes the text to the host path through a temporary file renamed over the target, so a failed
// save leaves any old file whole. False when it could not be written.
bool WriteXAnimationFile(const std::string& path, const AnimationSetRecord* sets);

// Appends the keys of `appended` (its animations bound to limbs; limb numbers below 1 are
// unbound) to the first animation of `model` that poses the same limb: per key type the old keys,
// then, when there were old keys and the last one is not at frame `join`, a key at `join` holding
// the last old values, then the new keys moved `offset` frames on. Animations without a match on
// either side are left as they are.
void MergeAppendedAnimation(AnimationSetRecord& model, const AnimationSetRecord& appended, int32_t offset,
                            int32_t join);

}  // namespace qm
