// The integer mixer, sample-exact: the reference start of a sound with its ramp, interpolation,
// saturation, 8-bit and stereo samples, surround, muting, the loop modes over many passes, the
// end of a one-shot, and channels that have nothing to play. Then the mixer choice.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/channel.h"
#include "audio/mixer_routines.h"
#include "audio/sample.h"

namespace qm::audio {
namespace {

// An unlisted sample and channels on a list of their own: the routines need no engine.
class MixerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (SampleRecord* sample : samples_) FreeSample(sample);
  }

  SampleRecord* Sample(uint32_t format, const std::vector<int16_t>& values, int frames, int loopMode = 1,
                       int loopStart = 0, int loopLength = -1) {
    SampleRecord* sample =
        AllocSample(kUnlistedSlot, frames, format | static_cast<uint32_t>(loopMode), 44100, 255, 128, 255);
    const bool sixteen = (format & kSample16Bits) != 0;
    std::vector<uint8_t> bytes;
    for (int16_t v : values) {
      bytes.push_back(static_cast<uint8_t>(v & 0xFF));
      if (sixteen) bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    bytes.resize(static_cast<std::size_t>(sample->ByteSize()));
    UploadSampleData(sample, bytes.data(), bytes.size(), format);
    sample->loopStart = loopStart;
    if (loopLength >= 0) sample->loopLength = loopLength;
    RewriteLoopGuard(*sample);
    samples_.push_back(sample);
    return sample;
  }

  SampleRecord* Constant16(int16_t value, int frames, int loopMode = 1) {
    return Sample(kSample16Bits | kSampleMono, std::vector<int16_t>(static_cast<std::size_t>(frames), value),
                  frames, loopMode);
  }

  ChannelRecord& Channel(SampleRecord* sample, int volume = 255, int pan = 128, int hz = 44100) {
    channels_.push_back(std::make_unique<ChannelRecord>());
    ChannelRecord& channel = *channels_.back();
    channel.ops = SoftwareChannelOperations();
    channel.sample = sample;
    channel.loopMode = sample ? sample->loopMode : 1;
    channel.ops.setFrequency(channel, hz);
    channel.ops.setVolume(channel, volume);
    channel.ops.setPan(channel, pan);
    LinkChannelAtTail(list_, channel);
    return channel;
  }

  // The floating-point set's output after its clip.
  std::vector<int16_t> MixFloat(int frames) {
    std::vector<float> buffer(static_cast<std::size_t>(frames) * 2);
    FloatMixRoutines().mix(buffer.data(), list_, frames, RampFrames(44100));
    std::vector<uint32_t> words(static_cast<std::size_t>(frames));
    FloatMixRoutines().clipAndCopy(words.data(), buffer.data(), frames);
    std::vector<int16_t> out;
    for (uint32_t word : words) {
      out.push_back(static_cast<int16_t>(word & 0xFFFF));
      out.push_back(static_cast<int16_t>(word >> 16));
    }
    return out;
  }

  std::vector<int16_t> Mix(int frames) {
    std::vector<int16_t> buffer(static_cast<std::size_t>(frames) * 2);
    IntegerMixRoutines().mix(buffer.data(), list_, frames, RampFrames(44100));
    return buffer;
  }

  ChannelList list_;
  std::vector<std::unique_ptr<ChannelRecord>> channels_;
  std::vector<SampleRecord*> samples_;
};

// A sound at volume 255, pan 128: gains 127 and 128, a 128-frame ramp from silence, then the
// steady values, then silence after the last frame.
TEST_F(MixerTest, ReferenceStartRampsFromSilenceToTheSteadyValues) {
  ChannelRecord& channel = Channel(Constant16(16384, 300));
  const std::vector<int16_t> out = Mix(310);
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(out[2 * i], (635 * i) / 10) << "left at " << i;
    EXPECT_EQ(out[2 * i + 1], 64 * i) << "right at " << i;
  }
  for (int i = 128; i < 300; ++i) {
    EXPECT_EQ(out[2 * i], 8128) << i;
    EXPECT_EQ(out[2 * i + 1], 8192) << i;
  }
  for (int i = 300; i < 310; ++i) EXPECT_EQ(out[2 * i] | out[2 * i + 1], 0) << i;
  EXPECT_EQ(channel.sample, nullptr) << "a one-shot detaches at its end";
  EXPECT_EQ(channel.priority, 0);
  EXPECT_EQ(channel.samplePosition, 0);
}

TEST_F(MixerTest, HalfwayBetweenFramesInterpolatesToTheMiddle) {
  SampleRecord* sample = Sample(kSample16Bits | kSampleMono, {0, 16384, 16384, 16384}, 4, kSampleLoopOff);
  ChannelRecord& channel = Channel(sample, 255, -1, 22050);
  channel.rampLeft = channel.rampRight = 255 * 256;  // no ramp: at full gain already
  const std::vector<int16_t> out = Mix(2);
  // v = (0 x 16383 + 16384 x 16384 + 0) >> 15 = 8192; x 255/256 on both sides.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], (8192 * 255 * 256) >> 16);
  EXPECT_EQ(out[3], out[2]);
}

TEST_F(MixerTest, LoudChannelsSaturateInsteadOfWrapping) {
  for (int i = 0; i < 2; ++i) {
    ChannelRecord& channel = Channel(Constant16(30000, 10), 255, -1);
    channel.rampLeft = channel.rampRight = 255 * 256;
  }
  Channel(Constant16(-30000, 10), 0, -1);  // silent: advances only
  const std::vector<int16_t> out = Mix(4);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[7], 32767);
}

TEST_F(MixerTest, EightBitValuesCountTimes256) {
  SampleRecord* sample = Sample(kSample8Bits | kSampleMono, {64, 64, -128, -128, -128}, 5);
  ChannelRecord& channel = Channel(sample, 255, 0);
  channel.rampLeft = 255 * 256;
  const std::vector<int16_t> out = Mix(3);
  EXPECT_EQ(out[0], (64 * 256 * 255 * 256) >> 16);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[4], (-32768LL * 255 * 256) >> 16);
}

TEST_F(MixerTest, StereoSamplesPlayAtFullGainWithoutInterpolation) {
  SampleRecord* sample = Sample(kSample16Bits | kSampleStereo, {1000, -2000, 3000, -4000}, 2);
  Channel(sample, 255, -1, 22050);
  const std::vector<int16_t> out = Mix(4);
  const auto scaled = [](int v) { return static_cast<int16_t>((static_cast<int64_t>(v) * 255 * 256) >> 16); };
  EXPECT_EQ(out[0], scaled(1000));
  EXPECT_EQ(out[1], scaled(-2000));
  EXPECT_EQ(out[2], scaled(1000)) << "half a frame on: the same frame, no interpolation";
  EXPECT_EQ(out[4], scaled(3000));
  EXPECT_EQ(out[7], scaled(-4000));
}

TEST_F(MixerTest, SurroundNegatesTheRightSideExceptFor8BitStereo) {
  ChannelRecord& mono = Channel(Constant16(10000, 8), 200, 128);
  mono.surround = true;
  mono.rampLeft = mono.leftGain * 256;
  mono.rampRight = mono.rightGain * 256;
  std::vector<int16_t> out = Mix(2);
  EXPECT_EQ(out[0], (10000 * 100 * 256) >> 16);
  EXPECT_EQ(out[1], -((10000 * 100 * 256) >> 16) - 1) << "floor of the negated product";

  UnlinkChannel(mono);
  SampleRecord* stereo8 = Sample(kSample8Bits | kSampleStereo, {20, 20, 20, 20}, 2);
  ChannelRecord& channel = Channel(stereo8, 200, 128);
  channel.surround = true;
  out = Mix(1);
  EXPECT_EQ(out[0], (20 * 256 * 100 * 256) >> 16);
  EXPECT_EQ(out[1], out[0]);
}

TEST_F(MixerTest, MutedChannelAdvancesWithoutSound) {
  ChannelRecord& channel = Channel(Constant16(5000, 1000));
  channel.mute = true;
  channel.ops.setVolume(channel, 0);
  const std::vector<int16_t> out = Mix(300);
  for (int16_t v : out) ASSERT_EQ(v, 0);
  EXPECT_EQ(channel.samplePosition, 300);
}

// A normal loop over frames 2..5 of a ramp of values, at 1.5 frames per output frame, for many
// passes: the position after each frame is (frame x 1.5) wrapped into the loop.
TEST_F(MixerTest, NormalLoopWrapsAtExactPositionsOverManyPasses) {
  SampleRecord* sample =
      Sample(kSample16Bits | kSampleMono, {0, 100, 200, 300, 400, 500, 600, 700}, 8, kSampleLoopNormal, 2, 4);
  ChannelRecord& channel = Channel(sample, 255, -1, 66150);
  channel.rampLeft = channel.rampRight = 255 * 256;
  const std::vector<int16_t> out = Mix(1000);
  double position = 0.0;
  for (int i = 0; i < 1000; ++i) {
    const int index = static_cast<int>(position);
    const bool half = position - index > 0.25;
    const int next = index + 1 == 6 ? 2 : index + 1;  // the guard frame after the loop is its first
    const int value = half ? (index * 100 * 16383 + next * 100 * 16384 + index * 100) >> 15 : index * 100;
    ASSERT_EQ(out[2 * i], (value * 255 * 256) >> 16) << "frame " << i << " at " << position;
    position += 1.5;
    while (position >= 6.0) position -= 4.0;
  }
  EXPECT_EQ(channel.sample, sample) << "a loop never ends";
}

// A bidirectional loop over frames 2..5 at 1 frame per output frame: forward to the end, then
// mirrored back down to the start and up again (the position is the frame read).
TEST_F(MixerTest, BidirectionalLoopTurnsAtBothEnds) {
  SampleRecord* sample =
      Sample(kSample16Bits | kSampleMono, {0, 100, 200, 300, 400, 500, 600, 700}, 8, kSampleLoopBidi, 2, 4);
  ChannelRecord& channel = Channel(sample, 255, -1, 44100);
  channel.rampLeft = channel.rampRight = 255 * 256;
  const std::vector<int16_t> out = Mix(14);
  // After frame 5 the position mirrors to 2 x 6 - 6 - 1/65536: just below 6, read as frame 5
  // interpolated almost wholly towards the guard (a copy of frame 5); on the way down each read
  // lies just below a frame; just below 2 it mirrors up to 2 exactly.
  const int values[14] = {0, 100, 200, 300, 400, 500, 500, 499, 399, 299, 200, 300, 400, 500};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(out[2 * i], (values[i] * 255 * 256) >> 16) << "frame " << i;
  EXPECT_EQ(channel.sample, sample);
}

// A one-shot whose sample has a loop inside it plays on to the sample's end, and ends exactly
// after its last frame, leaving the rest of the block as the other channels mixed it.
TEST_F(MixerTest, OneShotPlaysToTheSampleEndPastItsLoop) {
  SampleRecord* sample =
      Sample(kSample16Bits | kSampleMono, std::vector<int16_t>(10, 1000), 10, kSampleLoopOff, 2, 3);
  ChannelRecord& channel = Channel(sample, 255, -1);
  channel.rampLeft = channel.rampRight = 255 * 256;
  ChannelRecord& other = Channel(Constant16(2000, 40), 255, -1);
  other.rampLeft = other.rampRight = 255 * 256;
  const std::vector<int16_t> out = Mix(20);
  const int both = ((1000 * 255 * 256) >> 16) + ((2000 * 255 * 256) >> 16);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[2 * i], both) << i;
  for (int i = 10; i < 20; ++i) EXPECT_EQ(out[2 * i], (2000 * 255 * 256) >> 16) << i;
  EXPECT_EQ(channel.sample, nullptr);
}

// A loop of length 0 plays as loop off, and a sample without data or frames plays nothing: the
// mixer comes back whatever the channel holds.
TEST_F(MixerTest, EmptyLoopsAndEmptySamplesCannotHoldTheMixer) {
  SampleRecord* zeroLoop =
      Sample(kSample16Bits | kSampleMono, std::vector<int16_t>(4, 500), 4, kSampleLoopNormal, 0, 0);
  ChannelRecord& looping = Channel(zeroLoop, 255, -1);
  SampleRecord empty;
  empty.loopMode = kSampleLoopNormal;
  ChannelRecord& nothing = Channel(&empty, 255, -1);
  nothing.loopMode = kSampleLoopNormal;
  const std::vector<int16_t> out = Mix(1104);
  EXPECT_EQ(looping.sample, nullptr);
  EXPECT_EQ(nothing.sample, nullptr);
  for (int i = 4; i < 1104; ++i) ASSERT_EQ(out[2 * i], 0) << i;
}

TEST_F(MixerTest, PausedAndEmptyChannelsAreSkipped) {
  ChannelRecord& paused = Channel(Constant16(1000, 10), 255, -1);
  paused.paused = true;
  Channel(nullptr);
  const std::vector<int16_t> out = Mix(5);
  for (int16_t v : out) EXPECT_EQ(v, 0);
  EXPECT_EQ(paused.samplePosition, 0);
}

TEST_F(MixerTest, RampLastsHalfAsLongAtHalfTheRate) {
  EXPECT_EQ(RampFrames(44100), 128);
  EXPECT_EQ(RampFrames(22050), 64);
}

// The floating-point set against a double-precision reference of the same mixing: the ramp from
// silence and the steady values, within 1 after the clip.
TEST_F(MixerTest, FloatSetFollowsTheDoubleReference) {
  Channel(Constant16(16384, 300));
  const std::vector<int16_t> out = MixFloat(310);
  for (int i = 0; i < 300; ++i) {
    const double ramp = i < 128 ? i / 128.0 : 1.0;
    EXPECT_NEAR(out[2 * i], 16384.0 * 127.0 / 255.0 * ramp, 1.0) << "left at " << i;
    EXPECT_NEAR(out[2 * i + 1], 16384.0 * 128.0 / 255.0 * ramp, 1.0) << "right at " << i;
  }
  for (int i = 300; i < 310; ++i) EXPECT_EQ(out[2 * i] | out[2 * i + 1], 0) << i;
}

TEST_F(MixerTest, FloatSetInterpolatesStereoAndNegatesTheLeftForSurround) {
  SampleRecord* sample = Sample(kSample16Bits | kSampleStereo, {1000, -2000, 3000, -4000, 0, 0}, 3);
  ChannelRecord& channel = Channel(sample, 255, -1, 22050);
  channel.surround = true;
  const std::vector<int16_t> out = MixFloat(3);
  EXPECT_EQ(out[0], -1000);
  EXPECT_EQ(out[1], -2000);
  EXPECT_EQ(out[2], -2000) << "halfway between 1000 and 3000, negated";
  EXPECT_EQ(out[3], -3000);
}

TEST_F(MixerTest, FloatSetClipsLoudChannels) {
  for (int i = 0; i < 2; ++i) {
    ChannelRecord& channel = Channel(Constant16(30000, 10), 255, -1);
    channel.rampLeft = channel.rampRight = 255 * 256;
  }
  const std::vector<int16_t> out = MixFloat(4);
  EXPECT_EQ(out[4], 32767);
  EXPECT_EQ(out[5], 32767);
}

TEST_F(MixerTest, FloatSetEndsOneShotsAndLoopsOfLengthZero) {
  SampleRecord* zeroLoop =
      Sample(kSample16Bits | kSampleMono, std::vector<int16_t>(4, 500), 4, kSampleLoopNormal, 0, 0);
  ChannelRecord& channel = Channel(zeroLoop, 255, -1);
  MixFloat(1104);
  EXPECT_EQ(channel.sample, nullptr);
  EXPECT_EQ(&MixRoutinesForType(kMixerFloat), &FloatMixRoutines());
  EXPECT_EQ(&MixRoutinesForType(kMixerInteger), &IntegerMixRoutines());
}

TEST(MixerChoiceTest, TypesFollowTheProcessor) {
  const struct {
    int requested;
    CpuInfo cpu;
    int chosen;
  } cases[] = {{4, {true, 6}, 7},  {4, {true, 5}, 6},  {4, {false, 6}, 5}, {7, {true, 15}, 7},
               {6, {true, 6}, 6},  {6, {false, 6}, 5}, {5, {true, 6}, 5},  {8, {true, 6}, 5},
               {3, {true, 6}, -1}, {9, {true, 6}, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(ChooseMixerType(c.requested, c.cpu), c.chosen) << c.requested << " " << c.cpu.family;
  EXPECT_EQ(ChooseMixerType(kMixerAutomatic, HostCpuInfo()), kMixerInteger);
}

TEST(FloatConversionTest, BytesAndClipsGiveTheirValues) {
  EXPECT_EQ(ByteToFloat(127), 32767.0f);
  EXPECT_EQ(ByteToFloat(255), -256.0f);
  EXPECT_EQ(ByteToFloat(128), -32768.0f);
  EXPECT_EQ(ByteToFloat(0), 0.0f);
  const struct {
    float in;
    int16_t out;
  } cases[] = {{40000.0f, 32767}, {-40000.0f, -32768}, {-0.5f, 0},   {1.5f, 2},
               {2.5f, 2},         {-1.5f, -2},         {100.4f, 100}};
  for (const auto& c : cases) EXPECT_EQ(ClipToInt16(c.in), c.out) << c.in;
}

TEST(IntegerRoutinesTest, ClearZeroesAndCopyKeepsTheFrames) {
  std::vector<int16_t> buffer{1, -2, 3, -4};
  std::vector<uint32_t> out(2);
  IntegerMixRoutines().clipAndCopy(out.data(), buffer.data(), 2);
  EXPECT_EQ(out[0], 0xFFFE0001u);
  IntegerMixRoutines().clear(buffer.data(), 2);
  EXPECT_EQ(buffer, (std::vector<int16_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace qm::audio
