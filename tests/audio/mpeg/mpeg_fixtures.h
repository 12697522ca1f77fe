// What the MPEG decoder tests share: WAV files written from a formula, fixtures made from them by
// the encoders (lame, twolame) in a private folder, mpg123's decoding of them as the reference,
// and our decoder run over a whole file frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/mpeg/mpeg_decoder.h"
#include "platform/byte_reader.h"

namespace qm::audio::testing {

// A folder of its own for one test program's fixtures, removed at exit.
inline const std::filesystem::path& FixtureFolder() {
  static const std::filesystem::path folder = [] {
    auto path =
        std::filesystem::temp_directory_path() / ("quillmoor-mpeg-" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    std::atexit([] { std::filesystem::remove_all(FixtureFolder()); });
    return path;
  }();
  return folder;
}

inline std::string Fixture(const std::string& name) { return (FixtureFolder() / name).string(); }

// 16-bit PCM WAV of `seconds` at `rate`: sample(t, channel) gives each value (clipped).
inline void WriteWav(const std::string& path, int rate, int channels, double seconds,
                     const std::function<double(double, int)>& sample) {
  const auto frames = static_cast<std::uint32_t>(rate * seconds);
  std::string data;
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (int ch = 0; ch < channels; ++ch) {
      const double value =
          std::clamp(std::round(sample(i / static_cast<double>(rate), ch)), -32768.0, 32767.0);
      const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
      data += static_cast<char>(word & 0xFF);
      data += static_cast<char>(word >> 8);
    }
  }
  auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  };
  auto u16 = [](int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
  };
  const auto size = static_cast<std::uint32_t>(data.size());
  std::string file = "RIFF" + u32(36 + size) + "WAVEfmt " + u32(16) + u16(1) + u16(channels) +
                     u32(static_cast<std::uint32_t>(rate)) +
                     u32(static_cast<std::uint32_t>(rate * channels * 2)) + u16(channels * 2) + u16(16) +
                     "data" + u32(size) + data;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr) << path;
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
}

// Runs a shell command (the encoders and mpg123); true on exit status 0.
inline bool RunTool(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string ReadFile(const std::string& path) {
  const platform::FileBytes file = platform::ReadWholeFile(path, std::size_t{1} << 28);
  EXPECT_TRUE(file.Ok()) << path;
  return file.bytes;
}

// The samples of a WAV file's "data" chunk.
inline std::vector<std::int16_t> WavSamples(const std::string& path) {
  const std::string bytes = ReadFile(path);
  platform::ByteReader reader(bytes);
  reader.Skip(12);
  while (reader.BytesLeft() >= 8) {
    const std::string_view id = reader.Bytes(4);
    const std::uint32_t size = reader.U32();
    if (id == "data") {
      const std::string_view data = reader.Bytes(std::min<std::size_t>(size, reader.BytesLeft()));
      std::vector<std::int16_t> samples(data.size() / 2);
      for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(data[2 * i]) |
                                               (static_cast<std::uint8_t>(data[2 * i + 1]) << 8));
      }
      return samples;
    }
    reader.Skip(size + (size & 1));
  }
  ADD_FAILURE() << "no data chunk in " << path;
  return {};
}

// Our decoding of MPEG data that starts with a frame: header by header, each frame decoded as a
// whole; `frameBytes` gets each frame's output size.
inline std::vector<std::int16_t> DecodeAll(const std::string& bytes,
                                           std::vector<std::size_t>* frameBytes = nullptr) {
  auto state = std::make_unique<MpegDecoderState>();
  std::vector<std::int16_t> all, pcm(kMpegMaxFrameSamples);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0;
  int body = 0;
  while (at + 4 <= bytes.size() && ParseMpegHeader(*state, data + at, nullptr, nullptr, &body)) {
    const std::size_t size = std::min(bytes.size() - at, static_cast<std::size_t>(body) + 4);
    std::size_t written = 0;
    EXPECT_TRUE(DecodeMpegFrame(*state, {data + at, size}, pcm, written));
    all.insert(all.end(), pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(written / 2));
    if (frameBytes) frameBytes->push_back(written);
    at += static_cast<std::size_t>(body) + 4;
  }
  return all;
}

// A signal with tones, a sweep and noise, the same for every fixture.
inline double Music(double t, int channel) {
  const double noise = std::sin(t * 12345.678 * (channel + 1)) * std::sin(t * 98765.4321);
  return 8000 * std::sin(2 * M_PI * 440 * t * (1 + 0.01 * channel)) + 5000 * std::sin(2 * M_PI * 1234 * t) +
         3000 * std::sin(2 * M_PI * (200 + 3000 * t) * t) + 800 * noise;
}

}  // namespace qm::audio::testing
