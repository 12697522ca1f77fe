// libFuzzer target: walks arbitrary bytes as a RIFF WAVE file (format, data, sampler loop, cue
// points and their labels) and loads what opens into a sample, as LOAD SOUND does from a memory
// source. Bad input must be refused with an error or load something bounded, without a crash or
// a sanitizer report.
#include <cstddef>
#include <cstdint>

#include "audio/sound_engine.h"
#include "audio/wave_files.h"

namespace {

// An engine on the no-sound driver, made once: the sample table a load needs.
bool EngineReady() {
  static const bool ready = [] {
    qm::audio::Engine().driver = &qm::audio::NoSoundDriverTable();
    return qm::audio::OpenEngineTables(44100, 4, 0);
  }();
  return ready;
}

// The largest file a load may try: a claimed size far beyond the input is bounded by the input.
constexpr std::size_t kMaxInput = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > kMaxInput || !EngineReady()) return 0;
  qm::audio::SoundSourceHandle source(
      qm::audio::OpenSoundSource(data, qm::audio::SoundSourceKind::kMemory, static_cast<int32_t>(size)));
  qm::audio::WaveChunks chunks;
  qm::audio::CuePointList cues;
  qm::audio::ReadWaveChunks(source.get(), chunks, &cues);
  if (qm::audio::SampleRecord* sample = qm::audio::LoadWavSample(source.get(), 0x2031))
    qm::audio::FreeSample(sample);
  return 0;
}
