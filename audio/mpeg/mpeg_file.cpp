// Opening MPEG audio files: tags, RIFF unwrapping, the frame search, the test decode and the length.
#include "audio/mpeg/mpeg_file.h"

#include <algorithm>
#include <array>

#include "platform/byte_reader.h"

namespace qm::audio {
namespace {

const std::uint8_t* Bytes(std::string_view data, std::size_t at) {
  return reinterpret_cast<const std::uint8_t*>(data.data()) + at;
}

// The offset behind a chain of ID3v2 tags starting at 0: each is a 10-byte header whose last four
// bytes give the size in 7-bit groups, most significant first.
std::size_t SkipId3Tags(std::string_view file) {
  std::size_t at = 0;
  while (at + 10 <= file.size() && file.substr(at, 3) == "ID3") {
    std::uint32_t size = 0;
    for (std::size_t i = 6; i < 10; ++i)
      size = (size << 7) | (static_cast<std::uint8_t>(file[at + i]) & 0x7F);
    at += 10 + size;
  }
  return at;
}

// For a RIFF WAVE file: the offset and size of its "data" chunk (the size cut to the bytes there).
bool FindRiffData(std::string_view file, std::size_t& start, std::size_t& length) {
  platform::ByteReader reader(file);
  if (reader.Bytes(4) != "RIFF") return false;
  reader.U32();
  if (reader.Bytes(4) != "WAVE") return false;
  while (reader.BytesLeft() >= 8) {
    const std::string_view id = reader.Bytes(4);
    const std::uint32_t size = reader.U32();
    if (id == "data") {
      start = reader.Position();
      length = std::min<std::size_t>(size, reader.BytesLeft());
      return true;
    }
    if (!reader.Skip(static_cast<std::size_t>(size) + (size & 1))) return false;
  }
  return false;
}

// Where the MPEG data lies: behind a 128-byte "TAG" block or ID3v2 tags, inside a RIFF file's
// "data" chunk, or the whole file. A length of 0 means up to the end of the file.
void LocateData(std::string_view file, std::size_t& start, std::size_t& length) {
  start = length = 0;
  if (file.substr(0, 3) == "TAG") {
    start = 128;
  } else if (file.substr(0, 3) == "ID3") {
    start = SkipId3Tags(file);
  } else {
    FindRiffData(file, start, length);
  }
}

// Tries up to kMpegFrameSearchSpan offsets from the data start for a header that the header
// just behind its frame confirms. Each candidate is parsed by a fresh state and an unconfirmed one
// is passed over, so a stray header in the bytes before the first frame neither fixes the wrong
// layer nor refuses the file.
bool FindFirstFrame(std::string_view data, MpegSource& source, std::size_t& offset) {
  for (std::size_t at = 0; at < kMpegFrameSearchSpan && at + 4 <= data.size(); ++at) {
    auto state = std::make_unique<MpegDecoderState>();
    int body = 0;
    if (!ParseMpegHeader(*state, Bytes(data, at), &source.rate, &source.channels, &body)) continue;
    const std::size_t next = at + 4 + static_cast<std::size_t>(body);
    if (next + 4 > data.size() ||
        !ParseMpegHeader(*state, Bytes(data, next), &source.rate, &source.channels, &body)) {
      continue;
    }
    source.frameSize = body + 4;
    source.state = std::move(state);
    offset = at;
    return true;
  }
  return false;
}

// A fresh decoder state for the stream, its layer fixed.
std::unique_ptr<MpegDecoderState> FreshState(int layer) {
  auto state = std::make_unique<MpegDecoderState>();
  state->fixedLayer = layer;
  state->previousBodySize = -1;
  state->synthesisOffset = 1;
  return state;
}

// The bytes of 16-bit output one frame of the parsed header gives: 1,152 samples per channel, 576
// for a layer III frame at the lower rates (one granule).
std::size_t FrameOutputBytes(const MpegFrameHeader& header) {
  const std::size_t samples = header.layer == 3 && header.lsf ? 576 : 1152;
  return samples * 2 * static_cast<std::size_t>(header.channels);
}

// Decodes the first frame alone for the bytes one frame gives. A layer III frame whose data lies
// in earlier frames (a file cut from a longer stream) gives none: then the header tells, so that
// such a file's length is not under-counted and its frames all fit in its sample.
bool TestDecode(std::string_view data, MpegSource& source) {
  auto state = FreshState(source.state->fixedLayer);
  int body = 0;
  if (!ParseMpegHeader(*state, Bytes(data, 0), nullptr, nullptr, &body)) return false;
  std::array<std::int16_t, kMpegMaxFrameSamples> scratch{};
  std::size_t produced = 0;
  const std::size_t size = std::min(data.size(), static_cast<std::size_t>(body) + 4);
  if (!DecodeMpegFrame(*state, {Bytes(data, 0), size}, scratch, produced)) return false;
  source.bytesPerFrame = produced ? produced : FrameOutputBytes(state->header);
  return true;
}

}  // namespace

bool OpenMpegSource(std::string_view file, bool accurate, MpegSource& source, MpegSeekTable* seekTable,
                    int& error) {
  source = MpegSource{};
  LocateData(file, source.dataStart, source.dataLength);
  if (source.dataStart >= file.size()) {
    error = kMpegNotAudioError;
    return false;
  }
  const std::size_t limit = source.dataLength ? source.dataStart + source.dataLength : file.size();
  std::size_t offset = 0;
  if (!FindFirstFrame(file.substr(source.dataStart, limit - source.dataStart), source, offset)) {
    source.state.reset();
    error = kMpegNotAudioError;
    return false;
  }
  source.dataStart += offset;
  source.dataLength = limit - source.dataStart;
  const std::string_view data = file.substr(source.dataStart, source.dataLength);
  const int layer = source.state->fixedLayer;
  if (!TestDecode(data, source)) {
    source.state.reset();
    error = kMpegNotAudioError;
    return false;
  }
  // The state that decodes the stream starts afresh: the test decode's history is not the stream's.
  source.state = FreshState(layer);
  source.frameSize += source.frameSize & 1;
  if (accurate) {
    source.decodedLength = ScanMpegFrames(data, source.bytesPerFrame, seekTable);
    source.state->exactDecodedLength = source.decodedLength;
  } else {
    source.decodedLength =
        static_cast<std::int64_t>(static_cast<double>(source.bytesPerFrame) / source.frameSize *
                                  static_cast<double>(source.dataLength));
  }
  source.lengthMilliseconds = static_cast<std::int64_t>(static_cast<double>(source.decodedLength) / 2 /
                                                        source.channels / source.rate * 1000.0);
  return true;
}

std::int64_t ScanMpegFrames(std::string_view data, std::size_t bytesPerFrame, MpegSeekTable* seekTable) {
  if (seekTable) seekTable->offsets.clear();
  std::int64_t total = 0;
  std::size_t at = 0;
  while (at + 4 <= data.size()) {
    MpegDecoderState state;
    int body = 0;
    if (!ParseMpegHeader(state, Bytes(data, at), nullptr, nullptr, &body)) break;
    if (at + 4 + static_cast<std::size_t>(body) > data.size()) break;  // a frame cut off by the end
    if (seekTable) seekTable->offsets.push_back(static_cast<std::uint32_t>(at));
    total += static_cast<std::int64_t>(bytesPerFrame);
    at += 4 + static_cast<std::size_t>(body);
  }
  return total;
}

std::size_t DecodeMpegData(MpegSource& source, std::string_view file, std::span<std::int16_t> output) {
  if (!source.state || source.dataStart > file.size()) return 0;
  const std::string_view data = file.substr(source.dataStart, source.dataLength);
  MpegDecoderState& state = *source.state;
  std::array<std::int16_t, kMpegMaxFrameSamples> frame{};
  std::size_t written = 0, at = 0;
  while (at + 4 <= data.size()) {
    int body = 0;
    if (!ParseMpegHeader(state, Bytes(data, at), nullptr, nullptr, &body)) break;
    const std::size_t size = 4 + static_cast<std::size_t>(body);
    if (at + size > data.size()) break;  // a frame cut off by the end of the data
    std::size_t produced = 0;
    DecodeMpegFrame(state, {Bytes(data, at), size}, frame, produced);
    const std::size_t samples = produced / 2;
    if (samples > output.size() - written) break;  // its output would not fit
    std::copy_n(frame.begin(), samples, output.begin() + static_cast<std::ptrdiff_t>(written));
    written += samples;
    at += size;
  }
  return written;
}

}  // namespace qm::audio
