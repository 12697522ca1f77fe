// libFuzzer target for the WAV codecs, chunk by chunk. The first 8 bytes describe the format: the
// codec (byte 0 picks IMA ADPCM, Microsoft ADPCM, A-law, mu-law, PCM, float or extensible), the
// channels (byte 1), bits per sample (byte 2), block align (bytes 3-4), the extra size (byte 5)
// and the chunk length in blocks (byte 6); the extra bytes follow, then the data. The data is
// converted whole, then in chunks, each into a destination of exactly the size the codec
// announced, so a write past it trips the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/wave_codecs.h"

namespace {

constexpr uint16_t kTags[] = {qm::audio::kWaveFormatImaAdpcm,  qm::audio::kWaveFormatMsAdpcm,
                              qm::audio::kWaveFormatALaw,      qm::audio::kWaveFormatMuLaw,
                              qm::audio::kWaveFormatPcm,       qm::audio::kWaveFormatFloat,
                              qm::audio::kWaveFormatExtensible};
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kMaxData = 1 << 16;

void Convert(qm::audio::CodecStream& stream, const uint8_t* data, std::size_t size, std::size_t chunk) {
  std::size_t at = 0;
  while (at < size) {
    const std::size_t take = size - at < chunk ? size - at : chunk;
    const bool last = at + take == size;
    std::vector<uint8_t> destination(qm::audio::CodecStreamSize(stream, take));
    std::size_t made = destination.size(), used = 0;
    if (!qm::audio::ConvertCodecChunk(stream, data + at, take, last, destination.data(), made, used) ||
        used == 0)
      return;
    at += used;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  qm::audio::WaveFormat format;
  format.tag = kTags[data[0] % (sizeof kTags / sizeof kTags[0])];
  format.channels = data[1];
  format.samplesPerSecond = 22050;
  format.bitsPerSample = data[2];
  format.blockAlign = static_cast<uint16_t>(data[3] | data[4] << 8);
  const std::size_t extra = data[5];
  const std::size_t chunkBlocks = data[6] == 0 ? 1 : data[6];
  if (size < kHeaderBytes + extra) return 0;
  format.extra.assign(data + kHeaderBytes, data + kHeaderBytes + extra);
  const uint8_t* body = data + kHeaderBytes + extra;
  std::size_t bodySize = size - kHeaderBytes - extra;
  if (bodySize > kMaxData) bodySize = kMaxData;
  qm::audio::PcmFormat pcm;
  if (!qm::audio::SuggestPcmFormat(format, pcm)) return 0;
  qm::audio::CodecStreamHandle stream = qm::audio::OpenCodecStream(format);
  if (!stream) return 0;
  Convert(*stream, body, bodySize, bodySize == 0 ? 1 : bodySize);
  Convert(*stream, body, bodySize, chunkBlocks * qm::audio::CodecBlockBytes(*stream));
  return 0;
}
