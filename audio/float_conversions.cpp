// The floating-point set's conversions: 8-bit sample bytes to floats on the 16-bit scale, and the
// round-half-even clip of mixed floats to 16 bits.
#include <array>
#include <cmath>

#include "audio/mixer_routines.h"

namespace qm::audio {

namespace {

// The 8-bit sample byte, read unsigned, on the 16-bit scale: 127 -> 32767, -1 -> -256, -128 -> -32768.
constexpr std::array<float, 256> MakeByteTable() {
  std::array<float, 256> table{};
  for (int i = 0; i < 256; ++i)
    table[static_cast<std::size_t>(i)] =
        i < 128 ? static_cast<float>(i) * 32767.0f / 127.0f : static_cast<float>(i - 256) * 32768.0f / 128.0f;
  return table;
}

// Made by the compiler: read-only data that no start-up code writes.
constexpr std::array<float, 256> kByteToFloat = MakeByteTable();

}  // namespace

float ByteToFloat(uint8_t value) { return kByteToFloat[value]; }

// The default rounding mode rounds half to even, as the float-to-integer store does.
int16_t ClipToInt16(float value) {
  const double rounded = std::nearbyint(static_cast<double>(value));
  if (!(rounded > -32768.0)) return std::isnan(rounded) ? 0 : -32768;
  if (rounded > 32767.0) return 32767;
  return static_cast<int16_t>(rounded);
}

}  // namespace qm::audio
