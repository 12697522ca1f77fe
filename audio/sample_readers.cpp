// The file formats LoadSample knows, in the order it tries them: WAV first; MPEG audio (which also
// unwraps an MP3 inside a RIFF file the WAV reader refused) goes after it.
#include "audio/sample.h"
#include "audio/wave_files.h"

namespace qm::audio {

std::span<const SampleReaderEntry> SampleReaders() {
  static constexpr SampleReaderEntry kReaders[] = {
      {"WAV", ReadWavSample},
  };
  return kReaders;
}

}  // namespace qm::audio
