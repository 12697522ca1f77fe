// The codec table that decodes the sound data of WAV files to PCM, behind five calls: suggest the
// PCM format a file's format decodes to, open a conversion, size its output, convert, close.
// Conversions are resumable chunk by chunk: a chunk of whole blocks (the file's block align)
// converts on its own, and the last chunk may end in a partial block.
//
// Codecs: IMA ADPCM, Microsoft ADPCM, A-law and mu-law (16-bit output); PCM of 24 and 32 bits and
// 32- or 64-bit float, also written as an extensible format, become 16-bit; any PCM of more than
// two channels is mixed down to stereo. 8- and 16-bit PCM of one or two channels needs no codec.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qm::audio {

inline constexpr uint16_t kWaveFormatPcm = 0x0001;
inline constexpr uint16_t kWaveFormatMsAdpcm = 0x0002;
inline constexpr uint16_t kWaveFormatFloat = 0x0003;
inline constexpr uint16_t kWaveFormatALaw = 0x0006;
inline constexpr uint16_t kWaveFormatMuLaw = 0x0007;
inline constexpr uint16_t kWaveFormatImaAdpcm = 0x0011;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// A file's "fmt " block: the 18-byte header and the extra bytes behind it.
struct WaveFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t averageBytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  std::vector<uint8_t> extra;  // cut to the bytes the chunk holds
};

// Reads the block as a "fmt " chunk holds it (a block under 16 bytes gives tag 0).
WaveFormat ParseWaveFormat(const uint8_t* bytes, std::size_t size);

// What PCM the sample gets: 8 or 16 bits, 1 or 2 channels.
struct PcmFormat {
  int bits = 16;
  int channels = 1;
  int samplesPerSecond = 0;
};

// True when the format is PCM the engine takes as it is (8 or 16 bits, one or two channels).
bool IsPlainPcm(const WaveFormat& format);

class CodecStream;
struct CodecStreamCloser {
  void operator()(CodecStream* stream) const;
};
using CodecStreamHandle = std::unique_ptr<CodecStream, CodecStreamCloser>;

// The PCM format the file's format decodes to; false when no codec takes it (error 10 for the
// caller), or its numbers are impossible (no channels, no rate, a block align too small).
bool SuggestPcmFormat(const WaveFormat& format, PcmFormat& pcm);
// A conversion from `format` to what SuggestPcmFormat suggested; null when none can be made.
CodecStreamHandle OpenCodecStream(const WaveFormat& format);
// The PCM bytes that `sourceBytes` bytes of the file's data give (a partial last block counted).
std::size_t CodecStreamSize(const CodecStream& stream, std::size_t sourceBytes);
// Converts `sourceBytes` bytes of whole blocks (and, when `last`, a partial block at the end) into
// `destination`. On entry `destinationBytes` is the room there, on return the bytes written;
// `sourceUsed` the source bytes taken (a partial block is left for the next chunk unless last).
// False when the data is damaged (an impossible block header) or the room is too small.
bool ConvertCodecChunk(CodecStream& stream, const uint8_t* source, std::size_t sourceBytes, bool last,
                       uint8_t* destination, std::size_t& destinationBytes, std::size_t& sourceUsed);
// The file's block align (the unit a chunk is made of).
std::size_t CodecBlockBytes(const CodecStream& stream);

}  // namespace qm::audio
