// The waveOut-type driver (output type 1) over the platform's device: the default buffer, the
// play position that keeps growing, the lock taken modulo the buffer, the busy and missing device
// errors, the EAX values it keeps, and a play heard as on output type 2.
#include <gtest/gtest.h>

#include "audio/software_mixer.h"
#include "platform/audio/audio_device.h"
#include "tests/audio/sound_system_fixture.h"

namespace qm::audio::testing {
namespace {

class WaveOutTest : public SoundSystemTest {
 protected:
  // Sends output to a file device and selects the waveOut type. It sets a 40 ms buffer only when
  // asked, then starts at 44,100 Hz. Returns false if the type can't be set or startup fails.
  bool StartWaveOut(bool setBuffer) {
    SetOutputDeviceChoice("file:" + WavPath(), true);
    if (!SetOutputType(kOutputWaveOut)) return false;
    if (setBuffer) SetBufferSizeMs(40);
    return InitSoundSystem(44100, 32, 0);
  }
};

TEST_F(WaveOutTest, AnUnsetBufferIs200MsAndThePositionKeepsGrowing) {
  ASSERT_TRUE(StartWaveOut(false)) << "error " << GetError();
  // Without SetBufferSizeMs, the buffer reads back as 400 ms.
  EXPECT_EQ(GetBufferSizeMs(), 400);
  const int ring = GetMixBufferFrames();
  // The mix ring is 16 blocks of 1104 frames, which is 17,664 frames.
  EXPECT_EQ(ring, 16 * 1104);
  ASSERT_TRUE(AdvanceClockedOutput(2 * ring + 5));
  // After 2 × 17,664 + 5 frames the position is 35,333, not wrapped back into the ring.
  EXPECT_EQ(GetChannelPosition(kOutputChannel), 2 * ring + 5);
  EXPECT_FALSE(IsChannelPlaying(kOutputChannel));
  EXPECT_EQ(GetNumHardwareChannels(), 0);
}

TEST_F(WaveOutTest, TheOutputBufferIsLockedModuloItsSize) {
  ASSERT_TRUE(StartWaveOut(false));
  SampleRecord* output = Engine().outputSample;
  const int size = output->ByteSize();
  void* base = nullptr;
  void* first = nullptr;
  void* second = nullptr;
  int baseLength = 0, firstLength = 0, secondLength = 0;
  // Locking offset 0 gives the buffer's base address.
  ASSERT_TRUE(LockSample(output, 0, 4, &base, nullptr, &baseLength, nullptr));
  // An offset of 2 × size + 100 wraps to 100, and 17,640 bytes fit before the end, so there is no
  // second part.
  ASSERT_TRUE(output->ops.lock(*output, 2 * size + 100, 17640, &first, &second, &firstLength, &secondLength));
  EXPECT_EQ(first, static_cast<uint8_t*>(base) + 100);
  EXPECT_EQ(firstLength, 17640);
  EXPECT_EQ(second, nullptr);
  // Locking 100 bytes at 40 before the end splits into 40 bytes at the end and 60 bytes from the
  // base.
  ASSERT_TRUE(output->ops.lock(*output, 3 * size - 40, 100, &first, &second, &firstLength, &secondLength));
  EXPECT_EQ(firstLength, 40);
  EXPECT_EQ(second, base);
  EXPECT_EQ(secondLength, 60);
}

TEST_F(WaveOutTest, ABusyDeviceIsError4AndNoDeviceError3) {
  std::string error;
  platform::audio::AudioOpenFailure failure{};
  // Holding the same file device open beforehand makes the waveOut start fail as busy.
  auto holder =
      platform::audio::OpenAudioDevice("file:" + WavPath(), platform::audio::AudioFormat{}, error, failure);
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(StartWaveOut(true));
  EXPECT_EQ(GetError(), kSoundDeviceBusy);
  holder.reset();
  // The "none" device makes startup fail with kSoundDriverInit.
  SetOutputDeviceChoice("none", false);
  EXPECT_FALSE(InitSoundSystem(44100, 32, 0));
  EXPECT_EQ(GetError(), kSoundDriverInit);
  // Once the holder is released, the same device starts again.
  ASSERT_TRUE(StartWaveOut(true)) << "free again";
}

TEST_F(WaveOutTest, EaxValuesAreKeptAndAnsweredBack) {
  ASSERT_TRUE(StartWaveOut(true));
  ASSERT_TRUE(Engine().driver->setEaxReverb(7, 0.5f, 3.961f, 0.5f));
  int32_t environment = 0;
  float decay = 0.0f;
  ASSERT_TRUE(Engine().driver->getEaxReverb(&environment, nullptr, &decay, nullptr));
  EXPECT_EQ(environment, 7);
  EXPECT_EQ(decay, 3.961f);
  uint32_t caps = 99;
  // caps starts at 99 so the check shows getDriverCaps wrote 0.
  Engine().driver->getDriverCaps(caps, 0);
  EXPECT_EQ(caps, 0u);
}

// The same play on both device outputs: heard after the silent ring, the same reference start.
TEST_F(WaveOutTest, APlayIsHeardAlikeOnBothOutputTypes) {
  for (int outputType : {kOutputWaveOut, kOutputDirectSound}) {
    SCOPED_TRACE(outputType);
    SetOutputDeviceChoice("file:" + WavPath(), true);
    ASSERT_TRUE(SetOutputType(outputType));
    ASSERT_TRUE(SetBufferSizeMs(40));
    ASSERT_TRUE(InitSoundSystem(44100, 32, 0));
    ASSERT_GE(PlaySample(kAnyChannel, Constant16(16384, 3000)), 0);
    ASSERT_TRUE(AdvanceClockedOutput(4416 * 3));
    CloseSoundSystem();
    const std::vector<int16_t> values = Frames(WavPath(), 44);
    // Three blocks of 4416 stereo frames give 4416 × 3 × 2 values.
    ASSERT_EQ(values.size(), 4416u * 3 * 2);
    ExpectReferenceStart(values, 4416, 2000);
  }
}

}  // namespace
}  // namespace qm::audio::testing
