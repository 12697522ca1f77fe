// The animation sound output: queues per track and the DSP unit that drains them.
#include "audio/animation_sound_output.h"

#include "audio/software_mixer.h"
#include "audio/sound_engine.h"
#include "audio/sound_subsystem.h"
#include "audio/stereo_downmix.h"

namespace qm::audio {
namespace {

// Between the sound effects and the songs.
constexpr int kAnimationUnitPriority = 150;

// Clamps a mixed sum to int16: 30000 + 5000 gives 32767.
int16_t Saturate(int32_t value) {
  return static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

// The last argument is the `this` registered by CreateDspUnit; the block is mixed in place and
// handed back.
void* AnimationUnitCallback(void*, void* buffer, int frames, void* output) {
  static_cast<EngineAnimationSoundOutput*>(output)->MixTracks(buffer, frames);
  return buffer;
}

}  // namespace

EngineAnimationSoundOutput gEngineAnimationSound;

// An existing unit is reused only while the engine reports itself initialised; otherwise a new one
// is created and switched on.
bool EngineAnimationSoundOutput::EnsureUnit() {
  if (!InitialiseSound()) return false;
  if (unit_ != nullptr && Engine().initialised.load(std::memory_order_acquire)) return true;
  unit_ = CreateDspUnit(AnimationUnitCallback, kAnimationUnitPriority, this);
  if (unit_ != nullptr) SetDspUnitActive(unit_, true);
  return unit_ != nullptr;
}

void EngineAnimationSoundOutput::BeginTrack(int id, int sampleRate, int channels) {
  if (!EnsureUnit()) return;
  std::scoped_lock lock(lock_);
  // Creates the track or resets a reused id, dropping its queued samples and position; rate and
  // channel count fall back to 44100 and 2.
  Track& track = tracks_[id];
  track = Track{};
  track.rate = sampleRate > 0 ? sampleRate : 44100;
  track.sourceChannels = channels > 0 ? channels : 2;
  track.channels = PlayedChannels(track.sourceChannels);
}

void EngineAnimationSoundOutput::WriteSamples(int id, const int16_t* samples, std::size_t frames) {
  std::scoped_lock lock(lock_);
  auto found = tracks_.find(id);
  if (found == tracks_.end() || samples == nullptr) return;
  Track& track = found->second;
  // Caps the queue at kQueueFrames: with 95000 queued and 3000 offered, 1000 are kept and the rest
  // dropped.
  const std::size_t room = kQueueFrames > track.left.size() ? kQueueFrames - track.left.size() : 0;
  if (frames > room) frames = room;
  // More than two channels are mixed to stereo a frame at a time (no buffer grows per block).
  for (std::size_t i = 0; i < frames; ++i) {
    int16_t frame[2];
    DownmixFrames(samples + i * static_cast<std::size_t>(track.sourceChannels), track.sourceChannels, 1,
                  frame);
    track.left.push_back(frame[0]);
    // A mono track has channels 1, so right takes frame[0]; both queues always stay the same
    // length.
    track.right.push_back(frame[track.channels - 1]);
  }
}

void EngineAnimationSoundOutput::EndTrack(int id) {
  std::scoped_lock lock(lock_);
  tracks_.erase(id);
}

std::size_t EngineAnimationSoundOutput::QueuedFrames(int id) {
  std::scoped_lock lock(lock_);
  auto found = tracks_.find(id);
  return found == tracks_.end() ? 0 : found->second.left.size();
}

// Linear interpolation at the track's rate; the mix buffer holds int16 or float frames.
void EngineAnimationSoundOutput::MixTracks(void* buffer, int frames) {
  std::scoped_lock lock(lock_);
  const int mixRate = Engine().mixRate > 0 ? Engine().mixRate : 44100;
  const bool floats = GetMixFrameShift() == 1;
  for (auto& [id, track] : tracks_) {
    // 32.32 source frames per mix frame: 22050 Hz into 44100 gives 0.5, so each output frame
    // advances half a queued frame.
    const uint64_t step = (static_cast<uint64_t>(track.rate) << 32) / static_cast<uint64_t>(mixRate);
    for (int i = 0; i < frames; ++i) {
      const auto index = static_cast<std::size_t>(track.position >> 32);
      // Interpolation reads index and index + 1, so the last queued frame waits for its successor.
      if (index + 1 >= track.left.size()) break;  // the queue ran dry: wait for more
      const auto fraction = static_cast<int64_t>(track.position & 0xFFFFFFFFu);
      const auto at = [&](const std::deque<int16_t>& q) {
        // With q[index] 100, q[index + 1] 200 and fraction 2^31 (a half), the sample is 150.
        return static_cast<int32_t>(q[index] +
                                    ((static_cast<int64_t>(q[index + 1]) - q[index]) * fraction >> 32));
      };
      const int32_t l = at(track.left), r = at(track.right);
      // Float mix frames are summed unclamped; int16 ones saturate.
      if (floats) {
        auto* out = static_cast<float*>(buffer) + 2 * i;
        out[0] += static_cast<float>(l);
        out[1] += static_cast<float>(r);
      } else {
        auto* out = static_cast<int16_t*>(buffer) + 2 * i;
        out[0] = Saturate(out[0] + l);
        out[1] = Saturate(out[1] + r);
      }
      track.position += step;
    }
    const auto used = static_cast<std::size_t>(track.position >> 32);
    // Frames wholly passed are dropped and the fraction kept: position 3.5 after the block drops 3
    // and leaves 0.5.
    const std::size_t drop = used < track.left.size() ? used : track.left.size();
    track.left.erase(track.left.begin(), track.left.begin() + static_cast<std::ptrdiff_t>(drop));
    track.right.erase(track.right.begin(), track.right.begin() + static_cast<std::ptrdiff_t>(drop));
    track.position -= static_cast<uint64_t>(drop) << 32;
  }
}

}  // namespace qm::audio
