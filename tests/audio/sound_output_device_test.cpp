// The real outputs: SDL2 audio through SDL's disk driver, and the engine under load from many
// starts, stops, units and samples while the mixer thread runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/software_mixer.h"
#include "platform/audio/audio_device.h"
#include "platform/sdl2/sdl_library.h"
#include "sound_system_fixture.h"

namespace qm::audio::testing {
namespace {

void SleepMilliseconds(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class SdlDiskOutputTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", RawPath().c_str(), 1);
  }
  void TearDown() override {
    SoundSystemTest::TearDown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  std::string RawPath() const { return (folder_ / "sdl.raw").string(); }
};

// SDL's disk driver plays in real time into a raw file: the engine starts, the output underruns
// nowhere while idle, and a play is heard from its first non-zero frame as the clocked sink hears it.
TEST_F(SdlDiskOutputTest, TheSdlOutputPlaysTheMixFromItsFirstSoundingFrame) {
  SetOutputDeviceChoice("sdl", false);
  ASSERT_TRUE(SetOutputType(kOutputDirectSound));
  ASSERT_TRUE(SetBufferSizeMs(40));
  ASSERT_TRUE(InitSoundSystem(44100, 32, 0)) << "error " << GetError();
  ASSERT_FALSE(Engine().outputClocked);
  platform::audio::AudioDevice* device = OpenOutputDevice();
  ASSERT_NE(device, nullptr);
  SleepMilliseconds(2000);
  EXPECT_EQ(device->Underruns(), 0u) << "idle for 2 s";
  ASSERT_GE(PlaySample(kAnyChannel, Constant16(16384, 4000)), 0);
  SleepMilliseconds(500);
  EXPECT_EQ(device->Underruns(), 0u);
  CloseSoundSystem();
  const std::vector<int16_t> values = Frames(RawPath(), 0);
  const int first = FirstSound(values);
  ASSERT_GT(first, 0);
  ExpectReferenceStart(values, first - 1, 3000);
}

// SDL's audio is started only while a device needs it: a device that fails to open gives it
// back at once (SDL's device-watching thread must not outlive the attempt), and so does a device
// when it closes.
TEST_F(SdlDiskOutputTest, SdlAudioRunsOnlyWhileADeviceIsOpen) {
  const platform::audio::AudioFormat format{44100, 4096, false};
  std::string error;
  setenv("SDL_DISKAUDIOFILE", (folder_ / "no such folder" / "sdl.raw").c_str(), 1);
  EXPECT_EQ(platform::audio::OpenAudioDevice("sdl", format, error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(platform::Sdl().WasInit(SDL_INIT_AUDIO), 0u) << "after the failed open";

  setenv("SDL_DISKAUDIOFILE", RawPath().c_str(), 1);
  std::unique_ptr<platform::audio::AudioDevice> device =
      platform::audio::OpenAudioDevice("sdl", format, error);
  ASSERT_NE(device, nullptr) << error;
  EXPECT_NE(platform::Sdl().WasInit(SDL_INIT_AUDIO), 0u);
  device.reset();
  EXPECT_EQ(platform::Sdl().WasInit(SDL_INIT_AUDIO), 0u) << "after the close";
}

// Starts and stops, units and samples made and freed from the program's thread while the mixer
// thread mixes in real time: nothing crashes, races or hangs (this suite runs under the thread
// and address sanitizers in CI).
TEST_F(SoundSystemTest, TheEngineStandsStartsStopsUnitsAndSamplesWhileTheMixerRuns) {
  ASSERT_TRUE(SetOutputType(0));
  ASSERT_TRUE(InitSoundSystem(44100, 32, 0));
  SampleRecord* shared = Constant16(1000, 2000);
  ASSERT_NE(shared, nullptr);
  const auto keep = [](void*, void* buffer, int, void*) -> void* { return buffer; };
  for (int i = 0; i < 10000; ++i) {
    const int channel = PlaySample(kAnyChannel, shared);
    if (i % 3 == 0) SetChannelVolume(channel, i % 256);
    if (i % 2 == 0) StopChannel(channel);
    if (i % 100 == 0) {
      DspUnit* unit = CreateDspUnit(keep, i % 1200, nullptr);
      SetDspUnitActive(unit, true);
      SampleRecord* passing = Constant16(-500, 500);
      PlaySample(kAnyChannel, passing);
      std::this_thread::yield();
      FreeSample(passing);
      FreeDspUnit(unit);
    }
    if (i % 1000 == 999) SleepMilliseconds(30);  // long enough for the mixer to mix a block
  }
  EXPECT_GE(GetChannelsPlaying(), 0);
  CloseSoundSystem();
  EXPECT_FALSE(Engine().initialised.load());
}

}  // namespace
}  // namespace qm::audio::testing
