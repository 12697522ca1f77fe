// The captures behind the device drivers' record slots: a WAV file played into the record buffer
// (clocked and in real time), SDL2 capture through SDL's disk driver reading the same samples, no
// capture (error 18), and a capture file that cannot be read (no capture device).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "audio/capture_driver.h"
#include "audio/recording.h"
#include "tests/audio/sound_system_fixture.h"

namespace qm::audio::testing {
namespace {

void SleepMilliseconds(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class CaptureTest : public SoundSystemTest {
 protected:
  void TearDown() override {
    StopRecording();
    SetCaptureDeviceChoice("", false);
    SoundSystemTest::TearDown();
  }
  // A recognisable sound: value i at frame i, for a second.
  static std::vector<int16_t> Pattern() {
    std::vector<int16_t> values(44100);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(i % 30000 + 1);
    return values;
  }
  std::string WritePatternWav() const {
    const std::vector<int16_t> values = Pattern();
    const std::string path = (folder_ / "in.wav").string();
    std::ofstream out(path, std::ios::binary);
    const auto put = [&out](uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto dataBytes = static_cast<uint32_t>(values.size() * 2);
    out << "RIFF";
    put(dataBytes + 36, 4);
    out << "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2), put(16, 2);
    out << "data";
    put(dataBytes, 4);
    out.write(reinterpret_cast<const char*>(values.data()), dataBytes);
    return path;
  }
  static SampleRecord* Target() {
    return AllocSample(kUnlistedSlot, 44100, kSample16Bits | kSampleMono, 44100, 255, 128, 255);
  }
  // The target's first `frames` frames hold the pattern's.
  static void ExpectPattern(const SampleRecord& target, int frames) {
    const std::vector<int16_t> pattern = Pattern();
    int differences = 0;
    for (int i = 0; i < frames; ++i) {
      const auto value = static_cast<int16_t>(target.data[2 * i] | target.data[2 * i + 1] << 8);
      if (value != pattern[static_cast<std::size_t>(i)] && ++differences < 5)
        ADD_FAILURE() << "frame " << i << ": " << value << ", not " << pattern[static_cast<std::size_t>(i)];
    }
  }
};

TEST_F(CaptureTest, AClockedFileCaptureRecordsTheFileAsItsOwnerAdvancesIt) {
  SetCaptureDeviceChoice("file:" + WritePatternWav(), true);
  ASSERT_TRUE(StartClocked());
  SampleRecord* target = Target();
  ASSERT_TRUE(StartRecording(target, false));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(AdvanceClockedCapture(735));
  StopRecording();
  EXPECT_EQ(GetRecordPosition(), 7350);
  ExpectPattern(*target, 7350);
  FreeSample(target);
}

TEST_F(CaptureTest, ARealTimeFileCaptureFollowsTheEngineClock) {
  ManualEngineClock clock;
  InstallEngineClock(&clock);
  SetCaptureDeviceChoice("file:" + WritePatternWav(), false);
  ASSERT_TRUE(StartClocked());
  SampleRecord* target = Target();
  ASSERT_TRUE(StartRecording(target, false));
  clock.AdvanceMs(100);
  SleepMilliseconds(20);
  clock.AdvanceMs(100);
  StopRecording();
  EXPECT_EQ(GetRecordPosition(), 8820);
  ExpectPattern(*target, 8820);
  FreeSample(target);
}

TEST_F(CaptureTest, NoCaptureOrAnUnreadableFileIsError18) {
  ASSERT_TRUE(StartClocked());
  SampleRecord* target = Target();
  SetCaptureDeviceChoice("none", false);
  EXPECT_FALSE(StartRecording(target, false));
  EXPECT_EQ(GetError(), kSoundRecordDriver);
  std::ofstream((folder_ / "bad.wav").string()) << "RIFF....WAVEfmt not really";
  for (const std::string& file : {(folder_ / "bad.wav").string(), (folder_ / "missing.wav").string()}) {
    SetCaptureDeviceChoice("file:" + file, true);
    EXPECT_FALSE(StartRecording(target, false)) << file;
    EXPECT_EQ(GetError(), kSoundRecordDriver) << file;
  }
  EXPECT_FALSE(IsRecording());
  FreeSample(target);
}

// SDL's disk driver reads its capture from a raw file in real time: the recording holds the same
// samples the file capture of the same sound holds.
TEST_F(CaptureTest, SdlCaptureRecordsTheSameSoundAsTheFileCapture) {
  const std::vector<int16_t> pattern = Pattern();
  const std::string raw = (folder_ / "in.raw").string();
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(pattern.data()), static_cast<std::streamsize>(pattern.size() * 2));
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);
  setenv("SDL_DISKAUDIOFILE", (folder_ / "out.raw").string().c_str(), 1);
  SetCaptureDeviceChoice("sdl", false);
  ASSERT_TRUE(StartClocked());
  SampleRecord* target = Target();
  const bool started = StartRecording(target, false);
  SleepMilliseconds(400);
  StopRecording();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILEIN");
  unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_TRUE(started) << "error " << GetError();
  const int recorded = GetRecordPosition();
  EXPECT_GT(recorded, 1000);
  ExpectPattern(*target, recorded);
  FreeSample(target);
}

}  // namespace
}  // namespace qm::audio::testing
