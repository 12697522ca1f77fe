// The layer III hybrid filter bank (ISO/IEC 11172-3 2.4.3.4.10): alias reduction between long
// subbands, the IMDCT (18 values to 36, or three windows of 6 to 12 for short blocks) with the
// window of the block type, overlap-add with the previous granule, and frequency inversion.
#include <algorithm>
#include <cstring>

#include "audio/mpeg/mpeg_layer3_internal.h"
#include "audio/mpeg/mpeg_tables.h"

namespace qm::audio::mpeg {
namespace {

// Butterflies across each subband boundary from `firstBoundary` to `lastBoundary` (inclusive).
void ReduceAliasing(float* spectrum, int firstBoundary, int lastBoundary) {
  const MpegTables& t = Tables();
  for (int sb = firstBoundary; sb <= lastBoundary; ++sb) {
    float* upper = spectrum + 18 * sb;
    for (int i = 0; i < 8; ++i) {
      const float below = upper[-1 - i], above = upper[i];
      upper[-1 - i] =
          below * t.aliasCs[static_cast<std::size_t>(i)] - above * t.aliasCa[static_cast<std::size_t>(i)];
      upper[i] =
          above * t.aliasCs[static_cast<std::size_t>(i)] + below * t.aliasCa[static_cast<std::size_t>(i)];
    }
  }
}

// Short-block values come band by band, window by window; the IMDCT takes each subband's six
// values per window interleaved: frequency f of window w goes to 3f + w.
void ReorderShort(const float* spectrum, int rateIndex, int firstBand, float* reordered) {
  const auto& edges = Bands(rateIndex).shortBands;
  for (int band = firstBand; band < 13; ++band) {
    const int start = edges[static_cast<std::size_t>(band)];
    const int width = edges[static_cast<std::size_t>(band) + 1] - start;
    for (int w = 0; w < 3; ++w) {
      const float* from = spectrum + 3 * start + w * width;
      for (int j = 0; j < width; ++j) reordered[3 * (start + j) + w] = from[j];
    }
  }
}

void LongImdct(const float* in, int blockType, float* overlap, float* out) {
  const MpegTables& t = Tables();
  const float* window = t.imdctWindows[static_cast<std::size_t>(blockType)].data();
  // The outputs mirror: x[17 - i] = -x[i] and x[35 - i] = x[18 + i]; u holds x[0..8] and x[18..26].
  // The rows hold 36 values, the last 18 zero: 20 are taken, as five sums of four, each named so
  // that it stays in a register.
  Float4 s0 = {}, s1 = {}, s2 = {}, s3 = {}, s4 = {};
  for (int k = 0; k < 18; ++k) {
    Float4 c[5];
    std::memcpy(c, t.cos36[static_cast<std::size_t>(k)].data(), sizeof c);
    s0 += in[k] * c[0];
    s1 += in[k] * c[1];
    s2 += in[k] * c[2];
    s3 += in[k] * c[3];
    s4 += in[k] * c[4];
  }
  alignas(32) float u[20];
  const Float4 sums[5] = {s0, s1, s2, s3, s4};
  std::memcpy(u, sums, sizeof u);
  alignas(32) float x[36];
  for (int i = 0; i < 9; ++i) {
    x[i] = u[i];
    x[17 - i] = -u[i];
    x[18 + i] = u[9 + i];
    x[35 - i] = u[9 + i];
  }
  for (int i = 0; i < 18; ++i) out[i] = x[i] * window[i] + overlap[i];
  for (int i = 0; i < 18; ++i) overlap[i] = x[18 + i] * window[18 + i];
}

void ShortImdct(const float* in, float* overlap, float* out) {
  const MpegTables& t = Tables();
  const float* window = t.imdctWindows[2].data();
  alignas(32) float z[36] = {};
  for (int w = 0; w < 3; ++w) {
    alignas(32) float y[12] = {};
    for (int k = 0; k < 6; ++k) {
      const float value = in[3 * k + w];
      const float* row = t.cos12[static_cast<std::size_t>(k)].data();
      for (int i = 0; i < 12; ++i) y[i] += value * row[i];
    }
    for (int i = 0; i < 12; ++i) z[6 + 6 * w + i] += y[i] * window[i];
  }
  for (int i = 0; i < 18; ++i) out[i] = z[i] + overlap[i];
  std::memcpy(overlap, z + 18, 18 * sizeof(float));
}

}  // namespace

void HybridSynthesis(const GranuleChannel& gc, int rateIndex, float* spectrum, int nonZero,
                     std::array<std::array<float, 18>, 32>& overlap,
                     std::array<std::array<float, 32>, 18>& output) {
  const bool shortBlocks = gc.ShortBlocks();
  const int longSubbands = !shortBlocks ? 32 : gc.mixed ? 2 : 0;
  // Subbands above the last non-zero value (and its alias partner) only release their overlap.
  // Short-block values are counted in band-window order, which the reordering spreads upwards:
  // there every subband is transformed.
  const int active = shortBlocks ? 32 : std::min(32, (nonZero + 17) / 18 + 1);
  alignas(32) float reordered[576];
  if (shortBlocks) {
    std::memcpy(reordered, spectrum, sizeof reordered);
    ReorderShort(spectrum, rateIndex, gc.mixed ? 3 : 0, reordered);
  }
  if (longSubbands > 1) ReduceAliasing(spectrum, 1, std::min(longSubbands, active) - 1);
  const int longType = shortBlocks ? 0 : gc.blockType;
  for (int sb = 0; sb < 32; ++sb) {
    float* lapped = overlap[static_cast<std::size_t>(sb)].data();
    float time[18];
    if (sb >= active) {
      std::memcpy(time, lapped, sizeof time);
      std::fill(lapped, lapped + 18, 0.0f);
    } else if (sb < longSubbands) {
      LongImdct(spectrum + 18 * sb, longType, lapped, time);
    } else {
      ShortImdct(reordered + 18 * sb, lapped, time);
    }
    const bool invert = sb & 1;
    for (int slot = 0; slot < 18; ++slot) {
      output[static_cast<std::size_t>(slot)][static_cast<std::size_t>(sb)] =
          (invert && (slot & 1)) ? -time[slot] : time[slot];
    }
  }
}

}  // namespace qm::audio::mpeg
