// The output driver tables: the choice by output type, the no-sound driver's answers, its
// position on the engine clock, the stored EAX values, recording without a device, and the
// reserved slots.
#include <gtest/gtest.h>

#include "audio/device_output.h"
#include "audio/output_driver.h"
#include "tests/audio/sound_engine_fixture.h"

namespace qm::audio {
namespace {

using testing::SoundEngineTest;

// Every type without its own table falls back to the no-sound table, including negatives and large
// values; only the reserved type picks the reserved table before any device driver is installed.
TEST(OutputDriverChoiceTest, OutputTypesChooseTheirTables) {
  for (int type : {-1, 0, 4, 5, 6, 99})
    EXPECT_EQ(&DriverTableForOutputType(type), &NoSoundDriverTable()) << type;
  EXPECT_EQ(&DriverTableForOutputType(kOutputReserved), &ReservedDriverTable());
  // The device drivers take types 1 and 2 once they are built in.
  InstallDeviceDriver();
  // After InstallDeviceDriver, the WaveOut type selects the WaveOut table and the DirectSound type
  // selects the device table.
  EXPECT_EQ(&DriverTableForOutputType(kOutputWaveOut), &WaveOutDriverTable());
  EXPECT_EQ(&DriverTableForOutputType(kOutputDirectSound), &DeviceDriverTable());
}

TEST(OutputDriverChoiceTest, DeviceTablesFillEverySlot) {
  for (const OutputDriverTable* table : {&DeviceDriverTable(), &WaveOutDriverTable()}) {
    // The table is read as an array of pointers. The loop starts at word 1, so the table's first
    // word is never checked, and the failure message numbers the slots from 0.
    const auto* slots = reinterpret_cast<void* const*>(table);
    for (int slot = 1; slot <= kOutputDriverSlots; ++slot)
      EXPECT_NE(slots[slot], nullptr) << "slot " << slot - 1;
  }
}

TEST(OutputDriverChoiceTest, ReservedTableCannotStartAndFillsEverySlot) {
  OutputDriverTable& table = ReservedDriverTable();
  // The error is cleared first, so a kSoundDriverInit seen afterwards can only have been set by
  // this initDriver call.
  Engine().lastError = kSoundOk;
  EXPECT_FALSE(table.initDriver(44100));
  EXPECT_EQ(SoundLastError(), kSoundDriverInit);
  const auto* slots = reinterpret_cast<void* const*>(&table);
  for (int slot = 1; slot <= kOutputDriverSlots; ++slot)
    EXPECT_NE(slots[slot], nullptr) << "slot " << slot - 1;
}

TEST(OutputDriverChoiceTest, NoSoundTableFillsEverySlot) {
  const auto* slots = reinterpret_cast<void* const*>(&NoSoundDriverTable());
  for (int slot = 1; slot <= kOutputDriverSlots; ++slot)
    EXPECT_NE(slots[slot], nullptr) << "slot " << slot - 1;
}

TEST_F(SoundEngineTest, NoSoundListsOneOutputAndOneRecordDriver) {
  OutputDriverTable& table = NoSoundDriverTable();
  table.enumerateOutputDrivers();
  table.enumerateRecordDrivers();
  EXPECT_EQ(OutputDriverNames(), std::vector<std::string>{"No Sound Driver"});
  EXPECT_EQ(RecordDriverNames(), std::vector<std::string>{"No Sound Driver"});
  // On the no-sound driver, initialisation at 44100 succeeds with zero hardware channels,
  // capability bits of 0, and an EAX probe that reports success.
  EXPECT_TRUE(table.initDriver(44100));
  EXPECT_EQ(Engine().hardwareChannels, 0);
  uint32_t caps = 0;
  table.getDriverCaps(caps, 0);
  EXPECT_EQ(caps, 0u);
  EXPECT_TRUE(table.probeEax());
}

// The output channel's position follows the clock in 64-bit arithmetic: across the 97.4 s where
// ms x 44100 passes 2^32 it moves by the elapsed frames and nothing more.
TEST_F(SoundEngineTest, NoSoundPositionRunsWithTheClockWithoutJumps) {
  ChannelRecord& output = Engine().outputChannel;
  // At 97,000 ms the product 97,000 x 44100 = 4,277,700,000 is still below 2^32. Forty 25 ms
  // blocks reach 98,000 ms, where the product is 4,321,800,000, so the loop crosses the 32-bit
  // limit.
  clock_.SetUs(97'000'000);
  int64_t last = output.ops.getPosition(output);
  EXPECT_EQ(last, 97'000LL * 44100 / 1000);
  const int64_t start = last;
  for (int block = 0; block < 40; ++block) {
    clock_.AdvanceMs(25);
    const int64_t now = output.ops.getPosition(output);
    // Each 25 ms block is 1102.5 frames, so truncation moves the position by 1102 or 1103.
    EXPECT_TRUE(now - last == 1102 || now - last == 1103) << "block " << block << " moved " << now - last;
    last = now;
  }
  // Forty blocks make exactly one second, so the position must have moved by 44100 frames in
  // total.
  EXPECT_EQ(last - start, 44100);
}

TEST_F(SoundEngineTest, NoSoundEaxValuesAreStoredAndAnsweredBack) {
  OutputDriverTable& table = NoSoundDriverTable();
  EXPECT_TRUE(table.setEaxReverb(7, 0.5f, 2.25f, 0.75f));
  int32_t environment = 0;
  float volume = 0, decay = 0, damping = 0;
  EXPECT_TRUE(table.getEaxReverb(&environment, &volume, &decay, &damping));
  EXPECT_EQ(environment, 7);
  EXPECT_EQ(volume, 0.5f);
  EXPECT_EQ(decay, 2.25f);
  EXPECT_EQ(damping, 0.75f);
  // Null out-pointers are accepted, and the call still reports success.
  EXPECT_TRUE(table.getEaxReverb(nullptr, nullptr, nullptr, nullptr));

  Eax2ListenerValues values;
  values.environment = 12;
  values.room = -1000;
  values.airAbsorptionHF = -5.0f;
  // This listener write stores environment 12 over the reverb's earlier environment 7.
  EXPECT_TRUE(table.setEax2Listener(values));
  Eax2ListenerValues answered;
  EXPECT_TRUE(table.getEax2Listener(&answered));
  EXPECT_EQ(answered.room, -1000);
  EXPECT_EQ(answered.airAbsorptionHF, -5.0f);
  // The environment cell is shared with the EAX 1.0 reverb.
  EXPECT_TRUE(table.getEaxReverb(&environment, nullptr, nullptr, nullptr));
  EXPECT_EQ(environment, 12);
}

TEST_F(SoundEngineTest, NoSoundRecordingFailsWithRecordDriverError) {
  OutputDriverTable& table = NoSoundDriverTable();
  BeginEngineCall();
  EXPECT_FALSE(table.selectRecordDriver(0));
  EXPECT_EQ(SoundLastError(), kSoundRecordDriver);
  BeginEngineCall();
  EXPECT_FALSE(table.startRecordDriver(22050, 16, 32, 44100));
  EXPECT_EQ(SoundLastError(), kSoundRecordDriver);
  EXPECT_TRUE(table.stopRecordDriver());
  EXPECT_EQ(table.getRecordDriverPosition(), -1);
  // Both pointers start non-null and secondLength starts at 9, so the test can see the lock
  // overwrite them. After the lock, both pointers are null, the first length equals the requested
  // 400 and the second length is 0.
  void* first = &table;
  void* second = &table;
  int firstLength = 0, secondLength = 9;
  EXPECT_TRUE(table.lockRecordBuffer(0, 400, &first, &second, &firstLength, &secondLength));
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(firstLength, 400);
  EXPECT_EQ(secondLength, 0);
  EXPECT_TRUE(table.unlockRecordBuffer(nullptr, nullptr, 0, 0));
}

TEST_F(SoundEngineTest, NoSoundChannelsAcceptEverythingAndPlayNothing) {
  ChannelRecord& output = Engine().outputChannel;
  // The output channel accepts null arguments, reports that it is playing, and gives an amplitude
  // of 0.
  EXPECT_TRUE(output.ops.start(nullptr, output, nullptr));
  EXPECT_TRUE(output.ops.setVolume(output, 10));
  EXPECT_TRUE(output.ops.isPlaying(output));
  EXPECT_EQ(output.ops.getAmplitude(output), 0.0f);
}

TEST_F(SoundEngineTest, ReservedSlotsGiveTheirFixedAnswers) {
  // With the fixture's engine open, ReservedCreate returns null and sets kSoundInvalidArgument.
  // The other slots succeed on any word, except ReservedApply on null, which fails with the same
  // error.
  EXPECT_EQ(ReservedCreate(), nullptr);
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
  int word = 0;
  EXPECT_NE(ReservedDuplicate(&word), nullptr);
  EXPECT_EQ(ReservedQuery(&word), 0);
  EXPECT_TRUE(ReservedRelease(&word));
  EXPECT_TRUE(ReservedSetClamped(&word, 2.0f, -1.0f, 0.5f, 0.0f));
  EXPECT_TRUE(ReservedStart(&word));
  EXPECT_FALSE(ReservedApply(nullptr));
  EXPECT_EQ(SoundLastError(), kSoundInvalidArgument);
}

// This test has no fixture, so the engine is not open. ReservedRelease fails with
// kSoundNotInitialised, while ReservedStopAny still succeeds.
TEST(ReservedSlotsTest, NeedAnInitialisedEngineExceptTheStopOfAny) {
  Engine().lastError = kSoundOk;
  int word = 0;
  EXPECT_FALSE(ReservedRelease(&word));
  EXPECT_EQ(SoundLastError(), kSoundNotInitialised);
  EXPECT_TRUE(ReservedStopAny(&word));
}

}  // namespace
}  // namespace qm::audio
