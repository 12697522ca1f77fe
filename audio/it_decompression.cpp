// IT sample decompression, bounded by the bytes it is given.
#include "audio/it_decompression.h"

#include <cstring>

namespace qm::audio {
namespace {

// Reads bits least significant first from one block; a read past the block's end fails.
class BlockBitReader {
 public:
  BlockBitReader(const uint8_t* bytes, std::size_t size) : bytes_(bytes), bits_(size * 8) {}

  bool Read(int count, uint32_t& value) {
    if (static_cast<uint64_t>(count) > bits_ - position_) return false;
    value = 0;
    for (int i = 0; i < count; ++i, ++position_)
      value |= static_cast<uint32_t>((bytes_[position_ >> 3] >> (position_ & 7)) & 1u) << i;
    return true;
  }

 private:
  const uint8_t* bytes_;
  uint64_t bits_;
  uint64_t position_ = 0;
};

// The shape of one sample width: 8-bit or 16-bit.
struct WidthRules {
  int fullWidth;     // 9 or 17: the starting and widest width
  int sampleBits;    // 8 or 16
  int lowEscape;     // bits read after the escape value of widths 1-6: 3 or 4
  uint32_t topMask;  // 0xFF or 0xFFFF
  int borderSpan;    // 8 or 16
  int borderShift;   // 4 or 8 subtracted from the border
  std::size_t blockValues;
};

constexpr WidthRules kRules8{9, 8, 3, 0xFF, 8, 4, 32768};
constexpr WidthRules kRules16{17, 16, 4, 0xFFFF, 16, 8, 16384};

enum class Step { kValue, kWidthChanged, kFailed };

// Looks at one value read at width `width`: either a width change (in `width`) or a delta.
Step Classify(const WidthRules& rules, BlockBitReader& reader, uint32_t value, int& width) {
  if (width >= 1 && width <= 6) {
    if (value != 1u << (width - 1)) return Step::kValue;
    uint32_t escape = 0;
    if (!reader.Read(rules.lowEscape, escape)) return Step::kFailed;
    int next = static_cast<int>(escape) + 1;
    width = next >= width ? next + 1 : next;
    return Step::kWidthChanged;
  }
  if (width >= 7 && width < rules.fullWidth) {
    const int border = static_cast<int>(rules.topMask >> (rules.fullWidth - width)) - rules.borderShift;
    const int signedValue = static_cast<int>(value);
    if (signedValue <= border || signedValue > border + rules.borderSpan) return Step::kValue;
    const int next = signedValue - border;
    width = next >= width ? next + 1 : next;
    return Step::kWidthChanged;
  }
  if (width == rules.fullWidth) {
    if ((value & (1u << rules.sampleBits)) == 0) return Step::kValue;
    width = static_cast<int>((value + 1) & 0xFF);
    return width > rules.fullWidth ? Step::kFailed : Step::kWidthChanged;
  }
  return width == 0 ? Step::kValue : Step::kFailed;
}

// The delta a value stands for: sign-extended below the sample width, else its low bits.
int32_t DeltaOf(const WidthRules& rules, uint32_t value, int width) {
  if (width == 0) return 0;
  const int bits = width < rules.sampleBits ? width : rules.sampleBits;
  const uint32_t sign = 1u << (bits - 1);
  const uint32_t low = value & ((1u << bits) - 1);
  return static_cast<int32_t>(low ^ sign) - static_cast<int32_t>(sign);
}

void Store(void* destination, std::size_t index, int32_t value, bool sixteenBit) {
  if (sixteenBit) {
    const auto word = static_cast<uint16_t>(value);
    auto* out = static_cast<uint8_t*>(destination) + index * 2;
    out[0] = static_cast<uint8_t>(word & 0xFF);
    out[1] = static_cast<uint8_t>(word >> 8);
  } else {
    static_cast<uint8_t*>(destination)[index] = static_cast<uint8_t>(value);
  }
}

// Wraps a running sum at the sample width.
int32_t Wrap(const WidthRules& rules, int32_t value) {
  return rules.sampleBits == 8 ? static_cast<int8_t>(value) : static_cast<int16_t>(value);
}

ItDecompressResult DecodeBlock(const WidthRules& rules, BlockBitReader& reader, void* destination,
                               std::size_t first, std::size_t count, bool sixteenBit, bool secondOrder) {
  int32_t sum1 = 0, sum2 = 0;
  int width = rules.fullWidth;
  std::size_t done = 0;
  while (done < count) {
    uint32_t value = 0;
    if (!reader.Read(width, value)) return ItDecompressResult::kDataRanOut;
    switch (Classify(rules, reader, value, width)) {
      case Step::kFailed:
        return width > rules.fullWidth ? ItDecompressResult::kBadWidth : ItDecompressResult::kDataRanOut;
      case Step::kWidthChanged:
        if (width > rules.fullWidth) return ItDecompressResult::kBadWidth;
        continue;
      case Step::kValue:
        break;
    }
    sum1 = Wrap(rules, sum1 + DeltaOf(rules, value, width));
    sum2 = Wrap(rules, sum2 + sum1);
    Store(destination, first + done, secondOrder ? sum2 : sum1, sixteenBit);
    ++done;
  }
  return ItDecompressResult::kOk;
}

}  // namespace

ItDecompressResult DecompressItSample(const uint8_t* source, std::size_t sourceBytes, void* destination,
                                      std::size_t values, bool sixteenBit, bool secondOrder) {
  const WidthRules& rules = sixteenBit ? kRules16 : kRules8;
  std::size_t offset = 0, done = 0;
  while (done < values) {
    if (sourceBytes - offset < 2) return ItDecompressResult::kDataRanOut;
    const std::size_t blockBytes = source[offset] | static_cast<std::size_t>(source[offset + 1]) << 8;
    offset += 2;
    if (blockBytes > sourceBytes - offset) return ItDecompressResult::kDataRanOut;
    BlockBitReader reader(source + offset, blockBytes);
    const std::size_t count = values - done < rules.blockValues ? values - done : rules.blockValues;
    const ItDecompressResult result =
        DecodeBlock(rules, reader, destination, done, count, sixteenBit, secondOrder);
    if (result != ItDecompressResult::kOk) return result;
    offset += blockBytes;
    done += count;
  }
  return ItDecompressResult::kOk;
}

}  // namespace qm::audio
