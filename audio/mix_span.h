// The walk of a channel through its sample that both mixer sets share: the span it plays (the
// loop, or the whole sample for a one-shot and for a loop of length 0 or less), the frames to its
// boundary, and what happens there. Positions are 32.32 fixed point in an int64.
#pragma once
#include <cstdint>

#include "audio/channel.h"
#include "audio/sample.h"

namespace qm::audio {

inline constexpr int64_t kFrameOne = int64_t{1} << 32;

// The span a channel plays through: the loop, or the whole sample for a one-shot.
struct PlaySpan {
  int64_t start = 0, end = 0;  // frames, end exclusive
  int mode = kSampleLoopOff;
};

inline PlaySpan SpanOf(const ChannelRecord& channel, const SampleRecord& sample) {
  PlaySpan span;
  const int64_t loopEnd = static_cast<int64_t>(sample.loopStart) + sample.loopLength;
  const bool looping = (channel.loopMode == kSampleLoopNormal || channel.loopMode == kSampleLoopBidi) &&
                       sample.loopLength > 0 && sample.loopStart >= 0 && loopEnd <= sample.length;
  span.mode = looping ? channel.loopMode : kSampleLoopOff;
  span.start = looping ? sample.loopStart : 0;
  span.end = looping ? loopEnd : sample.length;
  return span;
}

// Frames until the boundary: forward, until the position reaches the end; backward, until it
// passes below the start. At most `limit`; `reached` says whether the boundary comes first.
inline int FramesToBoundary(int64_t position, int64_t step, int direction, const PlaySpan& span, int limit,
                            bool& reached) {
  reached = false;
  const int64_t distance =
      direction == 1 ? span.end * kFrameOne - position : position - span.start * kFrameOne;
  if (distance <= 0 && direction == 1) return reached = true, 0;
  if (distance < 0) return reached = true, 0;
  if (distance >= (int64_t{1} << 56)) return limit;
  const int64_t perFrame = step >> 8;
  if (perFrame <= 0) return limit;
  const int64_t scaled = distance >> 8;
  const int64_t n = direction == 1 ? (scaled + perFrame - 1) / perFrame : scaled / perFrame + 1;
  if (n > limit) return limit;
  reached = true;
  return static_cast<int>(n);
}

// At the boundary: wrap, turn, or end the channel. Answers false when the channel has ended.
inline bool CrossBoundary(ChannelRecord& channel, const PlaySpan& span, int64_t& position, int64_t unit) {
  const int64_t start = span.start * kFrameOne, end = span.end * kFrameOne;
  if (span.mode == kSampleLoopNormal) {
    while (position >= end) position -= end - start;
    return true;
  }
  if (span.mode == kSampleLoopBidi) {
    for (;;) {
      if (channel.direction == 1 && position >= end) {
        position = 2 * end - position - unit;
        channel.direction = 2;
      } else if (channel.direction == 2 && position < start) {
        position = 2 * start - position - unit;
        channel.direction = 1;
      } else {
        return true;
      }
    }
  }
  channel.sample = nullptr;
  channel.priority = 0;
  position = 0;
  return false;
}

// The walk of one channel through a block, shared by both mixer sets. `Set` supplies the set's
// own parts: `Frame` (the mix buffer's value type), `kUnit` (the smallest position step it
// resolves), `AlignFractions`, `UpdateRamp`, `Silent`, `MixFrames` and `EndRampSegment`. The
// walk splits the block at loop boundaries and ramp ends, and ends a one-shot at the sample's
// end; a sample without data plays nothing.
template <typename Set>
void WalkChannel(typename Set::Frame* buffer, ChannelRecord& channel, int frames, int rampFrames) {
  SampleRecord* sample = channel.sample;
  if (sample->data == nullptr || sample->length <= 0) {
    channel.sample = nullptr;
    channel.priority = 0;
    return;
  }
  const PlaySpan span = SpanOf(channel, *sample);
  const bool stereo = sample->channels == kSampleStereo;
  Set::AlignFractions(channel);
  int64_t position = static_cast<int64_t>(channel.samplePosition) * kFrameOne + channel.positionFraction;
  const int64_t step = static_cast<int64_t>(channel.step) * kFrameOne + channel.stepFraction;
  int done = 0;
  while (done < frames) {
    bool reached = false;
    int count = FramesToBoundary(position, step, channel.direction, span, frames - done, reached);
    if (!stereo) Set::UpdateRamp(channel, rampFrames);
    const bool ramping = !stereo && channel.rampFramesLeft > 0;
    if (ramping && channel.rampFramesLeft < count) {
      count = channel.rampFramesLeft;
      reached = false;
    }
    if (!ramping && Set::Silent(channel, *sample))
      position += (channel.direction == 1 ? step : -step) * count;
    else
      Set::MixFrames(buffer + 2 * done, channel, *sample, position, step, count, ramping);
    if (ramping) Set::EndRampSegment(channel, count);
    done += count;
    if (reached && !CrossBoundary(channel, span, position, Set::kUnit)) break;
  }
  channel.samplePosition = static_cast<int>(position >> 32);
  channel.positionFraction = static_cast<uint32_t>(position & 0xFFFFFFFF);
}

// Every playing, unpaused channel of a list through the walk.
template <typename Set>
void WalkChannels(void* buffer, ChannelList& channels, int frames, int rampFrames) {
  ChannelRecord* channel = channels.first;
  for (int i = 0; i < channels.count && channel != nullptr; ++i, channel = channel->next)
    if (channel->sample != nullptr && !channel->paused)
      WalkChannel<Set>(static_cast<typename Set::Frame*>(buffer), *channel, frames,
                       rampFrames > 0 ? rampFrames : 1);
}

}  // namespace qm::audio
