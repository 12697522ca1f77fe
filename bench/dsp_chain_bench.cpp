// The sound engine's chain and its mixer thread:
// - RunDspChain end to end (clear, effects, the music unit with a fake song of 8 voices ticking
//   every 300 frames, clip-and-copy) for one 1,104-frame block; the counter is the share of the
//   block's 25 ms of real time it costs on one core;
// - the real-time WAV file sink with 32 channels playing while the main thread is busy for 2 s:
//   underruns, the worst lag between a block finishing and its refill (from how far the mix runs
//   ahead of playback, sampled every millisecond), and the mixer thread's CPU share.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/channel.h"
#include "audio/device_output.h"
#include "audio/engine_constants.h"
#include "audio/software_mixer.h"
#include "audio/sound_engine.h"
#include "audio/sound_system.h"
#include "platform/audio/audio_device.h"

namespace {

using namespace qm::audio;

constexpr int kRate = 44100;
constexpr int kBlockFrames = MixBlockFrames(kRate);

std::string SinkPath() {
  return (std::filesystem::temp_directory_path() /
          ("quillmoor-bench-" + std::to_string(std::random_device{}()) + ".wav"))
      .string();
}

bool StartEngine(const std::string& path, bool clocked) {
  InstallDeviceDriver();
  SetOutputDeviceChoice("file:" + path, clocked);
  SetOutputType(kOutputDirectSound);
  SetMixerType(0);
  SetBufferSizeMs(40);
  return InitSoundSystem(kRate, 32, 0);
}

void StopEngine(const std::string& path) {
  CloseSoundSystem();
  SetOutputDeviceChoice("", false);
  std::filesystem::remove(path);
}

// A looping 16-bit mono tone.
SampleRecord* LoopingTone(int frames) {
  SampleRecord* sample = AllocSample(kFirstFreeSlot, frames, kSample16Bits | kSampleMono | kSampleLoopNormal,
                                     22050, 255, 128, 255);
  if (sample == nullptr) return nullptr;
  std::vector<int16_t> values(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i)
    values[static_cast<std::size_t>(i)] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
  UploadSampleData(sample, values.data(), values.size() * 2, kSample16Bits | kSampleMono);
  return sample;
}

void NoTick(SongRecord&) {}

void BM_RunDspChain(benchmark::State& state) {
  const std::string path = SinkPath();
  if (!StartEngine(path, true)) {
    state.SkipWithError("no engine");
    return;
  }
  SampleRecord* tone = LoopingTone(10000);
  SongRecord song;
  song.tick = NoTick;
  song.tickLengthSamples = 300;
  song.playing = true;
  SoundEngine& engine = Engine();
  for (int voice = 0; voice < 8; ++voice) {
    const int handle = PlaySample(kAnyChannel, tone);
    SetChannelFrequency(handle, 28665 + 1000 * voice);  // a non-integer step: interpolated
    EngineLock lock(engine.lock);
    ChannelRecord& channel = engine.channels[static_cast<std::size_t>(handle & kChannelIndexMask)];
    UnlinkChannel(channel);
    LinkChannelAtTail(song.voices, channel);
  }
  {
    EngineLock lock(engine.lock);
    LinkSong(engine.playingSongs, song);
  }
  for (auto _ : state) RunDspChain(0, kBlockFrames);
  // CPU time over the blocks' own play time, in percent.
  const double blockSeconds = static_cast<double>(kBlockFrames) / kRate;
  state.counters["block share %"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * blockSeconds / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  {
    EngineLock lock(engine.lock);
    UnlinkSong(song);
    while (song.voices.first != nullptr) {
      ChannelRecord& channel = *song.voices.first;
      UnlinkChannel(channel);
      LinkChannelAtTail(engine.effectsChannels, channel);
    }
  }
  StopEngine(path);
}
BENCHMARK(BM_RunDspChain)->Unit(benchmark::kMicrosecond);

// Keeps a core busy for `seconds`, as a program's tight loop would.
double BusyFor(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  double sum = 0;
  while (std::chrono::steady_clock::now() < end)
    for (int i = 0; i < 1000; ++i) sum += std::sqrt(static_cast<double>(i) + sum);
  return sum;
}

void BM_RealTimeSinkBesideBusyThread(benchmark::State& state) {
  const std::string path = SinkPath();
  if (!StartEngine(path, false)) {
    state.SkipWithError("no engine");
    return;
  }
  SampleRecord* tone = LoopingTone(10000);
  for (int channel = 0; channel < 32; ++channel) PlaySample(kAnyChannel, tone);
  qm::platform::audio::AudioDevice* device = OpenOutputDevice();
  const int64_t ring = device->Format().ringFrames;
  std::atomic<bool> watching{true};
  std::atomic<int64_t> smallestLead{ring};
  std::thread watcher([&] {
    while (watching) {
      const auto lead = static_cast<int64_t>(MixedOutputFrames() - device->FramesConsumed());
      if (lead < smallestLead) smallestLead = lead;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const uint64_t underrunsBefore = device->Underruns();
  for (auto _ : state) benchmark::DoNotOptimize(BusyFor(2.0));
  watching = false;
  watcher.join();
  // Once a block has played, the ring holds one block less than full until the mixer refills it.
  const int64_t lateFrames = ring - kBlockFrames - smallestLead.load();
  state.counters["underruns"] = static_cast<double>(device->Underruns() - underrunsBefore);
  state.counters["worst refill lag ms"] =
      lateFrames > 0 ? static_cast<double>(lateFrames) * 1000.0 / kRate : 0.0;
  state.counters["bound ms"] = static_cast<double>(ring / kBlockFrames - 1) * 25.0;
  state.counters["mixer CPU %"] = GetMixerCpuUsage();
  StopEngine(path);
}
BENCHMARK(BM_RealTimeSinkBesideBusyThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
