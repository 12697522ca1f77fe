// A stopped engine with its settings at their defaults before and after each test, and helpers
// to read what an output sink wrote.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/device_output.h"
#include "audio/engine_clock.h"
#include "audio/sound_engine.h"
#include "audio/sound_system.h"

namespace qm::audio::testing {

class SoundSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallDeviceDriver();
    ResetSettings();
    folder_ = std::filesystem::temp_directory_path() /
              ("qm_sound_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }

  void TearDown() override {
    CloseSoundSystem();
    ResetSettings();
    InstallEngineClock(nullptr);
    std::filesystem::remove_all(folder_);
  }

  static void ResetSettings() {
    SoundEngine& engine = Engine();
    engine.outputType = -1;
    engine.driver = nullptr;
    engine.driverIndex = -1;
    engine.mixerType = 4;
    engine.bufferMs = -1;
    engine.minHardwareChannels = 0;
    engine.maxHardwareChannels = 99999;
    engine.masterVolume = 255;
    engine.lastError = kSoundOk;
    SetOutputDeviceChoice("", false);
  }

  // Starts the engine on a clocked WAV sink in the test's folder.
  bool StartClocked(int mixerType = 4) {
    SetOutputDeviceChoice("file:" + WavPath(), true);
    SetOutputType(kOutputDirectSound);
    SetMixerType(mixerType);
    SetBufferSizeMs(40);
    return InitSoundSystem(44100, 32, 0);
  }

  std::string WavPath() const { return (folder_ / "out.wav").string(); }

  // The 16-bit stereo frames of a file after `skip` bytes, as left, right pairs.
  static std::vector<int16_t> Frames(const std::string& path, std::size_t skip) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<int16_t> values;
    for (std::size_t i = skip; i + 1 < bytes.size(); i += 2)
      values.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return values;
  }

  // The frame index of the first frame that is not silent, -1 when every frame is.
  static int FirstSound(const std::vector<int16_t>& values) {
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
      if (values[i] != 0 || values[i + 1] != 0) return static_cast<int>(i / 2);
    return -1;
  }

  // A listed 16-bit mono sample of `frames` frames of one value.
  static SampleRecord* Constant16(int16_t value, int frames) {
    SampleRecord* sample = AllocSample(kFirstFreeSlot, frames, kSample16Bits | kSampleMono | kSampleLoopOff,
                                       44100, 255, 128, 255);
    std::vector<int16_t> values(static_cast<std::size_t>(frames), value);
    if (sample) UploadSampleData(sample, values.data(), values.size() * 2, kSample16Bits | kSampleMono);
    return sample;
  }

  std::filesystem::path folder_;
};

// Checks the reference start of a constant 16384 at volume 255, pan 128 from `values` frame
// `first` on: a 128-frame ramp from silence, then the steady values for `steady` frames.
inline void ExpectReferenceStart(const std::vector<int16_t>& values, int first, int steady) {
  ASSERT_GE(first, 0);
  ASSERT_GE(values.size(), static_cast<std::size_t>(2 * (first + 128 + steady)));
  for (int i = 0; i < 128 + steady; ++i) {
    const auto at = static_cast<std::size_t>(2 * (first + i));
    EXPECT_EQ(values[at], i < 128 ? (635 * i) / 10 : 8128) << "left at " << i;
    EXPECT_EQ(values[at + 1], i < 128 ? 64 * i : 8192) << "right at " << i;
  }
}

}  // namespace qm::audio::testing
