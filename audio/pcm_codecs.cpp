// The sample-by-sample codecs of WAV files: A-law and mu-law, and the PCM the engine does not take
// as it is (24- and 32-bit integers, float, and more than two channels), all made 16-bit.
#include <cmath>
#include <cstring>

#include "audio/wave_codec_internal.h"

namespace qm::audio {
namespace {

// Sizes the per-frame value arrays of both decoders; each Prepare rejects formats with more
// channels.
constexpr int kMaxChannels = 64;

// The G.711 expansions to 16-bit linear values.
int32_t ALawToLinear(uint8_t code) {
  // Example: 0xD5 becomes 0x80 after the XOR: segment 0, value 0 + 8, sign bit set, so +8; 0x55
  // becomes 0x00 and gives -8.
  code ^= 0x55;
  const int segment = (code & 0x70) >> 4;
  int32_t value = (code & 0x0F) << 4;
  // Segment 0 adds half a step; higher segments also add the leading 0x100 before the shift.
  // Segment 7, mantissa 15: (0xF0 + 0x108) << 6 = 32256.
  value += segment == 0 ? 8 : 0x108;
  if (segment > 1) value <<= segment - 1;
  return (code & 0x80) ? value : -value;
}

int32_t MuLawToLinear(uint8_t code) {
  // Codes are stored inverted. Example: 0x80 becomes 0x7F: (15 << 3) + 0x84 = 0xFC, shifted by 7
  // gives 32256, sign clear, so 32256 - 0x84 = 32124; 0xFF gives 0.
  code = static_cast<uint8_t>(~code);
  int32_t value = ((code & 0x0F) << 3) + 0x84;
  value <<= (code & 0x70) >> 4;
  return (code & 0x80) ? 0x84 - value : value - 0x84;
}

// A byte-per-sample format: the block is one frame of `channels` bytes.
bool CompandedPrepare(CodecStream& stream) {
  const WaveFormat& format = stream.format;
  // Exactly one byte per channel in each block.
  return format.bitsPerSample == 8 && format.channels <= kMaxChannels && format.blockAlign == format.channels;
}

// Answers 0 whatever the stream and byte count.
std::size_t NoPartialFrames(const CodecStream&, std::size_t) { return 0; }

template <int32_t (*Expand)(uint8_t)>
std::size_t CompandedDecode(const CodecStream& stream, const uint8_t* source, std::size_t bytes, uint8_t* out,
                            bool&) {
  const int channels = stream.sourceChannels;
  // Bytes left over after the last whole frame are not decoded; the frame count is returned.
  const std::size_t frames = bytes / static_cast<std::size_t>(channels);
  int32_t values[kMaxChannels];
  for (std::size_t frame = 0; frame < frames; ++frame) {
    for (int c = 0; c < channels; ++c)
      values[c] = Expand(source[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]);
    // Each output frame takes 2 bytes per output channel, so the output is 16-bit; MixFrameDown
    // maps the source channels onto the output count.
    MixFrameDown(values, channels, stream.pcm.channels,
                 out + frame * 2u * static_cast<std::size_t>(stream.pcm.channels));
  }
  return frames;
}

bool ALawAccepts(const WaveFormat& format) { return format.tag == kWaveFormatALaw; }
bool MuLawAccepts(const WaveFormat& format) { return format.tag == kWaveFormatMuLaw; }

// ---- Wide PCM and float.

int SampleBytes(const CodecStream& stream) { return stream.format.bitsPerSample / 8; }

bool WideAccepts(const WaveFormat& format) {
  // Integer PCM is taken only at depths that IsPlainPcm turns down; float only at 32 or 64 bits.
  const uint16_t tag = EffectiveSampleTag(format);
  if (tag == kWaveFormatPcm) {
    const int bits = format.bitsPerSample;
    return (bits == 8 || bits == 16 || bits == 24 || bits == 32) && !IsPlainPcm(format);
  }
  return tag == kWaveFormatFloat && (format.bitsPerSample == 32 || format.bitsPerSample == 64);
}

bool WidePrepare(CodecStream& stream) {
  const WaveFormat& format = stream.format;
  // Example: 6 channels of 24-bit need a blockAlign of 18.
  return format.channels <= kMaxChannels && format.blockAlign == format.channels * format.bitsPerSample / 8;
}

// One sample as a 16-bit value: integers rounded to their top 16 bits, floats scaled by 32768.
int32_t WideSample(const uint8_t* at, int bytes, bool isFloat) {
  if (isFloat) {
    double value = 0;
    if (bytes == 4) {
      float single;
      // Assembled little-endian whatever the host's byte order; memcpy then reinterprets the bits
      // as a float.
      const uint32_t bits = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                            static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
      std::memcpy(&single, &bits, 4);
      value = single;
    } else {
      uint64_t bits = 0;
      for (int i = 7; i >= 0; --i) bits = bits << 8 | at[i];
      std::memcpy(&value, &bits, 8);
    }
    // NaN is the only value that compares unequal to itself.
    if (!(value == value)) return 0;  // NaN is silence
    // Example: 0.5 gives 16384, and 1.0 gives 32768, which is clamped to 32767.
    const double scaled = std::nearbyint(value * 32768.0);
    return scaled > 32767.0 ? 32767 : (scaled < -32768.0 ? -32768 : static_cast<int32_t>(scaled));
  }
  switch (bytes) {
    case 1:
      // Example: 0 gives -32768 and 255 gives 32512.
      return (at[0] - 128) * 256;  // 8-bit PCM is unsigned
    case 2:
      return Read16(at);
    default: {
      // The top three bytes as a 24-bit value, rounded to 16 bits by the byte below them.
      const uint8_t* top = at + bytes - 3;
      // The bytes go into bits 8-31 so the 24-bit sign lands in bit 31, and the shift right by 8
      // sign-extends. For 32-bit samples, top skips the lowest byte.
      const int32_t value =
          static_cast<int32_t>(static_cast<uint32_t>(top[0]) << 8 | static_cast<uint32_t>(top[1]) << 16 |
                               static_cast<uint32_t>(top[2]) << 24) >>
          8;
      // Example: 0x1234C0 + 0x80 = 0x123540, shifted by 8 gives 0x1235, rounded up; 0x123456 gives
      // 0x1234.
      return ClampTo16((value + 128) >> 8);
    }
  }
}

std::size_t WideDecode(const CodecStream& stream, const uint8_t* source, std::size_t bytes, uint8_t* out,
                       bool&) {
  const int channels = stream.sourceChannels;
  const int sampleBytes = SampleBytes(stream);
  const bool isFloat = EffectiveSampleTag(stream.format) == kWaveFormatFloat;
  const std::size_t frameBytes = stream.format.blockAlign;
  const std::size_t frames = bytes / frameBytes;
  int32_t values[kMaxChannels];
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const uint8_t* at = source + frame * frameBytes;
    // Each channel's sample sits at c * sampleBytes inside the frame.
    for (int c = 0; c < channels; ++c) values[c] = WideSample(at + c * sampleBytes, sampleBytes, isFloat);
    MixFrameDown(values, channels, stream.pcm.channels,
                 out + frame * 2u * static_cast<std::size_t>(stream.pcm.channels));
  }
  return frames;
}

}  // namespace

// Fields in order: name, accepts, prepare, partial frames, decode.
const WaveCodec& ALawCodec() {
  static const WaveCodec codec{"A-law", ALawAccepts, CompandedPrepare, NoPartialFrames,
                               CompandedDecode<ALawToLinear>};
  return codec;
}

const WaveCodec& MuLawCodec() {
  static const WaveCodec codec{"mu-law", MuLawAccepts, CompandedPrepare, NoPartialFrames,
                               CompandedDecode<MuLawToLinear>};
  return codec;
}

const WaveCodec& WidePcmCodec() {
  static const WaveCodec codec{"wide PCM", WideAccepts, WidePrepare, NoPartialFrames, WideDecode};
  return codec;
}

}  // namespace qm::audio
