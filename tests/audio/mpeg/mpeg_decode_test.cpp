// Our decoder against the mpg123 program on fixtures made now by lame and twolame: every sample
// within a small tolerance (the two round the same filter bank differently), the bytes each frame
// gives, and a stream cut in the middle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/mpeg/mpeg_decoder.h"
#include "tests/audio/mpeg/mpeg_fixtures.h"

namespace qm::audio::testing {
namespace {

// Rounding differences only: a decoding fault gives errors in the thousands.
constexpr int kTolerance = 2;

struct EncodedCase {
  const char* name;
  int rate, channels;
  const char* encode;  // the encoder command, IN and OUT replaced
  std::size_t bytesPerFrame;
};

const EncodedCase kEncodedCases[] = {
    {"layer3_44100_joint_stereo_128k", 44100, 2, "lame -t -b 128 -m j --quiet IN OUT", 4608},
    {"layer3_22050_mono_64k", 22050, 1, "lame -t -b 64 -m m --quiet IN OUT", 1152},
    {"layer3_mpeg25_8000", 8000, 1, "lame -t -b 32 -m m --quiet IN OUT", 1152},
    {"layer3_48000_stereo_320k", 48000, 2, "lame -t -b 320 -m s --quiet IN OUT", 4608},
    {"layer3_32000_mid_side", 32000, 2, "lame -t -b 128 -m f --quiet IN OUT", 4608},
    {"layer3_24000_stereo", 24000, 2, "lame -t -b 48 -m j --quiet IN OUT", 2304},
    {"layer3_11025_mono", 11025, 1, "lame -t -b 24 -m m --quiet IN OUT", 1152},
    {"layer3_mpeg25_resampled_8000", 44100, 1, "lame -t -b 16 -m m --resample 8 --quiet IN OUT", 1152},
    {"layer3_32000_mid_side_96k", 32000, 2, "lame -t -b 96 -m f --quiet IN OUT", 4608},
    {"layer2_44100_stereo_192k", 44100, 2, "twolame --quiet -b 192 IN OUT", 4608},
    {"layer2_22050_mono", 22050, 1, "twolame --quiet -b 64 -m m IN OUT", 2304},
    {"layer2_48000_joint_stereo_crc", 48000, 2, "twolame --quiet -b 128 -m j -p IN OUT", 4608},
    {"layer2_32000_mono_low_rate", 32000, 1, "twolame --quiet -b 48 -m m IN OUT", 2304},
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Encodes `wav` with the case's command and gives the file's name.
std::string Encode(const EncodedCase& c, const std::string& wav) {
  const std::string out = Fixture(std::string(c.name) + ".mpa");
  const std::string command = Replace(Replace(c.encode, "IN", wav), "OUT", out);
  EXPECT_TRUE(RunTool(command)) << command;
  return out;
}

std::vector<std::int16_t> Reference(const std::string& file) {
  const std::string wav = file + ".ref.wav";
  EXPECT_TRUE(RunTool("mpg123 -q --no-gapless -w " + wav + " " + file)) << "mpg123 on " << file;
  return WavSamples(wav);
}

void ExpectWithinTolerance(const std::vector<std::int16_t>& ours,
                           const std::vector<std::int16_t>& reference) {
  ASSERT_EQ(ours.size(), reference.size());
  int worst = 0;
  std::size_t worstAt = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const int difference = std::abs(ours[i] - reference[i]);
    if (difference > worst) {
      worst = difference;
      worstAt = i;
    }
  }
  EXPECT_LE(worst, kTolerance) << "at sample " << worstAt;
}

class EncodedFixture : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(EncodedFixture, DecodesAsMpg123DoesWithEveryFrameOfFullSize) {
  const EncodedCase& c = GetParam();
  const std::string wav = Fixture(std::string(c.name) + ".wav");
  WriteWav(wav, c.rate, c.channels, 1.5, Music);
  const std::string file = Encode(c, wav);
  std::vector<std::size_t> frameBytes;
  const std::vector<std::int16_t> ours = DecodeAll(ReadFile(file), &frameBytes);
  ASSERT_FALSE(frameBytes.empty());
  for (std::size_t bytes : frameBytes) EXPECT_EQ(bytes, c.bytesPerFrame);
  ExpectWithinTolerance(ours, Reference(file));
}

INSTANTIATE_TEST_SUITE_P(Mpeg, EncodedFixture, ::testing::ValuesIn(kEncodedCases),
                         [](const auto& parameter) { return std::string(parameter.param.name); });

// Clicks of 10 ms in near silence make lame switch to short blocks around them.
double Transients(double t, int) {
  return std::fmod(t, 0.25) < 0.01 ? 20000 * std::sin(2 * M_PI * 300 * t)
                                   : 300 * std::sin(2 * M_PI * 100 * t);
}

TEST(MpegDecode, ShortBlocksAroundATransient) {
  const std::string wav = Fixture("transient.wav");
  WriteWav(wav, 44100, 2, 1.5, Transients);
  const std::string file = Fixture("transient.mp3");
  ASSERT_TRUE(RunTool("lame -t -b 128 --quiet " + wav + " " + file));
  // Block type 2 with window switching appears in the side information of some granule.
  const std::string bytes = ReadFile(file);
  bool shortBlocks = false;
  MpegDecoderState probe;
  int body = 0;
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += static_cast<std::size_t>(body) + 4) {
    const auto* frame = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
    if (!ParseMpegHeader(probe, frame, nullptr, nullptr, &body) || at + 4 + 32 > bytes.size()) break;
    // MPEG-1 stereo side information: 20 bits, then per granule and channel 59 bits whose bit 33
    // is the window-switching flag, followed by the block type.
    for (int gc = 0; gc < 4; ++gc) {
      const std::size_t bit =
          20 + 59 * static_cast<std::size_t>(gc) + 33 + (probe.header.crcPresent ? 16 : 0);
      auto bitAt = [&](std::size_t b) { return (frame[4 + b / 8] >> (7 - b % 8)) & 1; };
      if (bitAt(bit) && bitAt(bit + 1) && !bitAt(bit + 2)) shortBlocks = true;
    }
  }
  EXPECT_TRUE(shortBlocks) << "the fixture has no short blocks";
  ExpectWithinTolerance(DecodeAll(bytes), Reference(file));
}

TEST(MpegDecode, AFullScaleSineIsClippedNeverWrapped) {
  const std::string wav = Fixture("loud.wav");
  // Full scale, then pushed past it by the encoder's gain: the decoded peaks exceed 16 bits.
  WriteWav(wav, 44100, 1, 1.0, [](double t, int) { return 32767 * std::sin(2 * M_PI * 1000 * t); });
  const std::string file = Fixture("loud.mp3");
  ASSERT_TRUE(RunTool("lame -t -b 128 --scale 2 --quiet " + wav + " " + file));
  const std::vector<std::int16_t> ours = DecodeAll(ReadFile(file));
  int highest = 0, lowest = 0, largestStep = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    highest = std::max<int>(highest, ours[i]);
    lowest = std::min<int>(lowest, ours[i]);
    if (i) largestStep = std::max(largestStep, std::abs(ours[i] - ours[i - 1]));
  }
  EXPECT_EQ(highest, 32767);
  EXPECT_EQ(lowest, -32768);
  // A 1 kHz sine at 44.1 kHz moves at most about 2 pi 1000 / 44100 of its (clipped) peak per
  // sample; a wrapped value would jump by nearly 65536.
  EXPECT_LT(largestStep, 20000);
}

TEST(MpegDecode, AStreamCutInTheMiddleStartsAtItsFirstWholeFrame) {
  const std::string wav = Fixture("cut.wav");
  WriteWav(wav, 44100, 2, 1.0, Music);
  const std::string file = Fixture("cut.mp3");
  ASSERT_TRUE(RunTool("lame -t -b 128 --quiet " + wav + " " + file));
  const std::string bytes = ReadFile(file);
  // Find a frame whose main data begins in the frames before it, and start there.
  MpegDecoderState probe;
  int body = 0;
  std::size_t at = 0;
  for (int frame = 0; frame < 10; ++frame) {
    ASSERT_TRUE(ParseMpegHeader(probe, reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, nullptr,
                                nullptr, &body));
    at += static_cast<std::size_t>(body) + 4;
    const auto* next = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
    const int mainDataBegin = (next[4] << 1) | (next[5] >> 7);
    if (frame >= 4 && mainDataBegin > 0) break;
  }
  std::vector<std::size_t> frameBytes;
  DecodeAll(bytes.substr(at), &frameBytes);
  ASSERT_GE(frameBytes.size(), 2u);
  EXPECT_EQ(frameBytes[0], 0u);
  EXPECT_EQ(frameBytes[1], 4608u);
}

}  // namespace
}  // namespace qm::audio::testing
