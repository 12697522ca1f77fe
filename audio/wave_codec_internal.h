// What the codec table and its codecs share: the open conversion and each codec's entry.
#pragma once
#include <cstddef>
#include <cstdint>

#include "audio/wave_codecs.h"

namespace qm::audio {

struct WaveCodec;

class CodecStream {
 public:
  const WaveCodec* codec = nullptr;
  WaveFormat format;
  PcmFormat pcm;
  int sourceChannels = 0;  // channels in the file
  int framesPerBlock = 1;  // PCM frames one whole block gives
  // Microsoft ADPCM's predictor coefficient pairs, from the format's extra bytes.
  int coefficientCount = 0;
  int16_t coefficients[2 * 256] = {};
};

// One codec: which formats it takes, what it makes of a block, and its decoder. `decode` gets whole
// blocks, or one partial block at the end, writes little-endian 16-bit values (pcm.channels per
// frame) and answers the frames written; false in `ok` when a block is damaged.
struct WaveCodec {
  const char* name;
  bool (*accepts)(const WaveFormat& format);
  // Fills the stream's PCM format and frames per block; false when the numbers are impossible.
  bool (*prepare)(CodecStream& stream);
  // Frames that a partial block of `bytes` bytes gives.
  std::size_t (*partialFrames)(const CodecStream& stream, std::size_t bytes);
  std::size_t (*decode)(const CodecStream& stream, const uint8_t* source, std::size_t bytes, uint8_t* out,
                        bool& ok);
};

const WaveCodec& ImaAdpcmCodec();
const WaveCodec& MsAdpcmCodec();
const WaveCodec& ALawCodec();
const WaveCodec& MuLawCodec();
const WaveCodec& WidePcmCodec();

// The sample format of a PCM or float file, looking through an extensible format's sub-format:
// kWaveFormatPcm, kWaveFormatFloat, or 0 for anything else.
uint16_t EffectiveSampleTag(const WaveFormat& format);

// Writes one frame of `channels` values mixed to `outChannels` (1 or 2): up to two channels pass
// as they are; more are averaged, the even-numbered ones into the left, the odd into the right.
void MixFrameDown(const int32_t* values, int channels, int outChannels, uint8_t* out);

inline int16_t ClampTo16(int32_t value) {
  return static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

inline void Put16(uint8_t* at, int32_t value) {
  const auto bits = static_cast<uint16_t>(ClampTo16(value));
  at[0] = static_cast<uint8_t>(bits & 0xFF);
  at[1] = static_cast<uint8_t>(bits >> 8);
}

inline int16_t Read16(const uint8_t* at) { return static_cast<int16_t>(at[0] | at[1] << 8); }

}  // namespace qm::audio
