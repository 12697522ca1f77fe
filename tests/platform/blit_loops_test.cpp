// The lane loops of same-format copies (keyed and plain) against the plain pixel-by-pixel rule,
// with sixteen-byte lanes and, where the processor has them, thirty-two-byte lanes: rows narrower
// than a lane, odd widths, rows whose last lane overlaps the one before, starts at every offset
// within a lane, and keys whose transparent pixels sit on the lanes' edges.
#include "platform/display/blit_loops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qm::platform {
namespace {

// The rule every loop must follow: a plain copy moves the bytes as they are; a keyed one leaves
// the destination's pixel under a source pixel inside [keyLow, keyHigh] and writes any other held
// to the format's colour bits.
uint32_t Expected(uint32_t source, uint32_t destination, int bytes, bool keyed, uint32_t low, uint32_t high) {
  if (!keyed) return source;
  if (source >= low && source <= high) return destination;
  return bytes == 4 ? source & 0xFFFFFF : source;
}

uint32_t LoadPixel(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  std::memcpy(&v, p, static_cast<std::size_t>(bytes));
  return v;
}

// Source and destination rows of `pitch` bytes, the source's pixels a mix of key values and
// colours (with stray top bytes at 32 bits), the destination a pattern of its own.
struct Rows {
  static constexpr int kPitch = 80 * 4;
  static constexpr int kRows = 3;
  std::vector<uint8_t> src = std::vector<uint8_t>(kPitch * kRows);
  std::vector<uint8_t> dst = std::vector<uint8_t>(kPitch * kRows);
};

struct KeyCase {
  const char* name;
  bool keyed;
  uint32_t low, high;
  // Source pixel at column x of row y: `lane` is the pixels per sixteen-byte lane.
  uint32_t (*pixel)(int x, int y, int lane, int bytes);
};

uint32_t ColourAt(int x, int y, int bytes) {
  const uint32_t colour = 0x3000u + static_cast<uint32_t>(x * 97 + y * 13);
  return bytes == 4 ? colour | static_cast<uint32_t>(x & 3) << 24 : colour & 0xFFFF;
}

const KeyCase kKeyCases[] = {
    {"plain copy", false, 0, 0, [](int x, int y, int, int bytes) { return ColourAt(x, y, bytes); }},
    {"black key, every third pixel transparent", true, 0, 0,
     [](int x, int y, int, int bytes) { return (x + y) % 3 == 0 ? 0u : ColourAt(x, y, bytes); }},
    {"key on the first and last pixel of every lane", true, 0x1234, 0x1234,
     [](int x, int y, int lane, int bytes) {
       const int at = x % (2 * lane);  // the edges of sixteen- and thirty-two-byte lanes
       return at == 0 || at == lane - 1 || at == lane || at == 2 * lane - 1 ? 0x1234u : ColourAt(x, y, bytes);
     }},
    {"key range, values just outside it drawn", true, 0x2000, 0x20FF,
     [](int x, int, int, int) {
       const uint32_t values[] = {0x1FFF, 0x2000, 0x2080, 0x20FF, 0x2100};
       return values[x % 5];
     }},
    {"key range reaching the top of the pixel", true, 0xFF00, 0xFFFF,
     [](int x, int y, int, int bytes) { return x % 4 == 1 ? 0xFF80u : ColourAt(x, y, bytes); }},
    {"whole range transparent", true, 0, 0xFFFF,
     [](int x, int y, int, int bytes) {
       return bytes == 2 ? ColourAt(x, y, bytes) : 0x8000u + static_cast<uint32_t>(x);
     }},
    {"top byte counts against the key", true, 0x00123456, 0x00123456,
     [](int x, int, int, int bytes) {
       if (bytes == 2) return x % 2 ? 0x3456u : 0x3457u;
       return x % 2 ? 0x00123456u : 0x01123456u;  // only the first is transparent
     }},
};

// Blits a `width` x 2 part of the source starting at column `srcLeft` onto the destination at
// column `dstLeft`, row 1, and checks every destination byte.
void CheckBlit(const KeyCase& c, int bytes, int width, int srcLeft, int dstLeft) {
  const PixelFormat format = bytes == 2 ? PixelFormat::R5G6B5 : PixelFormat::X8R8G8B8;
  const int lane = 16 / bytes;
  Rows rows;
  for (int y = 0; y < Rows::kRows; ++y) {
    for (int x = 0; x < Rows::kPitch / bytes; ++x) {
      const uint32_t s = c.pixel(x, y, lane, bytes), d = 0xA000u + static_cast<uint32_t>(x * 7 + y);
      std::memcpy(&rows.src[static_cast<std::size_t>(y * Rows::kPitch + x * bytes)], &s,
                  static_cast<std::size_t>(bytes));
      std::memcpy(&rows.dst[static_cast<std::size_t>(y * Rows::kPitch + x * bytes)], &d,
                  static_cast<std::size_t>(bytes));
    }
  }
  const std::vector<uint8_t> before = rows.dst;
  BlitJob job;
  job.dst = rows.dst.data() + Rows::kPitch + dstLeft * bytes;
  job.dstPitch = Rows::kPitch;
  job.cols = width;
  job.rows = 2;
  job.src = rows.src.data();
  job.srcPitch = Rows::kPitch;
  job.srcLeft = srcLeft;
  job.srcTop = 0;
  job.srcW = job.fullW = width;
  job.srcH = job.fullH = 2;
  job.keyed = c.keyed;
  job.keyLow = c.low;
  job.keyHigh = c.high;
  BlitPixels(format, format, job);
  int wrong = 0;
  for (int y = 0; y < Rows::kRows; ++y) {
    for (int x = 0; x < Rows::kPitch / bytes; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * Rows::kPitch + x * bytes);
      const uint32_t old = LoadPixel(&before[at], bytes);
      uint32_t want = old;
      if (y >= 1 && x >= dstLeft && x < dstLeft + width) {
        const uint32_t s = LoadPixel(
            &rows.src[static_cast<std::size_t>((y - 1) * Rows::kPitch + (x - dstLeft + srcLeft) * bytes)],
            bytes);
        want = Expected(s, old, bytes, c.keyed, c.low, c.high);
      }
      const uint32_t got = LoadPixel(&rows.dst[at], bytes);
      if (got != want && ++wrong <= 3) {
        ADD_FAILURE() << c.name << ", " << bytes << " bytes, width " << width << ", from " << srcLeft
                      << " to " << dstLeft << ": pixel (" << x << "," << y << ") is " << got << " not "
                      << want;
      }
    }
  }
}

class LaneLoops : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !WideBlitLanesAvailable()) GTEST_SKIP() << "no 32-byte lanes on this processor";
    AllowWideBlitLanes(GetParam());
  }
  void TearDown() override { AllowWideBlitLanes(true); }
};

TEST_P(LaneLoops, KeyedAndPlainCopiesFollowThePixelByPixelRule) {
  for (const KeyCase& c : kKeyCases) {
    for (int bytes : {2, 4}) {
      for (int width : {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 47, 48, 63, 64, 65}) {
        for (int srcLeft : {0, 1, 3, 6}) {
          for (int dstLeft : {0, 1, 5}) CheckBlit(c, bytes, width, srcLeft, dstLeft);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lanes, LaneLoops, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& lanes) {
                           return std::string(lanes.param ? "Wide" : "Narrow");
                         });

}  // namespace
}  // namespace qm::platform
