// Streams: opening (MPEG, WAV, raw, or a caller's fill), the buffer sample and its two halves,
// the decode into a half, seeks, the playing list walked by the stream thread and the sync unit.
#include "audio/streams.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "audio/engine_threads.h"
#include "audio/mpeg/mpeg_file.h"
#include "audio/software_mixer.h"
#include "audio/sound_engine.h"
#include "audio/sound_source.h"
#include "audio/wave_files.h"

namespace qm::audio {

// Picks which format fill DecodeFill uses; kCaller has none, because a caller's fill writes the
// halves directly.
enum class StreamFormat { kCaller, kRaw, kWave, kWaveCodec, kMpeg };

// One record per stream, handed out by the open and create calls and deleted only by FreeStream;
// the stream thread, the API calls and the mixer's sync unit all read and write its fields.
struct StreamRecord {
  // Links in the playing list; self-linked when not playing.
  StreamRecord* next = this;
  StreamRecord* previous = this;
  std::vector<DspUnit*> units;  // the stream's own chain, ascending priority
  SampleRecord* sample = nullptr;
  SoundSourceHandle source;
  std::string ownBytes;  // a callbacks source's bytes, read whole at open
  // Points either into the source's own memory or into ownBytes; CreateFileStream re-points it
  // after moving ownBytes.
  std::string_view bytes;
  StreamFormat format = StreamFormat::kCaller;
  StreamFill fill = nullptr;
  void* fillUser = nullptr;
  StreamCallback endCallback = nullptr;
  void* endUser = nullptr;
  StreamCallback syncCallback = nullptr;
  void* syncUser = nullptr;
  MpegSeekTable seekTable;
  MpegSource mpeg;
  bool mpegHeaderSeen = false;
  WaveSource wave;
  CuePointList cues;
  // Which half of the buffer sample RefillHalf writes next, 0 or 1.
  int nextHalf = 0;
  uint32_t mode = 0;
  int channel = -1;
  std::vector<uint8_t> raw;      // codec blocks as read
  std::vector<uint8_t> decoded;  // PCM decoded ahead of the half
  std::vector<uint8_t> half;     // the half being made, copied into the sample under the engine lock
  // decodedLeft bytes of PCM in `decoded` are still unread, starting at readOffset.
  std::size_t decodedLeft = 0;
  std::size_t readOffset = 0;
  bool dataEnded = false;  // the format fill reached the end of the data
  int64_t dataStart = 0;
  int64_t dataLength = 0;
  // Kept between dataStart and dataStart + dataLength by SeekBytes and by the format fills.
  int64_t position = 0;  // the next byte read, absolute
  int64_t decodedLength = 0;
  // -1 means no seek is waiting; DecodeFill applies waiting seeks only when its decoded PCM has
  // run out.
  int64_t pendingByteSeek = -1;
  int64_t pendingTimeSeek = -1;
  // -1 while the fill still supplies data; once it fails, this holds the milliseconds left before
  // PollStream marks the stream ended.
  int endCountdown = -1;
  int lengthMs = 0;
  int bufferMs = 0;
  int blockAlign = 4;
  // Bytes of data per byte of PCM, used to turn a byte position into a time; 1.0 for uncompressed
  // data.
  double ratio = 1.0;
  // Advanced by the sync unit on each mixed block and reset by seeks and stops; integerTimeMs is
  // the clamped, wrapped value the getter returns.
  double timeMs = 0;
  int integerTimeMs = 0;
  bool fileSource = false;
  bool playing = false;
  bool paused = false;
  bool ended = false;
};

namespace {

// A single state held in a function-local static. Its recursive lock guards the list and the
// records against API calls and the poll thread; fields the mixer's sync unit also touches are
// additionally changed under the engine lock.
struct StreamState {
  std::recursive_mutex lock;
  StreamRecord head;  // the playing list's head
  std::unique_ptr<EngineThread> thread;
  DspUnit* syncUnit = nullptr;
};

StreamState& Streams() {
  static StreamState state;
  return state;
}

using StreamLock = std::scoped_lock<std::recursive_mutex>;

// Each half holds 100 ms, so the looping buffer sample holds 200 ms; the poll thread checks every
// 10 ms.
constexpr int kThreadPollMs = 10;
constexpr int kHalfMs = 100;
constexpr std::size_t kPcmDecodeBytes = 8192;
constexpr int kCodecRawBytes = 2048;

// For example, 16-bit stereo gives 4 bytes per frame and 8-bit mono gives 1.
int FrameBytesOf(uint32_t mode) {
  return ((mode & kSample16Bits) ? 2 : 1) * ((mode & kSampleStereo) ? 2 : 1);
}

uint32_t StreamModeRules(uint32_t mode) { return ApplySampleModeRules(mode) | kSampleStream; }

// Relies on Unlink re-linking a record to itself.
bool Linked(const StreamRecord& stream) { return stream.next != &stream; }

// Inserts just before the head, at the tail of the circular, doubly linked list.
void Link(StreamRecord& stream) {
  StreamRecord& head = Streams().head;
  stream.previous = head.previous;
  stream.next = &head;
  head.previous->next = &stream;
  head.previous = &stream;
}

// Self-linking afterwards makes Linked report false, and a second Unlink changes nothing.
void Unlink(StreamRecord& stream) {
  stream.previous->next = stream.next;
  stream.next->previous = stream.previous;
  stream.next = stream.previous = &stream;
}

// ---- Format fills: up to `room` bytes of PCM into `out`; `end` once the data has no more ----

std::size_t FillRaw(StreamRecord& s, uint8_t* out, std::size_t room, bool& end) {
  // Copies bytes straight through, clamped to what remains; `end` is set as soon as the position
  // reaches the end, even when nothing was copied.
  const int64_t stop = s.dataStart + s.dataLength;
  const int64_t rest = std::max<int64_t>(0, stop - s.position);
  const auto count = static_cast<std::size_t>(std::min<int64_t>(rest, static_cast<int64_t>(room)));
  if (count > 0) std::memcpy(out, s.bytes.data() + s.position, count);
  s.position += static_cast<int64_t>(count);
  end = s.position >= stop;
  return count;
}

std::size_t FillCodec(StreamRecord& s, uint8_t* out, std::size_t room, bool& end) {
  const int64_t stop = s.dataStart + s.dataLength;
  // A block size of at least 1 keeps the modulo below from dividing by zero.
  const std::size_t block = std::max<std::size_t>(1, CodecBlockBytes(*s.wave.codec));
  const auto rest = static_cast<std::size_t>(std::max<int64_t>(0, stop - s.position));
  // Reads at most raw.size() bytes. Unless they are the final remainder, they are trimmed to whole
  // codec blocks: with rest 5000, raw 2048 and block 512, take stays 2048; with rest 1000, all
  // 1000 bytes are taken as the last chunk.
  std::size_t take = std::min(s.raw.size(), rest);
  const bool last = take == rest;
  if (!last) take -= take % block;
  // `produced` goes in as the room and comes back as the PCM bytes written. A conversion that
  // consumes nothing is treated as the end, so the loop in DecodeFill cannot spin without
  // progress.
  std::size_t produced = room, used = 0;
  if (take == 0 ||
      !ConvertCodecChunk(*s.wave.codec, reinterpret_cast<const uint8_t*>(s.bytes.data()) + s.position, take,
                         last, out, produced, used) ||
      used == 0) {
    end = true;
    return 0;
  }
  s.position += static_cast<int64_t>(used);
  end = s.position >= stop;
  return produced;
}

// One MPEG frame within the data. A header counts after the first only when the next frame's
// sync bits follow it; a refused candidate moves the search on by one byte.
std::size_t FillMpeg(StreamRecord& s, uint8_t* out, std::size_t room, bool& end) {
  const int64_t stop = s.dataStart + s.dataLength;
  const auto* data = reinterpret_cast<const uint8_t*>(s.bytes.data());
  MpegDecoderState& state = *s.mpeg.state;
  // Needs at least the 4 header bytes inside the data; otherwise the data is over.
  while (s.position + 4 <= stop) {
    int body = 0;
    const bool accepted = ParseMpegHeader(state, data + s.position, nullptr, nullptr, &body);
    const int64_t frameEnd = s.position + 4 + body;
    // A header is accepted only when its whole frame fits inside the data.
    bool confirmed = accepted && frameEnd <= stop;
    // After the first frame, the next frame must start with the MPEG sync pattern: 0xFF, then a
    // byte with its top three bits set.
    if (confirmed && s.mpegHeaderSeen && frameEnd + 4 <= stop)
      confirmed = data[frameEnd] == 0xFF && (data[frameEnd + 1] & 0xE0) == 0xE0;
    if (!confirmed) {
      // Clears what the refused header left in the decoder state before the search moves on.
      state.bodySize = 0;
      if (accepted && frameEnd > stop) break;  // the last frame is cut off by the end of the data
      ++s.position;
      continue;
    }
    s.mpegHeaderSeen = true;
    std::size_t produced = 0;
    auto* samples = reinterpret_cast<int16_t*>(out);
    DecodeMpegFrame(state, {data + s.position, static_cast<std::size_t>(4 + body)},
                    {samples, room / sizeof(int16_t)}, produced);
    s.position = frameEnd;
    // Fewer than 4 bytes left means no further header can start.
    end = s.position + 4 > stop;
    return produced;
  }
  end = true;
  return 0;
}

// Dispatches on the stream's format; a caller stream has no data of its own and reports the end at
// once.
std::size_t FormatFill(StreamRecord& s, uint8_t* out, std::size_t room, bool& end) {
  switch (s.format) {
    case StreamFormat::kRaw:
    case StreamFormat::kWave:
      return FillRaw(s, out, room, end);
    case StreamFormat::kWaveCodec:
      return FillCodec(s, out, room, end);
    case StreamFormat::kMpeg:
      return FillMpeg(s, out, room, end);
    case StreamFormat::kCaller:
      break;
  }
  end = true;
  return 0;
}

// ---- Seeks ----

void SeekBytes(StreamRecord& s, int64_t position, bool updateTime) {
  // For PCM and wave data, the target is rounded down to a whole block from dataStart. With
  // dataStart 44, block 4 and position 1047, the result is 44 + 1000 = 1044.
  if (s.format == StreamFormat::kRaw || s.format == StreamFormat::kWave ||
      s.format == StreamFormat::kWaveCodec) {
    const int64_t align = std::max(1, s.blockAlign);
    position = s.dataStart + (position - s.dataStart) / align * align;
  }
  s.position = std::clamp<int64_t>(position, s.dataStart, s.dataStart + s.dataLength);
  // Dropping the decoded PCM makes the next DecodeFill read from the new position.
  s.dataEnded = false;
  s.decodedLeft = s.readOffset = 0;
  if (s.format == StreamFormat::kMpeg) s.mpeg.state->bodySize = 0;
  if (!updateTime) return;
  const int frameBytes = FrameBytesOf(s.mode);
  // The time comes from frames at the sample rate, less the engine's buffer, floored at 0. For
  // 176400 bytes of 16-bit stereo at 44100 Hz with ratio 1, that is 44100 frames, or 1000 ms,
  // minus bufferMs.
  const double frames = static_cast<double>(s.position - s.dataStart) / frameBytes / s.ratio;
  const int rate = s.sample->defaultFrequency > 0 ? s.sample->defaultFrequency : 1;
  EngineLock lock(Engine().lock);
  s.timeMs = std::max(0.0, frames / rate * 1000.0 - std::max(0, Engine().bufferMs));
}

void SeekTime(StreamRecord& s, int64_t ms) {
  // MPEG streams with a seek table pick a frame in proportion to the time: 1000 frames, a 26000 ms
  // length and 13000 ms give frame 500. The time is then set to exactly the requested value.
  if (s.format == StreamFormat::kMpeg && !s.seekTable.offsets.empty() && s.lengthMs > 0) {
    const auto frames = static_cast<int64_t>(s.seekTable.offsets.size());
    const int64_t frame = std::min(frames - 1, ms * frames / s.lengthMs);
    SeekBytes(s, s.dataStart + s.seekTable.offsets[static_cast<std::size_t>(frame)], false);
    EngineLock lock(Engine().lock);
    s.timeMs = static_cast<double>(ms);
    return;
  }
  // Otherwise the byte offset is in proportion to the time: 2500 ms of a 10000 ms, 1000000-byte
  // stream gives byte 250000, which is then aligned to a block.
  const int64_t offset = s.lengthMs > 0 ? ms * s.dataLength / s.lengthMs : 0;
  SeekBytes(s, s.dataStart + offset, true);
}

// A waiting byte seek runs first and a waiting time seek overrides it; both are then cleared.
void ApplyPendingSeeks(StreamRecord& s) {
  if (s.pendingByteSeek >= 0) SeekBytes(s, s.pendingByteSeek, true);
  if (s.pendingTimeSeek >= 0) SeekTime(s, s.pendingTimeSeek);
  s.pendingByteSeek = s.pendingTimeSeek = -1;
}

// ---- The decode fill of file streams ----

void InvertSign(StreamRecord& s, uint8_t* at, std::size_t bytes) {
  // Flips the top bit of each sample in unsigned mode. For 16-bit samples, only the byte at each
  // odd offset is changed.
  if ((s.mode & kSampleUnsigned) == 0) return;
  if (s.mode & kSample16Bits) {
    for (std::size_t i = 1; i < bytes; i += 2) at[i] ^= 0x80;
  } else {
    for (std::size_t i = 0; i < bytes; ++i) at[i] ^= 0x80;
  }
}

// The fill used by file streams. It returns true only when all `length` bytes were produced;
// otherwise the rest is zeroed. Clearing `playing` stops the loop early.
bool DecodeFill(StreamRecord* stream, void* destination, int length, void*) {
  StreamRecord& s = *stream;
  auto* out = static_cast<uint8_t*>(destination);
  const auto wanted = static_cast<std::size_t>(length);
  std::size_t written = 0;
  int emptyLoops = 0;
  while (written < wanted && s.playing) {
    if (s.decodedLeft == 0) {
      if (s.dataEnded) {
        // A looping stream rewinds to dataStart. If a rewind yields no data again, emptyLoops
        // passes 1 and the loop stops instead of spinning.
        if ((s.mode & kSampleLoopNormal) == 0 || ++emptyLoops > 1) break;
        SeekBytes(s, s.dataStart, false);
        continue;
      }
      ApplyPendingSeeks(s);
      bool end = false;
      s.decodedLeft = FormatFill(s, s.decoded.data(), s.decoded.size(), end);
      s.readOffset = 0;
      s.dataEnded = end;
      if (s.decodedLeft > 0) emptyLoops = 0;
      continue;
    }
    const std::size_t count = std::min(s.decodedLeft, wanted - written);
    std::memcpy(out + written, s.decoded.data() + s.readOffset, count);
    InvertSign(s, out + written, count);
    written += count;
    s.readOffset += count;
    s.decodedLeft -= count;
  }
  if (written == wanted) return true;
  std::memset(out + written, 0, wanted - written);
  return false;
}

// ---- Halves ----

void RefillHalf(StreamRecord& s) {
  // Writes one half: from the fill until it reports the end, then silence. The countdown of engine
  // buffer + stream buffer + 20 ms lets the queued audio play before the stream is marked ended.
  const int halfBytes = static_cast<int>(s.half.size());
  if (s.endCountdown == -1) {
    if (!s.fill(&s, s.half.data(), halfBytes, s.fillUser))
      s.endCountdown = std::max(0, Engine().bufferMs) + s.bufferMs + 20;
  } else {
    std::fill(s.half.begin(), s.half.end(), uint8_t{0});
  }
  const int frames = halfBytes / FrameBytesOf(s.mode);
  void* chained = s.half.data();
  // Active units run in ascending priority; each gets the half and the previous unit's returned
  // pointer.
  for (DspUnit* unit : s.units)
    if (unit->active && unit->callback)
      chained = unit->callback(s.half.data(), chained, frames, unit->userData);
  void *first = nullptr, *second = nullptr;
  int firstLength = 0, secondLength = 0;
  EngineLock lock(Engine().lock);
  // The copy goes into half nextHalf of the buffer sample, under the engine lock the mixer also
  // uses.
  if (LockSample(s.sample, halfBytes * s.nextHalf, halfBytes, &first, &second, &firstLength, &secondLength) &&
      first != nullptr) {
    std::memcpy(first, s.half.data(), static_cast<std::size_t>(std::min(firstLength, halfBytes)));
    UnlockSample(s.sample, first, second, firstLength, secondLength);
  }
  s.nextHalf = 1 - s.nextHalf;
}

// The end callback gets no data, only the stream and its user value.
void CallEnd(StreamRecord& s) {
  if (s.endCallback) s.endCallback(&s, nullptr, 0, s.endUser);
}

// ---- The sync unit: the streams' time and cue points, once per mixed block ----

void SyncStream(StreamRecord& s, int blockFrames) {
  // Advances the time by the block scaled by the channel's playing frequency against the mix rate
  // and the sample rate. At 44100 Hz played, 44100 Hz sample rate, 48000 Hz mix rate and 1024
  // frames, that is about 21.3 ms.
  const int rate = s.sample->defaultFrequency > 0 ? s.sample->defaultFrequency : 1;
  const int mixRate = Engine().mixRate > 0 ? Engine().mixRate : 44100;
  const int frequency = GetChannelFrequency(s.channel);
  s.timeMs += static_cast<double>(frequency) * blockFrames * 1000.0 / mixRate / rate;
  int time = std::max(0, static_cast<int>(s.timeMs));
  // Past the length, a looping stream wraps its time and subtracts one length from timeMs; any
  // other stream holds at the length.
  if (s.lengthMs > 0 && time > s.lengthMs) {
    const bool loops = (s.mode & kSampleLoopNormal) != 0;
    time = loops ? time % s.lengthMs : s.lengthMs;
    if (loops) s.timeMs -= s.lengthMs;
  }
  s.integerTimeMs = time;
  if (s.cues.items.empty()) return;
  // Cue points are compared as sample positions at the stream's rate.
  const int64_t at = static_cast<int64_t>(rate) * time / 1000;
  const auto count = static_cast<int32_t>(s.cues.items.size());
  // Once the time has wrapped back before the last cue, the cue index restarts from the first cue.
  if (s.cues.nextIndex >= count && at < s.cues.items.back().samplePosition) s.cues.nextIndex = 0;
  // Fires every cue passed since the last block, in order, advancing the index before each
  // callback.
  while (s.cues.nextIndex < count &&
         at >= s.cues.items[static_cast<std::size_t>(s.cues.nextIndex)].samplePosition) {
    const CuePoint& cue = s.cues.items[static_cast<std::size_t>(s.cues.nextIndex)];
    ++s.cues.nextIndex;
    if (s.syncCallback) s.syncCallback(&s, cue.label.c_str(), cue.samplePosition, s.syncUser);
  }
}

// Runs once per mixed block and passes the buffer through unchanged; paused or stopped streams
// keep their time.
void* SyncUnitCallback(void*, void* buffer, int frames, void*) {
  StreamRecord& head = Streams().head;
  for (StreamRecord* s = head.next; s != &head; s = s->next)
    if (s->playing && !s->paused) SyncStream(*s, frames);
  return buffer;
}

// ---- Making streams ----

StreamRecord* Fail(int code) {
  SoundFail(code);
  return nullptr;
}

// The buffer sample holds two halves, loops over both, and gets a rate of at least 1. A half of
// less than one frame gives null. bufferMs covers both halves: 4410 frames at 44100 Hz gives 200.
std::unique_ptr<StreamRecord> MakeStream(int halfBytes, uint32_t mode, int rate) {
  mode = StreamModeRules(mode);
  if (rate <= 0) rate = 1;
  const int frames = halfBytes / FrameBytesOf(mode);
  if (frames <= 0) return nullptr;
  auto stream = std::make_unique<StreamRecord>();
  const int pan = (mode & kSampleStereo) ? -1 : 128;
  // The loader's bits (memory block, raw, exact MPEG length) mean nothing to the buffer sample.
  const uint32_t sampleMode = mode & ~(kSampleFromMemory | kSampleRawPcm | 0x20000u);
  stream->sample = AllocSample(kUnlistedSlot, 2 * frames, sampleMode, rate, 255, pan, 255);
  if (stream->sample == nullptr) return nullptr;
  stream->sample->name = "Streamer Sample";
  stream->sample->stream = true;
  stream->sample->module.cNoteRate = rate;
  SetSampleLoopMode(stream->sample, kSampleLoopNormal);
  SetSampleLoopPoints(stream->sample, 0, 2 * frames - 1);
  stream->mode = mode;
  stream->bufferMs = static_cast<int>(static_cast<int64_t>(frames) * 2000 / rate);
  stream->half.assign(static_cast<std::size_t>(frames) * static_cast<std::size_t>(FrameBytesOf(mode)), 0);
  return stream;
}

// Memory blocks are never treated as names; a name is refused when its first seven characters
// match either prefix.
bool IsHttpName(const void* nameOrBlock, uint32_t mode) {
  if (mode & kSampleFromMemory) return false;
  const auto* name = static_cast<const char*>(nameOrBlock);
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https:/", 7) == 0;
}

// The file's bytes: a disk or memory source gives its own, a callbacks source is read whole.
bool TakeBytes(StreamRecord& s) {
  // A source with memory is viewed in place. Otherwise it is read in 64 KiB chunks up to
  // kMaxSoundFileBytes, and going past that limit is reported as out of memory. The source is then
  // rewound for the wave parser.
  SoundSource* source = s.source.get();
  if (source->memory != nullptr) {
    s.bytes = {reinterpret_cast<const char*>(source->memory), static_cast<std::size_t>(source->length)};
    return true;
  }
  std::vector<char> chunk(65536);
  for (;;) {
    const int32_t got = ReadSoundSource(chunk.data(), static_cast<int32_t>(chunk.size()), source);
    if (got <= 0) break;
    s.ownBytes.append(chunk.data(), static_cast<std::size_t>(got));
    if (s.ownBytes.size() > kMaxSoundFileBytes) return false;
  }
  s.bytes = s.ownBytes;
  SeekSoundSource(source, 0, 0);
  return true;
}

struct OpenedFormat {
  uint32_t mode = 0;
  int rate = 0;
};

// MPEG output is always 16-bit signed, mono or stereo as the stream says, whatever sample bits the
// caller asked for.
bool OpenMpegFormat(StreamRecord& s, uint32_t mode, OpenedFormat& opened) {
  int error = 0;
  if (!OpenMpegSource(s.bytes, (mode & 0x20000) != 0, s.mpeg, &s.seekTable, error)) return false;
  s.format = StreamFormat::kMpeg;
  s.dataStart = static_cast<int64_t>(s.mpeg.dataStart);
  s.dataLength = static_cast<int64_t>(s.mpeg.dataLength);
  s.decodedLength = s.mpeg.decodedLength;
  s.lengthMs = static_cast<int>(s.mpeg.lengthMilliseconds);
  s.decoded.assign(kMpegMaxFrameBytes, 0);
  opened.mode = (mode & ~(kSample8Bits | kSampleMono | kSampleStereo | kSampleUnsigned)) | kSample16Bits |
                kSampleSigned | (s.mpeg.channels == 1 ? kSampleMono : kSampleStereo);
  opened.rate = s.mpeg.rate;
  s.blockAlign = kMpegLargestFrameSize;
  return true;
}

// A zero block size or rate is refused. For codec data, the raw buffer is the block size doubled
// until it reaches 2048 bytes: 36 becomes 2304.
bool OpenWaveFormat(StreamRecord& s, uint32_t mode, OpenedFormat& opened) {
  SeekSoundSource(s.source.get(), 0, 0);
  if (!OpenWaveSource(s.source.get(), mode, s.wave, &s.cues)) return false;
  if (s.wave.blockAlign <= 0 || s.wave.rate <= 0) return false;
  s.format = s.wave.codec ? StreamFormat::kWaveCodec : StreamFormat::kWave;
  s.dataStart = s.wave.dataStart;
  s.dataLength = s.wave.dataLength;
  s.decodedLength = static_cast<int64_t>(s.wave.pcmLength);
  s.ratio =
      s.wave.pcmLength > 0 ? static_cast<double>(s.dataLength) / static_cast<double>(s.wave.pcmLength) : 1.0;
  s.blockAlign = s.wave.blockAlign;
  if (s.wave.codec) {
    std::size_t raw = static_cast<std::size_t>(s.blockAlign);
    while (raw < kCodecRawBytes) raw *= 2;
    s.raw.assign(raw, 0);
    s.decoded.assign(CodecStreamSize(*s.wave.codec, raw) + 16, 0);
  } else {
    s.decoded.assign(kPcmDecodeBytes, 0);
  }
  opened.mode = s.wave.mode;
  opened.rate = s.wave.rate;
  return true;
}

// Works in a fixed order: source, bytes, format probe (MPEG first, then wave, unless raw), rate
// check, buffer sample, then the probed state is moved into the record that owns the sample. Every
// failure records an error and returns null, and `holder` frees the partial record.
StreamRecord* CreateFileStream(const void* nameOrBlock, uint32_t mode, int blockLength) {
  BeginEngineCall();
  if (nameOrBlock == nullptr) return Fail(kSoundInvalidArgument);
  mode = StreamModeRules(mode);
  const bool raw = (mode & kSampleRawPcm) != 0;
  auto holder = std::make_unique<StreamRecord>();
  StreamRecord& s = *holder;
  if (IsHttpName(nameOrBlock, mode)) return Fail(kSoundFormatUnknown);
  const auto kind = (mode & kSampleFromMemory) ? SoundSourceKind::kMemory : SoundSourceKind::kDisk;
  s.source.reset(OpenSoundSource(nameOrBlock, kind, blockLength));
  if (!s.source) return Fail(kSoundFileOpen);
  if (!TakeBytes(s)) return Fail(kSoundOutOfMemory);
  OpenedFormat opened{mode, 0};
  if (raw) {
    s.format = StreamFormat::kRaw;
    s.dataLength = s.decodedLength = static_cast<int64_t>(s.bytes.size());
    s.blockAlign = FrameBytesOf(mode);
    s.decoded.assign(kPcmDecodeBytes, 0);
    opened.rate = 44100;
  } else if (!OpenMpegFormat(s, mode, opened) && !OpenWaveFormat(s, mode, opened)) {
    return Fail(kSoundFormatUnknown);
  }
  // A rate no channel can play would also ask for a buffer of any size: the file is refused.
  if (opened.rate < 1 || opened.rate > kMaxChannelFrequency) return Fail(kSoundFormatUnknown);
  const uint32_t streamMode = StreamModeRules(opened.mode);
  // At 44100 Hz 16-bit stereo, one half is 4410 frames of 4 bytes, or 17640 bytes.
  const int halfBytes = opened.rate * kHalfMs / 1000 * FrameBytesOf(streamMode);
  std::unique_ptr<StreamRecord> made = MakeStream(halfBytes, streamMode, opened.rate);
  if (!made) return Fail(kSoundOutOfMemory);
  // The file's state moves into the record that owns the buffer sample.
  made->source = std::move(s.source);
  made->ownBytes = std::move(s.ownBytes);
  // Moving the string can move its characters, so the view is rebuilt over the new owner; memory
  // sources keep viewing the source's own memory.
  made->bytes = made->ownBytes.empty() ? s.bytes : std::string_view(made->ownBytes);
  made->format = s.format;
  made->fill = DecodeFill;
  made->seekTable = std::move(s.seekTable);
  made->mpeg = std::move(s.mpeg);
  made->wave = std::move(s.wave);
  made->cues = std::move(s.cues);
  made->raw = std::move(s.raw);
  made->decoded = std::move(s.decoded);
  made->dataStart = s.dataStart;
  made->dataLength = s.dataLength;
  made->decodedLength = s.decodedLength;
  made->lengthMs = s.lengthMs;
  made->ratio = s.ratio;
  made->blockAlign = s.blockAlign;
  made->fileSource = kind == SoundSourceKind::kDisk;
  made->position = made->dataStart;
  made->sample->name = made->fileSource ? static_cast<const char*>(nameOrBlock) : "";
  // Without a length from the format, it is derived from the PCM size: 1764000 bytes at 4 bytes
  // per frame and 44100 Hz give 10000 ms.
  if (made->lengthMs == 0) {
    const int frameBytes = FrameBytesOf(streamMode);
    made->lengthMs = static_cast<int>(made->decodedLength / frameBytes * 1000 / std::max(1, opened.rate));
  }
  return made.release();
}

// Starts an engine call and rejects only a null stream.
bool Valid(StreamRecord* stream) {
  BeginEngineCall();
  if (stream == nullptr) return SoundFail(kSoundInvalidArgument);
  return true;
}

// Rewinds file streams unless a seek is waiting, which DecodeFill will apply instead. The whole
// buffer sample and the decoded PCM are cleared so nothing from an earlier play is heard.
void ResetForPlay(StreamRecord& s) {
  if (s.pendingByteSeek < 0 && s.pendingTimeSeek < 0 && s.format != StreamFormat::kCaller)
    SeekBytes(s, s.dataStart, true);
  if (s.format != StreamFormat::kCaller && s.pendingByteSeek < 0 && s.pendingTimeSeek < 0) s.timeMs = 0;
  {
    EngineLock lock(Engine().lock);
    void *first = nullptr, *second = nullptr;
    int firstLength = 0, secondLength = 0;
    if (LockSample(s.sample, 0, s.sample->ByteSize(), &first, &second, &firstLength, &secondLength) && first)
      std::memset(first, 0, static_cast<std::size_t>(firstLength));
    UnlockSample(s.sample, first, second, firstLength, secondLength);
  }
  std::fill(s.decoded.begin(), s.decoded.end(), uint8_t{0});
  s.decodedLeft = s.readOffset = 0;
  s.ended = false;
  s.playing = true;
  s.endCountdown = -1;
  s.cues.nextIndex = 0;
  s.nextHalf = 0;
  s.integerTimeMs = static_cast<int>(s.timeMs);
}

// Frees the channel, then marks the stream stopped and unlinks it under the engine lock. The end
// callback runs outside that lock and only if the stream was playing; the time is then reset.
void StopLocked(StreamRecord& s) {
  const bool wasPlaying = s.playing;
  if (s.channel != -1) {
    StopChannel(s.channel);
    SetChannelReserved(s.channel, false);
  }
  {
    EngineLock lock(Engine().lock);
    s.playing = false;
    s.channel = -1;
    if (Linked(s)) Unlink(s);
  }
  s.decodedLeft = s.readOffset = 0;
  if (wasPlaying) CallEnd(s);
  EngineLock lock(Engine().lock);
  s.timeMs = 0;
  s.integerTimeMs = 0;
}

// Refills the half the channel has just left. With halfFrames 4410, a position of 5000 and
// nextHalf 0 refill the first half. Right after PlayStreamEx, position 0 with nextHalf 1 fills the
// second half.
void PollStream(StreamRecord& s, int elapsedMs) {
  if (!s.paused) {
    const int64_t position = GetChannelPosition(s.channel);
    const int64_t halfFrames = s.sample->length / 2;
    if ((position < halfFrames && s.nextHalf == 1) || (position >= halfFrames && s.nextHalf == 0))
      RefillHalf(s);
  }
  if (s.endCountdown > 0) {
    s.endCountdown -= elapsedMs;
    if (s.endCountdown <= 0) {
      s.endCountdown = 0;
      s.ended = true;
    }
  }
}

}  // namespace

// Clearing the raw bit makes the file probe as MPEG or wave.
StreamRecord* OpenStream(const void* nameOrBlock, uint32_t mode, int blockLength) {
  return CreateFileStream(nameOrBlock, mode & ~kSampleRawPcm, blockLength);
}

// Setting the raw bit skips the probe and reads the bytes as PCM at 44100 Hz.
StreamRecord* OpenRawStream(const void* nameOrBlock, uint32_t mode, int blockLength) {
  return CreateFileStream(nameOrBlock, mode | kSampleRawPcm, blockLength);
}

// The caller's fill gets the stream, the half and its length, and the user value; returning false
// starts the end countdown.
StreamRecord* CreateStream(StreamFill fill, int halfBytes, uint32_t mode, int rate, void* userValue) {
  BeginEngineCall();
  if (fill == nullptr) return Fail(kSoundInvalidArgument);
  std::unique_ptr<StreamRecord> made = MakeStream(halfBytes, mode, rate);
  if (!made) return Fail(kSoundOutOfMemory);
  made->fill = fill;
  made->fillUser = userValue;
  made->format = StreamFormat::kCaller;
  return made.release();
}

int PlayStream(int channel, StreamRecord* stream) {
  return PlayStreamEx(channel, stream, -1, -1, -1, nullptr, nullptr);
}

// A stream already playing only restarts its channel if that channel stopped. Otherwise the first
// half is filled before the stream is linked and started, and the poll fills the second half.
int PlayStreamEx(int channel, StreamRecord* stream, int frequency, int volume, int pan,
                 const Vector3* position, const Vector3* velocity) {
  if (!Valid(stream)) return -1;
  StreamState& state = Streams();
  StreamLock lock(state.lock);
  if (!Engine().initialised.load(std::memory_order_acquire) || state.syncUnit == nullptr) {
    SoundFail(kSoundNotInitialised);
    return -1;
  }
  StreamRecord& s = *stream;
  if (s.playing) {
    if (!IsChannelPlaying(s.channel)) PlaySample(s.channel, s.sample);
    return s.channel;
  }
  ResetForPlay(s);
  RefillHalf(s);
  {
    EngineLock engineLock(Engine().lock);
    Link(s);
  }
  const int handle = PlaySampleWithAttributes(channel, s.sample, frequency, volume, pan, position, velocity);
  // StopLocked unlinks the stream and, since `playing` is already true, runs the end callback
  // before the error is recorded.
  if (handle < 0) {
    StopLocked(s);
    SoundFail(kSoundPlayFailed);
    return -1;
  }
  s.channel = handle;
  SetChannelReserved(handle, true);
  // A pause set before playing takes effect on the new channel.
  if (s.paused) SetChannelPaused(handle, true);
  return handle;
}

bool StopStream(StreamRecord* stream) {
  if (!Valid(stream)) return false;
  StreamLock lock(Streams().lock);
  StopLocked(*stream);
  return true;
}

// Clearing the end callback first means freeing never calls it. The record, the buffer sample and
// the stream's DSP units are then deleted.
bool FreeStream(StreamRecord* stream) {
  if (!Valid(stream)) return false;
  {
    StreamLock lock(Streams().lock);
    stream->endCallback = nullptr;
    StopLocked(*stream);
  }
  std::unique_ptr<StreamRecord> owned(stream);
  owned->source.reset();
  owned->wave.codec.reset();
  owned->mpeg.state.reset();
  if (owned->sample) FreeSample(owned->sample);
  for (DspUnit* unit : owned->units) delete unit;
  return true;
}

bool SetStreamEndCallback(StreamRecord* stream, StreamCallback callback, void* userValue) {
  if (!Valid(stream)) return false;
  StreamLock lock(Streams().lock);
  stream->endCallback = callback;
  stream->endUser = userValue;
  return true;
}

bool SetStreamSyncCallback(StreamRecord* stream, StreamCallback callback, void* userValue) {
  if (!Valid(stream)) return false;
  StreamLock lock(Streams().lock);
  EngineLock engineLock(Engine().lock);
  stream->syncCallback = callback;
  stream->syncUser = userValue;
  return true;
}

bool SetStreamPaused(StreamRecord* stream, bool paused) {
  if (!Valid(stream)) return false;
  StreamLock lock(Streams().lock);
  EngineLock engineLock(Engine().lock);
  stream->paused = paused;
  if (stream->channel != -1) SetChannelPaused(stream->channel, paused);
  return true;
}

bool GetStreamPaused(StreamRecord* stream) {
  if (!Valid(stream)) return false;
  StreamLock lock(Streams().lock);
  return stream->paused;
}

bool IsStreamPlaying(StreamRecord* stream) {
  if (!Valid(stream)) return false;
  StreamLock lock(Streams().lock);
  return stream->playing;
}

bool SetStreamBytePosition(StreamRecord* stream, int offset) {
  if (!Valid(stream)) return false;
  StreamLock lock(Streams().lock);
  // The offset is relative to the data start and must lie inside the data.
  if (offset < 0 || offset >= stream->dataLength) return SoundFail(kSoundInvalidArgument);
  stream->pendingByteSeek = stream->dataStart + offset;
  return true;
}

int GetStreamBytePosition(StreamRecord* stream) {
  if (!Valid(stream)) return 0;
  StreamLock lock(Streams().lock);
  return static_cast<int>(stream->position - stream->dataStart);
}

bool SetStreamTimeMs(StreamRecord* stream, int ms) {
  if (!Valid(stream)) return false;
  StreamLock lock(Streams().lock);
  if (ms > stream->lengthMs) return SoundFail(kSoundInvalidArgument);
  stream->pendingTimeSeek = ms;  // a negative value is kept and never acted on
  return true;
}

int GetStreamTimeMs(StreamRecord* stream) {
  if (!Valid(stream)) return 0;
  // Takes only the engine lock, because integerTimeMs is written by the sync unit.
  EngineLock lock(Engine().lock);
  return stream->integerTimeMs;
}

int GetStreamLengthBytes(StreamRecord* stream) {
  if (!Valid(stream)) return 0;
  return static_cast<int>(stream->dataLength);
}

int GetStreamLengthMs(StreamRecord* stream) {
  if (!Valid(stream)) return 0;
  return stream->lengthMs;
}

SampleRecord* GetStreamSample(StreamRecord* stream) {
  if (!Valid(stream)) return nullptr;
  return stream->sample;
}

DspUnit* AddStreamDspUnit(StreamRecord* stream, void* (*callback)(void*, void*, int, void*), int priority,
                          void* userValue) {
  if (!Valid(stream)) return nullptr;
  // Allocation failure is reported as out of memory instead of throwing.
  auto* unit = new (std::nothrow) DspUnit;
  if (unit == nullptr) {
    SoundFail(kSoundOutOfMemory);
    return nullptr;
  }
  unit->callback = callback;
  unit->priority = priority;
  unit->userData = userValue;
  StreamLock lock(Streams().lock);
  // upper_bound places a unit after existing units of equal priority, keeping their insertion
  // order.
  auto at = std::upper_bound(stream->units.begin(), stream->units.end(), priority,
                             [](int p, const DspUnit* u) { return p < u->priority; });
  stream->units.insert(at, unit);
  return unit;
}

// Raises `playing` for the call because DecodeFill loops only while it is set; refused while the
// stream is really playing.
bool DecodeStreamAhead(StreamRecord* stream, void* destination, int bytes) {
  if (!Valid(stream) || destination == nullptr || bytes <= 0) return false;
  StreamLock lock(Streams().lock);
  if (stream->playing) return false;
  stream->playing = true;
  const bool more = stream->fill(stream, destination, bytes, stream->fillUser);
  stream->playing = false;
  return more;
}

// The next link is saved first because StopLocked unlinks the stream it stops.
void PollPlayingStreams(int elapsedMs) {
  StreamState& state = Streams();
  StreamLock lock(state.lock);
  StreamRecord& head = state.head;
  for (StreamRecord* s = head.next; s != &head;) {
    StreamRecord* following = s->next;
    PollStream(*s, elapsedMs);
    if (s->ended) StopLocked(*s);
    s = following;
  }
}

// The sync unit is made once and kept. The polling thread is started only when the output is not
// clocked and no thread exists yet.
bool StartStreamThread() {
  StreamState& state = Streams();
  StreamLock lock(state.lock);
  if (state.syncUnit == nullptr) {
    state.syncUnit = CreateDspUnit(SyncUnitCallback, kStreamSyncUnitPriority, nullptr);
    if (state.syncUnit == nullptr) return false;
    SetDspUnitActive(state.syncUnit, true);
  }
  if (!Engine().outputClocked && !state.thread) {
    state.thread = CreateEngineThread(
        [](EngineThread& self) {
          while (!self.StopRequested()) {
            PollPlayingStreams(kThreadPollMs);
            SleepMs(kThreadPollMs);
          }
        },
        kPriorityHighest);
  }
  return true;
}

// The thread is taken out and stopped outside the stream lock, so its PollPlayingStreams can still
// take that lock meanwhile. Each StopLocked unlinks the head's next stream, which ends the loop.
void StopStreamThread() {
  StreamState& state = Streams();
  std::unique_ptr<EngineThread> thread;
  {
    StreamLock lock(state.lock);
    thread = std::move(state.thread);
  }
  if (thread) thread->Stop();
  StreamLock lock(state.lock);
  if (state.syncUnit != nullptr) FreeDspUnit(state.syncUnit);
  state.syncUnit = nullptr;
  StreamRecord& head = state.head;
  while (head.next != &head) StopLocked(*head.next);
}

}  // namespace qm::audio
