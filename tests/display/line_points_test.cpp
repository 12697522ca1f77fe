// The points of a LINE walked in integer runs against the rule they must reproduce bit for bit:
// the position kept in doubles and moved by repeated addition, each point truncated toward zero.
// Random walks (starts near zero, on powers of two, negative, crossing zero; steps steep, shallow,
// tiny, zero) compare the whole sequence of points, off the surface too; random lines and ellipse
// segments compare the pixels drawn at 2, 3 and 4 bytes a pixel with the replay as it was written
// before the runs; crafted ties and binade crossings check the cases the runs must hand back to
// real additions.
#include "display/line_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {
namespace {

using Point = std::pair<int32_t, int32_t>;

// ---- The reference: the walk as the replay wrote it before the runs ----

std::vector<Point> ReferenceWalk(double x, double y, double dx, double dy, int64_t count) {
  std::vector<Point> points;
  for (int64_t i = 0; i < count; ++i) {
    points.emplace_back(static_cast<int32_t>(x), static_cast<int32_t>(y));
    x += dx;
    y += dy;
  }
  return points;
}

// The narrowing to the steps that can reach the surface is shared: what differs is the walk.
void ReferenceDrawLine(const LinePixels& t, double x1, double y1, double x2, double y2, uint32_t pixel) {
  LineSteps steps;
  if (!LineStepsOnSurface(x1, y1, x2, y2, t.width, t.height, steps)) return;
  double x = steps.x, y = steps.y;
  for (double counter = steps.first; counter <= steps.last; counter += 1.0) {
    const auto px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
    if (static_cast<uint32_t>(px) < static_cast<uint32_t>(t.width) &&
        static_cast<uint32_t>(py) < static_cast<uint32_t>(t.height)) {
      uint8_t* p =
          t.bits + static_cast<std::ptrdiff_t>(py) * t.pitch + static_cast<std::ptrdiff_t>(px) * t.bytes;
      std::memcpy(p, &pixel, static_cast<std::size_t>(t.bytes));  // little-endian: the low bytes
    }
    x += steps.dx;
    y += steps.dy;
  }
}

// ---- The walk under test ----

struct Recorder {
  std::vector<Point> points;
  int64_t fromRuns = 0;
  void PutPoint(int32_t x, int32_t y) { points.emplace_back(x, y); }
  void PutRun(const line_walk::Run& run) {
    int64_t x = run.x, y = run.y;
    for (int64_t i = 0; i < run.count; ++i) {
      points.emplace_back(static_cast<int32_t>(x >> run.xShift), static_cast<int32_t>(y >> run.yShift));
      x += run.xStep;
      y += run.yStep;
    }
    fromRuns += run.count;
  }
};

Recorder Walk(double x, double y, double dx, double dy, int64_t count) {
  Recorder recorder;
  line_walk::Walk(x, y, dx, dy, count, recorder);
  return recorder;
}

// The first point where the walk leaves the reference, or -1.
int64_t FirstDifference(double x, double y, double dx, double dy, int64_t count) {
  const std::vector<Point> expected = ReferenceWalk(x, y, dx, dy, count);
  const std::vector<Point> actual = Walk(x, y, dx, dy, count).points;
  if (actual.size() != expected.size()) return static_cast<int64_t>(std::min(actual.size(), expected.size()));
  const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin());
  return mismatch.first == expected.end() ? -1 : mismatch.first - expected.begin();
}

#define EXPECT_SAME_WALK(x, y, dx, dy, count)                                                         \
  EXPECT_EQ(FirstDifference(x, y, dx, dy, count), -1)                                                 \
      << std::hexfloat << "from (" << (x) << ", " << (y) << ") by (" << (dx) << ", " << (dy) << "), " \
      << (count) << " points"

double Ulp(double v) { return std::nextafter(std::fabs(v), INFINITY) - std::fabs(v); }

// ---- Random walks ----

class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  double Uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(engine_);
  }
  int64_t Integer(int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(engine_);
  }
  bool OneIn(int64_t n) { return Integer(1, n) == 1; }

  // A power of two and the spacing of the doubles just above it, or half that (the spacing just
  // below it), for values a few units from it and steps of a few units.
  std::pair<double, double> PowerAndUnit() {
    const double power = std::ldexp(1.0, static_cast<int>(Integer(-10, 12)));
    return {power, Ulp(power) * (OneIn(2) ? 0.5 : 1.0)};
  }
  double NearPower(double power, double unit) { return power + static_cast<double>(Integer(-6, 6)) * unit; }
  // Whole units, halves and quarters (ties among them) and fractions of a unit, up or down.
  double UnitsStep(double unit) {
    return OneIn(2) ? static_cast<double>(Integer(-12, 12)) * unit / 4 : Uniform(-3, 3) * unit;
  }

  // A start: whole, fractional, near zero, a few units from a power of two, negative.
  double Start() {
    switch (Integer(0, 6)) {
      case 0:
        return static_cast<double>(Integer(-50, 1000));
      case 1:
        return Uniform(-50, 1000);
      case 2:
        return std::ldexp(Uniform(-1, 1), static_cast<int>(Integer(-1070, -1)));  // down to subnormals
      case 3: {
        const double power = std::ldexp(1.0, static_cast<int>(Integer(-8, 10)));
        return power + static_cast<double>(Integer(-40, 40)) * (OneIn(3) ? 0.0 : Ulp(power));
      }
      case 4:
        return 0.0;
      case 5:
        return -Uniform(0, 3);
      default:
        return Uniform(-2e6, 2e6);
    }
  }
  // A step: a unit direction's part, tiny, zero, a few units of a power of two (ties among them),
  // a fraction of the spacing of the binades of the starts (steps that round away).
  double Step() {
    switch (Integer(0, 6)) {
      case 0:
      case 1:
        return std::cos(Uniform(0, 6.283185307179586));
      case 2:
        return std::ldexp(Uniform(-1, 1), static_cast<int>(Integer(-60, -1)));
      case 3:
        return 0.0;
      case 4: {
        // Half-units of the spacing of a binade [2^e, 2^(e+1)): ties there, exact units above it.
        const double unit = std::ldexp(1.0, static_cast<int>(Integer(-60, -30)));
        return static_cast<double>(Integer(-9, 9)) * unit / 2 + (OneIn(2) ? 0.0 : std::ldexp(1.0, -4));
      }
      case 5:
        return std::ldexp(Uniform(-2, 2), static_cast<int>(Integer(-61, -42)));
      default:
        return Uniform(-1, 1) / 1024;
    }
  }

 private:
  std::mt19937_64 engine_;
};

TEST(LinePointsTest, RandomWalksGiveTheAccumulatedDoublesPoints) {
  Random random(20240611);
  for (int i = 0; i < 4000; ++i) {
    const double x = random.Start(), y = random.Start(), dx = random.Step(), dy = random.Step();
    const int64_t count = random.Integer(0, random.OneIn(4) ? 3000 : 200);
    EXPECT_SAME_WALK(x, y, dx, dy, count);
  }
}

// Short walks about powers of two by steps of a few units of the spacing there, whole, halves
// (ties) and fractions, up and down, so that the walks cross binades both ways.
TEST(LinePointsTest, RandomWalksAcrossBinadeEdges) {
  Random random(99);
  for (int i = 0; i < 20000; ++i) {
    const auto [power, unit] = random.PowerAndUnit();
    const double x = random.NearPower(power, unit), y = random.NearPower(power, unit);
    const double dx = random.UnitsStep(unit), dy = random.UnitsStep(unit);
    EXPECT_SAME_WALK(x, y, dx, dy, 24);
  }
}

// Each coordinate's value, not only its truncation, is the accumulated double at every point,
// past runs of any length the walk allows, in units or in doubles (a value off by a unit would
// show in a point only further on, in a longer walk). -0 and +0 count as equal: a
// constant -0 stays -0 where -0 + 0 gives +0, and both truncate to 0.
TEST(LinePointsTest, AxisValuesAreTheAccumulatedDoubles) {
  Random random(5);
  for (int i = 0; i < 20000; ++i) {
    double v, d;
    if (random.OneIn(2)) {
      const auto [power, unit] = random.PowerAndUnit();
      v = random.NearPower(power, unit);
      d = random.UnitsStep(unit);
    } else {
      v = random.Start();
      d = random.Step();
    }
    line_walk::Axis axis(v, d);
    double expected = v;
    for (int64_t point = 0; point < 300;) {
      ASSERT_EQ(axis.Value(), expected)
          << std::hexfloat << "from " << v << " by " << d << ", point " << point;
      if (axis.kind != line_walk::Axis::kDouble) {
        ASSERT_EQ(axis.m >> axis.shift, static_cast<int32_t>(expected));
      }
      const int64_t points = random.Integer(1, std::min<int64_t>(axis.left, 40) + 1);
      for (int64_t k = 0; k < points; ++k) expected += d;
      if (axis.kind != line_walk::Axis::kDouble && random.OneIn(2)) {
        axis.PastUnits(points);
      } else {
        axis.PastDoubles(points, expected);
      }
      point += points;
    }
  }
}

// A walk entirely in runs from its second binade on: the points come from the integers, and
// still equal the additions'.
TEST(LinePointsTest, LongWalksGoInRuns) {
  const double length = std::sqrt(639.0 * 639.0 + 300.0 * 300.0);
  const double dx = 639.0 / length, dy = 300.0 / length;
  const Recorder recorder = Walk(0, 100, dx, dy, static_cast<int64_t>(length) + 1);
  EXPECT_EQ(recorder.points, ReferenceWalk(0, 100, dx, dy, static_cast<int64_t>(length) + 1));
  EXPECT_GT(recorder.fromRuns, static_cast<int64_t>(recorder.points.size()) * 9 / 10);
  // Every direction of a 640 x 480 screen's full-width lines, as the 2D bench draws them.
  for (int i = 0; i < 480; ++i) {
    const double ddy = (i * 7) % 480 - i % 480;
    const double l = std::sqrt(639.0 * 639.0 + ddy * ddy);
    EXPECT_SAME_WALK(0.0, static_cast<double>(i % 480), 639.0 / l, ddy / l, static_cast<int64_t>(l) + 1);
  }
}

// ---- Crafted cases ----

// A tie rounds each sum to the even neighbour: from an odd value the first sum goes up or down
// by parity, from an even one every sum moves by the same even number of units.
TEST(LinePointsTest, TiesGoToTheEvenNeighbour) {
  // In [1, 2) the spacing is 2^-52, and 2^-2 + 2^-53 is 2^50 + 1/2 of it: every sum is a tie.
  const double tie = 0.25 + std::ldexp(1.0, -53);
  for (const double start : {1.0, 1.0 + std::ldexp(1.0, -52), 1.5, 1.75 - std::ldexp(1.0, -52)}) {
    EXPECT_SAME_WALK(start, start, tie, -tie, 8);
  }
  // Ties in a binade with many steps: 2^12 + 1/2 units of [1, 2), then 2^11 + 1/4 in [2, 4).
  const double halfTie = std::ldexp(1.0, -40) + std::ldexp(1.0, -53);
  for (const double start : {1.0, 1.0 + std::ldexp(1.0, -52), 2.0 - 3000 * std::ldexp(1.0, -40)}) {
    EXPECT_SAME_WALK(start, 5.0, halfTie, 0.0, 6000);
    EXPECT_SAME_WALK(5.0, start, 0.0, halfTie, 6000);
    EXPECT_SAME_WALK(start + 1, start + 1, -halfTie, halfTie, 6000);
  }
  // A step a hair off a tie either way is no tie.
  for (const double step : {std::nextafter(halfTie, 0.0), std::nextafter(halfTie, 1.0)}) {
    EXPECT_SAME_WALK(1.0, 1.0, step, -step, 6000);
  }
}

TEST(LinePointsTest, BinadeCrossingsAreRealAdditions) {
  // Down onto 2 exactly, and past it: a sum just under 2 rounds to the finer spacing below, where
  // the units of [2, 4) would round it to 2. From 2 + 3u by -3.4u: 2 - u/2, not 2.
  const double u = std::ldexp(1.0, -51);  // the spacing of [2, 4)
  for (const double step : {-3 * u, -3.4 * u, -3.5 * u, -3.6 * u, -2.6 * u, -0.6 * u, -0.4 * u}) {
    for (int64_t k = 0; k < 8; ++k) {
      const double start = 2 + static_cast<double>(k) * u;
      EXPECT_SAME_WALK(start, start, step, step, 40);
      EXPECT_SAME_WALK(start, 7.0, step, 0.0, 40);
    }
  }
  // Up onto and across powers of two, from just under each, by steps that land on them exactly
  // and that straddle them.
  for (int e = -6; e <= 11; ++e) {
    const double power = std::ldexp(1.0, e), below = Ulp(power / 2);
    for (const double step : {below, 2 * below, 3 * below, 2.5 * below, 0.75 * below, 1.5 * below}) {
      for (int64_t k = 1; k < 6; ++k) {
        const double start = power - static_cast<double>(k) * below;
        EXPECT_SAME_WALK(start, power + static_cast<double>(k) * below, step, -step, 20);
      }
    }
  }
  // Whole steps along the axes and diagonals through every binade up to 2^20.
  EXPECT_SAME_WALK(0.0, 0.0, 1.0, 0.0, 1 << 20);
  EXPECT_SAME_WALK(0.0, 1e6, std::sqrt(0.5), -std::sqrt(0.5), 1 << 20);
}

TEST(LinePointsTest, ZeroNegativeAndSubnormalValues) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_SAME_WALK(0.0, -0.0, 0.6, -0.8, 50);
  EXPECT_SAME_WALK(-0.0, 0.0, 0.0, 0.0, 50);
  EXPECT_SAME_WALK(-3.5, -2.25, 0.6, 0.8, 50);        // crossing zero
  EXPECT_SAME_WALK(3.5, 2.25, -0.6, -0.8, 50);        // crossing it the other way
  EXPECT_SAME_WALK(-0.5, 3.0, 1e-3, 0.9999995, 400);  // just left of the first column a long while
  EXPECT_SAME_WALK(tiny, 5 * tiny, tiny, 3 * tiny, 100);
  EXPECT_SAME_WALK(1e-310, 2.0, 1e-300, 0.5, 100);
  EXPECT_SAME_WALK(2.0, 3.0, 1e-300, tiny, 100);                 // steps that round away entirely
  EXPECT_SAME_WALK(2.0, 3.0, Ulp(2.0) / 2, -Ulp(3.0) / 2, 100);  // the same, as ties to even
}

// ---- Lines and ellipse segments drawn ----

struct Canvas {
  std::vector<uint8_t> pixels;
  LinePixels target;
  Canvas(int32_t width, int32_t height, int32_t bytes) {
    const int32_t pitch = width * bytes + 8;  // rows with a gap after them
    pixels.assign(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height), 0);
    target = {pixels.data(), pitch, width, height, bytes};
  }
};

void DrawWithRuns(const LinePixels& target, double x1, double y1, double x2, double y2, uint32_t pixel) {
  LineSteps steps;
  if (LineStepsOnSurface(x1, y1, x2, y2, target.width, target.height, steps))
    PutLinePoints(target, steps, pixel);
}

// Draws the line both ways on a cleared pair of canvases; true when the pixels are the same.
bool SameLine(Canvas& expected, Canvas& actual, double x1, double y1, double x2, double y2) {
  std::fill(expected.pixels.begin(), expected.pixels.end(), uint8_t{0});
  std::fill(actual.pixels.begin(), actual.pixels.end(), uint8_t{0});
  ReferenceDrawLine(expected.target, x1, y1, x2, y2, 0xA5C3E1u);
  DrawWithRuns(actual.target, x1, y1, x2, y2, 0xA5C3E1u);
  return expected.pixels == actual.pixels;
}

class LineDrawingTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(LineDrawingTest, RandomLinesDrawTheReferencePixels) {
  const int32_t bytes = GetParam();
  Random random(7 + static_cast<uint64_t>(bytes));
  for (const auto& size : {std::pair{640, 480}, std::pair{61, 47}}) {
    const int32_t width = size.first, height = size.second;  // locals the lambda below can capture
    Canvas expected(width, height, bytes), actual(width, height, bytes);
    const double w = width, h = height;
    const auto end = [&](int kind) -> std::pair<double, double> {
      switch (kind) {
        case 0:  // whole, on the surface or near it
          return {static_cast<double>(random.Integer(-20, width + 20)),
                  static_cast<double>(random.Integer(-20, height + 20))};
        case 1:  // fractional
          return {random.Uniform(-5, w + 5), random.Uniform(-5, h + 5)};
        case 2:  // millions of pixels away
          return {static_cast<double>(random.Integer(-5000000, 5000000)),
                  static_cast<double>(random.Integer(-5000000, 5000000))};
        default:  // negative
          return {static_cast<double>(random.Integer(-300, 0)), static_cast<double>(random.Integer(-300, 0))};
      }
    };
    for (int i = 0; i < (width > 100 ? 250 : 600); ++i) {
      auto [x1, y1] = end(static_cast<int>(random.Integer(0, 3)));
      auto [x2, y2] = end(static_cast<int>(random.Integer(0, 3)));
      switch (random.Integer(0, 7)) {
        case 0:
          y2 = y1;  // horizontal
          break;
        case 1:
          x2 = x1;  // vertical
          break;
        case 2:
          x2 = x1, y2 = y1;  // no length
          break;
        case 3:
          x2 = x1 + random.Uniform(-3, 3), y2 = y1 + random.Uniform(-3, 3);  // very short
          break;
        case 4:
          x2 = x1 + static_cast<double>(random.Integer(-3, 3));  // steep
          break;
        case 5:
          y2 = y1 + static_cast<double>(random.Integer(-3, 3));  // shallow
          break;
        default:
          break;
      }
      EXPECT_TRUE(SameLine(expected, actual, x1, y1, x2, y2))
          << std::hexfloat << width << " x " << height << ": (" << x1 << ", " << y1 << ") to (" << x2 << ", "
          << y2 << ")";
    }
  }
}

// The segments ELLIPSE draws: fractional ends from sines and cosines, of every length.
TEST_P(LineDrawingTest, EllipseSegmentsDrawTheReferencePixels) {
  const int32_t bytes = GetParam();
  Random random(11 + static_cast<uint64_t>(bytes));
  Canvas expected(200, 150, bytes), actual(200, 150, bytes);
  for (int i = 0; i < 40; ++i) {
    const double cx = static_cast<double>(random.Integer(-100, 300)) + 0.5;
    const double cy = static_cast<double>(random.Integer(-100, 250)) + 0.5;
    const auto rx = static_cast<double>(static_cast<float>(random.Uniform(0, random.OneIn(2) ? 40 : 3000)));
    const auto ry = static_cast<double>(static_cast<float>(random.Uniform(0, random.OneIn(2) ? 40 : 3000)));
    double previousX = cx + rx, previousY = cy;
    for (double a = -0.06; a <= 6.33; a += 0.0628) {
      const double x = cx + std::cos(a) * rx, y = cy + std::sin(a) * ry;
      EXPECT_TRUE(SameLine(expected, actual, previousX, previousY, x, y))
          << std::hexfloat << "(" << previousX << ", " << previousY << ") to (" << x << ", " << y << ")";
      previousX = x;
      previousY = y;
    }
  }
}

// A line whose visible steps are counted past 2^53, where adding 1 to a double no longer moves
// it: the walk ends, and what it draws stays on the line's row.
TEST(LinePointsTest, StepsCountedPast2To53End) {
  Canvas canvas(64, 48, 4);
  DrawWithRuns(canvas.target, -1e20, 10, 1e20, 10, 0xFFFFFFu);
  DrawWithRuns(canvas.target, -1e19, 20.5, 3e19, 20.5, 0xFFFFFFu);
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, canvas.pixels.data() + y * canvas.target.pitch + x * 4, 4);
      if (y != 10 && y != 20) {
        EXPECT_EQ(pixel, 0u) << x << ", " << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PixelWidths, LineDrawingTest, ::testing::Values(2, 3, 4),
                         [](const ::testing::TestParamInfo<int32_t>& param) {
                           return std::to_string(param.param * 8) + "Bits";
                         });

}  // namespace
}  // namespace qm::test
