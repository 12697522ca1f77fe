// Animations' sound tracks through the engine: each track's samples wait in a bounded queue,
// filled on the program's thread, and a DSP unit of the chain drains them at the track's own
// rate into every block, keeping its place between blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "runtime/animation_sound.h"

namespace qm::audio {

struct DspUnit;

class EngineAnimationSoundOutput : public AnimationSoundOutput {
 public:
  // Frames a track may hold ahead of the mixer: 2 s at 48 kHz; later samples are dropped.
  static constexpr std::size_t kQueueFrames = 96000;

  void BeginTrack(int id, int sampleRate, int channels) override;
  void WriteSamples(int id, const int16_t* samples, std::size_t frames) override;
  void EndTrack(int id) override;

  // The queued frames of a track (0 for none).
  std::size_t QueuedFrames(int id);
  // Called by the chain: mixes every track's due frames into a block of the mix buffer.
  void MixTracks(void* buffer, int frames);

 private:
  struct Track {
    int rate = 44100;
    int channels = 2;        // as played: 1 or 2
    int sourceChannels = 2;  // as the file holds them
    std::deque<int16_t> left, right;
    uint64_t position = 0;  // 32.32 frames into the queue's first frame
  };
  bool EnsureUnit();

  std::mutex lock_;
  std::map<int, Track> tracks_;
  DspUnit* unit_ = nullptr;
};

extern EngineAnimationSoundOutput gEngineAnimationSound;

}  // namespace qm::audio
