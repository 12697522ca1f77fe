// libFuzzer target for the IT sample decompressor. The first byte chooses 8 or 16 bits (bit 0)
// and the first or second order (bit 1); the next two give the number of values (little-endian);
// the rest is the compressed data. The decoder must stay inside the input and the destination it
// is given, whatever the blocks claim.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/it_decompression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool sixteenBit = (data[0] & 1) != 0;
  const bool secondOrder = (data[0] & 2) != 0;
  const std::size_t values = data[1] | static_cast<std::size_t>(data[2]) << 8;
  // The exact size asked for, so a write past it trips the address sanitizer.
  std::vector<uint8_t> destination(values * (sixteenBit ? 2 : 1));
  const std::vector<uint8_t> source(data + 3, data + size);
  qm::audio::DecompressItSample(source.data(), source.size(), destination.data(), values, sixteenBit,
                                secondOrder);
  return 0;
}
