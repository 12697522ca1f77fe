// The records layer III's files share: side information and the scale factors of one granule.
#pragma once
#include <cstdint>

#include "audio/mpeg/mpeg_internal.h"

namespace qm::audio::mpeg {

struct GranuleChannel {
  int part23Length = 0;
  int bigValues = 0;
  int globalGain = 0;
  int scalefacCompress = 0;
  bool windowSwitching = false;
  int blockType = 0;
  bool mixed = false;
  int tableSelect[3] = {};
  int subblockGain[3] = {};
  int region1Start = 0;  // in values
  int region2Start = 0;
  bool preflag = false;
  int scalefacScale = 0;
  int count1Table = 0;

  bool ShortBlocks() const { return windowSwitching && blockType == 2; }
};

struct SideInfo {
  int mainDataBegin = 0;
  int scfsi[2][4] = {};
  int granules = 0;
  GranuleChannel channel[2][2];  // [granule][channel]
};

struct ScaleFactors {
  std::uint8_t longBands[22] = {};
  std::uint8_t shortBands[13][3] = {};
  // The largest value each band's field can hold (LSF intensity positions: that value is illegal).
  std::uint8_t longLimit[22] = {};
  std::uint8_t shortLimit[13] = {};
  int intensityScale = 0;
};

// Reads the side information; false when the frame is refused (big_values above 288, or window
// switching with block type 0).
bool ReadSideInfo(const MpegFrameHeader& header, BitReader& reader, SideInfo& side);

// Alias reduction, IMDCT with overlap-add and frequency inversion of one channel's granule into
// `output` (18 time slots of 32 subbands). `nonZero` bounds the non-zero values of `spectrum`.
void HybridSynthesis(const GranuleChannel& gc, int rateIndex, float* spectrum, int nonZero,
                     std::array<std::array<float, 18>, 32>& overlap,
                     std::array<std::array<float, 32>, 18>& output);

}  // namespace qm::audio::mpeg
