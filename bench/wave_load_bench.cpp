// Loading WAV files: a 10 MB IMA ADPCM file (the codec path, about 40 MB of PCM) and a 10 MB 8-bit
// PCM file (a copy and the sign flip), each from memory into a new sample, as LOAD SOUND loads it.
// The counter is MB of file per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "audio/output_driver.h"
#include "audio/sample.h"
#include "audio/sound_engine.h"

namespace {

constexpr std::size_t kFileBytes = 10u << 20;
constexpr int kImaBlockAlign = 1024;  // stereo: 2 x 4 header bytes, then 1,016 bytes of codes

std::string U16(uint32_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }
std::string U32(uint32_t value) { return U16(value & 0xFFFF) + U16(value >> 16); }

std::string Wave(uint16_t tag, int channels, int bits, int blockAlign, const std::string& extra,
                 std::string data) {
  std::string format = U16(tag) + U16(static_cast<uint32_t>(channels)) + U32(22050) +
                       U32(static_cast<uint32_t>(22050 * blockAlign)) +
                       U16(static_cast<uint32_t>(blockAlign)) + U16(static_cast<uint32_t>(bits));
  if (tag != 1) format += U16(static_cast<uint32_t>(extra.size())) + extra;
  std::string chunks = "fmt " + U32(static_cast<uint32_t>(format.size())) + format + "data" +
                       U32(static_cast<uint32_t>(data.size())) + data;
  return "RIFF" + U32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string Noise(std::size_t bytes) {
  std::mt19937 random(42);
  std::string data(bytes, '\0');
  for (char& byte : data) byte = static_cast<char>(random() & 0xFF);
  return data;
}

// Every block's headers hold a valid step index; the codes are noise, as a loud file's would be.
std::string ImaFile() {
  std::string data = Noise(kFileBytes / kImaBlockAlign * kImaBlockAlign);
  for (std::size_t block = 0; block < data.size(); block += kImaBlockAlign)
    for (std::size_t channel = 0; channel < 2; ++channel)
      data[block + 4 * channel + 2] = static_cast<char>(40);
  const int framesPerBlock = (kImaBlockAlign - 8) * 8 / 8 + 1;
  return Wave(0x11, 2, 4, kImaBlockAlign, U16(static_cast<uint32_t>(framesPerBlock)), std::move(data));
}

std::string Pcm8File() { return Wave(1, 1, 8, 1, "", Noise(kFileBytes)); }

void LoadEach(benchmark::State& state, const std::string& file) {
  qm::audio::Engine().driver = &qm::audio::NoSoundDriverTable();
  if (!qm::audio::OpenEngineTables(44100, 4, 0)) {
    state.SkipWithError("no engine");
    return;
  }
  for (auto _ : state) {
    qm::audio::SampleRecord* sample =
        qm::audio::LoadSample(qm::audio::kFirstFreeSlot, file.data(), 0x2031 | qm::audio::kSampleFromMemory,
                              static_cast<int>(file.size()));
    if (sample == nullptr) {
      state.SkipWithError("the file did not load");
      break;
    }
    qm::audio::FreeSample(sample);
  }
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(file.size()) / 1e6 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  qm::audio::CloseEngineTables();
}

void BM_LoadImaAdpcmWave(benchmark::State& state) {
  static const std::string file = ImaFile();
  LoadEach(state, file);
}
BENCHMARK(BM_LoadImaAdpcmWave)->Unit(benchmark::kMillisecond);

void BM_Load8BitWave(benchmark::State& state) {
  static const std::string file = Pcm8File();
  LoadEach(state, file);
}
BENCHMARK(BM_Load8BitWave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
