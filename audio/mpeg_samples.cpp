// Loading MPEG audio files into samples: open, count the frames, allocate, decode frame by frame.
#include "audio/mpeg_samples.h"

#include <limits>
#include <span>
#include <string_view>

#include "audio/engine_constants.h"
#include "audio/mpeg/mpeg_file.h"
#include "audio/sound_engine.h"

namespace qm::audio {
namespace {

constexpr std::size_t kMaxNameCharacters = 255;
constexpr uint32_t kFormatBits =
    kSample8Bits | kSample16Bits | kSampleMono | kSampleStereo | kSampleUnsigned | kSampleSigned;

// The decoded length in bytes: the exact count when opening made one, else every frame counted.
std::int64_t DecodedBytes(const MpegSource& source, std::string_view file) {
  if (source.state->exactDecodedLength != 0) return source.state->exactDecodedLength;
  return ScanMpegFrames(file.substr(source.dataStart, source.dataLength), source.bytesPerFrame, nullptr);
}

// Decodes the source's frames into the sample's data, as far as they fit.
void DecodeInto(SampleRecord* sample, MpegSource& source, std::string_view file) {
  void* first = nullptr;
  int firstLength = 0;
  const int bytes = sample->ByteSize();
  if (!LockSample(sample, 0, bytes, &first, nullptr, &firstLength, nullptr) || first == nullptr) return;
  std::span<std::int16_t> pcm(static_cast<std::int16_t*>(first), static_cast<std::size_t>(firstLength) / 2);
  DecodeMpegData(source, file, pcm);
  UnlockSample(sample, first, nullptr, firstLength, 0);
}

}  // namespace

uint32_t MpegSampleMode(uint32_t mode, int channels) {
  return (mode & ~kFormatBits) | kSampleSigned | kSample16Bits |
         (channels == 1 ? kSampleMono : kSampleStereo);
}

SampleRecord* LoadMpegSample(const uint8_t* bytes, std::size_t size, uint32_t mode, const std::string& name) {
  const std::string_view file(reinterpret_cast<const char*>(bytes), size);
  MpegSource source;
  int error = 0;
  if (!OpenMpegSource(file, (mode & kSampleAccurateMpegLength) != 0, source, nullptr, error)) {
    SoundFail(error);
    return nullptr;
  }
  const std::int64_t decoded = DecodedBytes(source, file);
  if (decoded <= 0) {
    SoundFail(kSoundFormatUnknown);
    return nullptr;
  }
  // A sample's size in bytes is an int: a longer decode cannot be held.
  if (decoded > std::numeric_limits<int>::max()) {
    SoundFail(kSoundOutOfMemory);
    return nullptr;
  }
  const int frames = static_cast<int>(decoded / 2 / source.channels);
  SampleRecord* sample = AllocSample(kFirstFreeSlot, frames, MpegSampleMode(mode, source.channels),
                                     source.rate, 255, source.channels == 1 ? 128 : -1, 255);
  if (sample == nullptr) return nullptr;  // the decoder state goes with `source`
  sample->name = name.substr(0, kMaxNameCharacters);
  DecodeInto(sample, source, file);
  return sample;
}

}  // namespace qm::audio
