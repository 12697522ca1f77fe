// Decompression of IT-compressed module sample data: blocks of a 16-bit length and a bit stream
// of deltas at a varying bit width, 8- or 16-bit, integrated once or twice.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qm::audio {

enum class ItDecompressResult { kOk, kDataRanOut, kBadWidth };

// Decodes `values` values into `destination` (int8 or little-endian int16 values) from the
// `sourceBytes` bytes at `source`. Every block must lie wholly inside the source and every bit
// read inside its block; a block that runs out, claims more bytes than are left, or sets a width
// beyond the sample's gives a failure. On failure the destination's contents are unspecified.
ItDecompressResult DecompressItSample(const uint8_t* source, std::size_t sourceBytes, void* destination,
                                      std::size_t values, bool sixteenBit, bool secondOrder);

}  // namespace qm::audio
