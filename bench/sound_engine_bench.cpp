// The sound engine's foundation: IT sample decompression throughput (MB/s of compressed input),
// and the heap allocations of channel starts and stops (none are expected).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "audio/channel.h"
#include "audio/it_decompression.h"
#include "audio/mixer_routines.h"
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

// 64 channels mixed into one 1,104-frame block by the integer (0) or floating-point (1) set, per
// kind of channel: interpolated 16-bit mono,
// 8-bit mono, 16-bit stereo, ramping, and silent. The counter is the share of real time one block
// of 25 ms costs on one core.
void BM_Mixer64Channels(benchmark::State& state) {
  using namespace qm::audio;
  const int kind = static_cast<int>(state.range(0));
  const int frames = MixBlockFrames(44100);
  const bool eightBit = kind == 1, stereo = kind == 2;
  const uint32_t format = (eightBit ? kSample8Bits : kSample16Bits) | (stereo ? kSampleStereo : kSampleMono);
  const int length = 44100;
  SampleRecord* sample = AllocSample(kUnlistedSlot, length, format | kSampleLoopNormal, 44100, 255, 128, 255);
  std::vector<uint8_t> noise(static_cast<std::size_t>(sample->ByteSize()));
  std::mt19937 random(3);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  UploadSampleData(sample, noise.data(), noise.size(), format);
  std::vector<ChannelRecord> channels(64);
  ChannelList list;
  for (ChannelRecord& channel : channels) {
    channel.ops = SoftwareChannelOperations();
    channel.sample = sample;
    channel.loopMode = kSampleLoopNormal;
    channel.ops.setFrequency(channel, 30000 + static_cast<int>(random() % 20000));
    channel.ops.setVolume(channel, kind == 4 ? 0 : 200);
    channel.ops.setPan(channel, static_cast<int>(random() % 256));
    if (kind != 3) channel.rampLeft = channel.leftGain * 256, channel.rampRight = channel.rightGain * 256;
    LinkChannelAtTail(list, channel);
  }
  const MixRoutines& routines = state.range(1) != 0 ? FloatMixRoutines() : IntegerMixRoutines();
  std::vector<float> buffer(static_cast<std::size_t>(frames) * 2);  // room for either set's frames
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (kind == 3)
      for (ChannelRecord& channel : channels)
        channel.ops.setVolume(channel, channel.mixVolume == 200 ? 100 : 200);
    routines.mix(buffer.data(), list, frames, RampFrames(44100));
    benchmark::DoNotOptimize(buffer.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  state.counters["percent_of_a_core"] = seconds / static_cast<double>(state.iterations()) / 0.025 * 100.0;
  state.counters["ns_per_channel_frame"] =
      seconds * 1e9 / static_cast<double>(state.iterations()) / 64.0 / frames;
  state.SetLabel(kind == 0   ? "16-bit mono"
                 : kind == 1 ? "8-bit mono"
                 : kind == 2 ? "16-bit stereo"
                 : kind == 3 ? "ramping"
                             : "silent");
  for (ChannelRecord& channel : channels) UnlinkChannel(channel);
  FreeSample(sample);
}
BENCHMARK(BM_Mixer64Channels)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
