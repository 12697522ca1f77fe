// The floating-point mixer: float stereo accumulation, interpolation to 2^-31 of a frame for mono
// and stereo samples, float volume ramps, surround on the left side, and the round-half-even clip
// into the 16-bit output. It walks the sample as the integer mixer does.
#include <cstring>

#include "audio/mix_span.h"
#include "audio/mixer_routines.h"

namespace qm::audio {
namespace {
namespace float_set {

// index counts sample values, not frames; 16-bit data is put together little-endian from its
// bytes, and 8-bit data goes through the byte table.
float Value(const SampleRecord& sample, int64_t index) {
  if (sample.bits == 16) {
    const uint8_t* at = sample.data + index * 2;
    return static_cast<float>(static_cast<int16_t>(at[0] | at[1] << 8));
  }
  return ByteToFloat(sample.data[index]);
}

// position is 32.32 fixed point; its fraction, shifted right one bit and scaled by 2^-31, gives t
// in [0, 1), so a fraction of 0x80000000 gives 0.5.
float Interpolate(float s0, float s1, int64_t position) {
  const float t =
      static_cast<float>((static_cast<uint32_t>(position & 0xFFFFFFFF) >> 1)) * (1.0f / 2147483648.0f);
  return s0 + (s1 - s0) * t;
}

// The ramp as float gains: started when the gains moved from the ramp's targets.
struct FloatRamp {
  float left = 0.0f, right = 0.0f;
};

void UpdateRamp(ChannelRecord& channel, int rampFrames) {
  // A ramp still running toward the same gains is left to finish; any change of gain restarts it
  // from the current ramp values.
  if (channel.rampFramesLeft > 0 && channel.leftGain == channel.rampTargetLeft &&
      channel.rampTargetRight == channel.rightGain)
    return;
  channel.rampTargetLeft = channel.leftGain;
  channel.rampTargetRight = channel.rightGain;
  channel.rampStepLeftFloat = channel.rampStepRightFloat = 0.0f;
  // rampLeft and rampRight are 8.8 fixed point, so shifting by 8 gives the gain the ramp has
  // reached.
  const int leftPart = channel.rampLeft >> 8, rightPart = channel.rampRight >> 8;
  const float frames = static_cast<float>(rampFrames);
  // The step is per frame on the 0-1 scale: from gain 0 to 255 over 100 frames it is 0.01.
  if (channel.leftGain != leftPart)
    channel.rampStepLeftFloat = static_cast<float>(channel.leftGain - leftPart) / 255.0f / frames;
  if (channel.rightGain != rightPart)
    channel.rampStepRightFloat = static_cast<float>(channel.rightGain - rightPart) / 255.0f / frames;
  const bool starts = channel.leftGain != leftPart || channel.rightGain != rightPart;
  channel.rampFramesLeft = starts ? rampFrames : 0;
}

FloatRamp FactorsOf(const ChannelRecord& channel, bool ramping) {
  FloatRamp factors;
  if (channel.mute) return factors;
  // 8.8 values over 256 and 255 land on the 0-1 scale: 255 * 256 = 65280 gives 1.0.
  if (ramping)
    factors = {static_cast<float>(channel.rampLeft) / 256.0f / 255.0f,
               static_cast<float>(channel.rampRight) / 256.0f / 255.0f};
  else
    factors = {static_cast<float>(channel.leftGain) / 255.0f, static_cast<float>(channel.rightGain) / 255.0f};
  // Surround flips the phase of the left side only.
  if (channel.surround) factors.left = -factors.left;
  return factors;
}

void MixFrames(float* out, ChannelRecord& channel, const SampleRecord& sample, int64_t& position,
               int64_t step, int count, bool ramping) {
  const bool stereo = sample.channels == kSampleStereo;
  const FloatRamp factors = FactorsOf(channel, false);
  // The ramp's gains grow unsigned; surround and muting apply as they are used.
  const float leftSign = channel.mute ? 0.0f : (channel.surround ? -1.0f : 1.0f);
  const float rightSign = channel.mute ? 0.0f : 1.0f;
  float rampLeft = static_cast<float>(channel.rampLeft) / 256.0f / 255.0f;
  float rampRight = static_cast<float>(channel.rampRight) / 256.0f / 255.0f;
  for (int i = 0; i < count; ++i, out += 2) {
    // The whole part of position is the frame index; the fraction only weights the next frame's
    // value.
    const int64_t index = position >> 32;
    if (stereo) {
      // Stereo data interleaves left and right, so the next frame's left value sits two values
      // further on.
      out[0] += Interpolate(Value(sample, index * 2), Value(sample, index * 2 + 2), position) * factors.left;
      out[1] +=
          Interpolate(Value(sample, index * 2 + 1), Value(sample, index * 2 + 3), position) * factors.right;
    } else if (ramping) {
      const float v = Interpolate(Value(sample, index), Value(sample, index + 1), position);
      out[0] += v * rampLeft * leftSign;
      out[1] += v * rampRight * rightSign;
      // Only this mono branch moves the ramp; its float step is added after each frame.
      rampLeft += channel.rampStepLeftFloat;
      rampRight += channel.rampStepRightFloat;
    } else {
      const float v = Interpolate(Value(sample, index), Value(sample, index + 1), position);
      out[0] += v * factors.left;
      out[1] += v * factors.right;
    }
    // Direction 1 walks forward; any other value walks backward by the same step.
    position += channel.direction == 1 ? step : -step;
  }
  if (ramping) {
    // Back to the 8.8 ramp values the ramp's bookkeeping keeps.
    channel.rampLeft = static_cast<int>(rampLeft * 255.0f * 256.0f);
    channel.rampRight = static_cast<int>(rampRight * 255.0f * 256.0f);
  }
}

void EndRampSegment(ChannelRecord& channel, int mixed) {
  channel.rampFramesLeft -= mixed;
  // Until the segment's frames are used up the ramp values stay where the mix left them; at the
  // end they snap to the targets, so float drift never leaves the gain off target.
  if (channel.rampFramesLeft > 0) return;
  channel.rampFramesLeft = 0;
  channel.rampLeft = channel.rampTargetLeft * 256;
  channel.rampRight = channel.rampTargetRight * 256;
  channel.rampStepLeftFloat = channel.rampStepRightFloat = 0.0f;
}

}  // namespace float_set

// The floating-point set's parts of the shared walk.
struct FloatSet {
  using Frame = float;
  static constexpr int64_t kUnit = 1;
  static void AlignFractions(ChannelRecord&) {}
  static void UpdateRamp(ChannelRecord& channel, int rampFrames) {
    float_set::UpdateRamp(channel, rampFrames);
  }
  // Judged on the set gains, not on the ramp's current values; a muted channel, or one with both
  // gains 0, is silent.
  static bool Silent(const ChannelRecord& channel, const SampleRecord&) {
    const float_set::FloatRamp factors = float_set::FactorsOf(channel, false);
    return factors.left == 0.0f && factors.right == 0.0f;
  }
  static void MixFrames(float* out, ChannelRecord& channel, const SampleRecord& sample, int64_t& position,
                        int64_t step, int count, bool ramping) {
    float_set::MixFrames(out, channel, sample, position, step, count, ramping);
  }
  static void EndRampSegment(ChannelRecord& channel, int mixed) { float_set::EndRampSegment(channel, mixed); }
};

void MixFloat(void* buffer, ChannelList& channels, int frames, int rampFrames) {
  WalkChannels<FloatSet>(buffer, channels, frames, rampFrames);
}

// Each frame is two floats, 8 bytes.
void ClearFloat(void* buffer, int frames) { std::memset(buffer, 0, static_cast<std::size_t>(frames) * 8); }

void ClipFloat(uint32_t* destination, const void* buffer, int frames) {
  const auto* in = static_cast<const float*>(buffer);
  for (int i = 0; i < frames; ++i) {
    // Each side is clipped to int16 and kept as its bit pattern, left in the low half and right in
    // the high half, so left -1 and right 1 pack to 0x0001FFFF.
    const auto left = static_cast<uint16_t>(ClipToInt16(in[2 * i]));
    const auto right = static_cast<uint16_t>(ClipToInt16(in[2 * i + 1]));
    destination[i] = static_cast<uint32_t>(left) | static_cast<uint32_t>(right) << 16;
  }
}

}  // namespace

const MixRoutines& FloatMixRoutines() {
  static const MixRoutines routines{MixFloat, ClearFloat, ClipFloat, 1};
  return routines;
}

const MixRoutines& MixRoutinesForType(int usableType) {
  // kMixerFloat and kMixerFloatToo select the float routines; every other type gets the integer
  // ones.
  return usableType == kMixerFloat || usableType == kMixerFloatToo ? FloatMixRoutines()
                                                                   : IntegerMixRoutines();
}

}  // namespace qm::audio
