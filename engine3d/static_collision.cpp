// The static world's collision tests.
#include "engine3d/static_collision.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {
namespace {

bool Touches(const StaticCollisionBox& box, const float lo[3], const float hi[3]) {
  return lo[0] <= box.x2 && lo[2] <= box.z2 && box.x1 <= hi[0] && box.z1 <= hi[2] && lo[1] <= box.y2 &&
         box.y1 <= hi[1];
}

// The push-back of one touched box: the axis and side on which the old box lay nearest (the lower
// side on equal distances, x before y before z).
void PushBack(const StaticCollisionBox& box, const float oldMin[3], const float oldMax[3],
              const float newMin[3], const float newMax[3], float out[3]) {
  const float d[6] = {std::fabs(oldMax[0] - box.x1), std::fabs(box.x2 - oldMin[0]),
                      std::fabs(oldMax[1] - box.y1), std::fabs(box.y2 - oldMin[1]),
                      std::fabs(oldMax[2] - box.z1), std::fabs(box.z2 - oldMin[2])};
  int nearest = 0;
  for (int i = 1; i < 6; ++i) {
    if (d[i] < d[nearest]) nearest = i;
  }
  const float lows[3] = {box.x1, box.y1, box.z1}, highs[3] = {box.x2, box.y2, box.z2};
  const int axis = nearest / 2;
  out[axis] = nearest % 2 == 0 ? newMax[axis] - lows[axis] : newMin[axis] - highs[axis];
}

// The steps of a line: point i (1..count) is start + i x delta, except the last, which is the end.
struct Steps {
  double start[3], delta[3], end[3];
  double count;
};

bool InExpandedBox(const StaticCollisionBox& box, double r, const double p[3]) {
  return p[0] - r <= box.x2 && p[1] - r <= box.y2 && p[2] - r <= box.z2 && p[0] + r >= box.x1 &&
         p[1] + r >= box.y1 && p[2] + r >= box.z1;
}

// The first step at which the sphere touches the box, or 0. Each axis bounds the steps inside the
// box grown by the radius to an interval; the first whole step in all three before the last step
// is the answer, else the end point itself is tried.
double FirstTouchingStep(const StaticCollisionBox& box, double r, const Steps& s) {
  const double lows[3] = {box.x1 - r, box.y1 - r, box.z1 - r},
               highs[3] = {box.x2 + r, box.y2 + r, box.z2 + r};
  double from = 1, to = s.count - 1;
  for (int a = 0; a < 3 && from <= to; ++a) {
    if (s.delta[a] == 0) {
      if (s.start[a] < lows[a] || s.start[a] > highs[a]) return InExpandedBox(box, r, s.end) ? s.count : 0;
      continue;
    }
    double enter = (lows[a] - s.start[a]) / s.delta[a], leave = (highs[a] - s.start[a]) / s.delta[a];
    if (enter > leave) std::swap(enter, leave);
    from = std::max(from, std::ceil(enter));
    to = std::min(to, std::floor(leave));
  }
  // The steps found are tested as placed, so that rounding at an interval's edge cannot report a
  // step that does not touch.
  for (double i = from; i <= to && i <= from + 2; ++i) {
    const double p[3] = {s.start[0] + i * s.delta[0], s.start[1] + i * s.delta[1],
                         s.start[2] + i * s.delta[2]};
    if (InExpandedBox(box, r, p)) return i;
  }
  return InExpandedBox(box, r, s.end) ? s.count : 0;
}

bool AllFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

}  // namespace

int32_t TestStaticCollision(const StaticWorld& world, const float oldMin[3], const float oldMax[3],
                            const float newMin[3], const float newMax[3], float out[3]) {
  out[0] = out[1] = out[2] = 0;
  int32_t hit = 0;
  for (const StaticCollisionBox& box : world.collisionBoxes) {
    if (!Touches(box, newMin, newMax)) continue;
    PushBack(box, oldMin, oldMax, newMin, newMax, out);
    hit = 1;
  }
  return hit;
}

int32_t TestStaticLineOfSight(const StaticWorld& world, const float start[3], const float end[3],
                              float radius, float step, float out[3]) {
  std::copy(start, start + 3, out);
  if (!AllFinite(start, 3) || !AllFinite(end, 3) || !std::isfinite(radius) || !std::isfinite(step)) return 0;
  const double line[3] = {double(end[0]) - start[0], double(end[1]) - start[1], double(end[2]) - start[2]};
  // The main axis is the longer horizontal one; a vertical line steps along y.
  double length = std::max(std::fabs(line[0]), std::fabs(line[2]));
  if (length == 0) length = std::fabs(line[1]);
  if (length == 0) return 0;
  if (step <= 0) step = 1.0f;
  Steps s;
  // Beyond this many steps they are shortened: the points then lie closer than a float can tell.
  constexpr double kMostSteps = 1e12;
  s.count = std::min(std::ceil(length / step), kMostSteps);
  const double stepLength = s.count == kMostSteps ? length / kMostSteps : double(step);
  for (int a = 0; a < 3; ++a) {
    s.start[a] = start[a];
    s.end[a] = end[a];
    s.delta[a] = line[a] / length * stepLength;
  }
  int32_t hit = 0;
  bool firstStepTouched = false;
  double best = std::numeric_limits<double>::infinity();
  for (const StaticCollisionBox& box : world.collisionBoxes) {
    const double touch = FirstTouchingStep(box, radius, s);
    if (touch == 0 || !(touch < best)) continue;
    best = touch;
    if (touch == 1) {
      firstStepTouched = true;
      continue;
    }
    hit = 1;
    for (int a = 0; a < 3; ++a) out[a] = static_cast<float>(s.start[a] + (touch - 1) * s.delta[a]);
  }
  if (firstStepTouched) std::copy(start, start + 3, out);
  return hit;
}

}  // namespace qm
