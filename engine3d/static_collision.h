// The static world's collision boxes answering a moving box (with the vector that pushes it back
// out) and a sphere swept along a line (the last free point before the first box it meets).
#pragma once
#include <cstdint>

#include "engine3d/static_world.h"

namespace qm {

// A box moved from `oldMin`..`oldMax` to `newMin`..`newMax`: 1 when the new box touches a collision
// box, else 0. `out` (zeroed first) gets, per touched box in list order, the push-back along the
// axis on which the old box was nearest to that box's side.
int32_t TestStaticCollision(const StaticWorld& world, const float oldMin[3], const float oldMax[3],
                            const float newMin[3], const float newMax[3], float out[3]);

// A sphere of radius `radius` stepped from `start` to `end`, `step` units at a time along the line's
// main horizontal axis (0 or less: 1), never past the end: 1 when it meets a collision box after
// its first step, with `out` the last free point before the earliest meeting. A sphere touching a
// box at its first step, nothing met, or a line without length: 0 (or the hit of another box) and
// `out` the start. The work does not depend on the line's length or the step.
int32_t TestStaticLineOfSight(const StaticWorld& world, const float start[3], const float end[3],
                              float radius, float step, float out[3]);

}  // namespace qm
