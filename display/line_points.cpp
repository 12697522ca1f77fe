// The points of a LINE, drawn (see line_points.h): the walk in integer runs, one drawing loop per
// pixel width, and no bounds check in a run that lies on the surface from end to end.
#include "display/line_points.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {
namespace {

// Narrows [low, high] to the steps k at which start + k * step, truncated toward zero, lies in [0, limit):
// false when there are none. Widened by a step at each end, since the walk adds the step up and
// may round a little differently from the product.
bool StepsInside(double start, double step, double limit, double& low, double& high) {
  if (step == 0) return start > -1 && start < limit;  // every step or none: the range stays
  double first = (-1 - start) / step, last = (limit - start) / step;
  if (first > last) std::swap(first, last);
  low = std::max(low, std::floor(first) - 1);
  high = std::min(high, std::ceil(last) + 1);
  return low <= high;
}

template <int Bytes>
void Put(uint8_t* p, uint32_t pixel) {
  if constexpr (Bytes == 3) {
    p[0] = static_cast<uint8_t>(pixel);
    p[1] = static_cast<uint8_t>(pixel >> 8);
    p[2] = static_cast<uint8_t>(pixel >> 16);
  } else if constexpr (Bytes == 2) {
    const auto v = static_cast<uint16_t>(pixel);
    std::memcpy(p, &v, 2);
  } else {
    std::memcpy(p, &pixel, 4);
  }
}

// Draws into a target of `Bytes` bytes a pixel: one loop per pixel width, so no point chooses its
// store.
template <int Bytes>
struct Plotter {
  uint8_t* bits;
  std::ptrdiff_t pitch;
  uint64_t width, height;
  uint32_t pixel;

  bool Contains(int64_t x, int64_t y) const {
    return static_cast<uint64_t>(x) < width && static_cast<uint64_t>(y) < height;
  }
  uint8_t* At(int64_t x, int64_t y) const { return bits + y * pitch + x * Bytes; }

  void PutPoint(int32_t x, int32_t y) const {
    if (Contains(x, y)) Put<Bytes>(At(x, y), pixel);
  }
  // A run's points lie on a straight stretch of each axis, so its ends tell whether all of it is
  // on the surface.
  void PutRun(const line_walk::Run& run) const {
    int64_t x = run.x, y = run.y;
    const int32_t xShift = run.xShift, yShift = run.yShift;
    const int64_t xStep = run.xStep, yStep = run.yStep;
    const int64_t lastX = (x + (run.count - 1) * xStep) >> xShift;
    const int64_t lastY = (y + (run.count - 1) * yStep) >> yShift;
    if (Contains(x >> xShift, y >> yShift) && Contains(lastX, lastY)) {
      int64_t i = run.count;
#if defined(__x86_64__) && defined(__SSE2__)
      // Four points a turn, two to a register: the shifts, the row's multiply and the column's
      // bytes in lanes, the stores one by one. (Every point here has 0 <= x, y < 2^31, and the
      // multiply takes 32 bits of each side, hence the pitch's test.)
      if (i >= 8 && pitch >= 0 && pitch <= INT32_MAX) {
        __m128i x01 = _mm_set_epi64x(x + xStep, x), y01 = _mm_set_epi64x(y + yStep, y);
        __m128i x23 = _mm_set_epi64x(x + 3 * xStep, x + 2 * xStep);
        __m128i y23 = _mm_set_epi64x(y + 3 * yStep, y + 2 * yStep);
        const __m128i xStep4 = _mm_set1_epi64x(4 * xStep), yStep4 = _mm_set1_epi64x(4 * yStep);
        const __m128i xCount = _mm_cvtsi32_si128(xShift), yCount = _mm_cvtsi32_si128(yShift);
        const __m128i pitches = _mm_set1_epi64x(pitch);
        const auto offsets = [&](__m128i xs, __m128i ys) {
          const __m128i column = _mm_srl_epi64(xs, xCount);
          __m128i columnBytes;
          if constexpr (Bytes == 2) {
            columnBytes = _mm_slli_epi64(column, 1);
          } else if constexpr (Bytes == 4) {
            columnBytes = _mm_slli_epi64(column, 2);
          } else {
            columnBytes = _mm_add_epi64(_mm_slli_epi64(column, 1), column);
          }
          return _mm_add_epi64(_mm_mul_epu32(_mm_srl_epi64(ys, yCount), pitches), columnBytes);
        };
        for (; i >= 4; i -= 4) {
          const __m128i at01 = offsets(x01, y01), at23 = offsets(x23, y23);
          Put<Bytes>(bits + _mm_cvtsi128_si64(at01), pixel);
          Put<Bytes>(bits + _mm_cvtsi128_si64(_mm_unpackhi_epi64(at01, at01)), pixel);
          Put<Bytes>(bits + _mm_cvtsi128_si64(at23), pixel);
          Put<Bytes>(bits + _mm_cvtsi128_si64(_mm_unpackhi_epi64(at23, at23)), pixel);
          x01 = _mm_add_epi64(x01, xStep4);
          y01 = _mm_add_epi64(y01, yStep4);
          x23 = _mm_add_epi64(x23, xStep4);
          y23 = _mm_add_epi64(y23, yStep4);
        }
        x = _mm_cvtsi128_si64(x01);
        y = _mm_cvtsi128_si64(y01);
      }
#endif
      for (; i > 0; --i) {
        Put<Bytes>(At(x >> xShift, y >> yShift), pixel);
        x += xStep;
        y += yStep;
      }
      return;
    }
    for (int64_t i = run.count; i > 0; --i) {
      const int64_t px = x >> xShift, py = y >> yShift;
      if (Contains(px, py)) Put<Bytes>(At(px, py), pixel);
      x += xStep;
      y += yStep;
    }
  }
};

// The walk written as additions of doubles, the rule itself: for lines too short for runs to pay,
// and for steps counted from 2^52 on. The steps are counted in integers: a counter of doubles
// stops moving past 2^53 (adding 1 leaves it where it is), which hung the replay of an ELLIPSE
// whose radius put its segments' steps out there.
template <int Bytes>
void PutPlainPoints(const Plotter<Bytes>& plot, const LineSteps& s, int64_t count) {
  double x = s.x, y = s.y;
  for (int64_t i = count; i > 0; --i) {
    plot.PutPoint(static_cast<int32_t>(x), static_cast<int32_t>(y));
    x += s.dx;
    y += s.dy;
  }
}

// Lines of fewer points are walked in doubles (the segments of most ellipses among them).
constexpr int64_t kShortestRunWalk = 16;

template <int Bytes>
void PutPoints(const LinePixels& target, const LineSteps& s, uint32_t pixel) {
  const Plotter<Bytes> plot{target.bits, target.pitch, static_cast<uint64_t>(target.width),
                            static_cast<uint64_t>(target.height), pixel};
  // first is a whole number: the steps are first..floor(last). The narrowing leaves only the
  // steps that reach the surface, so a span this long is no line that can be drawn.
  const double span = std::floor(s.last) - s.first;
  constexpr double kTwo52 = 4503599627370496.0;
  if (!(span >= 0 && span < kTwo52)) return;
  const int64_t count = static_cast<int64_t>(span) + 1;
  if (count < kShortestRunWalk || !(s.last < kTwo52)) return PutPlainPoints(plot, s, count);
  line_walk::Walk(s.x, s.y, s.dx, s.dy, count, plot);
}

}  // namespace

bool LineStepsOnSurface(double x1, double y1, double x2, double y2, int32_t width, int32_t height,
                        LineSteps& steps) {
  double dx = x2 - x1, dy = y2 - y1;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length > 0) {
    dx /= length;
    dy /= length;
  }
  double first = 0, last = length;
  if (!StepsInside(x1, dx, width, first, last) || !StepsInside(y1, dy, height, first, last)) return false;
  // A line that starts on the surface is walked from its start, as it always was.
  steps.x = first > 0 ? x1 + first * dx : x1;
  steps.y = first > 0 ? y1 + first * dy : y1;
  steps.dx = dx;
  steps.dy = dy;
  steps.first = first;
  steps.last = last;
  return true;
}

void PutLinePoints(const LinePixels& target, const LineSteps& steps, uint32_t pixel) {
  switch (target.bytes) {
    case 2:
      return PutPoints<2>(target, steps, pixel);
    case 3:
      return PutPoints<3>(target, steps, pixel);
    case 4:
      return PutPoints<4>(target, steps, pixel);
    default:
      return;
  }
}

}  // namespace qm
