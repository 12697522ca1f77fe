// Builds packs the way the executable builder writes them, for the tests that read them back:
// each entry is a name and data, each with its little-endian length before it, and the pack ends
// in a trailer of a zero word and the runtime's size.
#pragma once
#include <cstdint>
#include <string>

namespace qm::testing {

// A 32-bit word as four little-endian bytes.
inline std::string PackU32(uint32_t value) {
  std::string bytes(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

// One entry: the name's length with its terminating zero, the name, the data's length, the data.
inline std::string PackEntry(const std::string& name, const std::string& data) {
  return PackU32(static_cast<uint32_t>(name.size() + 1)) + name + '\0' +
         PackU32(static_cast<uint32_t>(data.size())) + data;
}

// The trailer that closes the entries of a pack standing behind `runtimeSize` bytes of runtime.
inline std::string PackTrailer(uint32_t runtimeSize) { return PackU32(0) + PackU32(runtimeSize); }

// A file as the builder writes it: runtime bytes, entries, trailer.
inline std::string PackedExecutable(const std::string& runtime, const std::string& entries) {
  return runtime + entries + PackTrailer(static_cast<uint32_t>(runtime.size()));
}

}  // namespace qm::testing
