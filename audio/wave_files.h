// WAV files: the RIFF chunk walk, the opening of a WAV source (its PCM format, data and loop, and
// the codec that decodes it), and the loading of a whole WAV file into a sample.
//
// Every size a file gives is bounded by the chunk that holds it and by the bytes the source has:
// a "smpl" loop is read only from a chunk that holds it, at most (size - 4) / 24 cue points are
// taken from a "cue " chunk, labels are cut to 255 characters, and a "data" chunk that claims more
// than the file holds gives the bytes that are there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/sample.h"
#include "audio/sound_source.h"
#include "audio/wave_codecs.h"

namespace qm::audio {

inline constexpr std::size_t kMaxCueLabelCharacters = 255;

struct CuePoint {
  int32_t samplePosition = 0;
  std::string label;  // at most 255 characters
};

struct CuePointList {
  int32_t count = 0;
  int32_t nextIndex = 0;  // the next point a stream reaches
  std::vector<CuePoint> items;
};

// What the walk found. The data start is -1 before a "data" chunk is met.
struct WaveChunks {
  bool hasFormat = false;
  WaveFormat format;
  int32_t dataStart = -1;
  int32_t dataLength = 0;
  int32_t loopStart = 0;
  int32_t loopEnd = 0;  // inclusive
};

// Walks the chunks of a RIFF file (any form type). False with error 10 when the file does not start
// with "RIFF" or has no "fmt " chunk; false without a code of its own when it has no "data" chunk.
// `cues`, when given, receives the cue points and their labels.
bool ReadWaveChunks(SoundSource* source, WaveChunks& chunks, CuePointList* cues);

// An opened WAV source: the sample mode made to fit its PCM, the rate, where its data lies, how many
// PCM bytes it gives, and the codec (none for 8- and 16-bit PCM of one or two channels).
struct WaveSource {
  uint32_t mode = 0;
  int rate = 0;
  int32_t dataStart = 0;
  int32_t dataLength = 0;  // bytes in the file, bounded by what the source holds
  std::size_t pcmLength = 0;
  int blockAlign = 0;  // the file format's
  int32_t loopStart = 0;
  int32_t loopEnd = 0;
  CodecStreamHandle codec;
};

// Walks the chunks and opens the codec. `mode` keeps every bit but the width, channel and sign
// bits, which the PCM sets. False with error 10 when no codec takes the format.
bool OpenWaveSource(SoundSource* source, uint32_t mode, WaveSource& wave, CuePointList* cues);

// Loads a whole WAV source into a new sample in the first free slot of the sample table. Null with
// the engine's error: 10 for a file that is not a WAV file, or whose data does not decode; 12 when
// memory runs out; 14 for a file without sound data.
SampleRecord* LoadWavSample(SoundSource* source, uint32_t mode);

// LoadSample's WAV reader: the whole file or block in memory.
SampleRecord* ReadWavSample(const uint8_t* bytes, std::size_t size, uint32_t mode, const std::string& name);

}  // namespace qm::audio
