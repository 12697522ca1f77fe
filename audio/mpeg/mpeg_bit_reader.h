// The bit reader of the decoder: bits most significant first from a buffer that has
// kMpegBufferGuard readable bytes after its `limit`, so a look-ahead needs no check. A read that
// reaches past the limit gives 0, leaves the position at the limit and marks the reader bad.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qm::audio::mpeg {

class BitReader {
 public:
  BitReader(const std::uint8_t* bytes, std::size_t startBit, std::size_t limitBits)
      : bytes_(bytes), position_(startBit), limit_(limitBits) {}

  // Up to 16 bits; 0 bits give 0.
  std::uint32_t Read(int count) {
    if (count == 0) return 0;
    if (position_ + static_cast<std::size_t>(count) > limit_) {
      MarkBad();
      return 0;
    }
    const std::uint32_t value = Peek24() >> (24 - count);
    position_ += static_cast<std::size_t>(count);
    return value;
  }
  bool ReadBit() { return Read(1) != 0; }

  // The next 24 bits (zeros past the limit's guard bytes are never read: the position never
  // passes the limit).
  std::uint32_t Peek24() const {
    const std::uint8_t* at = bytes_ + (position_ >> 3);
    const std::uint32_t word = (static_cast<std::uint32_t>(at[0]) << 24) |
                               (static_cast<std::uint32_t>(at[1]) << 16) |
                               (static_cast<std::uint32_t>(at[2]) << 8) | at[3];
    return (word << (position_ & 7)) >> 8;
  }
  // Moves on by `count` bits already looked at; past the limit marks the reader bad.
  void Skip(int count) {
    position_ += static_cast<std::size_t>(count);
    if (position_ > limit_) MarkBad();
  }

  std::size_t Position() const { return position_; }
  std::size_t Limit() const { return limit_; }
  // Moves to `bit` (at most the limit).
  void MoveTo(std::size_t bit) {
    if (bit > limit_) {
      MarkBad();
      return;
    }
    position_ = bit;
  }
  bool Bad() const { return bad_; }

 private:
  void MarkBad() {
    bad_ = true;
    position_ = limit_;
  }

  const std::uint8_t* bytes_;
  std::size_t position_;
  std::size_t limit_;
  bool bad_ = false;
};

}  // namespace qm::audio::mpeg
