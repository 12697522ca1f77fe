// The RIFF chunk walk of WAV files.
#include <cstring>

#include "audio/sound_engine.h"
#include "audio/wave_files.h"

namespace qm::audio {
namespace {

// The largest "fmt " block read: the 18-byte header with the longest extra a codec uses (Microsoft
// ADPCM's 256 coefficient pairs) fits well.
constexpr int32_t kMaxFormatBytes = 4096;
constexpr int32_t kSamplerBytes = 60;  // the sampler header and the first loop record
constexpr int32_t kCueRecordBytes = 24;

uint32_t U32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

bool Is(const uint8_t* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

// Reads `count` bytes at `offset`; false when the source gives fewer.
bool ReadAt(SoundSource* source, int64_t offset, void* buffer, int32_t count) {
  if (offset < 0 || offset > 0x7fffffff) return false;
  SeekSoundSource(source, static_cast<int32_t>(offset), 0);
  return ReadSoundSource(buffer, count, source) == count;
}

void ReadFormat(SoundSource* source, int64_t at, int32_t size, WaveChunks& chunks) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size < kMaxFormatBytes ? size : kMaxFormatBytes));
  SeekSoundSource(source, static_cast<int32_t>(at), 0);
  const int32_t got = ReadSoundSource(bytes.data(), static_cast<int32_t>(bytes.size()), source);
  // A later "fmt " replaces an earlier one.
  chunks.format = ParseWaveFormat(bytes.data(), static_cast<std::size_t>(got));
  chunks.hasFormat = true;
}

void ReadSampler(SoundSource* source, int64_t at, int32_t size, WaveChunks& chunks) {
  uint8_t sampler[kSamplerBytes];
  if (size < kSamplerBytes || !ReadAt(source, at, sampler, kSamplerBytes)) return;
  if (U32(sampler + 28) < 1) return;
  chunks.loopStart = static_cast<int32_t>(U32(sampler + 44));
  chunks.loopEnd = static_cast<int32_t>(U32(sampler + 48));
}

void ReadCues(SoundSource* source, int64_t at, int32_t size, CuePointList& cues) {
  uint8_t countBytes[4];
  if (size < 4 || !ReadAt(source, at, countBytes, 4)) return;
  uint32_t count = U32(countBytes);
  const auto fits = static_cast<uint32_t>((size - 4) / kCueRecordBytes);
  if (count > fits) count = fits;
  cues.count = static_cast<int32_t>(count);
  if (count == 0) return;
  cues.items.assign(count, CuePoint{});
  uint8_t record[kCueRecordBytes];
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadAt(source, at + 4 + int64_t{i} * kCueRecordBytes, record, kCueRecordBytes)) {
      cues.count = static_cast<int32_t>(i);
      cues.items.resize(i);
      return;
    }
    cues.items[i].samplePosition = static_cast<int32_t>(U32(record + 20));
  }
}

// A "labl": the cue identifier, then the text, cut at its terminator and to 255 characters.
void ReadLabel(SoundSource* source, int64_t at, int32_t size, CuePointList& cues) {
  uint8_t idBytes[4];
  if (size < 4 || !ReadAt(source, at, idBytes, 4)) return;
  const uint32_t id = U32(idBytes);
  if (id < 1 || id > static_cast<uint32_t>(cues.count) || id > cues.items.size()) return;
  const int32_t textBytes = size - 4 < static_cast<int32_t>(kMaxCueLabelCharacters)
                                ? size - 4
                                : static_cast<int32_t>(kMaxCueLabelCharacters);
  std::string text(static_cast<std::size_t>(textBytes), '\0');
  const int32_t got = ReadSoundSource(text.data(), textBytes, source);
  text.resize(static_cast<std::size_t>(got));
  const std::size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  cues.items[id - 1].label = text;
}

// The sub-chunks of an "adtl" list, bounded by the list's size.
void ReadAssociatedData(SoundSource* source, int64_t listData, int32_t listSize, CuePointList& cues) {
  int64_t offset = 4;  // behind the list type
  while (offset + 8 <= listSize) {
    uint8_t header[8];
    if (!ReadAt(source, listData + offset, header, 8)) return;
    const auto size = static_cast<int32_t>(U32(header + 4));
    if (size < 0) return;
    const int64_t room = listSize - (offset + 8);
    if (Is(header, "labl"))
      ReadLabel(source, listData + offset + 8, static_cast<int32_t>(size < room ? size : room), cues);
    offset += 8 + int64_t{size} + (size & 1);
  }
}

void ReadList(SoundSource* source, int64_t at, int32_t size, CuePointList* cues) {
  uint8_t type[4];
  if (cues == nullptr || cues->items.empty() || size < 4 || !ReadAt(source, at, type, 4)) return;
  if (Is(type, "adtl")) ReadAssociatedData(source, at, size, *cues);
}

// The file's length: a source that cannot tell it is taken as long as its RIFF size says.
int64_t SourceLength(SoundSource* source) {
  SeekSoundSource(source, 0, 2);
  const int32_t length = TellSoundSource(source);
  SeekSoundSource(source, 0, 0);
  return length > 0 ? length : int64_t{0x7fffffff};
}

}  // namespace

bool ReadWaveChunks(SoundSource* source, WaveChunks& chunks, CuePointList* cues) {
  chunks = WaveChunks{};
  uint8_t riff[12];
  if (source == nullptr || !ReadAt(source, 0, riff, 12) || !Is(riff, "RIFF"))
    return SoundFail(kSoundFormatUnknown);
  int64_t end = int64_t{U32(riff + 4)} + 8;
  const int64_t length = SourceLength(source);
  if (end > length) end = length;
  bool hasData = false;
  for (int64_t offset = 12; offset < end;) {
    uint8_t header[8];
    if (!ReadAt(source, offset, header, 8)) break;
    const auto size = static_cast<int32_t>(U32(header + 4));
    if (size < 0) break;
    const int64_t data = offset + 8;
    // What the chunk holds within the file.
    const auto held = static_cast<int32_t>(end - data < size ? (end - data < 0 ? 0 : end - data) : size);
    if (Is(header, "fmt ")) {
      ReadFormat(source, data, held, chunks);
    } else if (Is(header, "data") && !hasData) {
      hasData = true;
      chunks.dataStart = static_cast<int32_t>(data);
      chunks.dataLength = size;
    } else if (Is(header, "smpl")) {
      ReadSampler(source, data, held, chunks);
    } else if (Is(header, "cue ") && cues != nullptr) {
      ReadCues(source, data, held, *cues);
    } else if (Is(header, "LIST")) {
      ReadList(source, data, held, cues);
    }
    offset = data + size + (size & 1);
  }
  if (!chunks.hasFormat) return SoundFail(kSoundFormatUnknown);
  if (!hasData) {
    chunks.dataStart = 0;
    return false;
  }
  return true;
}

}  // namespace qm::audio
