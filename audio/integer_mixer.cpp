// The integer mixer: 16-bit stereo accumulation with saturation, 16.16 interpolation of mono
// samples, volume ramps, surround, and the three loop modes. A loop of length 0 or less plays as
// loop off, a sample without data plays nothing, and a one-shot plays to the sample's end, so no
// channel can hold the mixer in its loop.
#include <cstring>

#include "audio/mix_span.h"
#include "audio/mixer_routines.h"
#include "audio/sample.h"

namespace qm::audio {
namespace {
namespace integer_set {

constexpr int64_t kIntegerUnit = int64_t{1} << 16;  // the integer set works to 1/65536 of a frame

int16_t Saturate(int64_t value) {
  return static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

int32_t Value(const SampleRecord& sample, int64_t index) {
  if (sample.bits == 16) {
    const uint8_t* at = sample.data + index * 2;
    return static_cast<int16_t>(at[0] | at[1] << 8);
  }
  return static_cast<int8_t>(sample.data[index]) * 256;
}

// Starts or continues the volume ramp towards the channel's gains (mono samples only).
void UpdateRamp(ChannelRecord& channel, int rampFrames) {
  if (channel.rampFramesLeft > 0 && channel.leftGain == channel.rampTargetLeft &&
      channel.rampTargetRight == channel.rightGain)
    return;
  channel.rampTargetLeft = channel.leftGain;
  channel.rampTargetRight = channel.rightGain;
  channel.rampStepLeft = channel.rampStepRight = 0;
  const int leftPart = channel.rampLeft >> 8, rightPart = channel.rampRight >> 8;
  bool starts = false;
  if (channel.leftGain != leftPart) {
    channel.rampStepLeft = (channel.leftGain * 256 - leftPart * 256) / rampFrames;
    starts = true;
  }
  if (channel.rightGain != rightPart) {
    channel.rampStepRight = (channel.rightGain * 256 - rightPart * 256) / rampFrames;
    starts = true;
  }
  channel.rampFramesLeft = starts ? rampFrames : 0;
}

struct GainWords {
  int32_t left = 0, right = 0;
};

GainWords WordsOf(const ChannelRecord& channel, const SampleRecord& sample, bool ramping) {
  GainWords words;
  if (channel.mute) return words;
  if (ramping) {
    words = {channel.rampLeft, channel.rampRight};
  } else if (channel.surround) {
    words = {channel.halfGain * 256, channel.halfGain * 256};
  } else {
    words = {channel.leftGain * 256, channel.rightGain * 256};
  }
  const bool eightBitStereo = sample.bits == 8 && sample.channels == kSampleStereo;
  if (channel.surround && !eightBitStereo) words.right = -words.right;
  return words;
}

void AddFrame(int16_t* out, int32_t left, int32_t right, const GainWords& words) {
  out[0] = Saturate(out[0] + ((static_cast<int64_t>(left) * words.left) >> 16));
  out[1] = Saturate(out[1] + ((static_cast<int64_t>(right) * words.right) >> 16));
}

// Mixes `count` frames of a mono sample, interpolating between the frame and the next one.
void MixMono(int16_t* out, ChannelRecord& channel, const SampleRecord& sample, int64_t& position,
             int64_t step, int count, bool ramping) {
  for (int i = 0; i < count; ++i, out += 2) {
    const int64_t index = position >> 32;
    const int32_t s0 = Value(sample, index), s1 = Value(sample, index + 1);
    const auto f = static_cast<int32_t>((position >> 16) & 0xFFFF);
    const int32_t v = Saturate(
        (static_cast<int64_t>(s0) * ((65535 - f) >> 1) + static_cast<int64_t>(s1) * (f >> 1) + s0) >> 15);
    const GainWords words = WordsOf(channel, sample, ramping);
    AddFrame(out, v, v, words);
    if (ramping) {
      channel.rampLeft += channel.rampStepLeft;
      channel.rampRight += channel.rampStepRight;
    }
    position += channel.direction == 1 ? step : -step;
  }
}

void MixStereo(int16_t* out, const ChannelRecord& channel, const SampleRecord& sample, int64_t& position,
               int64_t step, int count) {
  const GainWords words = WordsOf(channel, sample, false);
  for (int i = 0; i < count; ++i, out += 2) {
    const int64_t index = position >> 32;
    AddFrame(out, Value(sample, index * 2), Value(sample, index * 2 + 1), words);
    position += channel.direction == 1 ? step : -step;
  }
}

void EndRampSegment(ChannelRecord& channel, int mixed) {
  channel.rampFramesLeft -= mixed;
  if (channel.rampFramesLeft > 0) return;
  channel.rampFramesLeft = 0;
  channel.rampLeft = channel.rampTargetLeft * 256;
  channel.rampRight = channel.rampTargetRight * 256;
  channel.rampStepLeft = channel.rampStepRight = 0;
}

}  // namespace integer_set

// The integer set's parts of the shared walk.
struct IntegerSet {
  using Frame = int16_t;
  static constexpr int64_t kUnit = integer_set::kIntegerUnit;
  // The integer set resolves positions and steps to 1/65536 of a frame.
  static void AlignFractions(ChannelRecord& channel) {
    channel.positionFraction &= 0xFFFF0000u;
    channel.stepFraction &= 0xFFFF0000u;
  }
  static void UpdateRamp(ChannelRecord& channel, int rampFrames) {
    integer_set::UpdateRamp(channel, rampFrames);
  }
  static bool Silent(const ChannelRecord& channel, const SampleRecord& sample) {
    const integer_set::GainWords words = integer_set::WordsOf(channel, sample, false);
    return words.left == 0 && words.right == 0;
  }
  static void MixFrames(int16_t* out, ChannelRecord& channel, const SampleRecord& sample, int64_t& position,
                        int64_t step, int count, bool ramping) {
    if (sample.channels == kSampleStereo)
      integer_set::MixStereo(out, channel, sample, position, step, count);
    else
      integer_set::MixMono(out, channel, sample, position, step, count, ramping);
  }
  static void EndRampSegment(ChannelRecord& channel, int mixed) {
    integer_set::EndRampSegment(channel, mixed);
  }
};

void MixInteger(void* buffer, ChannelList& channels, int frames, int rampFrames) {
  WalkChannels<IntegerSet>(buffer, channels, frames, rampFrames);
}

void ClearInteger(void* buffer, int frames) { std::memset(buffer, 0, static_cast<std::size_t>(frames) * 4); }

// Every addition already saturated: a plain copy of the 4-byte frames.
void CopyInteger(uint32_t* destination, const void* buffer, int frames) {
  std::memcpy(destination, buffer, static_cast<std::size_t>(frames) * 4);
}

}  // namespace

const MixRoutines& IntegerMixRoutines() {
  static const MixRoutines routines{MixInteger, ClearInteger, CopyInteger, 0};
  return routines;
}

CpuInfo HostCpuInfo() { return CpuInfo{true, 6}; }

int ChooseMixerType(int requested, const CpuInfo& cpu) {
  if (requested < kMixerAutomatic || requested > kMixerFloatToo) return -1;
  int type = requested == kMixerAutomatic ? kMixerInteger : requested;
  if (type == kMixerFloatToo) type = kMixerFloat;
  if (type == kMixerInteger && cpu.family < 6) type = kMixerIntegerOld;
  if ((type == kMixerInteger || type == kMixerIntegerOld) && !cpu.hasMmx) type = kMixerFloat;
  return type;
}

}  // namespace qm::audio
