// The polyphase synthesis filter bank (ISO/IEC 11172-3 annex A, figure A.2): per time slot the
// 32 subband values are matrixed into 64 values kept in a ring of 16 slots, and the output is the
// window applied across the ring, rounded and clipped to 16 bits.
#include <cmath>

#include "audio/mpeg/mpeg_internal.h"
#include "audio/mpeg/mpeg_tables.h"

namespace qm::audio::mpeg {
namespace {

// V[i] = sum_k S[k] cos((16 + i)(2k + 1) pi / 64), i = 0..63, from the 32-point cosine transform
// X[m] = sum_k S[k] cos(m (2k + 1) pi / 64): V[i] = X[16 + i] for i <= 16, -X[48 - i] up to 48 and
// -X[i - 48] above (X[32] is 0).
void Matrix(const float* subbands, float* v) {
  const auto& cosines = Tables().matrixing;
  alignas(32) float x[33] = {};
  for (int k = 0; k < 32; ++k) {
    const float s = subbands[k];
    if (s == 0.0f) continue;
    for (int m = 0; m < 32; ++m)
      x[m] += s * cosines[static_cast<std::size_t>(m)][static_cast<std::size_t>(k)];
  }
  for (int i = 0; i <= 16; ++i) v[i] = x[16 + i];
  for (int i = 17; i <= 48; ++i) v[i] = -x[48 - i];
  for (int i = 49; i < 64; ++i) v[i] = -x[i - 48];
}

std::int16_t RoundAndClip(float value) {
  if (!(value < 32767.0f)) return 32767;  // also NaN
  if (value <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(std::lrint(value));
}

}  // namespace

void SynthesizeSlot(MpegDecoderState& state, const float* const* subbands, int channels,
                    std::int16_t* output) {
  const auto& window = Tables().synthesisWindow;
  const int newest = state.synthesisOffset;
  for (int ch = 0; ch < channels; ++ch) {
    auto& ring = state.synthesis[static_cast<std::size_t>(ch)];
    // Transposed the matrix holds cos(m (2k+1) pi/64) at [m][k]; Matrix walks it by columns.
    Matrix(subbands[ch], ring[static_cast<std::size_t>(newest)].data());
    // Tap t takes the slot t steps old: its first 32 values for even t, its last 32 for odd t.
    alignas(32) float sum[32] = {};
    for (int tap = 0; tap < 16; ++tap) {
      const float* v = ring[static_cast<std::size_t>((newest + tap) & 15)].data() + ((tap & 1) ? 32 : 0);
      const float* d = window.data() + 32 * tap;
      for (int j = 0; j < 32; ++j) sum[j] += v[j] * d[j];
    }
    for (int j = 0; j < 32; ++j) output[j * channels + ch] = RoundAndClip(sum[j]);
  }
  state.synthesisOffset = (newest + 15) & 15;
}

}  // namespace qm::audio::mpeg
