// Opening WAV sources and loading WAV files into samples.
#include <new>

#include "audio/sound_engine.h"
#include "audio/wave_files.h"

namespace qm::audio {
namespace {

constexpr uint32_t kFormatBits =
    kSample8Bits | kSample16Bits | kSampleMono | kSampleStereo | kSampleUnsigned | kSampleSigned;

uint32_t ModeFor(uint32_t mode, const PcmFormat& pcm) {
  // Only the width, channel and sign bits are replaced. 8-bit output is marked unsigned, 16-bit
  // output signed, and every other caller bit is kept.
  mode &= ~kFormatBits;
  mode |= pcm.bits == 8 ? (kSample8Bits | kSampleUnsigned) : (kSample16Bits | kSampleSigned);
  mode |= pcm.channels == 1 ? kSampleMono : kSampleStereo;
  return mode;
}

// The data bytes the source really holds behind the data start.
int32_t HeldDataLength(SoundSource* source, int32_t dataStart, int32_t dataLength) {
  // The length is measured by seeking to the end and telling, then the source is rewound. For
  // example, a 1000-byte file with data at 44 that claims 2000 bytes gives 956, and data starting
  // past the end gives 0.
  SeekSoundSource(source, 0, 2);
  const int32_t length = TellSoundSource(source);
  SeekSoundSource(source, 0, 0);
  if (length <= 0) return dataLength;  // a source that cannot tell its length
  const int32_t held = length - dataStart;
  return held < 0 ? 0 : (dataLength < held ? dataLength : held);
}

// For example, 16-bit stereo gives 2*2 = 4 bytes per frame and 8-bit mono gives 1.
int FrameBytes(uint32_t mode) { return ((mode & kSample16Bits) ? 2 : 1) * ((mode & kSampleStereo) ? 2 : 1); }

// Decodes the whole compressed data into the sample's locked area; the PCM bytes made, or -1.
int64_t DecodeInto(SoundSource* source, WaveSource& wave, uint8_t* destination, std::size_t room) {
  const auto bytes = static_cast<std::size_t>(wave.dataLength);
  // The buffer is zero-filled, so bytes the source fails to deliver read as zeros instead of
  // leftover memory.
  std::unique_ptr<uint8_t[]> compressed(new (std::nothrow) uint8_t[bytes]());
  // -2 marks running out of memory, which is already reported here. FillSample can then tell it
  // apart from -1, a damaged block or too little room, which gets error 10.
  if (!compressed) return SoundFail(kSoundOutOfMemory), -2;
  SeekSoundSource(source, wave.dataStart, 0);
  const int32_t got = ReadSoundSource(compressed.get(), wave.dataLength, source);
  std::size_t made = room, used = 0;
  // Only the bytes actually read are converted, with `last` set, so a trailing partial block is
  // decoded as well.
  if (!ConvertCodecChunk(*wave.codec, compressed.get(), static_cast<std::size_t>(got), true, destination,
                         made, used))
    return -1;
  return static_cast<int64_t>(made);
}

// Fills the sample's data from the source: as it is, or through the codec. False with the error.
bool FillSample(SoundSource* source, WaveSource& wave, SampleRecord* sample) {
  void* first = nullptr;
  int firstLength = 0;
  // The whole sample is locked as one area; the second part is not requested.
  if (!LockSample(sample, 0, sample->ByteSize(), &first, nullptr, &firstLength, nullptr) || first == nullptr)
    return SoundFail(kSoundInvalidArgument);
  auto* data = static_cast<uint8_t*>(first);
  bool ok = true;
  if (wave.codec) {
    const int64_t made = DecodeInto(source, wave, data, static_cast<std::size_t>(firstLength));
    if (made == -1) SoundFail(kSoundFormatUnknown);  // damaged data never becomes a silent sound
    ok = made >= 0;
  } else {
    SeekSoundSource(source, wave.dataStart, 0);
    const int32_t got = ReadSoundSource(data, firstLength, source);
    // Unsigned to signed; bytes the file did not have stay silent.
    if (sample->bits == 8)
      for (int32_t i = 0; i < got; ++i) data[i] ^= 0x80;
  }
  // The unlock runs on every path after a successful lock, including a failed decode.
  UnlockSample(sample, first, nullptr, firstLength, 0);
  return ok;
}

}  // namespace

bool OpenWaveSource(SoundSource* source, uint32_t mode, WaveSource& wave, CuePointList* cues) {
  WaveChunks chunks;
  if (!ReadWaveChunks(source, chunks, cues)) return false;
  PcmFormat pcm;
  // The codec is cleared first so that a reused WaveSource never keeps an earlier file's codec.
  wave.codec.reset();
  wave.dataStart = chunks.dataStart;
  wave.dataLength = HeldDataLength(source, chunks.dataStart, chunks.dataLength);
  wave.blockAlign = chunks.format.blockAlign;
  wave.loopStart = chunks.loopStart;
  wave.loopEnd = chunks.loopEnd;
  if (IsPlainPcm(chunks.format)) {
    pcm.bits = chunks.format.bitsPerSample;
    pcm.channels = chunks.format.channels;
    pcm.samplesPerSecond = static_cast<int>(chunks.format.samplesPerSecond);
    // The rate is checked here because plain PCM skips CodecFor's checks, and the rate must fit
    // the int in PcmFormat.
    if (chunks.format.samplesPerSecond == 0 || chunks.format.samplesPerSecond > 0x7fffffffu)
      return SoundFail(kSoundFormatUnknown);
    // Plain PCM passes byte for byte, so the PCM length is the held data length.
    wave.pcmLength = static_cast<std::size_t>(wave.dataLength);
  } else {
    wave.codec = OpenCodecStream(chunks.format);
    if (!wave.codec || !SuggestPcmFormat(chunks.format, pcm)) return SoundFail(kSoundFormatUnknown);
    wave.pcmLength = CodecStreamSize(*wave.codec, static_cast<std::size_t>(wave.dataLength));
  }
  wave.mode = ModeFor(mode, pcm);
  wave.rate = pcm.samplesPerSecond;
  return true;
}

SampleRecord* LoadWavSample(SoundSource* source, uint32_t mode) {
  BeginEngineCall();
  WaveSource wave;
  if (!OpenWaveSource(source, mode, wave, nullptr)) return nullptr;
  // Frames are counted in the output format. A count past the int range is reported as out of
  // memory.
  const std::size_t frames = wave.pcmLength / static_cast<std::size_t>(FrameBytes(wave.mode));
  if (frames > 0x7fffffff) {
    SoundFail(kSoundOutOfMemory);
    return nullptr;
  }
  const int pan = (wave.mode & kSampleStereo) ? -1 : 128;
  SampleRecord* sample =
      AllocSample(kFirstFreeSlot, static_cast<int>(frames), wave.mode, wave.rate, 255, pan, 255);
  if (sample == nullptr) return nullptr;
  // If the fill fails, the newly allocated sample is freed so it does not stay in the table half
  // filled.
  if (!FillSample(source, wave, sample)) {
    FreeSample(sample);
    return nullptr;
  }
  // A loop is set only when "smpl" gave nonzero points. The loop mode is switched on only when
  // SetSampleLoopPoints accepts those points.
  if ((wave.loopStart != 0 || wave.loopEnd != 0) && SetSampleLoopPoints(sample, wave.loopStart, wave.loopEnd))
    SetSampleLoopMode(sample, kSampleLoopNormal);
  return sample;
}

SampleRecord* ReadWavSample(const uint8_t* bytes, std::size_t size, uint32_t mode, const std::string& name) {
  // The source takes an int32 length, so larger blocks are refused before opening. The handle
  // closes the source on every return.
  if (size > 0x7fffffff) return SoundFail(kSoundFormatUnknown), nullptr;
  SoundSourceHandle source(OpenSoundSource(bytes, SoundSourceKind::kMemory, static_cast<int32_t>(size)));
  if (!source) return SoundFail(kSoundFileOpen), nullptr;
  SampleRecord* sample = LoadWavSample(source.get(), mode);
  // The name is cut to its first 255 characters.
  if (sample != nullptr) sample->name = name.substr(0, 255);
  return sample;
}

}  // namespace qm::audio
