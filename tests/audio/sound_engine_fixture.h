// An initialised engine on the no-sound driver and a manual engine clock, closed again after
// each test, so every test starts from the engine's defaults.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/engine_clock.h"
#include "audio/sound_engine.h"

namespace qm::audio::testing {

class SoundEngineTest : public ::testing::Test {
 protected:
  static constexpr int kSoftwareChannels = 32;

  void SetUp() override {
    previousClock_ = InstallEngineClock(&clock_);
    Engine().driver = &NoSoundDriverTable();
    ASSERT_TRUE(OpenEngineTables(44100, kSoftwareChannels, 0));
  }

  void TearDown() override {
    CloseEngineTables();
    SoundEngine& engine = Engine();
    engine.driver = nullptr;
    engine.masterVolume = 255;
    engine.panSeparation = 1.0f;
    engine.lastError = kSoundOk;
    InstallEngineClock(previousClock_);
  }

  // A listed 16-bit mono sample of `frames` frames holding `values` from frame 0.
  static SampleRecord* Sample16(const std::vector<int16_t>& values, int frames = 0,
                                uint32_t loop = kSampleLoopOff) {
    if (frames == 0) frames = static_cast<int>(values.size());
    SampleRecord* sample =
        AllocSample(kFirstFreeSlot, frames, kSample16Bits | kSampleMono | loop, 44100, 255, 128, 255);
    std::vector<int16_t> padded(values);
    padded.resize(static_cast<std::size_t>(frames));
    if (sample != nullptr)
      UploadSampleData(sample, padded.data(), padded.size() * 2, kSample16Bits | kSampleMono);
    return sample;
  }

  static int16_t Frame16(const SampleRecord& sample, int index) {
    return static_cast<int16_t>(sample.data[index * 2] | sample.data[index * 2 + 1] << 8);
  }

  ManualEngineClock clock_;

 private:
  EngineClock* previousClock_ = nullptr;
};

}  // namespace qm::audio::testing
