// The sound slots: ownership passing between clones, the priority mark, the settings' mapping to
// the channel, and sounds to and from plain bytes.
#include "audio/sound_slots.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "audio/channel.h"
#include "tests/audio/sound_engine_fixture.h"
#include "tests/audio/wave_fixtures.h"

namespace qm {
namespace {

using audio::testing::Chunk;
using audio::testing::FormatChunk;
using audio::testing::Riff;
using audio::testing::Values16;

// The fixture clears the sound tables after the engine's own set-up and deletes every sound before
// the engine's tear-down, so no slot or listed sample carries over from one test to the next.
class SoundSlotsTest : public audio::testing::SoundEngineTest {
 protected:
  void SetUp() override {
    SoundEngineTest::SetUp();
    ClearSoundTables();
  }
  void TearDown() override {
    DeleteAllSounds();
    SoundEngineTest::TearDown();
  }

  // The byte count is two per value: {1, 2, 3} passes 6 bytes at 16 bits and 22050 Hz. The fatal
  // ASSERT works here only because the helper returns void.
  static void MakeSound(int number, const std::vector<int16_t>& values) {
    ASSERT_TRUE(SoundFromBytes(reinterpret_cast<const uint8_t*>(values.data()), values.size() * 2, 16, 22050,
                               number));
  }
  // Compares pointers against every index up to GetMaxSamples, so true means the sample has not
  // been freed from the engine's list.
  static bool Listed(const audio::SampleRecord* sample) {
    for (int i = 0; i < audio::GetMaxSamples(); ++i)
      if (audio::GetSample(i) == sample) return true;
    return false;
  }
  // The ofstream is a temporary, so it is flushed and closed at the end of the statement, before
  // the path is returned and loaded.
  static std::string WaveFile(const std::string& name, const std::string& bytes) {
    const std::string path = audio::testing::WavePath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

// Ownership goes to the first clone in slot order, not in creation order. The sample stays listed
// until the last slot holding it is deleted.
TEST_F(SoundSlotsTest, OwnershipPassesToTheFirstLoadedClone) {
  MakeSound(1, {1, 2, 3});
  const audio::SampleRecord* sample = SoundSample(1);
  // Cloning slot 3 before slot 2 keeps creation order apart from slot order.
  ASSERT_TRUE(CloneSound(3, 1));
  ASSERT_TRUE(CloneSound(2, 1));
  EXPECT_EQ(GetSoundSlot(2)->ownsSample, 0);
  DeleteSound(1);
  EXPECT_EQ(GetSoundSlot(1)->sample, nullptr);  // a deleted slot keeps no pointer
  EXPECT_EQ(GetSoundSlot(2)->ownsSample, 1);    // the first in slot order
  EXPECT_EQ(GetSoundSlot(3)->ownsSample, 0);
  EXPECT_TRUE(Listed(sample));
  DeleteSound(2);
  EXPECT_EQ(GetSoundSlot(3)->ownsSample, 1);
  DeleteSound(3);
  EXPECT_FALSE(Listed(sample));
}

// The clears and the whole-table walks reach every slot handed out since the last clear, however
// far up the table it lies (they skip only slots never handed out, which still hold their start).
TEST_F(SoundSlotsTest, ClearsAndDeletesReachEverySlotHandedOut) {
  // The numbers span the first slot, one in the middle and the highest sound number allowed.
  const int numbers[] = {1, 500, kMaxSoundNumber};
  std::vector<const audio::SampleRecord*> samples;
  for (const int number : numbers) {
    MakeSound(number, {1, 2, 3});
    samples.push_back(SoundSample(number));
  }
  // Only the settings of the last slot are touched, so DeleteAllSounds finds no sample there, but
  // ClearSoundTables must still reset it.
  ResetSoundSettings(kSoundSlotCount - 1);  // the last slot, settings only
  DeleteAllSounds();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_FALSE(Listed(samples[i])) << numbers[i];
    EXPECT_EQ(GetSoundSlot(numbers[i])->loaded, 0) << numbers[i];
  }
  // Volume 0, kNoChannel and a null sample in all four slots show that the clear reached each one,
  // including the slot that only had settings.
  ClearSoundTables();
  for (const int number : {1, 500, kMaxSoundNumber, kSoundSlotCount - 1}) {
    const SoundSlot& slot = *GetSoundSlot(number);
    EXPECT_EQ(slot.volumePercent, 0) << number;
    EXPECT_EQ(slot.channel, kNoChannel) << number;
    EXPECT_EQ(slot.sample, nullptr) << number;
  }
}

// The clone deleted first must not take the sample back later. Once the owner goes, the sample is
// unlisted and the deleted clone still owns nothing.
TEST_F(SoundSlotsTest, ADeletedCloneNeverInheritsItsSample) {
  MakeSound(1, {1, 2, 3});
  const audio::SampleRecord* sample = SoundSample(1);
  ASSERT_TRUE(CloneSound(2, 1));
  DeleteSound(2);
  EXPECT_EQ(GetSoundSlot(2)->sample, nullptr);
  DeleteSound(1);
  EXPECT_FALSE(Listed(sample));
  EXPECT_EQ(GetSoundSlot(2)->ownsSample, 0);
}

TEST_F(SoundSlotsTest, BytesRoundTripAndStereoMixesDown) {
  // Both 16-bit extremes are included so the round trip is checked at its limits, byte for byte.
  const std::vector<int16_t> mono = {0, 100, -100, 32767, -32768};
  MakeSound(1, mono);
  SoundBytes bytes;
  ASSERT_TRUE(SoundToBytes(1, bytes));
  EXPECT_EQ(bytes.bits, 16);
  EXPECT_EQ(bytes.frequency, 22050);
  // The length counts samples, not bytes: five values give 5.
  EXPECT_EQ(bytes.length, 5);
  EXPECT_EQ(std::string(bytes.bytes.begin(), bytes.bytes.end()), Values16(mono));

  // Each stereo pair is averaged: (100+300)/2 = 200, (-50-150)/2 = -100, (7+8)/2 = 7. So three
  // pairs give a length of 3.
  const std::string path = WaveFile(
      "stereo.wav", Riff(FormatChunk(1, 2, 8000, 16) + Chunk("data", Values16({100, 300, -50, -150, 7, 8}))));
  ASSERT_TRUE(LoadSound(2, path, false));
  ASSERT_TRUE(SoundToBytes(2, bytes));
  EXPECT_EQ(bytes.length, 3);
  EXPECT_EQ(std::string(bytes.bytes.begin(), bytes.bytes.end()), Values16({200, -100, 7}));
}

// Only 8 and 16 bits are accepted. Zero, negative and wider widths fail and leave the slot
// unloaded. Eight bytes at 8 bits give 8 samples.
TEST_F(SoundSlotsTest, BytesOfOtherWidthsAreRefused) {
  const uint8_t bytes[8] = {};
  for (int bits : {0, 4, -8, 24, 32})
    EXPECT_FALSE(SoundFromBytes(bytes, sizeof bytes, bits, 8000, 1)) << bits;
  EXPECT_EQ(GetSoundSlot(1)->loaded, 0);
  EXPECT_TRUE(SoundFromBytes(bytes, sizeof bytes, 8, 8000, 1));
  EXPECT_EQ(audio::GetSampleLength(GetSoundSlot(1)->sample), 8);
}

// Loading bytes again replaces the sample (its length becomes 3), while the frequency and the 3D
// flag set by hand stay as they were.
TEST_F(SoundSlotsTest, BytesIntoALoadedSlotKeepItsSettings) {
  MakeSound(1, {1, 2});
  GetSoundSlot(1)->frequency = 12345;
  GetSoundSlot(1)->is3D = 1;
  MakeSound(1, {3, 4, 5});
  EXPECT_EQ(GetSoundSlot(1)->frequency, 12345);
  EXPECT_EQ(GetSoundSlot(1)->is3D, 1);
  EXPECT_EQ(audio::GetSampleLength(GetSoundSlot(1)->sample), 3);
}

TEST_F(SoundSlotsTest, SettingsReachTheChannel) {
  // 20000 frames keep the sound playing while the settings are changed.
  MakeSound(1, std::vector<int16_t>(20000, 5));
  ASSERT_TRUE(PlaySoundOnce(1));
  const int channel = GetSoundSlot(1)->channel;
  // 100 percent is stored as 254, and 50 percent reaches the channel as 127.
  SetSoundVolume(1, 100);
  EXPECT_EQ(GetSoundSlot(1)->volume, 254);
  SetSoundVolume(1, 50);
  EXPECT_EQ(audio::GetChannelVolume(channel), 127);
  struct Case {
    int value, pan;
  };
  // The cases run in order on one channel. They show that -10000 maps to 0, 10000 to 255, 0 to
  // 128, 5000 to 253, and that a small value such as -39 still centres.
  for (const Case& c : {Case{-10000, 0}, Case{5000, 253}, Case{10000, 255}, Case{0, 128}, Case{-39, 128}}) {
    SetSoundPan(1, c.value);
    EXPECT_EQ(audio::GetChannelPan(channel), c.pan) << c.value;
  }
  SetSoundPan(1, -10000);
  ASSERT_TRUE(PlaySoundOnce(1));  // a new start is centred again
  EXPECT_EQ(audio::GetChannelPan(GetSoundSlot(1)->channel), 128);
  EXPECT_FALSE(audio::IsChannelPlaying(channel));  // the first start was stopped
}

TEST_F(SoundSlotsTest, ThePriorityMarkRaisesTheChannelPriority) {
  const std::string path =
      WaveFile("tone.wav", Riff(FormatChunk(1, 1, 8000, 16) + Chunk("data", Values16({1, 2, 3}))));
  // The true argument sets the priority mark, which shows up as channel priority 1 against 0 for
  // the unmarked load of the same file.
  ASSERT_TRUE(LoadSound(1, path, true));
  ASSERT_TRUE(LoadSound(2, path, false));
  ASSERT_TRUE(PlaySoundOnce(1));
  ASSERT_TRUE(PlaySoundOnce(2));
  EXPECT_EQ(audio::GetChannelPriority(GetSoundSlot(1)->channel), 1);
  EXPECT_EQ(audio::GetChannelPriority(GetSoundSlot(2)->channel), 0);
  // A load from a missing file fails and leaves the slot unloaded.
  EXPECT_FALSE(LoadSound(3, audio::testing::WavePath("missing.wav"), false));
  EXPECT_EQ(GetSoundSlot(3)->loaded, 0);
}

}  // namespace
}  // namespace qm
