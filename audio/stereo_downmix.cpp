/*
 * Mixes interleaved 16-bit frames down: one or two channels are copied unchanged, while more are
 * summed by channel parity into 32-bit accumulators and each side is averaged.
 */
#include "audio/stereo_downmix.h"

#include <cstring>

namespace qm::audio {

void DownmixFrames(const int16_t* in, int channels, std::size_t frames, int16_t* out) {
  if (channels <= 2) {
    std::memmove(out, in, frames * static_cast<std::size_t>(channels) * sizeof(int16_t));
    return;
  }
  // With five channels, left averages channels 0, 2 and 4 (divisor 3) and right averages channels
  // 1 and 3 (divisor 2).
  const int left = (channels + 1) / 2, right = channels / 2;
  for (std::size_t f = 0; f < frames; ++f) {
    const int16_t* frame = in + f * static_cast<std::size_t>(channels);
    int32_t l = 0, r = 0;
    for (int c = 0; c < channels; ++c) (c % 2 == 0 ? l : r) += frame[c];
    out[2 * f] = static_cast<int16_t>(l / left);
    out[2 * f + 1] = static_cast<int16_t>(r / right);
  }
}

}  // namespace qm::audio
