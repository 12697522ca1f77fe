// Frame header parsing: which frames the decoder takes, and the size of their bodies.
#include <algorithm>

#include "audio/mpeg/mpeg_decoder.h"
#include "audio/mpeg/mpeg_tables.h"

namespace qm::audio {
namespace {

// The layer II allocation table by rate and bitrate per channel (ISO/IEC 11172-3 annex B.2);
// every lower-rate stream uses the table of ISO/IEC 13818-3.
int ChooseAllocationTable(const MpegFrameHeader& h, int bitrate) {
  if (h.lsf) return 4;
  const int perChannel = bitrate / h.channels;
  const int rate = mpeg::kSampleRates[static_cast<std::size_t>(h.rateIndex)];
  if (perChannel <= 48) return rate == 32000 ? 3 : 2;
  if (perChannel <= 80) return 0;
  return rate == 48000 ? 0 : 1;
}

}  // namespace

void InitMpegDecoderTables() { mpeg::Tables(); }

bool ParseMpegHeader(MpegDecoderState& state, const std::uint8_t* bytes, int* rate, int* channels,
                     int* bodySize) {
  const std::uint32_t word = (static_cast<std::uint32_t>(bytes[0]) << 24) |
                             (static_cast<std::uint32_t>(bytes[1]) << 16) |
                             (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
  if (bytes[0] != 0xFF) return false;
  MpegFrameHeader h;
  const bool versionBit = (word >> 20) & 1;
  h.mpeg25 = !versionBit;
  h.lsf = !versionBit || !((word >> 19) & 1);
  h.layer = 4 - static_cast<int>((word >> 17) & 3);
  if (h.layer != 2 && h.layer != 3) return false;
  // The first header past the layer test fixes the stream's layer.
  if (state.fixedLayer == 0) state.fixedLayer = h.layer;
  if (h.layer != state.fixedLayer) return false;
  const int frequency = static_cast<int>((word >> 10) & 3);
  if (frequency == 3) return false;
  h.rateIndex = frequency + (h.mpeg25 ? 6 : h.lsf ? 3 : 0);
  h.crcPresent = !((word >> 16) & 1);
  h.bitrateIndex = static_cast<int>((word >> 12) & 15);
  h.padding = static_cast<int>((word >> 9) & 1);
  h.privateBit = static_cast<int>((word >> 8) & 1);
  h.mode = static_cast<int>((word >> 6) & 3);
  h.modeExtension = static_cast<int>((word >> 4) & 3);
  h.copyright = static_cast<int>((word >> 3) & 1);
  h.original = static_cast<int>((word >> 2) & 1);
  h.emphasis = static_cast<int>(word & 3);
  h.channels = h.mode == 3 ? 1 : 2;
  if (h.bitrateIndex == 0) return false;  // free format
  const int bitrate = mpeg::BitrateKbps(h.lsf, h.layer, h.bitrateIndex);
  const int sampleRate = mpeg::kSampleRates[static_cast<std::size_t>(h.rateIndex)];
  const int divisor = (h.layer == 3 && h.lsf) ? sampleRate * 2 : sampleRate;
  h.bodySize = 144000 * bitrate / divisor + h.padding - 4;
  if (h.bodySize <= 15) return false;  // also bitrate index 15, whose table value is 0
  if (h.layer == 2) {
    h.allocationTable = ChooseAllocationTable(h, bitrate);
    h.subbandLimit = mpeg::Layer2AllocationTable(h.allocationTable).subbandLimit;
    h.jointStereoBound = h.mode == 1 ? std::min(4 * h.modeExtension + 4, h.subbandLimit) : h.subbandLimit;
  }
  state.header = h;
  state.bodySize = h.bodySize;
  state.lastHeader = word;
  if (rate) *rate = sampleRate;
  if (channels) *channels = h.channels;
  if (bodySize) *bodySize = h.bodySize;
  return true;
}

}  // namespace qm::audio
