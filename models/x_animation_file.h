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

}  // namespace qm
