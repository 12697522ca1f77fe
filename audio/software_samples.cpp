// The software sample set: data in engine memory with zeroed slack after it, uploads that
// convert unsigned, delta-coded and IT-compressed data, locks in up to two parts, and the loop
// guard frame the interpolating mixers read after the loop end.
#include <cstring>
#include <new>

#include "audio/it_decompression.h"
#include "audio/sample.h"
#include "audio/sound_engine.h"

namespace qm::audio {
namespace {

bool SoftwareAlloc(SampleRecord& sample) {
  EngineLock lock(Engine().lock);
  sample.softwareBlock.reset();
  sample.data = nullptr;
  const std::size_t bytes = static_cast<std::size_t>(sample.ByteSize()) + kSampleSlackBytes;
  sample.softwareBlock.reset(new (std::nothrow) uint8_t[bytes]());
  if (!sample.softwareBlock) return SoundFail(kSoundOutOfMemory);
  sample.softwareBlockBytes = bytes;
  sample.data = sample.softwareBlock.get();
  sample.hasLoopGuardBackup = false;
  sample.loopGuardBackup = kNoLoopGuardBackup;
  return true;
}

// Frees under the engine lock, so the mixer is never inside a block that reads the data.
void SoftwareFree(SampleRecord& sample) {
  EngineLock lock(Engine().lock);
  sample.data = nullptr;
  sample.softwareBlock.reset();
  sample.softwareBlockBytes = 0;
}

void IntegrateDeltas(SampleRecord& sample, std::size_t bytes, bool sixteenBit) {
  if (sixteenBit) {
    uint16_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
      sum = static_cast<uint16_t>(sum + (sample.data[i] | sample.data[i + 1] << 8));
      sample.data[i] = static_cast<uint8_t>(sum & 0xFF);
      sample.data[i + 1] = static_cast<uint8_t>(sum >> 8);
    }
  } else {
    uint8_t sum = 0;
    for (std::size_t i = 0; i < bytes; ++i) sample.data[i] = sum = static_cast<uint8_t>(sum + sample.data[i]);
  }
}

// Unsigned to signed: flipping the top bit subtracts 128 (or 0x8000) modulo the width.
void FlipSign(SampleRecord& sample, std::size_t bytes, bool sixteenBit) {
  if (sixteenBit) {
    for (std::size_t i = 1; i < bytes; i += 2) sample.data[i] ^= 0x80;
  } else {
    for (std::size_t i = 0; i < bytes; ++i) sample.data[i] ^= 0x80;
  }
}

bool SoftwareUpload(SampleRecord& sample, const void* source, std::size_t sourceBytes, uint32_t mode) {
  EngineLock lock(Engine().lock);
  if (sample.data == nullptr) return SoundFail(kSoundInvalidArgument);
  if (source == nullptr) return SoundFail(kSoundInvalidArgument);
  const bool sixteenBit = (mode & kSample16Bits) != 0;
  const std::size_t bytes =
      static_cast<std::size_t>(sample.length) * (sixteenBit ? 2u : 1u) * ((mode & kSampleStereo) ? 2u : 1u);
  if (bytes > static_cast<std::size_t>(sample.ByteSize())) return SoundFail(kSoundInvalidArgument);
  // The old guard backup describes data this upload replaces.
  sample.hasLoopGuardBackup = false;
  sample.loopGuardBackup = kNoLoopGuardBackup;
  if (mode & (kSampleItCompressed | kSampleItSecondOrder)) {
    const bool compressed16 = (mode & kSample8Bits) == 0 && sixteenBit;
    const std::size_t values = bytes / (compressed16 ? 2u : 1u);
    if (DecompressItSample(static_cast<const uint8_t*>(source), sourceBytes, sample.data, values,
                           compressed16, (mode & kSampleItSecondOrder) != 0) != ItDecompressResult::kOk) {
      std::memset(sample.data, 0, bytes);  // no half-made sample
      return SoundFail(kSoundBadData);
    }
  } else {
    if (sourceBytes < bytes) return SoundFail(kSoundBadData);
    std::memcpy(sample.data, source, bytes);
  }
  if (mode & kSampleDelta) IntegrateDeltas(sample, bytes, sixteenBit);
  if (mode & kSampleUnsigned) FlipSign(sample, bytes, sixteenBit);
  RewriteLoopGuard(sample);
  return true;
}

void ClearLockOuts(void** first, void** second, int* firstLength, int* secondLength) {
  if (first) *first = nullptr;
  if (second) *second = nullptr;
  if (firstLength) *firstLength = 0;
  if (secondLength) *secondLength = 0;
}

bool SoftwareLock(SampleRecord& sample, int offset, int length, void** first, void** second, int* firstLength,
                  int* secondLength) {
  ClearLockOuts(first, second, firstLength, secondLength);
  const int total = sample.ByteSize();
  if (offset < 0 || length < 0 || offset > total || sample.data == nullptr) return false;
  if (offset == total) return true;  // at the very end: success with no data
  if (length > total) length = total;
  if (first) *first = sample.data + offset;
  if (offset + length > total) {
    if (firstLength) *firstLength = total - offset;
    if (second) *second = sample.data;
    if (secondLength) *secondLength = offset + length - total;
  } else if (firstLength) {
    *firstLength = length;
  }
  return true;
}

bool SoftwareUnlock(SampleRecord& sample, void*, void*, int, int) {
  EngineLock lock(Engine().lock);
  RewriteLoopGuard(sample);
  return true;
}

int32_t ReadFrame(const uint8_t* at, int frameBytes) {
  switch (frameBytes) {
    case 1:
      return static_cast<int8_t>(at[0]);
    case 2:
      return static_cast<int16_t>(at[0] | at[1] << 8);
    default:
      return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                  static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
  }
}

void WriteFrame(uint8_t* at, int frameBytes, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < frameBytes; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Whether frame `index` lies inside the data block (data or slack).
bool FrameFits(const SampleRecord& sample, int64_t index) {
  const int64_t frameBytes = sample.FrameBytes();
  return index >= 0 && (index + 1) * frameBytes <= static_cast<int64_t>(sample.softwareBlockBytes);
}

void RestoreGuardBackup(SampleRecord& sample) {
  if (sample.hasLoopGuardBackup && FrameFits(sample, sample.loopGuardFrame))
    WriteFrame(sample.data + static_cast<std::ptrdiff_t>(sample.loopGuardFrame) * sample.FrameBytes(),
               sample.FrameBytes(), sample.loopGuardBackup);
  sample.hasLoopGuardBackup = false;
  sample.loopGuardBackup = kNoLoopGuardBackup;
}

}  // namespace

const SampleOperations& SoftwareSampleOperations() {
  static const SampleOperations operations{SoftwareAlloc, SoftwareFree, SoftwareUpload, SoftwareLock,
                                           SoftwareUnlock};
  return operations;
}

// The guard frame after the loop end holds the frame the mixer should read next: the loop's first
// frame (normal), its last (bidirectional), or silence beyond the data (off). The data value it
// replaces is kept, with its place, and written back before the guard changes, so no data frame
// inside the sample is ever lost.
void RewriteLoopGuard(SampleRecord& sample) {
  if (sample.data == nullptr || sample.softwareBlockBytes == 0) return;
  RestoreGuardBackup(sample);
  const int64_t guard = static_cast<int64_t>(sample.loopStart) + sample.loopLength;
  if (!FrameFits(sample, guard)) return;
  const int frameBytes = sample.FrameBytes();
  uint8_t* at = sample.data + guard * frameBytes;
  if (sample.loopMode != kSampleLoopNormal && sample.loopMode != kSampleLoopBidi) {
    if (guard >= sample.length) WriteFrame(at, frameBytes, 0);
    return;
  }
  const int64_t source = sample.loopMode == kSampleLoopNormal ? sample.loopStart : guard - 1;
  if (sample.loopLength <= 0 || !FrameFits(sample, source)) return;
  sample.loopGuardBackup = ReadFrame(at, frameBytes);
  sample.hasLoopGuardBackup = true;
  sample.loopGuardFrame = static_cast<int>(guard);
  WriteFrame(at, frameBytes, ReadFrame(sample.data + source * frameBytes, frameBytes));
}

}  // namespace qm::audio
