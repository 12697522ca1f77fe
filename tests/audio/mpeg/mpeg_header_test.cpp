// Which frame headers the decoder takes, the rates and body sizes it derives from them, and the
// layer that the first header fixes for the whole stream.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/mpeg/mpeg_decoder.h"

namespace qm::audio {
namespace {

struct HeaderCase {
  const char* name;
  std::array<std::uint8_t, 4> bytes;
  bool accepted;
  int rate, channels, body;
};

// Byte 1: 0xFB MPEG-1 layer III, 0xFD MPEG-1 layer II, 0xF3 MPEG-2 layer III, 0xE3 MPEG-2.5
// layer III, 0xFF MPEG-1 layer I. Byte 2: bitrate index (high 4 bits), frequency index, padding.
const HeaderCase kHeaderCases[] = {
    {"layer3_128k_44100", {0xFF, 0xFB, 0x90, 0x00}, true, 44100, 2, 413},
    {"layer3_128k_44100_padded", {0xFF, 0xFB, 0x92, 0x00}, true, 44100, 2, 414},
    {"layer3_48000_mono", {0xFF, 0xFB, 0x94, 0xC0}, true, 48000, 1, 380},
    {"layer3_32000", {0xFF, 0xFB, 0x98, 0x00}, true, 32000, 2, 572},
    {"mpeg2_layer3_64k_22050_mono", {0xFF, 0xF3, 0x80, 0xC0}, true, 22050, 1, 204},
    {"mpeg2_layer3_24000", {0xFF, 0xF3, 0x84, 0x00}, true, 24000, 2, 188},
    {"mpeg2_layer3_16000", {0xFF, 0xF3, 0x88, 0x00}, true, 16000, 2, 284},
    {"mpeg25_layer3_11025", {0xFF, 0xE3, 0x40, 0x00}, true, 11025, 2, 204},
    {"mpeg25_layer3_12000", {0xFF, 0xE3, 0x44, 0x00}, true, 12000, 2, 188},
    {"mpeg25_layer3_8000", {0xFF, 0xE3, 0x48, 0x00}, true, 8000, 2, 284},
    {"layer2_192k_44100", {0xFF, 0xFD, 0xA0, 0x00}, true, 44100, 2, 622},
    {"bitrate_index_0_free_format", {0xFF, 0xFB, 0x00, 0x00}, false, 0, 0, 0},
    {"bitrate_index_15", {0xFF, 0xFB, 0xF0, 0x00}, false, 0, 0, 0},
    {"frequency_index_3", {0xFF, 0xFB, 0x9C, 0x00}, false, 0, 0, 0},
    {"layer1", {0xFF, 0xFF, 0x90, 0x00}, false, 0, 0, 0},
    {"layer_reserved", {0xFF, 0xF9, 0x90, 0x00}, false, 0, 0, 0},
    {"no_sync_byte", {0xFE, 0xFB, 0x90, 0x00}, false, 0, 0, 0},
};

class HeaderTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTable, AcceptsOrRefusesWithRateChannelsAndBody) {
  const HeaderCase& c = GetParam();
  MpegDecoderState state;
  int rate = 0, channels = 0, body = 0;
  EXPECT_EQ(ParseMpegHeader(state, c.bytes.data(), &rate, &channels, &body), c.accepted);
  if (!c.accepted) return;
  EXPECT_EQ(rate, c.rate);
  EXPECT_EQ(channels, c.channels);
  EXPECT_EQ(body, c.body);
  EXPECT_EQ(state.bodySize, c.body);
}

INSTANTIATE_TEST_SUITE_P(Mpeg, HeaderTable, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& parameter) { return std::string(parameter.param.name); });

TEST(MpegHeader, TheFirstLayerFixesTheStream) {
  const std::uint8_t layer3[4] = {0xFF, 0xFB, 0x90, 0x00};
  const std::uint8_t layer2[4] = {0xFF, 0xFD, 0xA0, 0x00};
  MpegDecoderState state;
  EXPECT_TRUE(ParseMpegHeader(state, layer3, nullptr, nullptr, nullptr));
  EXPECT_FALSE(ParseMpegHeader(state, layer2, nullptr, nullptr, nullptr));
  EXPECT_TRUE(ParseMpegHeader(state, layer3, nullptr, nullptr, nullptr));

  MpegDecoderState other;
  EXPECT_TRUE(ParseMpegHeader(other, layer2, nullptr, nullptr, nullptr));
  EXPECT_FALSE(ParseMpegHeader(other, layer3, nullptr, nullptr, nullptr));
}

TEST(MpegHeader, LayerTwoTakesTheAllocationTableOfItsRateAndBitrate) {
  struct Case {
    std::array<std::uint8_t, 4> bytes;
    int subbandLimit, bound;
  };
  const Case cases[] = {
      {{0xFF, 0xFD, 0xA0, 0x00}, 30, 30},  // 192 kbit/s stereo at 44.1 kHz: table b
      {{0xFF, 0xFD, 0xA4, 0x00}, 27, 27},  // 192 kbit/s stereo at 48 kHz: table a
      {{0xFF, 0xFD, 0x20, 0xC0}, 8, 8},    // 48 kbit/s mono at 44.1 kHz: table c
      {{0xFF, 0xFD, 0x28, 0xC0}, 12, 12},  // 48 kbit/s mono at 32 kHz: table d
      {{0xFF, 0xFD, 0xA0, 0x50}, 30, 8},   // joint stereo, mode extension 1: bound 8
      {{0xFF, 0xF5, 0x80, 0xC0}, 30, 30},  // MPEG-2 64 kbit/s mono: the lower-rate table
  };
  for (const Case& c : cases) {
    MpegDecoderState state;
    ASSERT_TRUE(ParseMpegHeader(state, c.bytes.data(), nullptr, nullptr, nullptr));
    EXPECT_EQ(state.header.subbandLimit, c.subbandLimit);
    EXPECT_EQ(state.header.jointStereoBound, c.bound);
  }
}

TEST(MpegHeader, ARefusedHeaderFailsTheDecode) {
  const std::uint8_t layer1[8] = {0xFF, 0xFF, 0x90, 0x00, 0, 0, 0, 0};
  MpegDecoderState state;
  std::vector<std::int16_t> out(kMpegMaxFrameSamples);
  std::size_t produced = 7;
  EXPECT_FALSE(DecodeMpegFrame(state, layer1, out, produced));
  EXPECT_EQ(produced, 0u);
}

}  // namespace
}  // namespace qm::audio
