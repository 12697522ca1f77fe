// The codec table and its five calls.
#include "audio/wave_codecs.h"

#include <cstring>
#include <new>

#include "audio/wave_codec_internal.h"

namespace qm::audio {
namespace {

// The codecs, tried in this order; the first that accepts a format decodes it.
const WaveCodec* const* Codecs() {
  // Built once on first call. The order matters because CodecFor takes the first codec that
  // accepts a format, and the null entry ends the walk.
  static const WaveCodec* const table[] = {&ImaAdpcmCodec(), &MsAdpcmCodec(), &ALawCodec(),
                                           &MuLawCodec(),    &WidePcmCodec(), nullptr};
  return table;
}

// Zero channels, rate or block align are refused before any codec sees the format. A zero block
// align would divide by zero in CodecStreamSize and ConvertCodecChunk. Rates above the int range
// are refused because PcmFormat holds the rate as int.
const WaveCodec* CodecFor(const WaveFormat& format) {
  if (format.channels == 0 || format.samplesPerSecond == 0 || format.blockAlign == 0) return nullptr;
  if (format.samplesPerSecond > 0x7fffffffu) return nullptr;
  for (const WaveCodec* const* codec = Codecs(); *codec != nullptr; ++codec)
    if ((*codec)->accepts(format)) return *codec;
  return nullptr;
}

// Answers 0 when the two bytes lie past the end of the extra, so a short extra never reads out of
// bounds.
uint16_t U16At(const std::vector<uint8_t>& bytes, std::size_t at) {
  return at + 1 < bytes.size() ? static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8) : 0;
}

// Makes a stream and lets its codec check and fill it; null when the numbers are impossible.
CodecStream* PreparedStream(const WaveFormat& format) {
  const WaveCodec* codec = CodecFor(format);
  if (codec == nullptr) return nullptr;
  auto* stream = new (std::nothrow) CodecStream;
  if (stream == nullptr) return nullptr;
  stream->codec = codec;
  stream->format = format;
  stream->sourceChannels = format.channels;
  stream->pcm.bits = 16;
  // Output is capped at two channels, the limit MixFrameDown writes. The codec's prepare may still
  // change pcm and must set framesPerBlock.
  stream->pcm.channels = format.channels >= 2 ? 2 : 1;
  stream->pcm.samplesPerSecond = static_cast<int>(format.samplesPerSecond);
  // A frames-per-block of zero or less is refused here because CodecStreamSize multiplies by it.
  if (!codec->prepare(*stream) || stream->framesPerBlock <= 0) {
    delete stream;
    return nullptr;
  }
  return stream;
}

}  // namespace

WaveFormat ParseWaveFormat(const uint8_t* bytes, std::size_t size) {
  WaveFormat format;
  if (bytes == nullptr || size < 16) return format;
  auto u16 = [&](std::size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
  auto u32 = [&](std::size_t at) {
    return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
  };
  format.tag = u16(0);
  format.channels = u16(2);
  format.samplesPerSecond = u32(4);
  format.averageBytesPerSecond = u32(8);
  format.blockAlign = u16(12);
  format.bitsPerSample = u16(14);
  if (size >= 18) {
    const std::size_t extraSize = u16(16);
    // The extra is cut to what the block holds. For example, a 20-byte block that claims 32 extra
    // bytes keeps 2.
    const std::size_t held = size - 18 < extraSize ? size - 18 : extraSize;
    format.extra.assign(bytes + 18, bytes + 18 + held);
  }
  return format;
}

bool IsPlainPcm(const WaveFormat& format) {
  return format.tag == kWaveFormatPcm && (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
         (format.channels == 1 || format.channels == 2) &&
         format.blockAlign == format.channels * format.bitsPerSample / 8;
}

uint16_t EffectiveSampleTag(const WaveFormat& format) {
  if (format.tag == kWaveFormatPcm || format.tag == kWaveFormatFloat) return format.tag;
  // The extensible format's sub-format GUID starts with the plain tag, at offset 6 of the extra.
  if (format.tag == kWaveFormatExtensible && format.extra.size() >= 22) {
    static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (std::memcmp(format.extra.data() + 8, kGuidTail, sizeof kGuidTail) != 0) return 0;
    const uint16_t sub = U16At(format.extra, 6);
    if (sub == kWaveFormatPcm || sub == kWaveFormatFloat) return sub;
  }
  return 0;
}

void MixFrameDown(const int32_t* values, int channels, int outChannels, uint8_t* out) {
  if (channels <= 2) {
    for (int c = 0; c < outChannels; ++c) Put16(out + 2 * c, values[c < channels ? c : 0]);
    return;
  }
  int64_t sums[2] = {0, 0};
  int counts[2] = {0, 0};
  for (int c = 0; c < channels; ++c) {
    // Channel parity picks the side. With 3 channels of 100, 200 and 301, left is (100+301)/2 =
    // 200 (integer division truncates) and right is 200.
    sums[c & 1] += values[c];
    ++counts[c & 1];
  }
  Put16(out, static_cast<int32_t>(sums[0] / counts[0]));
  Put16(out + 2, static_cast<int32_t>(sums[1] / counts[1]));
}

void CodecStreamCloser::operator()(CodecStream* stream) const { delete stream; }

bool SuggestPcmFormat(const WaveFormat& format, PcmFormat& pcm) {
  CodecStreamHandle stream(PreparedStream(format));
  if (!stream) return false;
  pcm = stream->pcm;
  return true;
}

CodecStreamHandle OpenCodecStream(const WaveFormat& format) {
  return CodecStreamHandle(PreparedStream(format));
}

std::size_t CodecStreamSize(const CodecStream& stream, std::size_t sourceBytes) {
  const std::size_t block = stream.format.blockAlign;
  // Whole blocks give framesPerBlock frames each, and the leftover bytes are counted by the codec.
  // With a block align of 36, 64 frames per block and 100 bytes, that is 2*64 = 128 frames plus
  // the frames for 28 bytes; stereo output then takes 4 bytes per frame.
  const std::size_t frames = sourceBytes / block * static_cast<std::size_t>(stream.framesPerBlock) +
                             stream.codec->partialFrames(stream, sourceBytes % block);
  return frames * static_cast<std::size_t>(stream.pcm.channels) * 2;
}

std::size_t CodecBlockBytes(const CodecStream& stream) { return stream.format.blockAlign; }

bool ConvertCodecChunk(CodecStream& stream, const uint8_t* source, std::size_t sourceBytes, bool last,
                       uint8_t* destination, std::size_t& destinationBytes, std::size_t& sourceUsed) {
  const std::size_t room = destinationBytes;
  destinationBytes = 0;
  sourceUsed = 0;
  const std::size_t block = stream.format.blockAlign;
  const std::size_t whole = sourceBytes / block * block;
  const std::size_t taken = last ? sourceBytes : whole;
  // The room is checked before anything is decoded, so a chunk that is too large writes nothing
  // and reports 0 bytes made and 0 used.
  if (CodecStreamSize(stream, taken) > room) return false;
  bool ok = true;
  // Whole blocks and the trailing partial block go to separate decode calls, because a decoder
  // takes only whole blocks or a single partial block. The partial block is written right after
  // the frames already made.
  std::size_t frames = stream.codec->decode(stream, source, whole, destination, ok);
  const std::size_t frameBytes = static_cast<std::size_t>(stream.pcm.channels) * 2;
  if (ok && taken > whole)
    frames +=
        stream.codec->decode(stream, source + whole, taken - whole, destination + frames * frameBytes, ok);
  if (!ok) return false;
  destinationBytes = frames * frameBytes;
  // Unless `last` is set, the partial block's bytes are not counted as used, so the caller must
  // pass them again at the start of the next chunk.
  sourceUsed = taken;
  return true;
}

}  // namespace qm::audio
