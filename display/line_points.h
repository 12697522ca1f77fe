// The points of a LINE (and of the segments of an ELLIPSE) as the replay draws them. The rule is
// the one the replay always had: floor(length) + 1 points one pixel apart along the line, the
// position kept in doubles and moved by adding the unit step to it at each point (so the rounding
// of every addition is part of the picture), each point truncated toward zero, the points off the
// surface skipped. That walk is bound by the latency of its two chains of additions; here the same
// doubles come out of integer arithmetic, so every point is the one the additions give.
//
// Why integers give the same doubles: while a positive value v stays in one binade [2^e, 2^(e+1)),
// every double there is a multiple of u = 2^(e-52), so v = m u with 2^52 <= m < 2^53. The exact sum
// v + d = (m + d/u) u, and d/u = t is exact (a power-of-two scaling). When t is no tie (its
// fraction is not exactly 1/2), the nearest multiple of u to the sum is (m + D) u with D the
// integer nearest t, and when 2^52 < m + D < 2^53 the sum lies strictly inside the binade, where
// the doubles are exactly those multiples: the rounded sum is (m + D) u. (m + D = 2^52 is unsafe
// going down: a sum just below 2^e rounds to the finer spacing of the binade below.) A tie goes to
// the even multiple: from an even m that is m + D with D the even one of t's two neighbours (t
// rounded ties to even), so the progression holds there too once m is even. So within a
// binade the walk is the arithmetic progression m, m + D, m + 2D, ..., its truncated value
// m >> (52 - e), and the number of steps it stays in is one division. A coordinate is walked as a
// chain of such progressions; each move into another binade, and every step where the rule does
// not apply (zero, negative values, subnormals, a tie from an odd m, a step as large as the value),
// is a real double addition, and so is every step of a binade crossed in a few steps. The points
// of a stretch where both coordinates are progressions are a run, drawn without a bounds check
// when its ends lie on the surface.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace qm {

// The pixels a line is drawn into: `bytes` (2, 3 or 4) a pixel, `pitch` bytes a row.
struct LinePixels {
  uint8_t* bits = nullptr;
  std::ptrdiff_t pitch = 0;
  int32_t width = 0, height = 0, bytes = 0;
};

// The steps of a line from (x1, y1) to (x2, y2) that can reach a width x height surface: the walk
// starts at (x, y) and takes the steps first..last (first a whole number, counting from the
// line's start), (dx, dy) each. False when no step can reach it.
struct LineSteps {
  double x = 0, y = 0, dx = 0, dy = 0, first = 0, last = 0;
};
bool LineStepsOnSurface(double x1, double y1, double x2, double y2, int32_t width, int32_t height,
                        LineSteps& steps);

// Draws the points of those steps that lie on the surface in `pixel`.
void PutLinePoints(const LinePixels& target, const LineSteps& steps, uint32_t pixel);

namespace line_walk {

constexpr int64_t kForever = INT64_C(1) << 60;
constexpr int64_t kUnitsLow = (INT64_C(1) << 52) + 1, kUnitsHigh = (INT64_C(1) << 53) - 1;

// Binades the walk crosses in fewer steps than this are walked in doubles: a run costs a few tens
// of cycles to set up and leave, a point of doubles a few.
constexpr int64_t kShortestRun = 8;

// One coordinate of the walk: an exact progression of integers standing for its doubles, or the
// doubles themselves for a stretch. Either way `left` more steps can be taken before the way is
// chosen again.
struct Axis {
  enum Kind : uint8_t { kDouble, kUnits, kConstant };
  double d = 0;  // the step
  double v = 0;  // the value, when kDouble or kConstant
  Kind kind = kDouble;
  // kUnits: the value is m u, u = 2^(exponent - 1075) the spacing of the binade of biased exponent
  // `exponent`; its truncation is m >> shift, and `left` more steps of `step` units stay exact.
  // kConstant: the value never changes; m is its truncation (shift 0, step 0).
  int32_t shift = 0, exponent = 0;
  int64_t m = 0, step = 0, left = 0;

  explicit Axis(double value, double stepSize) : d(stepSize), v(value) { Classify(); }

  // The double this coordinate holds.
  double Value() const { return kind == kUnits ? FromUnits(m) : v; }
  double FromUnits(int64_t units) const {
    return std::bit_cast<double>((static_cast<uint64_t>(exponent - 1) << 52) + static_cast<uint64_t>(units));
  }

  // Chooses how the coordinate is walked from the value v.
  void Classify() {
    kind = kDouble;
    left = 0;
    step = 0;
    if (d == 0) {  // v + 0 is v (-0 + 0 gives +0, which truncates alike)
      if (v > -2147483648.0 && v < 2147483648.0) {
        kind = kConstant;
        m = static_cast<int64_t>(v);
        shift = 0;
        step = 0;
        left = kForever;
      }
      return;
    }
    // Positive and normal, between 2^-960 and 2^31 (points past that are off any surface); the
    // sign bit, NaN and the infinities fail the same test.
    const auto bits = std::bit_cast<uint64_t>(v);
    if (bits < (UINT64_C(63) << 52) || bits >= (static_cast<uint64_t>(1023 + 31) << 52)) return;
    const auto biased = static_cast<int32_t>(bits >> 52);
    // t = d / u, exact: u = 2^(biased - 1075), and 2^(1075 - biased) is a normal double here.
    const double t = d * std::bit_cast<double>(static_cast<uint64_t>(2098 - biased) << 52);
    constexpr double kTwo51 = 2251799813685248.0, kRounder = 6755399441055744.0;  // 2^51, 1.5 x 2^52
    if (!(t < kTwo51 && t > -kTwo51)) return;          // a step as large as the binade (or not finite)
    const double nearest = (t + kRounder) - kRounder;  // t rounded to an integer, ties to even
    const auto units = static_cast<int64_t>((bits & ((UINT64_C(1) << 52) - 1)) | (UINT64_C(1) << 52));
    // A tie (t = j + 1/2) rounds each sum to its even neighbour. From an even m that is m plus the
    // even one of j and j + 1, which is `nearest`, and m stays even; from an odd m the first sum
    // is left to a real addition, after which m is even.
    const double fraction = t - nearest;  // exact
    if ((fraction == 0.5 || fraction == -0.5) && (units & 1) != 0) return;
    const auto unitStep = static_cast<int64_t>(nearest);
    int64_t steps;
    if (unitStep > 0) {
      steps = (kUnitsHigh - units) / unitStep;
    } else if (unitStep < 0) {
      steps = units < kUnitsLow ? 0 : (units - kUnitsLow) / -unitStep;
    } else {
      // The step rounds away and the value stays, except that from 2^e itself a step down ends
      // below it, where the spacing is finer.
      steps = t < 0 && units < kUnitsLow ? 0 : kForever;
    }
    left = steps;  // a short binade: that many steps in doubles, then the next one is chosen
    if (steps < kShortestRun) return;
    kind = kUnits;
    m = units;
    step = unitStep;
    exponent = biased;
    shift = std::min(1075 - biased, 63);  // below 1 every point truncates to 0
  }

  // Moves on past `points` points (at most left + 1) walked in units.
  void PastUnits(int64_t points) {
    if (points <= left) {
      m += points * step;
      left -= points;
      return;
    }
    v = FromUnits(m + (points - 1) * step) + d;
    Classify();
  }
  // Moves on past `points` points (at most left + 1) walked in doubles, to `value`.
  void PastDoubles(int64_t points, double value) {
    if (points <= left) {
      if (kind == kDouble) v = value;
      m += points * step;  // nothing unless in units
      left -= points;
      return;
    }
    v = value;
    Classify();
  }
};

// A run of points: point j of it is ((x + j xStep) >> xShift, (y + j yStep) >> yShift).
struct Run {
  int64_t x, xStep, y, yStep;
  int32_t xShift, yShift;
  int64_t count;
};

// The `count` points of the walk from (x, y) by (dx, dy), handed to `plot` in order: as runs
// (plot.PutRun(const Run&)) and single points (plot.PutPoint(int32_t x, int32_t y), each the
// value truncated toward zero as a conversion to int32_t gives it).
template <class Plot>
void Walk(double x, double y, double dx, double dy, int64_t count, Plot& plot) {
  if (count <= 0) return;
  Axis ax(x, dx), ay(y, dy);
  for (;;) {
    const int64_t points = std::min(std::min(ax.left, ay.left), count - 1) + 1;
    if (ax.kind != Axis::kDouble && ay.kind != Axis::kDouble) {
      plot.PutRun(Run{ax.m, ax.step, ay.m, ay.step, ax.shift, ay.shift, points});
      count -= points;
      if (count == 0) return;
      ax.PastUnits(points);
      ay.PastUnits(points);
    } else {
      double px = ax.Value(), py = ay.Value();
      for (int64_t i = points; i > 0; --i) {
        plot.PutPoint(static_cast<int32_t>(px), static_cast<int32_t>(py));
        px += dx;
        py += dy;
      }
      count -= points;
      if (count == 0) return;
      ax.PastDoubles(points, px);
      ay.PastDoubles(points, py);
    }
  }
}

}  // namespace line_walk
}  // namespace qm
