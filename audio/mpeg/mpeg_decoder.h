// Our own MPEG audio decoder: MPEG-1, MPEG-2 lower sampling frequencies and MPEG-2.5, layers II
// and III, to 16-bit PCM at the stream's own rate. It decodes one whole frame at a time from
// memory; a state carries what runs from frame to frame (the fixed layer, the layer III look-back,
// the overlap and the synthesis history), so one state decodes one stream, frames in order.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm::audio {

// The largest frame body: layer II at 8 kHz and 160 kbit/s (144,000 x 160 / 8,000 + 1 - 4).
inline constexpr int kMpegMaxBodySize = 2877;
// Layer III main data may begin up to 511 bytes before the frame's own.
inline constexpr int kMpegLookBack = 512;
// The most samples (both channels together) one frame produces: 1,152 per channel.
inline constexpr std::size_t kMpegMaxFrameSamples = 2304;
inline constexpr std::size_t kMpegMaxFrameBytes = kMpegMaxFrameSamples * 2;

struct MpegFrameHeader {
  int channels = 0;          // 1 or 2
  int jointStereoBound = 0;  // layer II: subbands coded per channel
  int subbandLimit = 0;      // layer II
  int allocationTable = 0;   // layer II: 0..3 MPEG-1 tables a-d, 4 the lower-rate table
  bool lsf = false;          // MPEG-2 or MPEG-2.5
  bool mpeg25 = false;
  int layer = 0;
  bool crcPresent = false;
  int bitrateIndex = 0;
  int rateIndex = 0;  // 0..8 into the nine sampling rates
  int padding = 0;
  int privateBit = 0;
  int mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int modeExtension = 0;
  int copyright = 0;
  int original = 0;
  int emphasis = 0;
  int bodySize = 0;
};

// Bytes kept after the frame data so that the bit reader may look ahead without bounds checks.
inline constexpr int kMpegBufferGuard = 8;

struct MpegDecoderState {
  int bodySize = 0;           // of the parsed header; 0 = none parsed since the last decode
  int previousBodySize = -1;  // of the last decoded frame; -1 = none
  MpegFrameHeader header;
  std::uint32_t lastHeader = 0;
  int fixedLayer = 0;                   // 0 until the first header of layer II or III
  std::int64_t exactDecodedLength = 0;  // set by the file layer after a full scan
  // The current frame's body, and the layer III main data: up to 511 bytes kept from earlier
  // frames (ending at kMpegLookBack) followed by this frame's.
  std::array<std::uint8_t, kMpegMaxBodySize + kMpegBufferGuard> body{};
  std::array<std::uint8_t, kMpegLookBack + kMpegMaxBodySize + kMpegBufferGuard> mainData{};
  int reservoirBytes = 0;  // valid bytes of earlier main data before kMpegLookBack
  // Synthesis history: per channel 16 time slots of the 64 matrixing outputs.
  alignas(32) std::array<std::array<std::array<float, 64>, 16>, 2> synthesis{};
  int synthesisOffset = 1;  // the newest slot; stepped down by one per time slot
  // Layer III: the overlap of each channel's 32 subbands, and the granule's working values.
  alignas(32) std::array<std::array<std::array<float, 18>, 32>, 2> overlap{};
  alignas(32) std::array<std::array<float, 576>, 2> spectrum{};
  alignas(32) std::array<std::array<std::array<float, 32>, 18>, 2> hybridOutput{};
};

// Builds the constant tables (they are also built by the first decode that needs them).
void InitMpegDecoderTables();

// Parses the 4 header bytes into the state; true when accepted. `rate`, `channels` and
// `bodySize` may be null.
bool ParseMpegHeader(MpegDecoderState& state, const std::uint8_t* header, int* rate, int* channels,
                     int* bodySize);

// Decodes one frame (the bytes from its header on) into `output`, which must hold
// kMpegMaxFrameSamples; `bytesProduced` gets the bytes written (stereo interleaved). False only
// when no header was parsed and the one at the start of `frame` is refused. Bytes missing from
// the end of a short `frame` read as zeros and mark the data bad, never outside `frame`.
bool DecodeMpegFrame(MpegDecoderState& state, std::span<const std::uint8_t> frame,
                     std::span<std::int16_t> output, std::size_t& bytesProduced);

}  // namespace qm::audio
