// MPEG audio files loaded into samples: the sample's format, rate, pan and length, its data as
// mpg123 decodes the file, every frame kept to the last, and files that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/mpeg/mpeg_file.h"
#include "audio/mpeg_samples.h"
#include "tests/audio/mpeg/mpeg_fixtures.h"
#include "tests/audio/sound_engine_fixture.h"

namespace qm::audio::testing {
namespace {

// An MPEG file made now from `seconds` of the test signal; `name` names the fixture.
std::string Encode(const std::string& name, int rate, int channels, double seconds,
                   const std::string& encoder) {
  const std::string wav = Fixture(name + ".wav"), out = Fixture(name);
  WriteWav(wav, rate, channels, seconds, Music);
  EXPECT_TRUE(RunTool(encoder + " " + wav + " " + out)) << encoder;
  return out;
}

std::vector<std::int16_t> Mpg123(const std::string& file) {
  EXPECT_TRUE(RunTool("mpg123 -q --no-gapless -w " + file + ".ref.wav " + file));
  return WavSamples(file + ".ref.wav");
}

SampleRecord* Load(const std::string& bytes, uint32_t mode = 0) {
  return LoadMpegSample(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), mode, "song.mp3");
}

std::vector<std::int16_t> SampleValues(const SampleRecord& sample) {
  std::vector<std::int16_t> values(static_cast<std::size_t>(sample.ByteSize()) / 2);
  std::memcpy(values.data(), sample.data, values.size() * 2);
  return values;
}

int WorstDifference(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& reference) {
  int worst = 0;
  for (std::size_t i = 0; i < std::min(ours.size(), reference.size()); ++i)
    worst = std::max(worst, std::abs(ours[i] - reference[i]));
  return worst;
}

class MpegSampleTest : public SoundEngineTest {};

TEST_F(MpegSampleTest, FilesLoadWithTheirFormatAndDecodeAsMpg123DecodesThem) {
  struct Case {
    const char* name;
    int rate, channels;
    const char* encoder;
    uint32_t mode;
    uint32_t channelBit;
    int pan;
  };
  const Case cases[] = {
      {"stereo.mp3", 44100, 2, "lame -t -b 128 --quiet", 0, kSampleStereo, -1},
      // The caller's width and sign bits give way to the decoder's 16-bit signed output.
      {"mono22.mp3", 22050, 1, "lame -t -b 64 -m m --quiet", kSample8Bits | kSampleUnsigned, kSampleMono,
       128},
      {"stereo.mp2", 44100, 2, "twolame --quiet -b 192", kSampleAccurateMpegLength, kSampleStereo, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Encode(c.name, c.rate, c.channels, 1.0, c.encoder);
    SampleRecord* sample = Load(ReadFile(file), c.mode);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->bits, 16);
    EXPECT_EQ(sample->channels, c.channelBit);
    EXPECT_EQ(sample->defaultFrequency, c.rate);
    EXPECT_EQ(sample->defaultPan, c.pan);
    EXPECT_EQ(sample->defaultVolume, 255);
    EXPECT_EQ(sample->defaultPriority, 255);
    EXPECT_EQ(sample->name, "song.mp3");
    EXPECT_EQ(sample->loopStart, 0);
    EXPECT_EQ(sample->loopLength, sample->length);
    const std::vector<std::int16_t> reference = Mpg123(file);
    const std::vector<std::int16_t> ours = SampleValues(*sample);
    EXPECT_EQ(ours.size(), reference.size());
    EXPECT_LE(WorstDifference(ours, reference), 2);
    FreeSample(sample);
  }
}

TEST_F(MpegSampleTest, EveryFrameIsKeptToTheLast) {
  // At 1,152 bytes a frame, stopping with fewer than 4,096 bytes left would drop the last three.
  const std::string file = Encode("short_frames.mp3", 22050, 1, 1.0, "lame -t -b 64 -m m --quiet");
  SampleRecord* sample = Load(ReadFile(file));
  ASSERT_NE(sample, nullptr);
  const std::vector<std::int16_t> reference = Mpg123(file);
  ASSERT_EQ(static_cast<std::size_t>(sample->length), reference.size());
  const std::vector<std::int16_t> ours = SampleValues(*sample);
  const std::vector<std::int16_t> lastFrame(reference.end() - 576, reference.end());
  EXPECT_LE(WorstDifference({ours.end() - 576, ours.end()}, lastFrame), 2);
  EXPECT_NE(lastFrame, std::vector<std::int16_t>(576, 0));
  FreeSample(sample);
}

TEST_F(MpegSampleTest, AFileCutFromAStreamLoadsEveryFrameAfterTheFirst) {
  const std::string whole = ReadFile(Encode("whole.mp3", 44100, 2, 1.0, "lame -t -b 128 --quiet"));
  // Start at a frame whose main data begins in the frame before it: that frame decodes to nothing,
  // so the bytes per frame come from its header, and the sample holds one frame per frame.
  MpegDecoderState probe;
  std::size_t at = 0;
  int body = 0;
  for (int frame = 0;; ++frame) {
    const auto* header = reinterpret_cast<const std::uint8_t*>(whole.data()) + at;
    ASSERT_TRUE(ParseMpegHeader(probe, header, nullptr, nullptr, &body));
    if (frame >= 3 && ((header[4] << 1) | (header[5] >> 7)) > 0) break;
    at += static_cast<std::size_t>(body) + 4;
  }
  const std::string cut = whole.substr(at);
  MpegSeekTable table;
  MpegSource source;
  int error = 0;
  ASSERT_TRUE(OpenMpegSource(cut, true, source, &table, error));
  EXPECT_EQ(source.bytesPerFrame, 4608u);
  SampleRecord* sample = Load(cut);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(static_cast<std::size_t>(sample->length), table.offsets.size() * 1152);
  // The first frame gave nothing, so the last frame's output ends one frame before the sample.
  const std::vector<std::int16_t> ours = SampleValues(*sample);
  EXPECT_NE(std::vector<std::int16_t>(ours.end() - 4608, ours.end() - 2304),
            std::vector<std::int16_t>(2304, 0));
  FreeSample(sample);
}

TEST_F(MpegSampleTest, WhatIsNotMpegAudioIsRefusedWithError10) {
  std::string layer1;
  for (int i = 0; i < 20; ++i) layer1 += std::string("\xFF\xFF\x18\x00", 4) + std::string(44, '\x11');
  const std::string refused[] = {layer1, std::string(3000, 'x'), std::string(1, '\xFF')};
  for (const std::string& bytes : refused) {
    EXPECT_EQ(Load(bytes), nullptr);
    EXPECT_EQ(SoundLastError(), kSoundFormatUnknown);
  }
  EXPECT_EQ(GetSample(0), nullptr);
}

}  // namespace
}  // namespace qm::audio::testing
