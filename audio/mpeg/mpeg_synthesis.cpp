// The polyphase synthesis filter bank (ISO/IEC 11172-3 annex A, figure A.2): per time slot the
// 32 subband values are matrixed into 64 values kept in a ring of 16 slots, and the output is the
// window applied across the ring, rounded and clipped to 16 bits.

#include <cmath>
#include <cstring>

#include "audio/mpeg/mpeg_internal.h"
#include "audio/mpeg/mpeg_tables.h"
#include "platform/processor_features.h"

namespace qm::audio::mpeg {
namespace {

// V[i] = sum_k S[k] cos((16 + i)(2k + 1) pi / 64), i = 0..63, from the 32-point cosine transform
// X[m] = sum_k S[k] cos(m (2k + 1) pi / 64): V[i] = X[16 + i] for i <= 16, -X[48 - i] up to 48 and
// -X[i - 48] above (X[32] is 0). The transform folds S twice: the even outputs of a cosine
// transform are a half-size transform of the folded sums, the odd outputs a half-size matrix of
// the folded differences.
[[gnu::always_inline]] inline void Matrix(const float* subbands, float* v) {
  const MpegTables& t = Tables();
  alignas(32) float sums[16], differences[16];
  for (int k = 0; k < 16; ++k) {
    sums[k] = subbands[k] + subbands[31 - k];
    differences[k] = subbands[k] - subbands[31 - k];
  }
  alignas(32) float odd32[16] = {};
  for (int k = 0; k < 16; ++k) {
    const float* row = t.matrixOdd32[static_cast<std::size_t>(k)].data();
    for (int r = 0; r < 16; ++r) odd32[r] += differences[k] * row[r];
  }
  alignas(32) float odd16[8] = {}, even8[8] = {};
  for (int k = 0; k < 8; ++k) {
    const float sum = sums[k] + sums[15 - k], difference = sums[k] - sums[15 - k];
    const float* oddRow = t.matrixOdd16[static_cast<std::size_t>(k)].data();
    const float* evenRow = t.matrixEven8[static_cast<std::size_t>(k)].data();
    for (int q = 0; q < 8; ++q) {
      odd16[q] += difference * oddRow[q];
      even8[q] += sum * evenRow[q];
    }
  }
  alignas(32) float x[32];
  for (int r = 0; r < 16; ++r) x[2 * r + 1] = odd32[r];
  for (int q = 0; q < 8; ++q) {
    x[4 * q] = even8[q];
    x[4 * q + 2] = odd16[q];
  }
  for (int i = 0; i < 16; ++i) v[i] = x[16 + i];
  v[16] = 0.0f;
  for (int i = 17; i <= 48; ++i) v[i] = -x[48 - i];
  for (int i = 49; i < 64; ++i) v[i] = -x[i - 48];
}

// Rounds to the nearest integer (halves away from zero) and clips to 16 bits.
// (The values are always finite: every factor of the decoder is bounded.)
inline std::int16_t RoundAndClip(float value) {
  value = value < -32768.0f ? -32768.0f : value;
  value = value > 32767.0f ? 32767.0f : value;
  return static_cast<std::int16_t>(static_cast<int>(value + (value < 0.0f ? -0.5f : 0.5f)));
}

// The synthesis of one slot, written once and built twice below (the plain processor's and
// AVX2's, where the matrixing and window loops take eight values per step instead of four).
[[gnu::always_inline]] inline void SynthesizeSlotWith(MpegDecoderState& state, const float* const* subbands,
                                                      int channels, std::int16_t* output) {
  const auto& window = Tables().synthesisWindow;
  const int newest = state.synthesisOffset;
  alignas(32) float sums[2][32] = {};
  for (int ch = 0; ch < channels; ++ch) {
    auto& ring = state.synthesis[static_cast<std::size_t>(ch)];
    Matrix(subbands[ch], ring[static_cast<std::size_t>(newest)].data());
    // Tap t takes the slot t steps old: its first 32 values for even t, its last 32 for odd t.
    // Eight outputs at a time run through all taps, so their sums stay in one register.
    const float* taps[16];
    for (int tap = 0; tap < 16; ++tap)
      taps[tap] = ring[static_cast<std::size_t>((newest + tap) & 15)].data() + ((tap & 1) ? 32 : 0);
    for (int j0 = 0; j0 < 32; j0 += 8) {
      Float8 sum = {};
      for (int tap = 0; tap < 16; ++tap) {
        Float8 v, d;
        std::memcpy(&v, taps[tap] + j0, sizeof v);
        std::memcpy(&d, window.data() + 32 * tap + j0, sizeof d);
        sum += v * d;
      }
      std::memcpy(sums[ch] + j0, &sum, sizeof sum);
    }
  }
  if (channels == 1) {
    for (int j = 0; j < 32; ++j) output[j] = RoundAndClip(sums[0][j]);
  } else {
    for (int j = 0; j < 32; ++j) {
      output[2 * j] = RoundAndClip(sums[0][j]);
      output[2 * j + 1] = RoundAndClip(sums[1][j]);
    }
  }
  state.synthesisOffset = (newest + 15) & 15;
}

void SynthesizeSlotPlain(MpegDecoderState& state, const float* const* subbands, int channels,
                         std::int16_t* output) {
  SynthesizeSlotWith(state, subbands, channels, output);
}

[[gnu::target("avx2")]] void SynthesizeSlotAvx2(MpegDecoderState& state, const float* const* subbands,
                                                int channels, std::int16_t* output) {
  SynthesizeSlotWith(state, subbands, channels, output);
}

}  // namespace

void SynthesizeSlot(MpegDecoderState& state, const float* const* subbands, int channels,
                    std::int16_t* output) {
  using Routine = void (*)(MpegDecoderState&, const float* const*, int, std::int16_t*);
  static const Routine chosen = platform::ProcessorRunsAvx2() ? SynthesizeSlotAvx2 : SynthesizeSlotPlain;
  chosen(state, subbands, channels, output);
}

}  // namespace qm::audio::mpeg
