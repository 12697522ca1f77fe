// MPEG audio files: leading tags skipped, MPEG data inside a RIFF file unwrapped, the first frame
// found and confirmed, the decoded length estimated or counted (with a seek table of frame
// offsets), and the data decoded frame by frame into a caller's buffer. Works on the file's bytes
// in memory; the sound engine's loaders hand them over.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "audio/mpeg/mpeg_decoder.h"

namespace qm::audio {

// The error number that a file which is not MPEG audio (or is damaged before its first frames)
// gives the sound commands.
inline constexpr int kMpegNotAudioError = 10;
// How many byte offsets from the data start the frame search tries.
inline constexpr std::size_t kMpegFrameSearchSpan = 256;
// The largest frame the file layer reports to streams.
inline constexpr int kMpegLargestFrameSize = 5000;

// One offset per frame, counted from the first frame.
struct MpegSeekTable {
  std::vector<std::uint32_t> offsets;
};

struct MpegSource {
  std::unique_ptr<MpegDecoderState> state;
  int rate = 0;
  int channels = 0;
  std::size_t dataStart = 0;   // of the first frame, in the file
  std::size_t dataLength = 0;  // bytes of MPEG data from the data start
  int frameSize = 0;           // header and body of the first frames, rounded up to even
  std::size_t bytesPerFrame = 0;
  std::int64_t decodedLength = 0;  // bytes of 16-bit output
  std::int64_t lengthMilliseconds = 0;
};

// Opens MPEG audio in `file`. With `accurate`, every frame is counted (into `seekTable` when
// given); otherwise the length is estimated from the first frame. False, with `error` set to
// kMpegNotAudioError, when no confirmed frame lies within kMpegFrameSearchSpan bytes of the data
// start or the first frame does not decode.
bool OpenMpegSource(std::string_view file, bool accurate, MpegSource& source, MpegSeekTable* seekTable,
                    int& error);

// Counts the frames from the start of `data` (headers parsed alone, each by a fresh state) up to
// the first that does not parse or does not fit in `data`; gives frames x `bytesPerFrame`.
std::int64_t ScanMpegFrames(std::string_view data, std::size_t bytesPerFrame, MpegSeekTable* seekTable);

// Decodes the source's data from its first frame into `output` (16-bit samples, interleaved for
// stereo), frame after frame until a header does not parse, a frame does not fit in the data, or
// its output would not fit in what is left of `output`. Gives the samples written.
std::size_t DecodeMpegData(MpegSource& source, std::string_view file, std::span<std::int16_t> output);

}  // namespace qm::audio
