// The sound engine's foundation: IT sample decompression throughput (MB/s of compressed input),
// and the heap allocations of channel starts and stops (none are expected).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "audio/channel.h"
#include "audio/it_decompression.h"
#include "audio/sound_engine.h"
#include "tests/audio/it_bitstream_writer.h"

namespace {

std::atomic<uint64_t> allocations{0};

}  // namespace

// The replaced operator delete frees what the replaced operator new took from malloc; GCC cannot
// see that the two belong together once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// A counting allocator for the whole program: the channel benchmark reads the count around its loop.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using qm::audio::testing::ItBlockWriter;

// Full blocks of deltas of a noisy signal, with the width changes a real encoder makes: a small
// width for quiet passages, the full width for loud ones.
std::vector<uint8_t> CompressedNoise(bool sixteenBit, std::size_t values, std::size_t& blockValues) {
  blockValues = sixteenBit ? 16384 : 32768;
  std::mt19937 random(7);
  std::vector<uint8_t> source;
  for (std::size_t done = 0; done < values; done += blockValues) {
    ItBlockWriter writer(sixteenBit);
    for (std::size_t i = 0; i < blockValues; ++i) {
      if (i % 64 == 0) writer.ChangeWidth(writer.Width() == 5 ? (sixteenBit ? 17 : 9) : 5);
      const int range = writer.Width() == 5 ? 15 : (sixteenBit ? 30000 : 120);
      writer.Delta(static_cast<int32_t>(random() % static_cast<uint32_t>(2 * range + 1)) - range);
    }
    const std::vector<uint8_t> block = writer.Block();
    source.insert(source.end(), block.begin(), block.end());
  }
  return source;
}

void BM_ItDecompression(benchmark::State& state) {
  const bool sixteenBit = state.range(0) == 16;
  std::size_t blockValues = 0;
  const std::size_t values = 1 << 20;
  const std::vector<uint8_t> source = CompressedNoise(sixteenBit, values, blockValues);
  std::vector<uint8_t> destination(values * (sixteenBit ? 2 : 1));
  for (auto _ : state) {
    const auto result = qm::audio::DecompressItSample(source.data(), source.size(), destination.data(),
                                                      values, sixteenBit, state.range(1) != 0);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_ItDecompression)->Args({8, 0})->Args({8, 1})->Args({16, 0})->Args({16, 1});

// Starts and stops on the no-sound driver; the counter is heap allocations per start-and-stop.
void BM_ChannelStartStop(benchmark::State& state) {
  using namespace qm::audio;
  OpenEngineTables(44100, 32, 0);
  std::vector<int16_t> data(1000, 100);
  SampleRecord* sample = AllocSample(kFirstFreeSlot, 1000, 0x30, 44100, 255, 128, 255);
  UploadSampleData(sample, data.data(), data.size() * 2, 0x30);
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    const int handle = PlaySample(kAnyChannel, sample);
    benchmark::DoNotOptimize(handle);
    StopChannel(handle);
  }
  state.counters["allocations_per_start_stop"] = benchmark::Counter(
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
  CloseEngineTables();
}
BENCHMARK(BM_ChannelStartStop);

}  // namespace

BENCHMARK_MAIN();
