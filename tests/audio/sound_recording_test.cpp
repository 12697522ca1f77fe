// Recording: the record thread's copy from a driver's record buffer into the target (the record
// buffer's length, its wrap, a one-shot target's end, a looping target's wrap, a driver without a
// position, a driver that fails to start), the program's RECORD SOUND and STOP RECORDING SOUND
// with the trim of leading silence, and SAVE SOUND's file.
#include "audio/sound_recording.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/recording.h"
#include "audio/sound_slots.h"
#include "tests/audio/sound_engine_fixture.h"

namespace qm::audio {
namespace {

// A record driver whose record buffer and position the test writes.
struct FakeCapture {
  std::vector<int16_t> ring;
  std::atomic<int> position{0};
  int started = 0, stopped = 0;
  int length = 0, bits = 0, channels = 0, rate = 0;
  bool startFails = false;
  int written = 0;  // frames written so far, round the ring

  // Writes the next `count` values (counting on from the last) and moves the position.
  void Record(int count, int16_t first) {
    for (int i = 0; i < count; ++i) {
      ring[static_cast<std::size_t>(written % length)] = static_cast<int16_t>(first + i);
      ++written;
    }
    position.store(written % length);
  }
};
FakeCapture* gCapture = nullptr;

bool FakeStart(int length, int bits, int channels, int rate) {
  if (gCapture->startFails) return SoundFail(kSoundRecordDriver);
  gCapture->length = length, gCapture->bits = bits, gCapture->channels = channels, gCapture->rate = rate;
  gCapture->ring.assign(static_cast<std::size_t>(length), 0);
  ++gCapture->started;
  return true;
}
bool FakeStop() { return ++gCapture->stopped, true; }
int FakePosition() { return gCapture->position.load(); }
bool FakeSelect(int) { return true; }
void FakeEnumerate() { RecordDriverNames().assign(1, "fake"); }
bool FakeLock(int offset, int length, void** first, void** second, int* firstLength, int* secondLength) {
  auto* bytes = reinterpret_cast<uint8_t*>(gCapture->ring.data());
  const int total = static_cast<int>(gCapture->ring.size() * 2);
  offset %= total;
  *first = bytes + offset;
  *firstLength = offset + length > total ? total - offset : length;
  *second = offset + length > total ? bytes : nullptr;
  *secondLength = offset + length > total ? offset + length - total : 0;
  return true;
}
bool FakeUnlock(void*, void*, int, int) { return true; }

class RecordingTest : public testing::SoundEngineTest {
 protected:
  void SetUp() override {
    SoundEngineTest::SetUp();
    table_ = NoSoundDriverTable();
    table_.enumerateRecordDrivers = FakeEnumerate;
    table_.selectRecordDriver = FakeSelect;
    table_.startRecordDriver = FakeStart;
    table_.stopRecordDriver = FakeStop;
    table_.getRecordDriverPosition = FakePosition;
    table_.lockRecordBuffer = FakeLock;
    table_.unlockRecordBuffer = FakeUnlock;
    Engine().driver = &table_;
    gCapture = &capture_;
    ClearSoundTables();
  }
  void TearDown() override {
    AbandonRecording();
    StopRecording();
    DeleteAllSounds();
    gCapture = nullptr;
    SoundEngineTest::TearDown();
  }
  static SampleRecord* Target(int frames) {
    return AllocSample(kUnlistedSlot, frames, kSample16Bits | kSampleMono, 44100, 255, 128, 255);
  }
  // Records `count` values from `first` on and lets the record thread's look copy them.
  void Record(int count, int16_t first) {
    capture_.Record(count, first);
    RecordPass();
  }

  OutputDriverTable table_{};
  FakeCapture capture_;
};

TEST_F(RecordingTest, TheRecordBufferIsHalfASecondInTheTargetsFormat) {
  SampleRecord* target = Target(44100);
  ASSERT_TRUE(StartRecording(target, false));
  EXPECT_EQ(capture_.length, 22050);
  EXPECT_EQ(capture_.bits, 16);
  EXPECT_EQ(capture_.channels, kSampleMono);
  EXPECT_EQ(capture_.rate, 44100);
  StopRecording();
  EXPECT_EQ(capture_.stopped, 1);
  FreeSample(target);
}

// A one-shot recording stops at its target's end: the frames beyond it never overwrite the start.
TEST_F(RecordingTest, AOneShotRecordingKeepsItsFirstFramesWhenItOverflows) {
  SampleRecord* target = Target(1000);
  ASSERT_TRUE(StartRecording(target, false));
  Record(600, 1);
  EXPECT_EQ(GetRecordPosition(), 600);
  Record(600, 601);
  EXPECT_EQ(GetRecordPosition(), 1000);
  EXPECT_FALSE(IsRecording());
  EXPECT_EQ(Frame16(*target, 0), 1);
  EXPECT_EQ(Frame16(*target, 999), 1000);
  StopRecording();
  EXPECT_EQ(GetRecordPosition(), 1000) << "kept after the end";
  FreeSample(target);
}

// A looping recording wraps to its start and goes on past both parts of the wrapped copy.
TEST_F(RecordingTest, ALoopingRecordingWrapsAndAdvancesByBothParts) {
  SampleRecord* target = Target(1000);
  ASSERT_TRUE(StartRecording(target, true));
  Record(600, 1);
  Record(600, 601);
  EXPECT_EQ(GetRecordPosition(), 200);
  EXPECT_TRUE(IsRecording());
  Record(100, 1201);
  EXPECT_EQ(GetRecordPosition(), 300);
  const struct {
    int frame;
    int16_t value;
  } expected[] = {{0, 1001}, {199, 1200}, {200, 1201}, {299, 1300}, {300, 301}, {999, 1000}};
  for (const auto& e : expected) EXPECT_EQ(Frame16(*target, e.frame), e.value) << e.frame;
  StopRecording();
  FreeSample(target);
}

// New frames that run across the record buffer's end land contiguously in the target.
TEST_F(RecordingTest, FramesAcrossTheRecordBuffersEndLandInOrder) {
  SampleRecord* target = Target(44100);
  ASSERT_TRUE(StartRecording(target, false));
  Record(22000, 1);
  Record(150, 22001);  // 50 frames before the buffer's end, 100 after its start
  EXPECT_EQ(GetRecordPosition(), 22150);
  for (int frame : {21999, 22000, 22049, 22050, 22149})
    EXPECT_EQ(Frame16(*target, frame), static_cast<int16_t>(frame + 1)) << frame;
  StopRecording();
  FreeSample(target);
}

TEST_F(RecordingTest, ADriverWithoutAPositionGivesNoFrames) {
  SampleRecord* target = Target(1000);
  ASSERT_TRUE(StartRecording(target, false));
  capture_.position.store(-1);
  RecordPass();
  RecordPass();
  EXPECT_EQ(GetRecordPosition(), 0);
  EXPECT_EQ(Frame16(*target, 0), 0);
  StopRecording();
  FreeSample(target);
}

TEST_F(RecordingTest, AFailedDriverStartLeavesNothingRecording) {
  capture_.startFails = true;
  SampleRecord* target = Target(1000);
  EXPECT_FALSE(StartRecording(target, false));
  EXPECT_EQ(SoundLastError(), kSoundRecordDriver);
  EXPECT_FALSE(IsRecording());
  FreeSample(target);  // nothing touches it any more
  EXPECT_FALSE(StartRecording(nullptr, false));
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
}

// STOP RECORDING SOUND copies what was recorded since the thread's last look, drops the leading
// values within -2048..2048 and makes the rest the number's sound at 44,100 Hz.
TEST_F(RecordingTest, StopRecordingSoundTrimsTheLeadingSilence) {
  ASSERT_TRUE(RecordSound(3, 1));
  EXPECT_EQ(GetSoundSlot(3)->loaded, 0);
  capture_.Record(1000, -1000);  // -1000 .. -1: within the band
  capture_.Record(500, 3000);
  ASSERT_EQ(StopRecordingSound(), 3);
  const SoundSlot* slot = GetSoundSlot(3);
  ASSERT_EQ(slot->loaded, 1);
  EXPECT_EQ(GetSampleLength(slot->sample), 500);
  EXPECT_EQ(slot->speed, 44100);
  EXPECT_EQ(Frame16(*slot->sample, 0), 3000);
  EXPECT_EQ(RecordTarget(), 0);
}

TEST_F(RecordingTest, OnlySilenceLeavesTheNumberFree) {
  ASSERT_TRUE(RecordSound(3, 1));
  capture_.Record(300, -150);
  EXPECT_EQ(StopRecordingSound(), 0);
  EXPECT_EQ(GetSoundSlot(3)->loaded, 0);
  EXPECT_EQ(GetSoundSlot(3)->sample, nullptr);
}

// A second RECORD SOUND frees the first recording; STOP without a recording is harmless; an
// impossible length fails before anything is made; the run's end stops a recording.
TEST_F(RecordingTest, RecordingsAreFreedWhenReplacedAbandonedOrImpossible) {
  EXPECT_EQ(StopRecordingSound(), 0);
  ASSERT_TRUE(RecordSound(1, 1));
  const SampleRecord* first = GetSoundSlot(1)->sample;
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(RecordSound(2, 2));
  EXPECT_EQ(GetSoundSlot(1)->sample, nullptr);
  EXPECT_EQ(capture_.stopped, 1);
  EXPECT_EQ(GetSoundSlot(2)->sample->length, 2 * 44100);
  EXPECT_FALSE(RecordSound(3, 100000));
  EXPECT_EQ(RecordTarget(), 0) << "the new request replaced the running one";
  ASSERT_TRUE(RecordSound(4, 0));
  EXPECT_EQ(GetSoundSlot(4)->sample->length, 5 * 44100);
  AbandonRecording();
  EXPECT_FALSE(IsRecording());
  EXPECT_EQ(GetSoundSlot(4)->sample, nullptr);
  EXPECT_EQ(StopRecordingSound(), 0);
}

class SaveSoundTest : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() /
              ("qm_save_sound_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    RecordingTest::TearDown();
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::filesystem::path folder_;
};

TEST_F(SaveSoundTest, TheFileHasTheSoundsOwnFormatAndAllItsData) {
  struct Case {
    int bits, channels, rate;
    std::vector<uint8_t> data;  // as the engine holds it: 8-bit signed
    std::string header;         // bytes 20..35: format, channels, rate, bytes a second, align, bits
    std::string fileData;
  };
  const Case cases[] = {
      {16,
       1,
       44100,
       {1, 0, 0xff, 0xff},
       std::string("\1\0\1\0\x44\xac\0\0\x88\x58\1\0\2\0\x10\0", 16),
       std::string("\1\0\xff\xff", 4)},
      {8,
       1,
       22050,
       {0x80, 0xc0, 0, 0x7f},
       std::string("\1\0\1\0\x22\x56\0\0\x22\x56\0\0\1\0\x8\0", 16),
       std::string("\0\x40\x80\xff", 4)},
      {16,
       2,
       22050,
       {1, 0, 2, 0},
       std::string("\1\0\2\0\x22\x56\0\0\x88\x58\1\0\4\0\x10\0", 16),
       std::string("\1\0\2\0", 4)},
  };
  for (const Case& c : cases) {
    const uint32_t mode = (c.bits == 16 ? kSample16Bits : kSample8Bits) |
                          (c.channels == 2 ? kSampleStereo : kSampleMono) | kSampleSigned;
    const int frames = static_cast<int>(c.data.size()) / (c.bits / 8) / c.channels;
    SampleRecord* sample = AllocSample(kUnlistedSlot, frames, mode, c.rate, 255, 128, 0);
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(UploadSampleData(sample, c.data.data(), c.data.size(), mode));
    const std::string file = WaveFileBytes(*sample);
    ASSERT_EQ(file.size(), 44 + c.data.size());
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(static_cast<uint8_t>(file[4]), 36 + c.data.size());
    EXPECT_EQ(file.substr(20, 16), c.header) << c.bits << " bits, " << c.channels << " channels";
    EXPECT_EQ(file.substr(36, 4), "data");
    EXPECT_EQ(static_cast<uint8_t>(file[40]), c.data.size());
    EXPECT_EQ(file.substr(44), c.fileData);
    FreeSample(sample);
  }
}

// A save over a longer file leaves exactly the new file; a save that fails leaves what was there.
TEST_F(SaveSoundTest, ASaveReplacesTheFileWholeOrNotAtAll) {
  std::vector<int16_t> values(1000, 7);
  ASSERT_TRUE(SoundFromBytes(reinterpret_cast<const uint8_t*>(values.data()), 2000, 16, 44100, 1));
  const std::filesystem::path target = folder_ / "out.wav";
  std::ofstream(target, std::ios::binary) << std::string(9000, 'x');
  ASSERT_TRUE(SaveSound(target.string(), 1));
  EXPECT_EQ(std::filesystem::file_size(target), 2044u);

  const std::filesystem::path occupied = folder_ / "occupied";
  std::filesystem::create_directories(occupied / "inside");
  EXPECT_FALSE(SaveSound(occupied.string(), 1));
  EXPECT_TRUE(std::filesystem::is_directory(occupied / "inside"));
  EXPECT_FALSE(SaveSound((folder_ / "missing" / "x.wav").string(), 1));
  EXPECT_FALSE(SaveSound(target.string(), 2)) << "a free number";
  EXPECT_EQ(std::filesystem::file_size(target), 2044u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2) << "no temporary file left";
}

}  // namespace
}  // namespace qm::audio
