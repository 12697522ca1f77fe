// Layer III side information (ISO/IEC 11172-3 2.4.1.7, ISO/IEC 13818-3 2.4.1.7).
#include <algorithm>

#include "audio/mpeg/mpeg_layer3_internal.h"
#include "audio/mpeg/mpeg_tables.h"

namespace qm::audio::mpeg {
namespace {

// Where regions 1 and 2 of the big values start. Window-switched granules have no region 2;
// their region 1 starts at the fourth short band for short blocks (value 36, or 72 at 8 kHz, as
// the encoders write it) and at the ninth long band otherwise (36 for MPEG-1, 54 for the lower
// rates, 108 at 8 kHz).
void SetRegions(const MpegFrameHeader& h, GranuleChannel& gc, int region0Count, int region1Count) {
  const auto& bands = Bands(h.rateIndex).longBands;
  if (gc.windowSwitching) {
    gc.region1Start = gc.blockType == 2 ? 3 * Bands(h.rateIndex).shortBands[3] : bands[8];
    gc.region2Start = 576;
  } else {
    gc.region1Start = bands[static_cast<std::size_t>(std::min(region0Count + 1, 22))];
    gc.region2Start = bands[static_cast<std::size_t>(std::min(region0Count + region1Count + 2, 22))];
  }
  const int bigEnd = gc.bigValues * 2;
  gc.region1Start = std::min(gc.region1Start, bigEnd);
  gc.region2Start = std::min(gc.region2Start, bigEnd);
}

bool ReadGranuleChannel(const MpegFrameHeader& h, BitReader& reader, GranuleChannel& gc) {
  gc.part23Length = static_cast<int>(reader.Read(12));
  gc.bigValues = static_cast<int>(reader.Read(9));
  gc.globalGain = static_cast<int>(reader.Read(8));
  gc.scalefacCompress = static_cast<int>(reader.Read(h.lsf ? 9 : 4));
  gc.windowSwitching = reader.ReadBit();
  int region0Count = 0, region1Count = 0;
  if (gc.windowSwitching) {
    gc.blockType = static_cast<int>(reader.Read(2));
    gc.mixed = reader.ReadBit();
    for (int r = 0; r < 2; ++r) gc.tableSelect[r] = static_cast<int>(reader.Read(5));
    for (int w = 0; w < 3; ++w) gc.subblockGain[w] = static_cast<int>(reader.Read(3));
  } else {
    for (int r = 0; r < 3; ++r) gc.tableSelect[r] = static_cast<int>(reader.Read(5));
    region0Count = static_cast<int>(reader.Read(4));
    region1Count = static_cast<int>(reader.Read(3));
  }
  gc.preflag = h.lsf ? false : reader.ReadBit();
  gc.scalefacScale = static_cast<int>(reader.Read(1));
  gc.count1Table = static_cast<int>(reader.Read(1));
  if (gc.bigValues > 288) return false;
  if (gc.windowSwitching && gc.blockType == 0) return false;
  SetRegions(h, gc, region0Count, region1Count);
  return true;
}

}  // namespace

bool ReadSideInfo(const MpegFrameHeader& h, BitReader& reader, SideInfo& side) {
  side.granules = h.lsf ? 1 : 2;
  if (h.lsf) {
    side.mainDataBegin = static_cast<int>(reader.Read(8));
    reader.Read(h.channels == 1 ? 1 : 2);
  } else {
    side.mainDataBegin = static_cast<int>(reader.Read(9));
    reader.Read(h.channels == 1 ? 5 : 3);
    for (int ch = 0; ch < h.channels; ++ch) {
      for (int band = 0; band < 4; ++band) side.scfsi[ch][band] = static_cast<int>(reader.Read(1));
    }
  }
  bool accepted = true;
  for (int gr = 0; gr < side.granules; ++gr) {
    for (int ch = 0; ch < h.channels; ++ch) accepted &= ReadGranuleChannel(h, reader, side.channel[gr][ch]);
  }
  return accepted && !reader.Bad();
}

}  // namespace qm::audio::mpeg
