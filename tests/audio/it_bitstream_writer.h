// Builds IT-compressed sample blocks by hand: deltas at the current bit width and width changes
// in each of the three forms the decoder knows (low widths, the border band, the full width).
#pragma once
#include <cstdint>
#include <vector>

namespace qm::audio::testing {

class ItBlockWriter {
 public:
  explicit ItBlockWriter(bool sixteenBit)
      : sampleBits_(sixteenBit ? 16 : 8), fullWidth_(sixteenBit ? 17 : 9), width_(fullWidth_) {}

  int Width() const { return width_; }

  // A delta at the current width (it must not be the width's escape value). At the full width
  // only the sample's own bits are written, the top bit clear.
  ItBlockWriter& Delta(int32_t delta) {
    PutBits(static_cast<uint32_t>(delta), width_ == fullWidth_ ? sampleBits_ : width_);
    if (width_ == fullWidth_) PutBits(0, 1);
    return *this;
  }

  // Changes the width to `next` (1..fullWidth, different from the current one).
  ItBlockWriter& ChangeWidth(int next) {
    if (width_ <= 6) {
      PutBits(1u << (width_ - 1), width_);
      PutBits(static_cast<uint32_t>(next < width_ ? next - 1 : next - 2), sampleBits_ == 8 ? 3 : 4);
    } else if (width_ < fullWidth_) {
      const uint32_t top = sampleBits_ == 8 ? 0xFFu : 0xFFFFu;
      const int border = static_cast<int>(top >> (fullWidth_ - width_)) - (sampleBits_ == 8 ? 4 : 8);
      PutBits(static_cast<uint32_t>(border + (next < width_ ? next : next - 1)), width_);
    } else {
      PutBits((1u << sampleBits_) | static_cast<uint32_t>(next - 1), width_);
    }
    width_ = next;
    return *this;
  }

  // Any raw bits (for hostile streams).
  ItBlockWriter& PutBits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i, ++bit_) {
      if (bit_ / 8 >= bytes_.size()) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_[bit_ / 8] = static_cast<uint8_t>(bytes_[bit_ / 8] | 1u << (bit_ % 8));
    }
    return *this;
  }

  // The block with its 16-bit length in front.
  std::vector<uint8_t> Block() const {
    std::vector<uint8_t> block{static_cast<uint8_t>(bytes_.size() & 0xFF),
                               static_cast<uint8_t>(bytes_.size() >> 8)};
    block.insert(block.end(), bytes_.begin(), bytes_.end());
    return block;
  }

 private:
  int sampleBits_;
  int fullWidth_;
  int width_;
  std::vector<uint8_t> bytes_;
  std::size_t bit_ = 0;
};

}  // namespace qm::audio::testing
