// The decoder's own pieces checked alone: the transcribed Huffman tables, the bit reader's bounds,
// stereo processing on values built by hand (Debian's encoders write no intensity stereo), and
// damaged or hostile frames, which must decode to something bounded and never read outside.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "audio/mpeg/mpeg_bit_reader.h"
#include "audio/mpeg/mpeg_decoder.h"
#include "audio/mpeg/mpeg_internal.h"
#include "audio/mpeg/mpeg_tables.h"

namespace qm::audio::mpeg {
namespace {

TEST(MpegTables, EveryHuffmanTableIsACompletePrefixCode) {
  const auto& lists = HuffmanCodeLists();
  for (std::size_t t = 0; t < lists.size(); ++t) {
    const HuffmanCodeList& list = lists[t];
    if (list.size == 0) continue;
    const int count = t >= 32 ? 16 : list.size * list.size;
    // Kraft's sum of 2^-length is exactly 1 for a complete code (in units of 2^-19).
    long long kraft = 0;
    std::set<std::string> words;
    for (int i = 0; i < count; ++i) {
      kraft += 1LL << (19 - list.lengths[i]);
      std::string word;
      for (int b = list.lengths[i] - 1; b >= 0; --b) word += ((list.codes[i] >> b) & 1) ? '1' : '0';
      ASSERT_LT(list.codes[i], 1u << list.lengths[i]) << "table " << t << " entry " << i;
      words.insert(word);
    }
    EXPECT_EQ(kraft, 1LL << 19) << "table " << t;
    EXPECT_EQ(words.size(), static_cast<std::size_t>(count)) << "table " << t;
    for (auto it = words.begin(); it != words.end(); ++it) {
      const auto next = std::next(it);
      if (next != words.end()) {
        EXPECT_NE(next->rfind(*it, 0), 0u) << "table " << t << ": " << *it << " is a prefix";
      }
    }
  }
}

TEST(MpegBitReader, AReadPastTheLimitGivesZeroAndMarksTheReaderBad) {
  const std::uint8_t bytes[2 + kMpegBufferGuard] = {0xA5, 0xFF};
  BitReader reader(bytes, 0, 12);
  EXPECT_EQ(reader.Read(0), 0u);
  EXPECT_EQ(reader.Read(4), 0xAu);
  EXPECT_EQ(reader.Read(8), 0x5Fu);
  EXPECT_FALSE(reader.Bad());
  EXPECT_EQ(reader.Read(1), 0u);
  EXPECT_TRUE(reader.Bad());
  EXPECT_EQ(reader.Position(), 12u);

  BitReader partly(bytes, 8, 12);
  EXPECT_EQ(partly.Read(8), 0u);  // only 4 bits are left
  EXPECT_TRUE(partly.Bad());
}

// Left holds the values, right is zero above value 20 (band 5 at 44.1 kHz): intensity from band 6.
TEST(MpegStereo, IntensityStereoSplitsTheLeftValuesByPosition) {
  struct Case {
    const char* name;
    bool lsf;
    int intensityScale;
    int position;
    double toLeft, toRight;
  };
  const double quarter = std::pow(2.0, -0.25), half = std::pow(2.0, -0.5);
  const Case cases[] = {
      {"mpeg1 position 0: all right", false, 0, 0, 0.0, 1.0},
      {"mpeg1 position 3: even", false, 0, 3, 0.5, 0.5},
      {"mpeg1 position 6: all left", false, 0, 6, 1.0, 0.0},
      {"mpeg1 position 7: none", false, 0, 7, 1.0, 0.0},
      {"lsf position 0: both", true, 0, 0, 1.0, 1.0},
      {"lsf position 1 scale 0", true, 0, 1, quarter, 1.0},
      {"lsf position 2 scale 0", true, 0, 2, 1.0, quarter},
      {"lsf position 3 scale 1", true, 1, 3, half * half, 1.0},
      {"lsf position 7 with 3-bit fields: none", true, 0, 7, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> left(576, 0.0f), right(576, 0.0f);
    for (int i = 0; i < 100; ++i) left[static_cast<std::size_t>(i)] = 1.0f + static_cast<float>(i);
    for (int i = 0; i < 20; ++i) right[static_cast<std::size_t>(i)] = 0.5f;
    IntensityBands bands;
    bands.lsf = c.lsf;
    bands.intensityScale = c.intensityScale;
    for (int sfb = 0; sfb < 22; ++sfb) {
      bands.longPositions[sfb] = static_cast<std::uint8_t>(c.position);
      bands.longIllegal[sfb] = 7;
    }
    ApplyStereo(left.data(), right.data(), false, true, bands);
    EXPECT_FLOAT_EQ(left[10], 11.0f);  // below the intensity bands: unchanged
    EXPECT_FLOAT_EQ(right[10], 0.5f);
    for (int i : {24, 40, 99}) {
      const double value = 1.0 + i;
      EXPECT_NEAR(left[static_cast<std::size_t>(i)], value * c.toLeft, 1e-4) << i;
      EXPECT_NEAR(right[static_cast<std::size_t>(i)], value * c.toRight, 1e-4) << i;
    }
  }
}

TEST(MpegStereo, MidSideGivesSumAndDifferenceOverRootTwo) {
  std::vector<float> left(576, 3.0f), right(576, 1.0f);
  ApplyStereo(left.data(), right.data(), true, false, IntensityBands{});
  EXPECT_FLOAT_EQ(left[0], static_cast<float>(4.0 / std::sqrt(2.0)));
  EXPECT_FLOAT_EQ(right[575], static_cast<float>(2.0 / std::sqrt(2.0)));
}

// A header followed by random bytes, decoded frame after frame by one state.
void DecodeNoise(const std::array<std::uint8_t, 4>& header, int frames, unsigned seed) {
  std::mt19937 random(seed);
  MpegDecoderState state;
  std::vector<std::int16_t> out(kMpegMaxFrameSamples);
  for (int f = 0; f < frames; ++f) {
    int body = 0;
    ASSERT_TRUE(ParseMpegHeader(state, header.data(), nullptr, nullptr, &body));
    // Frames cut short as often as whole ones.
    const std::size_t size =
        4 + static_cast<std::size_t>(random() % 2 ? body : static_cast<int>(random() % body));
    std::vector<std::uint8_t> frame(size);
    for (auto& byte : frame) byte = static_cast<std::uint8_t>(random());
    std::copy(header.begin(), header.end(), frame.begin());
    std::size_t produced = 0;
    ASSERT_TRUE(DecodeMpegFrame(state, frame, out, produced));
    EXPECT_LE(produced, kMpegMaxFrameBytes);
  }
}

TEST(MpegHostile, RandomBodiesDecodeWithinTheirBytes) {
  const std::array<std::uint8_t, 4> headers[] = {
      {0xFF, 0xFB, 0x90, 0x00},  // layer III 128 kbit/s stereo
      {0xFF, 0xFB, 0xE0, 0x40},  // layer III 320 kbit/s joint stereo (mid/side and intensity)
      {0xFF, 0xF3, 0x80, 0x70},  // MPEG-2 layer III joint stereo with intensity
      {0xFF, 0xE3, 0x48, 0x50},  // MPEG-2.5 8 kHz joint stereo
      {0xFF, 0xFD, 0xA0, 0x00},  // layer II stereo
      {0xFF, 0xFC, 0xA0, 0x50},  // layer II joint stereo with CRC
      // Layer II at 8 kHz and 160 kbit/s: the largest body, 2,877 bytes.
      {0xFF, 0xE5, 0xE8, 0x00},
  };
  unsigned seed = 1;
  for (const auto& header : headers) DecodeNoise(header, 40, seed++);
}

TEST(MpegHostile, TheLargestLayerTwoBodyDecodesWhole) {
  const std::uint8_t header[4] = {0xFF, 0xE5, 0xEA, 0x00};  // padded
  MpegDecoderState state;
  int body = 0;
  ASSERT_TRUE(ParseMpegHeader(state, header, nullptr, nullptr, &body));
  EXPECT_EQ(body, kMpegMaxBodySize);
  std::vector<std::uint8_t> frame(4 + static_cast<std::size_t>(body), 0x55);
  std::copy(header, header + 4, frame.begin());
  std::vector<std::int16_t> out(kMpegMaxFrameSamples);
  std::size_t produced = 0;
  ASSERT_TRUE(DecodeMpegFrame(state, frame, out, produced));
  EXPECT_EQ(produced, 4608u);
}

}  // namespace
}  // namespace qm::audio::mpeg
