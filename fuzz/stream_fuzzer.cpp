// libFuzzer target: arbitrary bytes opened as a stream from memory (MPEG, then WAV with its
// codecs; the first byte chooses a raw PCM stream instead) and decoded to the end, half after half,
// as the stream thread refills them. Bad input must be refused with an error or decode something
// bounded by its data, without a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/sample.h"
#include "audio/sound_engine.h"
#include "audio/streams.h"

namespace {

bool EngineReady() {
  static const bool ready = [] {
    qm::audio::Engine().driver = &qm::audio::NoSoundDriverTable();
    return qm::audio::OpenEngineTables(44100, 4, 0);
  }();
  return ready;
}

constexpr std::size_t kMaxInput = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace qm::audio;
  if (size < 1 || size > kMaxInput || !EngineReady()) return 0;
  const bool raw = (data[0] & 1) != 0;
  const uint32_t mode = kSampleFromMemory | kSampleLoopOff | (raw ? kSample16Bits | kSampleStereo : 0);
  StreamRecord* stream = raw ? OpenRawStream(data + 1, mode, static_cast<int>(size - 1))
                             : OpenStream(data + 1, mode, static_cast<int>(size - 1));
  if (stream == nullptr) return 0;
  std::vector<uint8_t> half(static_cast<std::size_t>(GetStreamSample(stream)->ByteSize() / 2));
  // Each half decodes at least one frame or block of the data, or ends the stream.
  for (std::size_t i = 0;
       i < size + 2 && DecodeStreamAhead(stream, half.data(), static_cast<int>(half.size())); ++i) {
  }
  FreeStream(stream);
  return 0;
}
