// One frame through the decoder: header, body copy, CRC skip, then the layer's own decoding.
#include <algorithm>
#include <cstring>

#include "audio/mpeg/mpeg_internal.h"

namespace qm::audio {

bool DecodeMpegFrame(MpegDecoderState& state, std::span<const std::uint8_t> frame,
                     std::span<std::int16_t> output, std::size_t& bytesProduced) {
  bytesProduced = 0;
  if (state.bodySize == 0) {
    if (frame.size() < 4 || !ParseMpegHeader(state, frame.data(), nullptr, nullptr, nullptr)) return false;
  }
  const int bodySize = state.bodySize;
  state.previousBodySize = bodySize;
  state.bodySize = 0;  // the next frame's header must be parsed again
  // The body behind the header. The reader ends at the bytes given, so a frame cut short reads
  // zeros past them and marks its data bad; the zero guard bytes serve the reader's look-ahead.
  const std::size_t available =
      frame.size() > 4 ? std::min(frame.size() - 4, static_cast<std::size_t>(bodySize)) : 0;
  std::memcpy(state.body.data(), frame.data() + 4, available);
  std::memset(state.body.data() + available, 0, kMpegBufferGuard);
  mpeg::BitReader reader(state.body.data(), 0, available * 8);
  if (state.header.crcPresent) reader.Read(16);
  if (output.size() < kMpegMaxFrameSamples) return true;
  const int samples = state.header.layer == 2 ? mpeg::DecodeLayer2(state, reader, output.data())
                                              : mpeg::DecodeLayer3(state, reader, output.data());
  bytesProduced = static_cast<std::size_t>(samples) * 2;
  return true;
}

}  // namespace qm::audio
