// A stream's refill of one 100 ms half: an MPEG stream (layer III, 44.1 kHz joint stereo, looping)
// decoded by our decoder, and a MIDI file rendered by FluidSynth; the allocations counted per
// refill (none are expected).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "audio/sample.h"
#include "audio/sound_engine.h"
#include "audio/streams.h"
#include "platform/midi_synth.h"

namespace {
// Counts every call to the global operator new below, across the whole process; relaxed order is
// enough because only the difference around each timed loop is read.
std::atomic<uint64_t> allocations{0};
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Each allocation bumps the counter, then takes its block from malloc; a zero size asks for one
// byte so a usable block comes back, and a failed malloc throws bad_alloc.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Both deletes hand the block back to free, matching the malloc in operator new.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

bool EngineReady() {
  // The static runs this setup once for all benchmarks, giving the engine the no-sound driver
  // before its tables open at 44100 Hz.
  static const bool ready = [] {
    qm::audio::Engine().driver = &qm::audio::NoSoundDriverTable();
    return qm::audio::OpenEngineTables(44100, 4, 0);
  }();
  return ready;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file; a missing file gives an empty string, which the caller treats as a skip.
  return {std::istreambuf_iterator<char>(in), {}};
}

void BM_MpegStreamRefill(benchmark::State& state) {
  using namespace qm::audio;
  static const std::string mp3 =
      FileBytes(std::string(QM_SOURCE_DIR) + "/fuzz/corpus/mpeg_fuzzer/layer3_44100_joint.mp3");
  if (!EngineReady() || mp3.empty()) {
    state.SkipWithError("no engine or no MP3 file");
    return;
  }
  StreamRecord* stream =
      OpenStream(mp3.data(), kSampleFromMemory | kSampleLoopNormal, static_cast<int>(mp3.size()));
  if (stream == nullptr) {
    state.SkipWithError("the MP3 did not open");
    return;
  }
  // One half of 100 ms at 44.1 kHz stereo: 4410 sample frames of 4 bytes each is 17640 bytes.
  std::vector<uint8_t> half(17640);
  // An untimed first refill, so allocations made while the decoder starts up stay out of the
  // count.
  DecodeStreamAhead(stream, half.data(), static_cast<int>(half.size()));
  const uint64_t before = allocations.load();
  for (auto _ : state) DecodeStreamAhead(stream, half.data(), static_cast<int>(half.size()));
  state.counters["allocations_per_refill"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  FreeStream(stream);
}
BENCHMARK(BM_MpegStreamRefill);

void BM_MidiRefill(benchmark::State& state) {
  // A chord held for one beat, then released.
  std::string events;
  // Each event is delta 0, note on (0x90, channel 0), the note and velocity 100.
  for (int note : {60, 64, 67, 72}) events += std::string{0, '\x90', static_cast<char>(note), 100};
  // The delta 0x83 0x60 is a variable-length number, 3 x 128 + 96 = 480 ticks, the header's ticks
  // per beat; 0x80 0x3c is note 60 off.
  events += std::string("\x83\x60\x80\x3c\x00", 5);  // one beat later: the first note off
  for (int note : {64, 67, 72}) events += std::string{0, '\x80', static_cast<char>(note), 0};
  // Delta 0, then the end-of-track meta event.
  events += std::string("\x00\xff\x2f\x00", 4);
  // Header of length 6: format 0, one track, division 0x01e0 = 480 ticks per quarter note, then
  // the track tag.
  std::string midi("MThd\0\0\0\6\0\0\0\1\1\xe0MTrk", 18);
  const auto length = static_cast<uint32_t>(events.size());
  // The track length goes in big-endian, most significant byte first.
  midi += std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                      static_cast<char>(length >> 8), static_cast<char>(length)};
  midi += events;
  std::string why;
  auto synth = qm::platform::MidiSynth::Open(midi, qm::platform::MidiSoundfontPath(), 44100, &why);
  if (!synth) {
    state.SkipWithError(why.c_str());
    return;
  }
  // 4410 stereo frames of two int16 samples each, one 100 ms half.
  std::vector<int16_t> half(2 * 4410);
  synth->Render(half.data(), 4410);
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    // When Render returns false the synth is restarted, so the short chord can keep feeding later
    // iterations.
    if (!synth->Render(half.data(), 4410)) synth->Restart();
  }
  state.counters["allocations_per_refill"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MidiRefill);

}  // namespace

BENCHMARK_MAIN();
