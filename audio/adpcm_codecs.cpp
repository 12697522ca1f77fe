// The two ADPCM codecs of WAV files. Each block starts afresh from its header, so blocks decode
// independently and a conversion resumes at any block boundary.
#include "audio/wave_codec_internal.h"

namespace qm::audio {
namespace {

// ---- IMA ADPCM: per channel a 4-byte header (first sample, step index), then groups of four
// bytes per channel, eight 4-bit codes each, low nibble first.

constexpr int kImaHeaderBytes = 4;
constexpr int kImaMaxStepIndex = 88;

constexpr int16_t kImaSteps[kImaMaxStepIndex + 1] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int32_t value = 0;
  int index = 0;

  int32_t Next(int code) {
    const int step = kImaSteps[index];
    int32_t difference = step >> 3;
    if (code & 4) difference += step;
    if (code & 2) difference += step >> 1;
    if (code & 1) difference += step >> 2;
    value += (code & 8) ? -difference : difference;
    value = ClampTo16(value);
    index += kImaIndexChange[code & 7];
    index = index < 0 ? 0 : (index > kImaMaxStepIndex ? kImaMaxStepIndex : index);
    return value;
  }
};

bool ImaAccepts(const WaveFormat& format) { return format.tag == kWaveFormatImaAdpcm; }

// Frames a block of `bytes` bytes holds: the header sample, then eight per group of four bytes.
std::size_t ImaFramesIn(std::size_t bytes, int channels) {
  const auto header = static_cast<std::size_t>(kImaHeaderBytes * channels);
  if (bytes < header) return 0;
  return 1 + (bytes - header) / (4u * static_cast<std::size_t>(channels)) * 8;
}

bool ImaPrepare(CodecStream& stream) {
  const WaveFormat& format = stream.format;
  if (format.bitsPerSample != 4 || format.channels > 2) return false;
  const std::size_t fits = ImaFramesIn(format.blockAlign, format.channels);
  if (fits == 0 || format.blockAlign % (4 * format.channels) != 0) return false;
  std::size_t frames = fits;
  if (format.extra.size() >= 2) {
    const std::size_t declared = static_cast<std::size_t>(format.extra[0] | format.extra[1] << 8);
    if (declared > 0 && declared < fits) frames = declared;
  }
  stream.framesPerBlock = static_cast<int>(frames);
  return true;
}

std::size_t ImaPartialFrames(const CodecStream& stream, std::size_t bytes) {
  const std::size_t frames = ImaFramesIn(bytes, stream.sourceChannels);
  return frames < static_cast<std::size_t>(stream.framesPerBlock)
             ? frames
             : static_cast<std::size_t>(stream.framesPerBlock);
}

// One block (whole or partial): false when a header's step index is impossible.
bool ImaBlock(const CodecStream& stream, const uint8_t* block, std::size_t bytes, std::size_t frames,
              uint8_t* out) {
  const int channels = stream.sourceChannels;
  ImaChannel state[2];
  for (int c = 0; c < channels; ++c) {
    const uint8_t* header = block + kImaHeaderBytes * c;
    state[c].value = Read16(header);
    state[c].index = header[2];
    if (state[c].index > kImaMaxStepIndex) return false;
    Put16(out + 2 * c, state[c].value);
  }
  // Each group holds eight codes per channel; a channel's codes go to every channels-th value.
  const uint8_t* data = block + kImaHeaderBytes * channels;
  const auto count = static_cast<std::size_t>(channels);
  const std::size_t available = bytes - static_cast<std::size_t>(kImaHeaderBytes * channels);
  for (std::size_t frame = 1, group = 0; frame < frames; frame += 8, ++group) {
    const std::size_t codes = frames - frame < 8 ? frames - frame : 8;
    if ((group + 1) * 4 * count > available) return false;  // frames never exceed the groups there are
    for (std::size_t c = 0; c < count; ++c) {
      const uint8_t* in = data + (group * count + c) * 4;
      uint8_t* at = out + 2 * (frame * count + c);
      for (std::size_t k = 0; k < codes; ++k, at += 2 * count) {
        Put16(at, state[c].Next((k & 1) ? in[k / 2] >> 4 : in[k / 2] & 0x0F));
      }
    }
  }
  return true;
}

// ---- Microsoft ADPCM: per channel a predictor number, a step and two starting samples, then
// 4-bit codes, high nibble first, the channels alternating.

constexpr int kMsHeaderBytes = 7;
constexpr int kMsMinStep = 16;
constexpr int kMsMaxStep = 1 << 21;  // its largest adaptation (x 768) still fits 32 bits
constexpr int kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                   768, 614, 512, 409, 307, 230, 230, 230};
// The seven standard coefficient pairs, used when a file declares none of its own.
constexpr int16_t kMsStandardCoefficients[14] = {256, 0,   512, -256, 0,    0,   192,
                                                 64,  240, 0,   460,  -208, 392, -232};
constexpr int kMaxCoefficientPairs = 256;

struct MsChannel {
  int32_t step = 0;
  int32_t sample1 = 0, sample2 = 0;
  int32_t coefficient1 = 0, coefficient2 = 0;

  int32_t Next(int code) {
    // Wide products: a hostile file's coefficients and samples can reach 2^31 together.
    const int64_t predicted = (int64_t{sample1} * coefficient1 + int64_t{sample2} * coefficient2) >> 8;
    const int64_t signedCode = code >= 8 ? code - 16 : code;
    const int64_t sum = predicted + signedCode * step;
    const int32_t value =
        ClampTo16(static_cast<int32_t>(sum > 65535 ? 65535 : (sum < -65536 ? -65536 : sum)));
    step = (kMsAdaptation[code] * step) >> 8;
    if (step < kMsMinStep) step = kMsMinStep;
    // A damaged block can grow the step without bound; beyond 2^21 every code but 0 saturates.
    if (step > kMsMaxStep) step = kMsMaxStep;
    sample2 = sample1;
    sample1 = value;
    return value;
  }
};

bool MsAccepts(const WaveFormat& format) { return format.tag == kWaveFormatMsAdpcm; }

std::size_t MsFramesIn(std::size_t bytes, int channels) {
  const auto header = static_cast<std::size_t>(kMsHeaderBytes * channels);
  if (bytes < header) return 0;
  return 2 + (bytes - header) * 2 / static_cast<std::size_t>(channels);
}

// The coefficient pairs: the file's own when its extra bytes hold them, else the standard seven.
bool MsReadCoefficients(CodecStream& stream) {
  const std::vector<uint8_t>& extra = stream.format.extra;
  std::size_t pairs = extra.size() >= 4 ? static_cast<std::size_t>(extra[2] | extra[3] << 8) : 0;
  if (pairs > kMaxCoefficientPairs) return false;
  if (pairs == 0 || extra.size() < 4 + 4 * pairs) {
    pairs = 7;
    for (std::size_t i = 0; i < 14; ++i) stream.coefficients[i] = kMsStandardCoefficients[i];
  } else {
    for (std::size_t i = 0; i < 2 * pairs; ++i) stream.coefficients[i] = Read16(extra.data() + 4 + 2 * i);
  }
  stream.coefficientCount = static_cast<int>(pairs);
  return true;
}

bool MsPrepare(CodecStream& stream) {
  const WaveFormat& format = stream.format;
  if (format.bitsPerSample != 4 || format.channels > 2) return false;
  const std::size_t fits = MsFramesIn(format.blockAlign, format.channels);
  if (fits == 0 || !MsReadCoefficients(stream)) return false;
  std::size_t frames = fits;
  if (format.extra.size() >= 2) {
    const std::size_t declared = static_cast<std::size_t>(format.extra[0] | format.extra[1] << 8);
    if (declared >= 2 && declared < fits) frames = declared;
  }
  stream.framesPerBlock = static_cast<int>(frames);
  return true;
}

std::size_t MsPartialFrames(const CodecStream& stream, std::size_t bytes) {
  const std::size_t frames = MsFramesIn(bytes, stream.sourceChannels);
  return frames < static_cast<std::size_t>(stream.framesPerBlock)
             ? frames
             : static_cast<std::size_t>(stream.framesPerBlock);
}

bool MsBlock(const CodecStream& stream, const uint8_t* block, std::size_t bytes, std::size_t frames,
             uint8_t* out) {
  const int channels = stream.sourceChannels;
  const auto count = static_cast<std::size_t>(channels);
  MsChannel state[2];
  for (std::size_t c = 0; c < count; ++c) {
    const int predictor = block[c];
    if (predictor >= stream.coefficientCount) return false;
    state[c].coefficient1 = stream.coefficients[2 * predictor];
    state[c].coefficient2 = stream.coefficients[2 * predictor + 1];
    state[c].step = Read16(block + count + 2 * c);
    state[c].sample1 = Read16(block + 3 * count + 2 * c);
    state[c].sample2 = Read16(block + 5 * count + 2 * c);
    Put16(out + 2 * c, state[c].sample2);
    if (frames > 1) Put16(out + 2 * (count + c), state[c].sample1);
  }
  const uint8_t* data = block + kMsHeaderBytes * channels;
  const std::size_t dataBytes = bytes - static_cast<std::size_t>(kMsHeaderBytes * channels);
  for (std::size_t code = 0; code < (frames - 2) * count; ++code) {
    if (code / 2 >= dataBytes) return false;
    const int nibble = (code & 1) ? data[code / 2] & 0x0F : data[code / 2] >> 4;
    Put16(out + 2 * (2 * count + code), state[code % count].Next(nibble));
  }
  return true;
}

// Both ADPCM kinds come in blocks of blockAlign bytes, each starting afresh; the last may be short.
// Decodes the blocks in turn, each by `decodeBlock`, and gives the frames written (0 on damage).
template <std::size_t (*partialFrames)(const CodecStream&, std::size_t),
          bool (*decodeBlock)(const CodecStream&, const uint8_t*, std::size_t, std::size_t, uint8_t*)>
std::size_t DecodeBlocks(const CodecStream& stream, const uint8_t* source, std::size_t bytes, uint8_t* out,
                         bool& ok) {
  const std::size_t block = stream.format.blockAlign;
  const std::size_t frameBytes = 2u * static_cast<std::size_t>(stream.pcm.channels);
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes && ok; at += block) {
    const std::size_t size = bytes - at < block ? bytes - at : block;
    const std::size_t frames =
        size == block ? static_cast<std::size_t>(stream.framesPerBlock) : partialFrames(stream, size);
    if (frames == 0) break;
    ok = decodeBlock(stream, source + at, size, frames, out + written * frameBytes);
    written += frames;
  }
  return ok ? written : 0;
}

}  // namespace

const WaveCodec& ImaAdpcmCodec() {
  static const WaveCodec codec{"IMA ADPCM", ImaAccepts, ImaPrepare, ImaPartialFrames,
                               DecodeBlocks<ImaPartialFrames, ImaBlock>};
  return codec;
}

const WaveCodec& MsAdpcmCodec() {
  static const WaveCodec codec{"Microsoft ADPCM", MsAccepts, MsPrepare, MsPartialFrames,
                               DecodeBlocks<MsPartialFrames, MsBlock>};
  return codec;
}

}  // namespace qm::audio
