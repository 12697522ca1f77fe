// Channels: handles and their serials, the choice of a free channel, the play variants, the
// setters with master volume and pan separation, and the software set's step and gains.
#include <gtest/gtest.h>

#include "audio/channel.h"
#include "tests/audio/sound_engine_fixture.h"

namespace qm::audio {
namespace {

using testing::SoundEngineTest;

// Each test starts with an eight-frame 16-bit sample (100 to 800) and no channel playing; At
// indexes the engine's channel array directly, bypassing handle resolution and its serial check.
class ChannelTest : public SoundEngineTest {
 protected:
  void SetUp() override {
    SoundEngineTest::SetUp();
    sample_ = Sample16({100, 200, 300, 400, 500, 600, 700, 800});
    ASSERT_NE(sample_, nullptr);
  }
  static ChannelRecord& At(int index) { return Engine().channels[static_cast<std::size_t>(index)]; }

  SampleRecord* sample_ = nullptr;
};

// A handle is serial x 4096 + index, so the first start on channel 3 gives 4099 and the second
// gives 8195. Once the serial moves on, the old handle resolves to null with
// kSoundInvalidArgument, but the bare index still resolves; indexes out of range and negatives
// other than the output channel give null.
TEST_F(ChannelTest, HandlesCarryASerialAndGoStaleOnTheNextStart) {
  const int first = PlaySample(3, sample_);
  ASSERT_EQ(first, 1 * 4096 + 3);
  EXPECT_EQ(ResolveChannel(first), &At(3));
  const int second = PlaySample(3, sample_);
  EXPECT_EQ(second, 2 * 4096 + 3);
  EXPECT_EQ(ResolveChannel(first), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  EXPECT_EQ(ResolveChannel(first & kChannelIndexMask), &At(3));
  EXPECT_EQ(ResolveChannel(kOutputChannel), &Engine().outputChannel);
  EXPECT_EQ(ResolveChannel(32), nullptr);
  EXPECT_EQ(ResolveChannel(-2), nullptr);
}

TEST_F(ChannelTest, SerialWrapsFromItsLastValueToOne) {
  // After the largest serial the next start wraps to 1, skipping 0, the value a bare index
  // carries.
  At(4).nextSerial = kChannelSerialMax;
  EXPECT_EQ(PlaySample(4, sample_), kChannelSerialMax * 4096 + 4);
  EXPECT_EQ(PlaySample(4, sample_), 1 * 4096 + 4);
}

TEST_F(ChannelTest, IdleChannelsAreTakenFromNextOnward) {
  // The search starts at next, and next moves just past each idle channel taken: 1, then 2,
  // leaving next at 3.
  Engine().softwareRange.next = 1;
  EXPECT_EQ(PlaySample(kAnyChannel, sample_) & kChannelIndexMask, 1);
  EXPECT_EQ(PlaySample(kAnyChannel, sample_) & kChannelIndexMask, 2);
  EXPECT_EQ(Engine().softwareRange.next, 3);
}

// With every channel busy at a higher priority the first one met is still taken, and `next`
// stays where it was.
TEST_F(ChannelTest, BusyChannelsAreStolenWithoutMovingNext) {
  // Every software channel is filled, so the next request has to steal one.
  for (int i = 0; i < kSoftwareChannels; ++i) ASSERT_NE(PlaySample(kAnyChannel, sample_), -1);
  const int next = Engine().softwareRange.next;
  SampleRecord* quiet = Sample16({1, 2});
  quiet->defaultPriority = 0;
  const int handle = PlaySample(kAnyChannel, quiet);
  EXPECT_EQ(handle & kChannelIndexMask, next);
  EXPECT_EQ(Engine().softwareRange.next, next);
  EXPECT_EQ(GetChannelSample(handle), quiet);
}

// Channels 9 and 20 are lowered to priority 10. The lowest priority met from next is taken, here
// 9, and next moves to 10; this differs from the case where all channels are busy at the same
// priority.
TEST_F(ChannelTest, LowestPriorityIsStolenFirst) {
  for (int i = 0; i < kSoftwareChannels; ++i) PlaySample(kAnyChannel, sample_);
  SetChannelPriority(9, 10);
  SetChannelPriority(20, 10);
  EXPECT_EQ(PlaySample(kAnyChannel, sample_) & kChannelIndexMask, 9);
  EXPECT_EQ(Engine().softwareRange.next, 10);
}

TEST_F(ChannelTest, NoChannelWhenAllAreReserved) {
  // Reserved channels are left out of the search for any channel, so with all of them reserved the
  // call fails with kSoundNoChannel.
  SetChannelReserved(kAllChannels, true);
  EXPECT_EQ(PlaySample(kAnyChannel, sample_), -1);
  EXPECT_EQ(SoundLastError(), kSoundNoChannel);
  // An explicit channel is taken even when reserved.
  EXPECT_NE(PlaySample(5, sample_), -1);
}

TEST_F(ChannelTest, DriverSampleDoesNotFitASoftwareChannel) {
  // With driverData set, the sample is refused both on an explicit software channel and in the
  // search for any channel; the field is set back to 0 afterwards.
  sample_->driverData = 1;
  EXPECT_EQ(PlaySample(3, sample_), -1);
  EXPECT_EQ(SoundLastError(), kSoundNoChannel);
  // No hardware channels exist to search either.
  EXPECT_EQ(PlaySample(kAnyChannel, sample_), -1);
  EXPECT_EQ(SoundLastError(), kSoundNoChannel);
  sample_->driverData = 0;
}

TEST_F(ChannelTest, PlayFailuresGiveTheirCodes) {
  // A null sample, a negative index other than kAnyChannel and an index past the channels all give
  // kSoundInvalidArgument; a start operation that fails gives kSoundPlayFailed, and the channel's
  // software operations are put back afterwards.
  EXPECT_EQ(PlaySample(kAnyChannel, nullptr), -1);
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  EXPECT_EQ(PlaySample(-2, sample_), -1);
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  EXPECT_EQ(PlaySample(40, sample_), -1);
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  At(6).ops.start = [](ChannelList*, ChannelRecord&, SampleRecord*) { return false; };
  EXPECT_EQ(PlaySample(6, sample_), -1);
  EXPECT_EQ(SoundLastError(), kSoundPlayFailed);
  At(6).ops = SoftwareChannelOperations();
}

TEST(ChannelsBeforeInitTest, EveryFunctionAnswersNotInitialised) {
  // The error is set to kSoundOk first, so a kSoundNotInitialised reading can only come from the
  // calls below; the getters then answer 0 or false.
  Engine().lastError = kSoundOk;
  EXPECT_EQ(ResolveChannel(0), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundNotInitialised);
  EXPECT_FALSE(StopChannel(kAllChannels));
  EXPECT_EQ(GetChannelVolume(0), 0);
  EXPECT_EQ(GetMaxChannels(), 0);
}

TEST_F(ChannelTest, StartAppliesTheSampleDefaultsAndStartsPausedWhenAsked) {
  sample_->defaultFrequency = 22050;
  sample_->defaultVolume = 100;
  sample_->defaultPan = 0;
  sample_->defaultPriority = 77;
  // A start that is paused still counts as playing; stopping the channel sets its priority back to
  // 0.
  const int handle = PlaySampleEx(kAnyChannel, sample_, true);
  EXPECT_EQ(GetChannelFrequency(handle), 22050);
  EXPECT_EQ(GetChannelVolume(handle), 100);
  EXPECT_EQ(GetChannelPan(handle), 0);
  EXPECT_EQ(GetChannelPriority(handle), 77);
  EXPECT_TRUE(GetChannelPaused(handle));
  EXPECT_TRUE(IsChannelPlaying(handle));
  EXPECT_EQ(GetChannelsPlaying(), 1);
  EXPECT_TRUE(StopChannel(handle));
  EXPECT_FALSE(IsChannelPlaying(handle));
  EXPECT_EQ(GetChannelPriority(handle), 0);
  EXPECT_EQ(GetChannelsPlaying(), 0);
}

TEST_F(ChannelTest, LevelsAndAttributesApplyBeforeTheChannelRuns) {
  const int handle = PlaySampleWithLevels(kAnyChannel, sample_, 11025, 50, 200);
  EXPECT_EQ(GetChannelFrequency(handle), 11025);
  EXPECT_EQ(GetChannelVolume(handle), 50);
  EXPECT_EQ(GetChannelPan(handle), 200);
  EXPECT_FALSE(GetChannelPaused(handle));
  const Vector3 position{1.0f, 2.0f, 3.0f};
  // -1 keeps the sample's default, so the frequency stays at 44100 while the volume of 30 is
  // applied.
  const int h3 = PlaySampleWithAttributes(kAnyChannel, sample_, -1, 30, -1, &position, nullptr);
  Vector3 got;
  EXPECT_TRUE(GetChannel3DAttributes(h3, &got, nullptr));
  EXPECT_EQ(got.z, 3.0f);
  EXPECT_EQ(GetChannelFrequency(h3), 44100);
  EXPECT_EQ(GetChannelVolume(h3), 30);
}

TEST_F(ChannelTest, MasterVolumeScalesWhatTheMixerApplies) {
  PlaySample(0, sample_);
  PlaySample(1, sample_);
  SetChannelMute(1, true);
  // What the mixer applies is volume x master / 255: 200 x 128 / 255 = 100.4, giving 100. The
  // program's own volume of 200 is still what the getter returns, and the absolute setter skips
  // the master scaling.
  SetMasterVolume(128);
  SetChannelVolume(kAllChannels, 200);
  EXPECT_EQ(At(0).mixVolume, 100);
  EXPECT_EQ(GetChannelVolume(0), 200);
  EXPECT_EQ(GetChannelVolume(1), 200);
  EXPECT_EQ(At(1).leftGain + At(1).rightGain, 0) << "a muted channel hears nothing";
  SetChannelMute(1, false);
  EXPECT_EQ(At(1).mixVolume, 200);
  SetChannelVolumeAbsolute(2, 180);
  EXPECT_EQ(At(2).mixVolume, 180);
  SetMasterVolume(255);
  EXPECT_EQ(At(0).mixVolume, 200);
}

// Muting holds through pan changes: recomputing the gains after a new pan must not bring back
// sound.
TEST_F(ChannelTest, MutedChannelStaysSilentWhenPanned) {
  PlaySample(0, sample_);
  SetChannelMute(0, true);
  SetChannelPan(0, 10);
  EXPECT_EQ(At(0).leftGain, 0);
  EXPECT_EQ(At(0).rightGain, 0);
}

// Pans are pulled toward the centre, 128 + (pan - 128) x separation: with 0.5, 0 becomes 64 and
// 255 becomes 191.5, cut to 191. -1 passes through unchanged, 300 is clamped to 255, and the raw
// setter ignores the separation.
TEST_F(ChannelTest, PanSeparationNarrowsPansButKeepsFullBoth) {
  const struct {
    float separation;
    int pan, stored;
  } cases[] = {{1.0f, 0, 0},    {0.5f, 0, 64},  {0.5f, 255, 191},
               {0.0f, 30, 128}, {0.5f, -1, -1}, {1.0f, 300, 255}};
  for (const auto& c : cases) {
    SetPanSeparation(c.separation);
    SetChannelPan(0, c.pan);
    EXPECT_EQ(GetChannelPan(0), c.stored) << c.separation << " " << c.pan;
  }
  SetChannelPanRaw(0, 0);
  EXPECT_EQ(GetChannelPan(0), 0);
}

// Left gain is volume x (255 - pan) / 255 and right is volume x pan / 255, cut to integers: volume
// 201 at pan 64 gives 150 and 50. Pan -1 gives the full volume on both sides, and halfGain is half
// the volume, so 201 gives 100.
TEST_F(ChannelTest, VolumeAndPanGiveTheGains) {
  const struct {
    int volume, pan, left, right, half;
  } cases[] = {{255, 128, 127, 128, 127}, {255, 0, 255, 0, 127}, {255, 255, 0, 255, 127},
               {100, -1, 100, 100, 50},   {0, 128, 0, 0, 0},     {201, 64, 150, 50, 100}};
  for (const auto& c : cases) {
    SetChannelVolumeAbsolute(0, c.volume);
    SetChannelPanRaw(0, c.pan);
    EXPECT_EQ(At(0).leftGain, c.left) << c.volume << "/" << c.pan;
    EXPECT_EQ(At(0).rightGain, c.right) << c.volume << "/" << c.pan;
    EXPECT_EQ(At(0).halfGain, c.half) << c.volume << "/" << c.pan;
  }
}

// The step is the frequency over the 44100 output rate as 32.32 fixed point: 22050 gives 0 and
// 0x80000000, 66150 gives 1.5. The mixer frequency is held between 100 and 705600 (16 x 44100), so
// 50 steps as 100 and 1000000 as 705600.
TEST_F(ChannelTest, FrequencyGivesA3232StepClampedToThePlayableRange) {
  const struct {
    int hz, stored, step;
    uint32_t fraction;
  } cases[] = {
      {22050, 22050, 0, 0x80000000u}, {44100, 44100, 1, 0},
      {88200, 88200, 2, 0},           {50, 100, 0, static_cast<uint32_t>((uint64_t{100} << 32) / 44100)},
      {1000000, 705600, 16, 0},       {66150, 66150, 1, 0x80000000u}};
  for (const auto& c : cases) {
    SetChannelFrequency(0, c.hz);
    EXPECT_EQ(At(0).mixFrequency, c.stored) << c.hz;
    EXPECT_EQ(At(0).step, c.step) << c.hz;
    EXPECT_EQ(At(0).stepFraction, c.fraction) << c.hz;
    EXPECT_EQ(GetChannelFrequency(0), c.hz) << "the program's value is kept unclamped";
  }
}

TEST_F(ChannelTest, StartOffsetBeyondTheLoopStartsAtZero) {
  // An offset inside the eight frames becomes the start position and is used up; an offset of 8 or
  // more starts at 0.
  At(0).startOffset = 5;
  PlaySample(0, sample_);
  EXPECT_EQ(At(0).samplePosition, 5);
  EXPECT_EQ(At(0).startOffset, 0);
  At(0).startOffset = 8;
  PlaySample(0, sample_);
  EXPECT_EQ(At(0).samplePosition, 0);
}

TEST_F(ChannelTest, AmplitudeIsTheMeanOfTwoFramesScaledByVolume) {
  const int handle = PlaySample(0, sample_);
  // Frames 2 and 3 hold 300 and 400, whose mean is 350; that is divided by 32768 and scaled by
  // volume / 255, so 51 gives a factor of 0.2. A paused channel reports 0.
  At(0).samplePosition = 2;
  SetChannelVolumeAbsolute(handle, 255);
  EXPECT_FLOAT_EQ(GetChannelAmplitude(handle), 350.0f / 32768.0f);
  SetChannelVolumeAbsolute(handle, 51);
  EXPECT_FLOAT_EQ(GetChannelAmplitude(handle), 350.0f / 32768.0f * 0.2f);
  SetChannelPaused(handle, true);
  EXPECT_EQ(GetChannelAmplitude(handle), 0.0f);
}

TEST_F(ChannelTest, StartAndStopRelinkTheEffectsList) {
  ChannelList& effects = Engine().effectsChannels;
  // Starting or stopping a channel moves it to the tail, which is the previous of first, and the
  // count does not change because the channel is relinked rather than removed.
  EXPECT_EQ(effects.count, kSoftwareChannels);
  PlaySample(0, sample_);
  EXPECT_EQ(effects.first->previous, &At(0)) << "a started channel goes to the tail";
  StopChannel(5);
  EXPECT_EQ(effects.first->previous, &At(5));
  EXPECT_EQ(effects.count, kSoftwareChannels);
  // A song voice stays in its song's list when started.
  ChannelList voices;
  // A channel owned by a song stays in its song's list when started; stopping it moves it back to
  // the effects list and clears its ownership.
  LinkChannelAtTail(voices, At(7));
  At(7).musicOwned = true;
  PlaySample(7, sample_);
  EXPECT_EQ(At(7).list, &voices);
  StopChannel(7);
  EXPECT_EQ(At(7).list, &effects);
  EXPECT_FALSE(At(7).musicOwned);
}

// The last error is cleared only by calls on the thread that initialised the engine.
TEST_F(ChannelTest, OtherThreadsLeaveTheLastErrorInPlace) {
  // Index 99 fails, which sets the error. Calls made on other threads, whether they succeed or
  // fail, leave it alone, while a successful call on this thread resets it to kSoundOk.
  ResolveChannel(99);
  ASSERT_EQ(SoundLastError(), kSoundInvalidArgument);
  std::thread other([] { GetChannelVolume(0); });
  other.join();
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  std::thread failing([] { PlaySample(kAnyChannel, nullptr); });
  failing.join();
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  GetChannelVolume(0);
  EXPECT_EQ(SoundLastError(), kSoundOk);
}

}  // namespace
}  // namespace qm::audio
