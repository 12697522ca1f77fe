// WAV files built chunk by chunk in memory for the loader tests, and sox-made files in a private
// folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/byte_reader.h"

namespace qm::audio::testing {

inline std::string U16(uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
inline std::string U32(uint32_t value) { return U16(value & 0xFFFF) + U16(value >> 16); }

// One chunk: identifier, size, data and the pad byte of an odd size.
inline std::string Chunk(const std::string& id, const std::string& data) {
  return id + U32(static_cast<uint32_t>(data.size())) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}
// A chunk header claiming `size` bytes, with whatever data follows.
inline std::string ChunkClaiming(const std::string& id, uint32_t size, const std::string& data) {
  return id + U32(size) + data;
}

inline std::string FormatChunk(uint16_t tag, int channels, int rate, int bits, const std::string& extra = "",
                               int blockAlign = 0) {
  if (blockAlign == 0) blockAlign = channels * bits / 8;
  std::string body = U16(tag) + U16(static_cast<uint32_t>(channels)) + U32(static_cast<uint32_t>(rate)) +
                     U32(static_cast<uint32_t>(static_cast<int64_t>(rate) * blockAlign)) +
                     U16(static_cast<uint32_t>(blockAlign)) + U16(static_cast<uint32_t>(bits));
  if (!extra.empty() || tag != 1) body += U16(static_cast<uint32_t>(extra.size())) + extra;
  return Chunk("fmt ", body);
}

inline std::string Riff(const std::string& chunks, const std::string& form = "WAVE") {
  return "RIFF" + U32(static_cast<uint32_t>(4 + chunks.size())) + form + chunks;
}

inline std::string Values16(const std::vector<int16_t>& values) {
  std::string bytes;
  for (int16_t value : values) bytes += U16(static_cast<uint16_t>(value));
  return bytes;
}

// A "smpl" chunk with one loop from `start` to `end` (0 loops when both are 0).
inline std::string SamplerChunk(uint32_t start, uint32_t end, uint32_t loops = 1) {
  std::string body(36, '\0');
  body.replace(28, 4, U32(loops));
  body += U32(0) + U32(0) + U32(start) + U32(end) + U32(0) + U32(0);
  return Chunk("smpl", body);
}

// A folder of its own for one test program's files, removed at exit.
inline const std::filesystem::path& WaveFolder() {
  static const std::filesystem::path folder = [] {
    auto path =
        std::filesystem::temp_directory_path() / ("quillmoor-wav-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
    std::atexit([] { std::filesystem::remove_all(WaveFolder()); });
    return path;
  }();
  return folder;
}

inline std::string WavePath(const std::string& name) { return (WaveFolder() / name).string(); }

inline bool RunSox(const std::string& arguments) {
  return std::system(("sox " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string FileText(const std::string& path) {
  return platform::ReadWholeFile(path, std::size_t{1} << 28).bytes;
}

// The data chunk of a plain WAV file sox wrote (its 16-bit PCM).
inline std::string DataOf(const std::string& wav) {
  std::size_t at = 12;
  while (at + 8 <= wav.size()) {
    const uint32_t size = static_cast<uint8_t>(wav[at + 4]) | static_cast<uint8_t>(wav[at + 5]) << 8 |
                          static_cast<uint8_t>(wav[at + 6]) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 7])) << 24;
    if (wav.compare(at, 4, "data") == 0) return wav.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace qm::audio::testing
