// Interleaved 16-bit PCM of any channel count made into what the engine plays: mono stays mono,
// two channels stay as they are, more are mixed down to stereo (the even channels to the left,
// the odd ones to the right, averaged, which keeps front, side and back pairs on their sides).
#pragma once
#include <cstddef>
#include <cstdint>

namespace qm::audio {

// The channels the engine plays for `channels` channels: 1 or 2.
inline int PlayedChannels(int channels) { return channels == 1 ? 1 : 2; }

// Writes `frames` frames of PlayedChannels(channels) channels into `out`.
void DownmixFrames(const int16_t* in, int channels, std::size_t frames, int16_t* out);

}  // namespace qm::audio
