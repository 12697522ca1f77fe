// The device ring shared by every backend.
#include "platform/audio/audio_device.h"

#include <cstring>

namespace qm::platform::audio {

// The ring is 4 bytes a frame; a ringFrames of zero or less gives a one-frame ring, so Consume's
// modulo never divides by zero.
AudioDevice::AudioDevice(const AudioFormat& format)
    : format_(format), ring_(static_cast<std::size_t>(format.ringFrames > 0 ? format.ringFrames : 1) * 4) {}

bool AudioDevice::Lock(int offset, int length, void** first, int* firstLength, void** second,
                       int* secondLength) {
  *first = *second = nullptr;
  *firstLength = *secondLength = 0;
  const auto total = static_cast<int>(ring_.size());
  // The offset is not wrapped here: it must already lie inside the ring.
  if (offset < 0 || offset >= total || length < 0) return false;
  // A length longer than the ring is cut to the ring, so the second part never runs past the
  // offset. With a 100-byte ring, offset 90 and length 20 give 10 bytes at 90 and 10 at 0.
  if (length > total) length = total;
  *first = ring_.data() + offset;
  *firstLength = offset + length > total ? total - offset : length;
  if (offset + length > total) {
    *second = ring_.data();
    *secondLength = offset + length - total;
  }
  return true;
}

void AudioDevice::Consume(uint8_t* destination, int frames) {
  // Read with acquire before copying, so ring bytes the mixer wrote before PublishMixed are seen.
  const uint64_t mixed = mixed_.load(std::memory_order_acquire);
  uint64_t frame = consumed_.load(std::memory_order_relaxed);
  const uint64_t ringFrames = ring_.size() / 4;
  bool late = false;
  for (int i = 0; i < frames; ++i, ++frame, destination += 4) {
    if (frame < mixed) {
      std::memcpy(destination, ring_.data() + (frame % ringFrames) * 4, 4);
    } else {
      std::memset(destination, 0, 4);
      // A frame the mixer has not published plays as silence. A whole call counts at most one
      // underrun, however many frames were late.
      late = true;
    }
  }
  if (late) underruns_.fetch_add(1, std::memory_order_acq_rel);
  // The count moves past silent frames too, so playback keeps real time and late frames are
  // skipped, not played later.
  consumed_.store(frame, std::memory_order_release);
}

CaptureDevice::CaptureDevice(const CaptureFormat& format)
    : format_(format),
      ring_(static_cast<std::size_t>(format.ringFrames > 0 ? format.ringFrames : 1) *
            static_cast<std::size_t>(format.FrameBytes())) {}

int CaptureDevice::Position() {
  CatchUp();
  const uint64_t ringFrames = ring_.size() / static_cast<std::size_t>(format_.FrameBytes());
  return static_cast<int>(FramesCaptured() % ringFrames);
}

bool CaptureDevice::Lock(int offset, int length, void** first, int* firstLength, void** second,
                         int* secondLength) {
  *first = *second = nullptr;
  *firstLength = *secondLength = 0;
  const auto total = static_cast<int>(ring_.size());
  // Unlike the playback ring, the offset is taken modulo the ring.
  if (offset < 0 || length < 0) return false;
  offset %= total;
  if (length > total) length = total;
  // The mutex is held past the return, only on the true path; each successful Lock needs exactly
  // one Unlock.
  ringLock_.lock();
  *first = ring_.data() + offset;
  *firstLength = offset + length > total ? total - offset : length;
  if (offset + length > total) {
    *second = ring_.data();
    *secondLength = offset + length - total;
  }
  return true;
}

void CaptureDevice::Unlock() { ringLock_.unlock(); }

void CaptureDevice::Produce(const uint8_t* bytes, int frames) {
  if (frames <= 0) return;
  const auto frameBytes = static_cast<std::size_t>(format_.FrameBytes());
  const std::size_t ringFrames = ring_.size() / frameBytes;
  std::scoped_lock lock(ringLock_);
  std::size_t at = static_cast<std::size_t>(captured_.load(std::memory_order_relaxed) % ringFrames);
  auto left = static_cast<std::size_t>(frames);
  // More than a ring's worth at once: only the last ring's worth survives.
  if (left > ringFrames) {
    bytes += (left - ringFrames) * frameBytes;
    at = (at + left - ringFrames) % ringFrames;
    left = ringFrames;
  }
  while (left > 0) {
    const std::size_t part = ringFrames - at < left ? ringFrames - at : left;
    std::memcpy(ring_.data() + at * frameBytes, bytes, part * frameBytes);
    bytes += part * frameBytes;
    left -= part;
    at = (at + part) % ringFrames;
  }
  // The count includes dropped frames, so Position lands after the last frame written.
  captured_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_release);
}

}  // namespace qm::platform::audio
