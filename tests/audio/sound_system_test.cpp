// The engine's settings, its start and close, the DSP chain, the music unit, the clocked output
// and the calling convention across threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "audio/mixer_routines.h"
#include "audio/software_mixer.h"
#include "audio/song_interface.h"
#include "platform/audio/audio_device.h"
#include "sound_system_fixture.h"

namespace qm::audio::testing {
namespace {

TEST_F(SoundSystemTest, SettingsTakeTheirRulesBeforeTheStartAndRefuseAfterIt) {
  // In each pair the stored size is at least 100 and at least the request.
  const struct { int requested, stored; } buffers[] = {{40, 100}, {80, 150}, {124, 200}, {10, 100}};
  for (const auto& c : buffers) {
    ASSERT_TRUE(SetBufferSizeMs(c.requested));
    EXPECT_EQ(GetBufferSizeMs(), c.stored) << c.requested;
  }
  // Type 2 is accepted but stored as 4, and 9 is refused with kSoundInvalidArgument. After the
  // start, every setter here is refused with kSoundAlreadyInitialised.
  ASSERT_TRUE(SetMixerType(2));
  EXPECT_EQ(GetMixerType(), 4);
  EXPECT_FALSE(SetMixerType(9));
  EXPECT_EQ(GetError(), kSoundInvalidArgument);
  EXPECT_FALSE(SetMinHardwareChannels(-1));

  ASSERT_TRUE(SetOutputType(0));
  ASSERT_TRUE(InitSoundSystem(44100, 32, 0));
  EXPECT_FALSE(SetMixerType(5));
  EXPECT_EQ(GetError(), kSoundAlreadyInitialised);
  EXPECT_FALSE(SetBufferSizeMs(100));
  EXPECT_FALSE(SetOutputType(2));
  EXPECT_EQ(GetVersion(), 3.33f);
}

TEST_F(SoundSystemTest, TheNoSoundOutputStartsWithTheDefaultsAndCloseResetsTheBuffer) {
  ASSERT_TRUE(SetOutputType(0));
  // A start with zero channels is refused with kSoundInvalidArgument.
  EXPECT_FALSE(InitSoundSystem(44100, 0, 0));
  EXPECT_EQ(GetError(), kSoundInvalidArgument);
  ASSERT_TRUE(InitSoundSystem(44100, 32, 0));
  EXPECT_EQ(GetMaxChannels(), 32);
  EXPECT_EQ(GetNumHardwareChannels(), 0);
  // The unset buffer size takes its default of 100 ms. The ring of 4416 frames is four mix blocks
  // of 1104.
  EXPECT_EQ(GetBufferSizeMs(), 100);
  EXPECT_EQ(GetMixBlockFrames(), 1104);
  EXPECT_EQ(GetMixBufferFrames(), 4416);
  EXPECT_STREQ(GetChannelSample(kOutputChannel)->name.c_str(), kPrimaryMixSampleName);
  CloseSoundSystem();
  // Closing returns the buffer size to -1, so the next start picks the default again. At 22050 Hz
  // the block halves to 552.
  EXPECT_EQ(GetBufferSizeMs(), -1);
  EXPECT_FALSE(Engine().initialised.load());
  ASSERT_TRUE(InitSoundSystem(22050, 8, 0));
  EXPECT_EQ(GetMixBlockFrames(), 552);
}

TEST_F(SoundSystemTest, TheDeviceOutputWithoutADeviceFailsToStartWithError3) {
  // With the "none" device the start fails with kSoundDriverInit, and so does a file in folders
  // that were never created.
  SetOutputDeviceChoice("none", false);
  ASSERT_TRUE(SetOutputType(kOutputDirectSound));
  EXPECT_FALSE(InitSoundSystem(44100, 32, 0));
  EXPECT_EQ(GetError(), kSoundDriverInit);
  EXPECT_FALSE(Engine().initialised.load());

  SetOutputDeviceChoice("file:" + (folder_ / "no" / "such" / "out.wav").string(), false);
  EXPECT_FALSE(InitSoundSystem(44100, 32, 0)) << "an unwritable file is no output";
  EXPECT_EQ(GetError(), kSoundDriverInit);
}

// The clocked device output reports no hardware channels. Both EAX calls fail, each with its own
// error, and the caps are written as 0.
TEST_F(SoundSystemTest, TheDeviceOutputHasNoHardwareVoicesAndNoEax) {
  ASSERT_TRUE(StartClocked());
  EXPECT_EQ(GetNumHardwareChannels(), 0);
  EXPECT_FALSE(Engine().driver->setEaxReverb(0, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(GetError(), kSoundNoEax);
  EXPECT_FALSE(Engine().driver->setEax2Listener(Eax2ListenerValues{}));
  EXPECT_EQ(GetError(), kSoundEax2Failed);
  uint32_t caps = 99;
  Engine().driver->getDriverCaps(caps, 0);
  EXPECT_EQ(caps, 0u);
}

// A sound played before the first block is mixed into block 0, which the output plays once it
// has played the silent ring: four blocks of latency, then the reference start (the integer set
// exactly; the floating-point set at gains of 127/255 and 128/255).
TEST_F(SoundSystemTest, APlayIsHeardAtThePredictedBlockOfTheClockedOutput) {
  // Three ring lengths of frames are advanced. Frames skips the 44-byte WAV header, leaving 4416 ×
  // 3 stereo pairs. The first sound comes after one ring, at frame 4416 + 1.
  for (int mixerType : {kMixerInteger, kMixerFloat}) {
    SCOPED_TRACE(mixerType);
    ASSERT_TRUE(StartClocked(mixerType));
    ASSERT_TRUE(Engine().outputClocked);
    ASSERT_GE(PlaySample(kAnyChannel, Constant16(16384, 3000)), 0);
    ASSERT_TRUE(AdvanceClockedOutput(4416 * 3));
    CloseSoundSystem();
    const std::vector<int16_t> values = Frames(WavPath(), 44);
    ASSERT_EQ(values.size(), 4416u * 3 * 2);
    EXPECT_EQ(FirstSound(values), 4416 + 1) << "frame 0 of the ramp is silent";
    if (mixerType == kMixerInteger) {
      ExpectReferenceStart(values, 4416, 2000);
    } else {
      // 16384 × 127/255 ≈ 8159.9 rounds to 8160, and 16384 × 128/255 ≈ 8224.3 rounds to 8224.
      EXPECT_EQ(values[2 * (4416 + 1000)], 8160);
      EXPECT_EQ(values[2 * (4416 + 1000) + 1], 8224);
    }
    // The sample has frames 0 to 2999, so frame 3000 after the start is silent.
    EXPECT_EQ(values[2 * (4416 + 3000)], 0) << "silence after the one-shot's last frame";
  }
}

std::vector<int>* gOrder = nullptr;

// The tag identifies the unit. Returning the buffer unchanged lets the chain run without altering
// the mix.
void* RecordUnit(void*, void* buffer, int, void* tag) {
  gOrder->push_back(static_cast<int>(reinterpret_cast<intptr_t>(tag)));
  return buffer;
}

// Units run by priority; a negative priority is 0 and runs after the clear unit; equal
// priorities run in the order they got it; an inactive unit is skipped.
TEST_F(SoundSystemTest, TheChainRunsUnitsByPriorityInTheOrderTheyGotIt) {
  ASSERT_TRUE(StartClocked());
  std::vector<int> order;
  gOrder = &order;
  const auto tag = [](int n) { return reinterpret_cast<void*>(static_cast<intptr_t>(n)); };
  // These priorities run as c (0) → a → b → d, so the expected order is 3, 1, 2, 4. Unit 5 is
  // never activated and never runs.
  DspUnit* a = CreateDspUnit(RecordUnit, 100, tag(1));
  DspUnit* b = CreateDspUnit(RecordUnit, 100, tag(2));
  DspUnit* c = CreateDspUnit(RecordUnit, -5, tag(3));
  DspUnit* d = CreateDspUnit(RecordUnit, 1001, tag(4));
  DspUnit* off = CreateDspUnit(RecordUnit, 500, tag(5));
  EXPECT_EQ(GetDspUnitPriority(c), 0);
  EXPECT_EQ(GetDspUnitPriority(nullptr), -1);
  for (DspUnit* unit : {a, b, c, d}) SetDspUnitActive(unit, true);
  EXPECT_FALSE(GetDspUnitActive(off));
  RunDspChain(0, GetMixBlockFrames());
  EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 4}));
  // The links show c after the clear unit and before the effects unit, a after the effects unit, b
  // before the music unit, and d (1001) somewhere after the music unit.
  EXPECT_EQ(GetClearUnit()->next, c);
  EXPECT_EQ(c->next, GetEffectsUnit());
  EXPECT_EQ(GetEffectsUnit()->next, a);
  EXPECT_EQ(b->next, GetMusicUnit());
  FreeDspUnit(a);
  FreeDspUnit(nullptr);
  order.clear();
  RunDspChain(0, GetMixBlockFrames());
  // With a freed, its neighbours still run in order. Freeing null does nothing.
  EXPECT_EQ(order, (std::vector<int>{3, 2, 4}));
  gOrder = nullptr;
}

// tickFrames holds framesDone at each tick, and CountTick advances framesDone by the tick length,
// so each entry is the song frame the tick fell on.
struct FakeSong {
  SongRecord song;
  std::vector<int> tickFrames;  // the song frame at each tick
  int framesDone = 0;
  std::vector<int> rowEventTimes;
};
FakeSong* gSong = nullptr;

// The tick callback gets only the SongRecord, so the fake is reached through a global.
void CountTick(SongRecord& song) {
  gSong->tickFrames.push_back(gSong->framesDone);
  gSong->framesDone += song.tickLengthSamples;
}

void RowEvent(SongRecord& song, uint8_t) { gSong->rowEventTimes.push_back(song.songTimeMs); }

// Ticks of 300 frames fall on exact frames across block boundaries; events fire when the song
// time reaches their stamp, and each block is recorded in the history.
TEST_F(SoundSystemTest, TheMusicUnitTicksOnExactFramesAcrossBlocks) {
  ASSERT_TRUE(StartClocked());
  FakeSong fake;
  gSong = &fake;
  fake.song.tick = CountTick;
  fake.song.tickLengthSamples = 300;
  fake.song.playing = true;
  fake.song.rowEvents.callback = RowEvent;
  fake.song.rowEvents.timestamps[0] = 50;
  {
    EngineLock lock(Engine().lock);
    LinkSong(Engine().playingSongs, fake.song);
  }
  // Three blocks of 1104 make 3312 frames. Ticks every 300 frames fall at 0, 300, … 3300, which is
  // 12 ticks, leaving 3600 − 3312 = 288 frames in the last tick.
  for (int block = 0; block < 3; ++block) RunDspChain(block * 1104, 1104);
  {
    EngineLock lock(Engine().lock);
    UnlinkSong(fake.song);
  }
  ASSERT_EQ(fake.tickFrames.size(), 12u) << "ticks at 0, 300, ... 3300 within 3312 frames";
  for (std::size_t i = 0; i < fake.tickFrames.size(); ++i)
    EXPECT_EQ(fake.tickFrames[i], 300 * static_cast<int>(i));
  EXPECT_EQ(fake.song.samplesLeftInTick, 12 * 300 - 3 * 1104);
  EXPECT_EQ(fake.rowEventTimes, (std::vector<int>{50}));
  // 3312 frames at 44100 Hz is about 75.1 ms. The third block starts at frame 2208, about 50.1 ms,
  // which is the time recorded in blockHistory[2] and the time the row event at 50 fires once.
  EXPECT_EQ(fake.song.songTimeMs, 75);
  EXPECT_EQ(fake.song.blockHistory[2].songTimeMs, 50);
  gSong = nullptr;
}

TEST_F(SoundSystemTest, MixIntoBufferMixesOneSoundInTheCurrentFormat) {
  // Before the start the call fails with kSoundNotInitialised. After the start a null source is an
  // invalid argument, and flags without a channel layout are refused.
  EXPECT_FALSE(MixIntoBuffer(nullptr, nullptr, 1, 44100, 255, 128, kSample16Bits | kSampleMono));
  EXPECT_EQ(GetError(), kSoundNotInitialised);
  ASSERT_TRUE(StartClocked());
  // The output holds 100 stereo frames, but only 64 frames are mixed from the source, so frame 64
  // (value index 128) stays 0.
  std::vector<int16_t> source(64, 16384), out(200, 0);
  EXPECT_FALSE(MixIntoBuffer(out.data(), nullptr, 64, 44100, 255, 128, kSample16Bits | kSampleMono));
  EXPECT_EQ(GetError(), kSoundInvalidArgument);
  EXPECT_FALSE(MixIntoBuffer(out.data(), source.data(), 64, 44100, 255, 128, kSample16Bits));
  ASSERT_TRUE(MixIntoBuffer(out.data(), source.data(), 64, 44100, 255, 128, kSample16Bits | kSampleMono));
  EXPECT_EQ(out[0], 8128) << "no ramp: the gains apply from the first frame";
  EXPECT_EQ(out[1], 8192);
  EXPECT_EQ(out[2 * 63], 8128);
  EXPECT_EQ(out[2 * 64], 0) << "the sound stops where the source ends";
}

// An error a call on another thread leaves stays until the initialising thread's next call.
TEST_F(SoundSystemTest, AnErrorFromAnotherThreadStaysUntilTheInitialisingThreadCallsAgain) {
  ASSERT_TRUE(StartClocked());
  // Channel 999 is out of range. The error it sets on another thread is still there for the
  // initialising thread, a good call on another thread does not clear it, and only this thread's
  // next call resets it to kSoundOk.
  std::thread([] { EXPECT_FALSE(SetChannelVolume(999, 10)); }).join();
  EXPECT_EQ(GetError(), kSoundInvalidArgument);
  std::thread([] { EXPECT_EQ(GetChannelsPlaying(), 0); }).join();
  EXPECT_EQ(GetError(), kSoundInvalidArgument) << "a good call elsewhere clears nothing";
  GetChannelsPlaying();
  EXPECT_EQ(GetError(), kSoundOk);
}

}  // namespace
}  // namespace qm::audio::testing
