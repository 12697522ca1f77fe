// The floating-point set's conversions: 8-bit sample bytes to floats on the 16-bit scale, and the
// round-half-even clip of mixed floats to 16 bits.
#include <cmath>

#include "audio/mixer_routines.h"

namespace qm::audio {

float ByteToFloat(uint8_t value) {
  return value < 128 ? static_cast<float>(value) * 32767.0f / 127.0f
                     : static_cast<float>(static_cast<int>(value) - 256) * 32768.0f / 128.0f;
}

// The default rounding mode rounds half to even, as the float-to-integer store does.
int16_t ClipToInt16(float value) {
  const double rounded = std::nearbyint(static_cast<double>(value));
  if (!(rounded > -32768.0)) return std::isnan(rounded) ? 0 : -32768;
  if (rounded > 32767.0) return 32767;
  return static_cast<int16_t>(rounded);
}

}  // namespace qm::audio
