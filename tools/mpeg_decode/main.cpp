// mpeg_decode: decodes an MPEG audio file (layer II or III) with our decoder, frame after frame
// from the first header, to raw 16-bit little-endian PCM, for comparisons and the benchmark.
//   mpeg_decode FILE [OUT.raw]     (no OUT: decode only, and print a checksum of the samples)
//   mpeg_decode --load FILE        (a whole load as a sample load does it, and its wall time)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/mpeg/mpeg_decoder.h"
#include "audio/mpeg/mpeg_file.h"
#include "platform/byte_reader.h"
#include "platform/file_system.h"

namespace {

constexpr std::size_t kFileLimit = std::size_t{1} << 30;

// The offset of the first header that the header behind it confirms, or npos.
std::size_t FindFirstFrame(const std::string& bytes) {
  for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
    qm::audio::MpegDecoderState probe;
    int body = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (!qm::audio::ParseMpegHeader(probe, data + at, nullptr, nullptr, &body)) continue;
    const std::size_t next = at + 4 + static_cast<std::size_t>(body);
    if (next + 4 > bytes.size() || qm::audio::ParseMpegHeader(probe, data + next, nullptr, nullptr, nullptr))
      return at;
  }
  return std::string::npos;
}

// Reads the file, opens it with the exact frame count and decodes it into one buffer, timed.
int Load(const char* path) {
  const auto start = std::chrono::steady_clock::now();
  const qm::platform::FileBytes file = qm::platform::ReadWholeFile(path, kFileLimit);
  if (!file.Ok()) {
    std::fprintf(stderr, "%s: %s\n", path, qm::platform::DescribeReadFailure(file, kFileLimit).c_str());
    return 1;
  }
  qm::audio::MpegSource source;
  int error = 0;
  if (!qm::audio::OpenMpegSource(file.bytes, true, source, nullptr, error)) {
    std::fprintf(stderr, "%s: not MPEG audio (error %d)\n", path, error);
    return 1;
  }
  std::vector<std::int16_t> samples(static_cast<std::size_t>(source.decodedLength / 2));
  const std::size_t written = qm::audio::DecodeMpegData(source, file.bytes, samples);
  const auto milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("load of %s: %zu samples (%lld ms of sound) in %.1f ms wall time\n", path, written,
              static_cast<long long>(source.lengthMilliseconds), milliseconds);
  return 0;
}

}  // namespace

// The file read a chunk at a time into one buffer, as a player reads it: frames are decoded from
// the buffer while a whole frame is there.
class ChunkedFile {
 public:
  explicit ChunkedFile(std::string path) : path_(std::move(path)), size_(qm::platform::FileSizeOf(path_)) {}
  bool Ok() const { return size_ >= 0; }
  // Keeps the bytes from `from` on and appends the next chunk; false at the end of the file.
  bool Refill(std::size_t from) {
    bytes_.erase(0, from);
    if (offset_ >= static_cast<std::uint64_t>(size_)) return false;
    const std::size_t length = static_cast<std::size_t>(
        std::min<std::uint64_t>(kChunk, static_cast<std::uint64_t>(size_) - offset_));
    const qm::platform::FileBytes chunk = qm::platform::ReadFileRange(path_, offset_, length);
    if (!chunk.Ok()) return false;
    bytes_ += chunk.bytes;
    offset_ += length;
    return true;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 16;
  std::string path_;
  std::int64_t size_;
  std::uint64_t offset_ = 0;
  std::string bytes_;
};

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--load") return Load(argv[2]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: mpeg_decode FILE [OUT.raw]\n");
    return 2;
  }
  ChunkedFile file(argv[1]);
  if (!file.Ok()) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  std::FILE* out = argc > 2 ? std::fopen(argv[2], "wb") : nullptr;
  if (argc > 2 && !out) {
    std::perror(argv[2]);
    return 1;
  }
  file.Refill(0);
  std::size_t at = FindFirstFrame(file.Bytes());
  if (at == std::string::npos) {
    std::fprintf(stderr, "%s: no MPEG audio frame found in its first 64 KB\n", argv[1]);
    return 1;
  }
  auto state = std::make_unique<qm::audio::MpegDecoderState>();
  std::vector<std::int16_t> pcm(qm::audio::kMpegMaxFrameSamples);
  // A sum of the samples, to compare two decodes (cheap enough not to weigh on the timing).
  std::uint64_t checksum = 0, frames = 0, produced = 0;
  int body = 0;
  for (;;) {
    if (file.Bytes().size() - at < static_cast<std::size_t>(qm::audio::kMpegMaxBodySize) + 4 &&
        file.Refill(at))
      at = 0;
    const std::string& bytes = file.Bytes();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (at + 4 > bytes.size() || !qm::audio::ParseMpegHeader(*state, data + at, nullptr, nullptr, &body))
      break;
    const std::size_t size = std::min(bytes.size() - at, static_cast<std::size_t>(body) + 4);
    std::size_t written = 0;
    qm::audio::DecodeMpegFrame(*state, {data + at, size}, pcm, written);
    if (out) std::fwrite(pcm.data(), 1, written, out);
    for (std::size_t i = 0; i < written / 2; ++i) checksum += static_cast<std::uint16_t>(pcm[i]) * (i + 1);
    produced += written;
    ++frames;
    at += static_cast<std::size_t>(body) + 4;
  }
  if (out) std::fclose(out);
  std::printf("frames %llu bytes %llu checksum %016llx\n", static_cast<unsigned long long>(frames),
              static_cast<unsigned long long>(produced), static_cast<unsigned long long>(checksum));
  return 0;
}
