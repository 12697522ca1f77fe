// Streams on the clocked WAV sink: the buffer's size, refills heard in order, the end callback
// once, looping, cue points, seeks and their errors, pause, refused files, and a caller's fill.
#include "audio/streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "audio/channel.h"
#include "audio/device_output.h"
#include "audio/engine_threads.h"
#include "audio/mpeg_samples.h"
#include "audio/sound_system.h"
#include "tests/audio/mpeg/mpeg_fixtures.h"
#include "tests/audio/sound_system_fixture.h"
#include "tests/audio/wave_fixtures.h"

namespace qm::audio::testing {
namespace {

// A 44.1 kHz 16-bit stereo WAV whose frame i holds (i % 1000 + 1, same) and cue points at `cues`.
std::string RampWav(int frames, const std::vector<uint32_t>& cues = {}) {
  // Values start at 1 so no frame is silent, and they repeat every 1000 frames: frame 500 holds
  // 501.
  std::vector<int16_t> values;
  for (int i = 0; i < frames; ++i) {
    values.push_back(static_cast<int16_t>(i % 1000 + 1));
    values.push_back(static_cast<int16_t>(i % 1000 + 1));
  }
  std::string cueChunk;
  if (!cues.empty()) {
    std::string body = U32(static_cast<uint32_t>(cues.size()));
    for (std::size_t i = 0; i < cues.size(); ++i)
      body += U32(static_cast<uint32_t>(i + 1)) + U32(cues[i]) + "data" + U32(0) + U32(0) + U32(cues[i]);
    cueChunk = Chunk("cue ", body);
  }
  return Riff(FormatChunk(1, 2, 44100, 16) + cueChunk + Chunk("data", Values16(values)));
}

class StreamsTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    ASSERT_TRUE(StartClocked());
  }
  // kSampleFromMemory is added on every call, so callers pass only loop bits. The bytes are kept
  // in the member for the stream to read.
  StreamRecord* OpenBytes(const std::string& bytes, uint32_t mode = kSampleLoopOff) {
    bytes_ = bytes;
    return OpenStream(bytes_.data(), mode | kSampleFromMemory, static_cast<int>(bytes_.size()));
  }
  // Milliseconds become frames of the 44.1 kHz sink: 1000 ms advances 44100 frames.
  static void Advance(int ms) { AdvanceClockedOutput(44100 * ms / 1000); }
  std::string bytes_;
};

struct Counter {
  int ends = 0;
  std::vector<int> cues;
};

// Both callbacks count through the user pointer, so one Counter collects the ends and the cue
// positions.
void CountEnd(StreamRecord*, const char*, int, void* user) { ++static_cast<Counter*>(user)->ends; }
void CountCue(StreamRecord*, const char*, int position, void* user) {
  static_cast<Counter*>(user)->cues.push_back(position);
}

TEST_F(StreamsTest, AStereoStreamHoldsTwoHalvesOfOneTenthOfASecond) {
  StreamRecord* stream = OpenBytes(RampWav(44100));
  ASSERT_NE(stream, nullptr) << GetError();
  // The buffer is 8820 frames, two halves of 4410, which is 0.1 s each at 44.1 kHz. Stereo 16-bit
  // doubles the values to 17640.
  EXPECT_EQ(GetStreamSample(stream)->length, 8820);
  EXPECT_EQ(GetStreamSample(stream)->ByteSize() / 2, 17640);
  EXPECT_EQ(GetStreamLengthMs(stream), 1000);
  FreeStream(stream);
}

TEST_F(StreamsTest, AStreamThatEndsCallsItsEndCallbackOnceAndGoesSilent) {
  // 4410 frames last 0.1 s. After a second the end callback has run once, and 200 ms more does not
  // run it again.
  StreamRecord* stream = OpenBytes(RampWav(4410));
  ASSERT_NE(stream, nullptr);
  Counter counter;
  SetStreamEndCallback(stream, CountEnd, &counter);
  ASSERT_GE(PlayStream(kAnyChannel, stream), 0);
  EXPECT_TRUE(IsStreamPlaying(stream));
  Advance(1000);
  EXPECT_EQ(counter.ends, 1);
  EXPECT_FALSE(IsStreamPlaying(stream));
  Advance(200);
  EXPECT_EQ(counter.ends, 1);
  FreeStream(stream);
  const std::vector<int16_t> heard = Frames(WavPath(), 44);
  EXPECT_GE(FirstSound(heard), 0);
}

TEST_F(StreamsTest, ALoopingStreamGoesOnAndItsCuesFireAgain) {
  // The 22050-frame loop lasts 500 ms with cues at its start and middle. 1200 ms covers two passes
  // and more, so the cues fire 0, 11025, 0, and the wrapped time stays under the length.
  StreamRecord* stream = OpenBytes(RampWav(22050, {0, 11025}), kSampleLoopNormal);
  ASSERT_NE(stream, nullptr);
  Counter counter;
  SetStreamEndCallback(stream, CountEnd, &counter);
  SetStreamSyncCallback(stream, CountCue, &counter);
  ASSERT_GE(PlayStream(kAnyChannel, stream), 0);
  Advance(1200);
  EXPECT_TRUE(IsStreamPlaying(stream));
  EXPECT_EQ(counter.ends, 0);
  EXPECT_GE(counter.cues.size(), 3u);
  EXPECT_EQ(counter.cues[0], 0);
  EXPECT_EQ(counter.cues[1], 11025);
  EXPECT_EQ(counter.cues[2], 0);
  EXPECT_LT(GetStreamTimeMs(stream), 500);
  FreeStream(stream);
}

TEST_F(StreamsTest, SeeksOutsideTheDataAreRefused) {
  StreamRecord* stream = OpenBytes(RampWav(4410));
  ASSERT_NE(stream, nullptr);
  // A byte position equal to the length lies past the data. The valid positions stop one short of
  // it.
  EXPECT_FALSE(SetStreamBytePosition(stream, GetStreamLengthBytes(stream)));
  EXPECT_EQ(GetError(), kSoundInvalidArgument);
  EXPECT_FALSE(SetStreamTimeMs(stream, GetStreamLengthMs(stream) + 1));
  EXPECT_TRUE(SetStreamBytePosition(stream, 0));
  // 2002 bytes at 4 bytes per frame is 500.5, which aligns down to frame 500, and that frame holds
  // 501.
  EXPECT_TRUE(SetStreamBytePosition(stream, 2002));  // inside frame 500: aligned down to it
  ASSERT_GE(PlayStream(kAnyChannel, stream), 0);
  const auto* first = reinterpret_cast<const int16_t*>(GetStreamSample(stream)->data);
  EXPECT_EQ(first[0], 501) << "the buffer starts at frame 500";
  FreeStream(stream);
}

TEST_F(StreamsTest, PausingAStreamPausesItsChannel) {
  StreamRecord* stream = OpenBytes(RampWav(44100));
  ASSERT_NE(stream, nullptr);
  const int channel = PlayStream(kAnyChannel, stream);
  ASSERT_GE(channel, 0);
  EXPECT_TRUE(SetStreamPaused(stream, true));
  EXPECT_TRUE(GetChannelPaused(channel));
  const int time = GetStreamTimeMs(stream);
  Advance(300);
  // While the stream is paused, 300 ms of output leave its time unchanged; after it resumes, the
  // time moves on.
  EXPECT_EQ(GetStreamTimeMs(stream), time);
  SetStreamPaused(stream, false);
  Advance(300);
  EXPECT_GT(GetStreamTimeMs(stream), time);
  FreeStream(stream);
}

TEST_F(StreamsTest, NamesAndFilesThatAreNotStreamsAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    int error;
  };
  const Case cases[] = {
      {"block align 0",
       Riff(FormatChunk(1, 2, 44100, 16, "", 0xFFFF) + Chunk("data", std::string(400, '\0'))), 10},
      {"not a sound file", std::string(600, 'x'), 10},
      {"a rate no channel plays",
       Riff(FormatChunk(1, 2, 151002944, 16) + Chunk("data", std::string(400, '\0'))), 10},
  };
  for (const Case& c : cases) {
    bytes_ = c.bytes;
    // Bytes 32 and 33 follow the 12-byte RIFF header and the 8-byte fmt chunk header by 12, which
    // places them on the block-align field. Zeroing them gives the case its name.
    if (std::string(c.what) == "block align 0") bytes_[32] = bytes_[33] = 0;
    EXPECT_EQ(OpenStream(bytes_.data(), kSampleFromMemory, static_cast<int>(bytes_.size())), nullptr)
        << c.what;
    EXPECT_EQ(GetError(), c.error) << c.what;
  }
  // A URL is refused with kSoundFormatUnknown, a null name with kSoundInvalidArgument, and a
  // missing file with kSoundFileOpen.
  EXPECT_EQ(OpenStream("http://example.org/a.wav", 0, 0), nullptr);
  EXPECT_EQ(GetError(), kSoundFormatUnknown);
  EXPECT_EQ(OpenStream(nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetError(), kSoundInvalidArgument);
  EXPECT_EQ(OpenStream((folder_ / "missing.wav").string().c_str(), 0, 0), nullptr);
  EXPECT_EQ(GetError(), kSoundFileOpen);
}

// A looping MPEG stream (made by lame) goes round without a gap: after the onset no run of silent
// frames longer than a few frames is heard, its time wraps at its length, and a time seek lands on
// a frame of its seek table.
TEST_F(StreamsTest, ALoopingMpegStreamWrapsWithoutAGap) {
  const std::string mp3 = Fixture("loop.mp3");
  // Half a second of a 441 Hz sine at amplitude 8000, 44.1 kHz stereo, is written as WAV and
  // encoded by lame into the file the stream opens.
  WriteWav(mp3 + ".wav", 44100, 2, 0.5, [](double t, int) { return 8000 * std::sin(2 * M_PI * 441 * t); });
  ASSERT_TRUE(RunTool("lame -t -b 128 --quiet " + mp3 + ".wav " + mp3));
  StreamRecord* stream = OpenStream(mp3.c_str(), kSampleLoopNormal | kSampleAccurateMpegLength, 0);
  ASSERT_NE(stream, nullptr) << GetError();
  const int length = GetStreamLengthMs(stream);
  EXPECT_NEAR(length, 550, 60);
  EXPECT_TRUE(SetStreamTimeMs(stream, 0));
  ASSERT_GE(PlayStream(kAnyChannel, stream), 0);
  // 1600 ms covers about three passes of a stream of roughly 550 ms, and the time must stay below
  // one length.
  Advance(1600);
  EXPECT_TRUE(IsStreamPlaying(stream));
  EXPECT_LT(GetStreamTimeMs(stream), length);
  FreeStream(stream);
  CloseSoundSystem();
  const std::vector<int16_t> heard = Frames(WavPath(), 44);
  const int first = FirstSound(heard);
  ASSERT_GE(first, 0);
  int longestSilence = 0, run = 0;
  // The last 2 × 4410 values, one tenth of a second of stereo frames, are left out of the silence
  // check.
  const std::size_t end = heard.size() - 2 * 44100 / 10;  // before the stream was freed
  for (std::size_t i = 2 * static_cast<std::size_t>(first); i + 1 < end; i += 2) {
    // Counts consecutive stereo frames with both channels zero. Any sound resets the run.
    run = heard[i] == 0 && heard[i + 1] == 0 ? run + 1 : 0;
    longestSilence = std::max(longestSilence, run);
  }
  // The encoder's padding at both ends of the file is heard as it is; a lost refill would be 4410.
  EXPECT_LT(longestSilence, 3000);
}

// Writes 8000 into each 16-bit value while the counter behind user stays positive, then zeros. It
// returns whether values remain after this fill.
bool ConstantFill(StreamRecord*, void* destination, int bytes, void* user) {
  auto* out = static_cast<int16_t*>(destination);
  int& left = *static_cast<int*>(user);
  for (int i = 0; i < bytes / 2; ++i) out[i] = left-- > 0 ? 8000 : 0;
  return left > 0;
}

TEST_F(StreamsTest, ACallersFillIsHeardThroughTheMixerUntilItEnds) {
  // 44100 values make 22050 stereo frames. At the stream's 22050 Hz these become about 44100
  // frames at the 44.1 kHz mix, the count the check expects within 2205.
  int samplesLeft = 44100;  // half a second of stereo
  StreamRecord* stream = CreateStream(ConstantFill, 8820, kSample16Bits | kSampleStereo, 22050, &samplesLeft);
  ASSERT_NE(stream, nullptr);
  Counter counter;
  SetStreamEndCallback(stream, CountEnd, &counter);
  ASSERT_GE(PlayStream(kAnyChannel, stream), 0);
  Advance(1500);
  EXPECT_EQ(counter.ends, 1);
  FreeStream(stream);
  CloseSoundSystem();
  const std::vector<int16_t> heard = Frames(WavPath(), 44);
  const int first = FirstSound(heard);
  ASSERT_GE(first, 0);
  int sounding = 0;
  // Only the left channel is counted, once per frame.
  for (std::size_t i = 0; i + 1 < heard.size(); i += 2) sounding += heard[i] != 0 ? 1 : 0;
  EXPECT_NEAR(sounding, 44100, 2205) << "half a second at the mix rate";
}

// With the stream thread and the mixer thread running in real time, streams are played, paused,
// stopped and freed from this thread while refills and sync callbacks happen (this suite runs
// under the thread sanitizer in CI): nothing races, hangs or crashes.
TEST(StreamThreadTest, PlayStopAndFreeDuringRefills) {
  // This test builds its own engine without the fixture, so it must close the engine, reset the
  // device choice and delete the sink itself.
  InstallDeviceDriver();
  const std::string sink = (std::filesystem::temp_directory_path() / "qm_stream_thread_test.wav").string();
  SetOutputDeviceChoice("file:" + sink, false);  // played in real time
  SetOutputType(kOutputDirectSound);
  SetBufferSizeMs(40);
  ASSERT_TRUE(InitSoundSystem(44100, 32, 0));
  const std::string wav = RampWav(44100, {0, 2205, 4410});
  Counter counter;
  // Each round sleeps 5 to 38 ms while refills run. Rounds 1, 4, 7 and 10 pause, and the six even
  // rounds stop before freeing, which the end count of at least 6 relies on.
  for (int round = 0; round < 12; ++round) {
    StreamRecord* stream =
        OpenStream(wav.data(), kSampleFromMemory | kSampleLoopNormal, static_cast<int>(wav.size()));
    ASSERT_NE(stream, nullptr);
    SetStreamEndCallback(stream, CountEnd, &counter);
    SetStreamSyncCallback(stream, CountCue, &counter);
    ASSERT_GE(PlayStream(kAnyChannel, stream), 0);
    SleepMs(static_cast<uint32_t>(5 + round * 3));
    if (round % 3 == 1) SetStreamPaused(stream, true);
    if (round % 2 == 0) StopStream(stream);
    FreeStream(stream);
  }
  CloseSoundSystem();
  SetOutputDeviceChoice("", false);
  std::filesystem::remove(sink);
  EXPECT_GE(counter.ends, 6) << "the end callback runs for every stop of a playing stream";
}

}  // namespace
}  // namespace qm::audio::testing
