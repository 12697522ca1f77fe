// Samples: the mode rules, the table, alloc and free, raw loads, uploads with their conversions,
// locks in two parts, and the loop guard frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "audio/channel.h"
#include "audio/sample.h"
#include "tests/audio/sound_engine_fixture.h"

namespace qm::audio {
namespace {

using testing::SoundEngineTest;

TEST_F(SoundEngineTest, SoftwareBitDropsTheHardwareBit) {
  SampleRecord* sample = CreateSampleRecord(kFirstFreeSlot, 0x3000);
  ASSERT_NE(sample, nullptr);
  EXPECT_TRUE(sample->software);
  EXPECT_EQ(sample->ops.alloc, SoftwareSampleOperations().alloc);
  EXPECT_EQ(sample->module.cNoteRate, 8363);
  // The input 0x1018 | 0x60 is 0x1078 and the expected result is 0x1050, so the mode rules clear
  // the 0x28 bits and keep every other bit.
  EXPECT_EQ(ApplySampleModeRules(0x1018 | 0x60), 0x1010u | 0x40u);
}

TEST_F(SoundEngineTest, AllocGivesTheFormatAndDefaultsAsked) {
  // The arguments after the slot run as length, mode, frequency, volume, pan and priority, as the
  // defaults read back below show.
  SampleRecord* sample = AllocSample(5, 100, 0x30, 22050, 200, 64, 30);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(GetSample(5), sample);
  EXPECT_EQ(sample->bits, 16);
  EXPECT_EQ(sample->channels, kSampleMono);
  EXPECT_EQ(sample->loopMode, kSampleLoopOff);
  int first = -1, last = -1;
  // With no loop set, the loop points span the whole sample: 100 frames give 0..99.
  EXPECT_TRUE(GetSampleLoopPoints(sample, &first, &last));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 99);
  int frequency = 0, volume = 0, pan = 0, priority = 0;
  EXPECT_TRUE(GetSampleDefaults(sample, &frequency, &volume, &pan, &priority));
  EXPECT_EQ(frequency, 22050);
  EXPECT_EQ(volume, 200);
  EXPECT_EQ(pan, 64);
  EXPECT_EQ(priority, 30);
  // The mode read back is 0x31, one bit more than the 0x30 passed to the alloc.
  EXPECT_EQ(GetSampleMode(sample), 0x31u);
  EXPECT_EQ(GetSampleLength(sample), 100);
}

TEST_F(SoundEngineTest, BadArgumentsFailWithTheirCodes) {
  // A zero length is refused, as are a slot of 1 << 24, a negative slot, a null sample, a null
  // name and a memory load of zero bytes. Each check reads the code set by the call just before
  // it.
  EXPECT_EQ(AllocSample(kFirstFreeSlot, 0, 0x30, 44100, 255, 128, 255), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  EXPECT_EQ(AllocSample(1 << 24, 10, 0x30, 44100, 255, 128, 255), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  EXPECT_EQ(GetSample(-1), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  EXPECT_FALSE(UploadSampleData(nullptr, "", 0, 0));
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  EXPECT_EQ(LoadSample(kFirstFreeSlot, nullptr, 0, 0), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  EXPECT_EQ(LoadSample(kFirstFreeSlot, "x", kSampleFromMemory, 0), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  EXPECT_EQ(LoadSample(kFirstFreeSlot, "/no/such/file.raw", kSampleRawPcm, 0), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundFileOpen);
  // Four bytes of a RIFF header are no sound file.
  EXPECT_EQ(LoadSample(kFirstFreeSlot, "RIFF", kSampleFromMemory, 4), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundFormatUnknown);
}

TEST(SampleTableTest, ListedSamplesNeedAnInitialisedEngine) {
  // This plain test has no fixture, so the engine is not initialised. Clearing the error first
  // makes the check below see only the code set by CreateSampleRecord.
  Engine().lastError = kSoundOk;
  EXPECT_EQ(CreateSampleRecord(0, 0x2000), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundNotInitialised);
  EXPECT_EQ(GetMaxSamples(), 0);
  // An unlisted sample needs no table and can still be made without an initialised engine.
  SampleRecord* unlisted = AllocSample(kUnlistedSlot, 10, 0x28, 44100, 255, 128, 255);
  ASSERT_NE(unlisted, nullptr);
  EXPECT_EQ(unlisted->slotIndex, kUnlistedSlot);
  FreeSample(unlisted);
}

TEST_F(SoundEngineTest, TableGrowsBy256AndFirstFreeFillsGaps) {
  EXPECT_EQ(GetMaxSamples(), 256);
  // Slot 300 lies past the 256-entry table, so the table grows to 512, the next multiple of 256
  // that holds it.
  ASSERT_NE(AllocSample(300, 4, 0x28, 44100, 255, 128, 255), nullptr);
  EXPECT_EQ(GetMaxSamples(), 512);
  SampleRecord* first = AllocSample(kFirstFreeSlot, 4, 0x28, 44100, 255, 128, 255);
  ASSERT_NE(first, nullptr);
  // The first-free search starts from slot 0, even though slot 300 is taken.
  EXPECT_EQ(first->slotIndex, 0);
  // A new sample in a used slot frees the old one.
  SampleRecord* replacement = AllocSample(0, 8, 0x28, 44100, 255, 128, 255);
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(GetSample(0), replacement);
}

// A failed alloc leaves no record behind in the table.
TEST_F(SoundEngineTest, FailedAllocLeavesNoRecord) {
  // The table is a copy of the no-sound table with hardware marked usable. Its hook gives each
  // record software operations whose alloc fails, so a hardware-mode alloc reaches that failure.
  OutputDriverTable table = NoSoundDriverTable();
  table.hardwareUsable = 1;
  table.setSampleOperations = [](SampleRecord& sample) {
    sample.ops = SoftwareSampleOperations();
    sample.ops.alloc = [](SampleRecord&) { return SoundFail(kSoundOutOfMemory); };
  };
  Engine().driver = &table;
  EXPECT_EQ(AllocSample(7, 100, kSampleHardware | 0x30, 44100, 255, 128, 255), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundOutOfMemory);
  EXPECT_EQ(GetSample(7), nullptr);
  // The engine must stop pointing at the local table before it goes out of scope.
  Engine().driver = &NoSoundDriverTable();
}

TEST_F(SoundEngineTest, RawStereo16BitFileOf4000BytesIs1000Frames) {
  // A random number in the name keeps runs that share the temp folder from clashing.
  const auto path =
      std::filesystem::temp_directory_path() / ("qm_raw_" + std::to_string(std::random_device{}()) + ".raw");
  std::ofstream(path, std::ios::binary) << std::string(4000, '\x01');
  SampleRecord* sample = LoadSampleAsRaw(kFirstFreeSlot, path.c_str(), 0x50);
  // The file is removed before the asserts, so a failing assert does not leave it behind. The
  // checks after the removal still pass on the loaded record.
  std::filesystem::remove(path);
  ASSERT_NE(sample, nullptr);
  // A stereo 16-bit frame is 4 bytes, so 4000 bytes give 1000 frames and the loop end falls at
  // 999.
  EXPECT_EQ(sample->length, 1000);
  int first = -1, last = -1;
  GetSampleLoopPoints(sample, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 999);
  EXPECT_EQ(sample->name, path.string());

  const char empty[1] = {0};
  // One byte from memory is less than one 4-byte frame of mode 0x50, so the load fails with bad
  // data.
  EXPECT_EQ(LoadSample(kFirstFreeSlot, empty, kSampleRawPcm | kSampleFromMemory | 0x50, 1), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundBadData);
  SampleRecord* fromMemory = LoadSample(kFirstFreeSlot, "abcd", kSampleRawPcm | kSampleFromMemory | 0x28, 4);
  ASSERT_NE(fromMemory, nullptr);
  // Loads from memory carry the name "Memory file" instead of a path.
  EXPECT_EQ(fromMemory->name, "Memory file");
}

TEST_F(SoundEngineTest, UploadConvertsUnsignedAndDeltaData) {
  const struct {
    uint32_t mode;
    std::vector<uint8_t> source;
    std::vector<uint8_t> stored;
  } cases[] = {
      {0x28 | kSampleUnsigned, {0x80, 0x81, 0x7F, 0x00}, {0x00, 0x01, 0xFF, 0x80}},
      {0x28 | kSampleDelta, {1, 2, 0xFF, 3}, {1, 3, 2, 5}},
      {0x28 | kSampleSigned, {0x80, 0x81, 0x7F, 0x00}, {0x80, 0x81, 0x7F, 0x00}},
      {0x30 | kSampleUnsigned, {0x00, 0x80, 0x01, 0x80}, {0x00, 0x00, 0x01, 0x00}},
      {0x30 | kSampleDelta, {0xFF, 0xFF, 0x02, 0x00}, {0xFF, 0xFF, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    // A 16-bit case uses 2 frames and an 8-bit case 4 frames, so every case fills the 4 bytes
    // compared below.
    const int frames = (c.mode & kSample16Bits) ? 2 : 4;
    // The record gets the mode masked to its low seven bits, while the upload gets the full mode
    // with its conversion flag.
    SampleRecord* sample = AllocSample(kFirstFreeSlot, frames, c.mode & 0x7F, 44100, 255, 128, 255);
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(UploadSampleData(sample, c.source.data(), c.source.size(), c.mode)) << std::hex << c.mode;
    // Worked cases: unsigned 8-bit flips the top bit (0x80 to 0x00, 0x7F to 0xFF). Delta keeps a
    // running sum modulo 256 (1, 3, 3+0xFF=2, 5). Unsigned 16-bit 0x8001 becomes 0x0001. 16-bit
    // delta -1 then +2 gives 1.
    EXPECT_EQ(std::vector<uint8_t>(sample->data, sample->data + 4), c.stored) << std::hex << c.mode;
  }
}

TEST_F(SoundEngineTest, UploadRefusesShortSourceOrAWiderFormat) {
  SampleRecord* sample = AllocSample(kFirstFreeSlot, 4, 0x28, 44100, 255, 128, 255);
  const uint8_t bytes[16] = {};
  // Four 8-bit frames need 4 bytes, so 3 bytes are short.
  EXPECT_FALSE(UploadSampleData(sample, bytes, 3, 0x28));
  EXPECT_EQ(SoundLastError(), kSoundBadData);
  // A 0x50 source is refused for a 0x28 record even with 16 bytes to hand.
  EXPECT_FALSE(UploadSampleData(sample, bytes, 16, 0x50));
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
}

TEST_F(SoundEngineTest, LocksWrapInTwoPartsAndRefuseBadOffsets) {
  SampleRecord* sample = AllocSample(kFirstFreeSlot, 100, 0x30, 44100, 255, 128, 255);  // 200 bytes
  void *first = nullptr, *second = nullptr;
  int firstLength = -1, secondLength = -1;
  // 200 bytes from offset 160 with length 100 give 40 bytes to the end, then 60 from the start.
  ASSERT_TRUE(LockSample(sample, 160, 100, &first, &second, &firstLength, &secondLength));
  EXPECT_EQ(first, sample->data + 160);
  EXPECT_EQ(firstLength, 40);
  EXPECT_EQ(second, sample->data);
  EXPECT_EQ(secondLength, 60);
  ASSERT_TRUE(LockSample(sample, 10, 20, &first, &second, &firstLength, &secondLength));
  EXPECT_EQ(firstLength, 20);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(secondLength, 0);
  // At the very end: success without data; one beyond: error 14.
  ASSERT_TRUE(LockSample(sample, 200, 10, &first, &second, &firstLength, &secondLength));
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(firstLength, 0);
  EXPECT_FALSE(LockSample(sample, 201, 10, &first, &second, &firstLength, &secondLength));
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  EXPECT_FALSE(LockSample(sample, -1, 10, &first, &second, &firstLength, &secondLength));
  // A length beyond the whole data is cut to it.
  ASSERT_TRUE(LockSample(sample, 50, 1000, &first, &second, &firstLength, &secondLength));
  EXPECT_EQ(firstLength, 150);
  EXPECT_EQ(secondLength, 50);
}

TEST_F(SoundEngineTest, LoopPointsNeedFirstBelowLastInsideTheSample) {
  SampleRecord* sample = AllocSample(kFirstFreeSlot, 10, 0x28, 44100, 255, 128, 255);
  const struct {
    int first, last;
    bool ok;
  } cases[] = {{0, 9, true}, {2, 3, true}, {4, 4, false}, {5, 4, false}, {-1, 4, false}, {0, 10, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(SetSampleLoopPoints(sample, c.first, c.last), c.ok) << c.first << ".." << c.last;
    if (!c.ok) {
      EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
    }
  }
  EXPECT_FALSE(SetSampleLoopMode(sample, 3));
  // The failing mode 3 is expected to leave the error at kSoundOk, replacing the invalid-argument
  // code from the last loop case.
  EXPECT_EQ(SoundLastError(), kSoundOk);
}

// The guard frame after the loop end copies the loop's first (normal) or last (bidirectional)
// frame; switching the loop off gives back the data frame it replaced inside the sample, and
// zeroes it only in the slack beyond the data.
TEST_F(SoundEngineTest, LoopGuardKeepsTheDataFramesItReplaces) {
  SampleRecord* sample = Sample16({10, 11, 12, 13, 14, 15, 16, 17});
  // Frames hold 10..17. A normal loop copies frame 2 (12) into the guard, a bidirectional loop
  // copies frame 4 (14), and switching the loop off restores the original 15.
  ASSERT_TRUE(SetSampleLoopPoints(sample, 2, 4));  // guard at frame 5
  ASSERT_TRUE(SetSampleLoopMode(sample, kSampleLoopNormal));
  EXPECT_EQ(Frame16(*sample, 5), 12);
  ASSERT_TRUE(SetSampleLoopMode(sample, kSampleLoopBidi));
  EXPECT_EQ(Frame16(*sample, 5), 14);
  ASSERT_TRUE(SetSampleLoopMode(sample, kSampleLoopOff));
  EXPECT_EQ(Frame16(*sample, 5), 15);
  // Moving the loop puts the old guard's frame back before the new guard is written.
  ASSERT_TRUE(SetSampleLoopMode(sample, kSampleLoopNormal));
  // Frame 5 returns to 15 and frame 3 takes frame 0's value, 10.
  ASSERT_TRUE(SetSampleLoopPoints(sample, 0, 2));  // guard at frame 3
  EXPECT_EQ(Frame16(*sample, 5), 15);
  EXPECT_EQ(Frame16(*sample, 3), 10);
  // A loop over the whole sample keeps its guard in the slack, zeroed when the loop goes off.
  ASSERT_TRUE(SetSampleLoopPoints(sample, 1, 7));
  EXPECT_EQ(Frame16(*sample, 3), 13);
  EXPECT_EQ(Frame16(*sample, 8), 11);
  ASSERT_TRUE(SetSampleLoopMode(sample, kSampleLoopOff));
  EXPECT_EQ(Frame16(*sample, 8), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Frame16(*sample, i), 10 + i) << "frame " << i;
}

TEST_F(SoundEngineTest, UnlockRewritesTheGuardFromNewData) {
  // The looped 4-frame sample has its guard at frame 4, holding frame 0's value 1.
  SampleRecord* sample = Sample16({1, 2, 3, 4}, 4, kSampleLoopNormal);
  EXPECT_EQ(Frame16(*sample, 4), 1);
  void *first = nullptr, *second = nullptr;
  int firstLength = 0, secondLength = 0;
  ASSERT_TRUE(LockSample(sample, 0, 2, &first, &second, &firstLength, &secondLength));
  const int16_t value = 99;
  // Two bytes overwrite frame 0. The unlock then copies the new frame 0 into the guard.
  std::memcpy(first, &value, 2);
  ASSERT_TRUE(UnlockSample(sample, first, second, firstLength, secondLength));
  EXPECT_EQ(Frame16(*sample, 4), 99);
}

TEST_F(SoundEngineTest, FreeingASampleStopsEveryChannelPlayingIt) {
  SampleRecord* sample = Sample16({1, 2, 3, 4});
  SampleRecord* other = Sample16({5, 6});
  // Two channels play the freed sample and one plays another, so the free must stop only the first
  // two.
  const int a = PlaySample(kAnyChannel, sample);
  const int b = PlaySample(kAnyChannel, sample);
  const int c = PlaySample(kAnyChannel, other);
  ASSERT_TRUE(IsChannelPlaying(a));
  ASSERT_TRUE(IsChannelPlaying(b));
  FreeSample(sample);
  // After the free, the channels are queried by the index bits of their handles, and the priority
  // reads 0.
  EXPECT_FALSE(IsChannelPlaying(a & kChannelIndexMask));
  EXPECT_FALSE(IsChannelPlaying(b & kChannelIndexMask));
  EXPECT_EQ(GetChannelPriority(a & kChannelIndexMask), 0);
  EXPECT_TRUE(IsChannelPlaying(c));
}

TEST_F(SoundEngineTest, FreeingASampleClearsTheSongsReferencesToIt) {
  SampleRecord* sample = Sample16({1, 2});
  // The sample is referenced both from the song's own list and from the second slot of instrument
  // 1.
  sample->referencedBySong = true;
  SongRecord song;
  song.samples = {sample, nullptr};
  song.instruments.resize(2);
  song.instruments[1].samples = {nullptr, sample};
  {
    // Linking goes through the engine lock, since the free walks the playing songs list.
    EngineLock lock(Engine().lock);
    LinkSong(Engine().playingSongs, song);
  }
  FreeSample(sample);
  EXPECT_EQ(song.samples[0], nullptr);
  EXPECT_EQ(song.instruments[1].samples[1], nullptr);
  EngineLock lock(Engine().lock);
  // The song is a local, so it is unlinked under the lock before it goes out of scope.
  UnlinkSong(song);
}

}  // namespace
}  // namespace qm::audio
