// IT sample decompression on hand-built bit streams: every width-change form, 8 and 16 bits,
// first and second order, blocks that restart the sums, and short or lying blocks that fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/it_decompression.h"
#include "audio/sample.h"
#include "tests/audio/it_bitstream_writer.h"
#include "tests/audio/sound_engine_fixture.h"

namespace qm::audio {
namespace {

using testing::ItBlockWriter;
using testing::SoundEngineTest;

// A step of a hand-built stream: a width change (width > 0) or a delta.
struct Step {
  int width;
  int32_t delta;
};
Step W(int width) { return {width, 0}; }
Step D(int32_t delta) { return {0, delta}; }

struct Encoded {
  std::vector<uint8_t> block;
  std::vector<int32_t> deltas;
};

Encoded Encode(bool sixteenBit, const std::vector<Step>& steps) {
  ItBlockWriter writer(sixteenBit);
  Encoded encoded;
  for (const Step& step : steps) {
    if (step.width > 0) {
      writer.ChangeWidth(step.width);
    } else {
      writer.Delta(step.delta);
      encoded.deltas.push_back(step.delta);
    }
  }
  encoded.block = writer.Block();
  return encoded;
}

// What the decoder must give: the running sum (or the sum of sums), wrapped at the width.
std::vector<int32_t> Integrate(const std::vector<int32_t>& deltas, bool sixteenBit, bool secondOrder) {
  std::vector<int32_t> out;
  int32_t sum1 = 0, sum2 = 0;
  for (int32_t delta : deltas) {
    sum1 = sixteenBit ? static_cast<int16_t>(sum1 + delta) : static_cast<int8_t>(sum1 + delta);
    sum2 = sixteenBit ? static_cast<int16_t>(sum2 + sum1) : static_cast<int8_t>(sum2 + sum1);
    out.push_back(secondOrder ? sum2 : sum1);
  }
  return out;
}

std::vector<int32_t> Decode(const std::vector<uint8_t>& source, std::size_t values, bool sixteenBit,
                            bool secondOrder, ItDecompressResult expected = ItDecompressResult::kOk) {
  std::vector<uint8_t> destination(values * (sixteenBit ? 2 : 1));
  EXPECT_EQ(
      DecompressItSample(source.data(), source.size(), destination.data(), values, sixteenBit, secondOrder),
      expected);
  std::vector<int32_t> out;
  for (std::size_t i = 0; i < values; ++i)
    out.push_back(sixteenBit ? static_cast<int16_t>(destination[2 * i] | destination[2 * i + 1] << 8)
                             : static_cast<int8_t>(destination[i]));
  return out;
}

struct WidthCase {
  const char* name;
  bool sixteenBit;
  std::vector<Step> steps;
};

// Each stream walks through the three forms of width change: from the full width down, through
// the low widths (escape value and the extra bits) and the border band, and back up.
const WidthCase kWidthCases[] = {
    {"8 bit full width", false, {D(1), D(-1), D(127), D(-128), D(5)}},
    {"8 bit full to low widths",
     false,
     {D(3), W(3), D(1), D(-2), D(3), W(1), D(0), D(0), W(6), D(-31), D(30)}},
    {"8 bit low widths up and down", false, {W(2), D(1), W(5), D(-15), W(4), D(7), W(9), D(-100)}},
    {"8 bit border band", false, {W(7), D(-60), D(59), W(8), D(-124), D(120), W(7), D(-1), W(3), W(8), D(1)}},
    {"8 bit border to full", false, {W(8), D(100), W(9), D(-128), W(7), W(9), D(2)}},
    {"16 bit full width", true, {D(1), D(-32768), D(32767), D(-2)}},
    {"16 bit low widths", true, {W(4), D(7), D(-7), W(1), D(0), W(6), D(-31), W(17), D(1000)}},
    {"16 bit border band",
     true,
     {W(7), D(-50), W(12), D(-2000), D(2000), W(16), D(-32000), W(9), D(200), W(17), D(-5)}},
    {"16 bit low to border", true, {W(3), D(3), W(10), D(500), W(2), D(-1), W(15), D(16000)}},
};

class ItWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(ItWidthTest, DecodesBothOrders) {
  const WidthCase& c = GetParam();
  const Encoded encoded = Encode(c.sixteenBit, c.steps);
  for (bool secondOrder : {false, true})
    EXPECT_EQ(Decode(encoded.block, encoded.deltas.size(), c.sixteenBit, secondOrder),
              Integrate(encoded.deltas, c.sixteenBit, secondOrder))
        << (secondOrder ? "second order" : "first order");
}

INSTANTIATE_TEST_SUITE_P(Streams, ItWidthTest, ::testing::ValuesIn(kWidthCases),
                         [](const ::testing::TestParamInfo<WidthCase>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// A block holds at most 32,768 8-bit values; the next block starts its sums and width afresh.
TEST(ItDecompressionTest, EachBlockRestartsSumsAndWidth) {
  std::vector<Step> first(32768, D(1));
  first.insert(first.begin(), W(2));
  const Encoded a = Encode(false, first);
  const Encoded b = Encode(false, {D(5), D(5)});
  std::vector<uint8_t> source = a.block;
  source.insert(source.end(), b.block.begin(), b.block.end());
  const std::vector<int32_t> decoded = Decode(source, 32770, false, false);
  EXPECT_EQ(decoded[32767], static_cast<int8_t>(32768 & 0xFF));
  EXPECT_EQ(decoded[32768], 5);
  EXPECT_EQ(decoded[32769], 10);
}

TEST(ItDecompressionTest, ShortOrLyingBlocksFail) {
  const Encoded good = Encode(false, {D(1), D(2), D(3), D(4)});
  std::vector<uint8_t> truncated = good.block;
  truncated.pop_back();
  Decode(truncated, 4, false, false, ItDecompressResult::kDataRanOut);

  std::vector<uint8_t> lying = good.block;
  lying[0] = static_cast<uint8_t>(lying[0] + 1);  // claims one byte more than follows
  Decode(lying, 4, false, false, ItDecompressResult::kDataRanOut);

  std::vector<uint8_t> shortBlock = good.block;
  shortBlock[0] = 2;  // the bits run out inside its own, shorter, block
  Decode(shortBlock, 4, false, false, ItDecompressResult::kDataRanOut);

  Decode({}, 1, false, false, ItDecompressResult::kDataRanOut);
  Decode({0x01}, 1, true, false, ItDecompressResult::kDataRanOut);
  // More values asked than the blocks hold: the missing next block is a failure.
  Decode(good.block, 5, false, false, ItDecompressResult::kDataRanOut);
}

TEST(ItDecompressionTest, WidthBeyondTheSampleFails) {
  ItBlockWriter eight(false);
  eight.PutBits(0x100 | 10, 9);  // width 11
  Decode(eight.Block(), 1, false, false, ItDecompressResult::kBadWidth);
  ItBlockWriter sixteen(true);
  sixteen.PutBits(0x10000 | 40, 17);  // width 41
  Decode(sixteen.Block(), 1, true, false, ItDecompressResult::kBadWidth);
}

// Through the upload: a bad stream fails with error 11 and leaves silence, not half a sample.
TEST_F(SoundEngineTest, CompressedUploadFailsCleanly) {
  const Encoded good = Encode(false, {D(10), D(10), D(10), D(10)});
  SampleRecord* sample = AllocSample(kFirstFreeSlot, 4, 0x28, 44100, 255, 128, 255);
  ASSERT_TRUE(UploadSampleData(sample, good.block.data(), good.block.size(), 0x28 | kSampleItCompressed));
  EXPECT_EQ(std::vector<uint8_t>(sample->data, sample->data + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
  ASSERT_TRUE(UploadSampleData(sample, good.block.data(), good.block.size(), 0x28 | kSampleItSecondOrder));
  EXPECT_EQ(std::vector<uint8_t>(sample->data, sample->data + 4), (std::vector<uint8_t>{10, 30, 60, 100}));

  std::vector<uint8_t> truncated = good.block;
  truncated.pop_back();
  EXPECT_FALSE(UploadSampleData(sample, truncated.data(), truncated.size(), 0x28 | kSampleItCompressed));
  EXPECT_EQ(SoundLastError(), kSoundBadData);
  EXPECT_EQ(std::vector<uint8_t>(sample->data, sample->data + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(SoundEngineTest, Compressed16BitStereoUploadDecodesEveryValue) {
  const Encoded encoded = Encode(true, {D(1000), D(-1), D(2), D(-3)});
  SampleRecord* sample = AllocSample(kFirstFreeSlot, 2, 0x50, 44100, 255, 128, 255);
  ASSERT_TRUE(
      UploadSampleData(sample, encoded.block.data(), encoded.block.size(), 0x50 | kSampleItCompressed));
  EXPECT_EQ(Frame16(*sample, 0), 1000);
  EXPECT_EQ(Frame16(*sample, 3), 998);
}

}  // namespace
}  // namespace qm::audio
