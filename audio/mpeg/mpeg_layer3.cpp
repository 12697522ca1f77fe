// Layer III main data: scale factors, Huffman decoding and requantisation per granule and channel,
// then stereo processing, the hybrid filter bank and synthesis. The main data runs on from the
// kept bytes of earlier frames (the look-back) into this frame's.
#include <algorithm>
#include <cstring>

#include "audio/mpeg/mpeg_layer3_internal.h"
#include "audio/mpeg/mpeg_tables.h"

namespace qm::audio::mpeg {
namespace {

// The widths come from scalefac_compress: slen1 for the lower bands and slen2 for the upper. For
// mixed blocks, the 8 long bands are read first and the short bands start at band 3.
void ReadMpeg1ScaleFactors(const GranuleChannel& gc, const int* scfsi, int granule, BitReader& reader,
                           ScaleFactors& sf) {
  const int slen1 = kSlen1[static_cast<std::size_t>(gc.scalefacCompress)];
  const int slen2 = kSlen2[static_cast<std::size_t>(gc.scalefacCompress)];
  if (gc.ShortBlocks()) {
    int firstShort = 0;
    if (gc.mixed) {
      for (int sfb = 0; sfb < 8; ++sfb) sf.longBands[sfb] = static_cast<std::uint8_t>(reader.Read(slen1));
      firstShort = 3;
    }
    for (int sfb = firstShort; sfb < 12; ++sfb) {
      for (int w = 0; w < 3; ++w)
        sf.shortBands[sfb][w] = static_cast<std::uint8_t>(reader.Read(sfb < 6 ? slen1 : slen2));
    }
    for (int w = 0; w < 3; ++w) sf.shortBands[12][w] = 0;
    return;
  }
  // Scale-factor selection: granule 1 may reuse granule 0's values band group by band group.
  static constexpr int kGroupEnds[4] = {6, 11, 16, 21};
  int sfb = 0;
  for (int group = 0; group < 4; ++group) {
    const bool reuse = granule == 1 && scfsi[group];
    for (; sfb < kGroupEnds[group]; ++sfb) {
      if (!reuse) sf.longBands[sfb] = static_cast<std::uint8_t>(reader.Read(group < 2 ? slen1 : slen2));
    }
  }
  sf.longBands[21] = 0;
}

// The field widths and partition table of an LSF scalefac_compress (ISO/IEC 13818-3 2.4.3.2).
struct LsfLayout {
  int slen[4] = {};
  int table = 0;
  bool preflag = false;
};

// The low bit of scalefac_compress for an intensity-coded right channel is the intensity scale,
// hence the shift. For example, c = 100 gives slen {2, 4, 4, 0} with table 3. Without intensity,
// compress 85 gives {1, 0, 1, 1} with table 0. Only values from 500 up set preflag.
LsfLayout LsfLayoutOf(int compress, bool intensityRight) {
  LsfLayout l;
  if (intensityRight) {
    int c = compress >> 1;
    if (c < 180) {
      l = {{c / 36, (c % 36) / 6, (c % 36) % 6, 0}, 3, false};
    } else if (c < 244) {
      c -= 180;
      l = {{(c % 64) >> 4, (c % 16) >> 2, c % 4, 0}, 4, false};
    } else {
      c -= 244;
      l = {{c / 3, c % 3, 0, 0}, 5, false};
    }
    return l;
  }
  if (compress < 400) {
    l = {{(compress >> 4) / 5, (compress >> 4) % 5, (compress & 15) >> 2, compress & 3}, 0, false};
  } else if (compress < 500) {
    const int c = compress - 400;
    l = {{(c >> 2) / 5, (c >> 2) % 5, c & 3, 0}, 1, false};
  } else {
    const int c = compress - 500;
    l = {{c / 3, c % 3, 0, 0}, 2, true};
  }
  return l;
}

// The partition table is indexed by block kind: 0 for long, 1 for short and 2 for mixed. Each
// value's limit is the all-ones value of its width, which the stereo stage takes as the "no
// intensity" position.
void ReadLsfScaleFactors(GranuleChannel& gc, bool intensityRight, BitReader& reader, ScaleFactors& sf) {
  const LsfLayout layout = LsfLayoutOf(gc.scalefacCompress, intensityRight);
  gc.preflag = layout.preflag;
  sf.intensityScale = gc.scalefacCompress & 1;
  const int blockKind = gc.ShortBlocks() ? (gc.mixed ? 2 : 1) : 0;
  const auto& sizes =
      kLsfPartitionSizes[static_cast<std::size_t>(layout.table)][static_cast<std::size_t>(blockKind)];
  // The values in order: long bands first (all 21, or 6 for mixed blocks), then short bands by window.
  const int longCount = blockKind == 0 ? 21 : blockKind == 2 ? 6 : 0;
  const int firstShort = blockKind == 2 ? 3 : 0;
  int index = 0;
  for (int part = 0; part < 4; ++part) {
    const int bits = layout.slen[part];
    const auto limit = static_cast<std::uint8_t>((1 << bits) - 1);
    for (int n = 0; n < sizes[static_cast<std::size_t>(part)]; ++n, ++index) {
      const auto value = static_cast<std::uint8_t>(reader.Read(bits));
      if (index < longCount) {
        sf.longBands[index] = value;
        sf.longLimit[index] = limit;
      } else {
        const int shortIndex = index - longCount;
        const int sfb = firstShort + shortIndex / 3;
        // A value past band 12 is still read, keeping the bit position right, but it is dropped.
        if (sfb > 12) continue;
        sf.shortBands[sfb][shortIndex % 3] = value;
        sf.shortLimit[sfb] = limit;
      }
    }
  }
  // Only long blocks clear the bands the partitions did not fill; short bands are left as they
  // were.
  for (int i = index; i < 22; ++i) {
    if (i >= longCount && blockKind == 0) sf.longBands[i] = 0;
  }
  // Bands 21 and 12 carry no coded value, so they borrow the limit of the band below.
  sf.longLimit[21] = sf.longLimit[20];
  sf.shortLimit[12] = sf.shortLimit[11];
}

// Decodes one value pair of a big-values region.
inline void DecodePair(const HuffmanDecodeTable& table, BitReader& reader, int* out) {
  // An empty table codes only zeros and reads no bits.
  if (table.empty) {
    out[0] = out[1] = 0;
    return;
  }
  // Two-level lookup: the first kHuffmanPeekBits bits index the table. An entry with subBits
  // points, through its value, to a sub-table indexed by the next subBits bits.
  HuffmanEntry e = table.entries[reader.Peek24() >> (24 - kHuffmanPeekBits)];
  if (e.subBits) {
    reader.Skip(kHuffmanPeekBits);
    e = table.entries[e.value + (reader.Peek24() >> (24 - e.subBits))];
  }
  reader.Skip(e.length);
  // The pair is packed with x in the high nibble and y in the low nibble.
  int values[2] = {e.value >> 4, e.value & 15};
  if (table.linbits) {
    for (int& v : values) {
      // A 15 is an escape, extended by linbits more bits before its sign bit.
      if (v == 15) v += static_cast<int>(reader.Read(table.linbits));
      if (v && reader.ReadBit()) v = -v;
    }
  } else {
    // Without linbits the (at most two) sign bits come from one look ahead.
    const std::uint32_t bits = reader.Peek24();
    int used = 0;
    for (int& v : values) {
      if (!v) continue;
      // `used` counts the sign bits consumed so far, so the mask selects the next unread bit of
      // the look-ahead.
      if (bits & (0x800000u >> used)) v = -v;
      ++used;
    }
    reader.Skip(used);
  }
  out[0] = values[0];
  out[1] = values[1];
}

// Huffman decoding of one granule's values into `values` (576); gives the count up to the last
// decoded (possibly non-zero) value, or -1 when the big values run past the granule's data.
int DecodeValues(const GranuleChannel& gc, BitReader& reader, std::size_t end, int* values) {
  const auto& tables = Tables().huffman;
  const int bigEnd = gc.bigValues * 2;
  // Region 0 ends at region1Start, region 1 at region2Start, and region 2 at the end of the big
  // values.
  const int regionEnds[3] = {gc.region1Start, gc.region2Start, bigEnd};
  int i = 0;
  for (int region = 0; region < 3; ++region) {
    const HuffmanDecodeTable& table = tables[static_cast<std::size_t>(gc.tableSelect[region])];
    for (; i < regionEnds[region]; i += 2) DecodePair(table, reader, values + i);
  }
  if (reader.Bad() || reader.Position() > end) return -1;
  const HuffmanDecodeTable& quads = tables[gc.count1Table ? 33 : 32];
  // Quadruples run until 576 values are filled or the granule's part2_3 bits are used up.
  while (i + 4 <= 576 && reader.Position() < end) {
    const HuffmanEntry e = quads.entries[reader.Peek24() >> (24 - kHuffmanPeekBits)];
    reader.Skip(e.length);
    int quad[4] = {(e.value >> 3) & 1, (e.value >> 2) & 1, (e.value >> 1) & 1, e.value & 1};
    for (int& v : quad) {
      if (v && reader.ReadBit()) v = -v;
    }
    // Overshooting `end` here is harmless, because the caller moves the reader to `end`
    // afterwards.
    if (reader.Position() > end) break;  // a quadruple cut by the end of the data is not used
    std::memcpy(values + i, quad, sizeof quad);
    i += 4;
  }
  std::fill(values + i, values + 576, 0);
  return i;
}

// Requantisation (ISO/IEC 11172-3 2.4.3.4.7): sign x |v|^(4/3) x 2^(quarter steps / 4).
void Requantise(const GranuleChannel& gc, const ScaleFactors& sf, int rateIndex, const int* values, int count,
                float* out) {
  const MpegTables& t = Tables();
  const BandTable& bands = Bands(rateIndex);
  // Quarter steps are offset so that the clamped 0..1023 range indexes gainPowers. Each
  // scale-factor step costs `shift` quarter steps: 2 gives a factor of 2^-0.5 and 4 gives 2^-1.
  const int base = gc.globalGain - 210 + kGainPowerOffset;
  const int shift = gc.scalefacScale ? 4 : 2;
  auto gain = [&](int quarterSteps) {
    return t.gainPowers[static_cast<std::size_t>(std::clamp(quarterSteps, 0, 1023))];
  };
  auto put = [&](int at, float factor) {
    const int v = values[at];
    const float magnitude = t.powerFourThirds[static_cast<std::size_t>(v < 0 ? -v : v)] * factor;
    out[at] = v < 0 ? -magnitude : magnitude;
  };
  // Every value below `count` is written band by band below; the rest are zero.
  std::fill(out + std::max(count, 0), out + 576, 0.0f);
  int sfb = 0;
  const bool shortBlocks = gc.ShortBlocks();
  // Mixed blocks keep long bands for the first 36 values, and pure short blocks have none.
  const int longEnd = !shortBlocks ? 576 : gc.mixed ? 36 : 0;
  for (; sfb < 22 && bands.longBands[static_cast<std::size_t>(sfb)] < std::min(longEnd, count); ++sfb) {
    const int pre = gc.preflag ? kPretab[static_cast<std::size_t>(sfb)] : 0;
    const float factor = gain(base - shift * (sf.longBands[sfb] + pre));
    const int stop = std::min<int>(bands.longBands[static_cast<std::size_t>(sfb) + 1], count);
    for (int i = bands.longBands[static_cast<std::size_t>(sfb)]; i < stop; ++i) put(i, factor);
  }
  if (!shortBlocks) return;
  for (int band = gc.mixed ? 3 : 0; band < 13; ++band) {
    const int start = bands.shortBands[static_cast<std::size_t>(band)];
    const int width = bands.shortBands[static_cast<std::size_t>(band) + 1] - start;
    for (int w = 0; w < 3; ++w) {
      // Short values lie window after window within a band. For example, a band starting at 4 with
      // width 4 places windows 0–2 at 12, 16 and 20.
      const int first = 3 * start + w * width;
      // Everything from `count` on is already zero, so the rest of the bands can be skipped.
      if (first >= count) return;
      const float factor = gain(base - 8 * gc.subblockGain[w] - shift * sf.shortBands[band][w]);
      const int stop = std::min(first + width, count);
      for (int i = first; i < stop; ++i) put(i, factor);
    }
  }
}

// The intensity positions of the right channel in the form the stereo stage takes.
IntensityBands IntensityBandsOf(const MpegFrameHeader& h, const GranuleChannel& gc, const ScaleFactors& sf) {
  IntensityBands b;
  b.shortBlocks = gc.ShortBlocks();
  b.mixed = gc.mixed;
  b.lsf = h.lsf;
  b.rateIndex = h.rateIndex;
  b.intensityScale = sf.intensityScale;
  for (int i = 0; i < 22; ++i) {
    // Long band 21 and short band 12 have no coded position and reuse bands 20 and 11.
    b.longPositions[i] = sf.longBands[std::min(i, 20)];
    // In MPEG-1 the illegal position is the fixed value 7; in LSF it is the all-ones value of the
    // band's width.
    b.longIllegal[i] = h.lsf ? sf.longLimit[std::min(i, 20)] : 7;
  }
  for (int i = 0; i < 13; ++i) {
    for (int w = 0; w < 3; ++w) b.shortPositions[i][w] = sf.shortBands[std::min(i, 11)][w];
    b.shortIllegal[i] = h.lsf ? sf.shortLimit[std::min(i, 11)] : 7;
  }
  return b;
}

// Keeps up to kMpegLookBack bytes of main data, ending at kMpegLookBack, for the next frames.
void KeepLookBack(MpegDecoderState& state, int newBytes) {
  // mainData keeps earlier bytes ending at kMpegLookBack, with this frame's bytes following from
  // there. The last `keep` bytes of both are moved to end at kMpegLookBack. For example, with 100
  // bytes kept, 300 new and a look-back above 400, all 400 bytes move from kMpegLookBack - 100 to
  // kMpegLookBack - 400.
  const int total = state.reservoirBytes + newBytes;
  const int keep = std::min(total, kMpegLookBack);
  std::memmove(state.mainData.data() + kMpegLookBack - keep,
               state.mainData.data() + kMpegLookBack + newBytes - keep, static_cast<std::size_t>(keep));
  state.reservoirBytes = keep;
}

// Decodes one granule of every channel into `output`; false when its data is bad.
bool DecodeGranule(MpegDecoderState& state, SideInfo& side, int granule, BitReader& reader,
                   ScaleFactors (&scaleFactors)[2], std::int16_t* output) {
  const MpegFrameHeader& h = state.header;
  // Mid/side and intensity stereo apply only in joint-stereo mode, chosen by mode-extension bits 2
  // and 1.
  const bool midSide = h.mode == 1 && (h.modeExtension & 2);
  const bool intensity = h.mode == 1 && (h.modeExtension & 1);
  int values[2][576];
  int counts[2] = {0, 0};
  for (int ch = 0; ch < h.channels; ++ch) {
    GranuleChannel& gc = side.channel[granule][ch];
    const std::size_t start = reader.Position();
    const std::size_t end = start + static_cast<std::size_t>(gc.part23Length);
    if (h.lsf) {
      ReadLsfScaleFactors(gc, intensity && ch == 1, reader, scaleFactors[ch]);
    } else {
      ReadMpeg1ScaleFactors(gc, side.scfsi[ch], granule, reader, scaleFactors[ch]);
    }
    counts[ch] = DecodeValues(gc, reader, end, values[ch]);
    if (counts[ch] < 0 || reader.Bad()) return false;
    // Skips any stuffing bits, and undoes a quadruple read past the end, so the next channel
    // starts at its own part2_3 data.
    reader.MoveTo(end);
    if (reader.Bad()) return false;
    Requantise(gc, scaleFactors[ch], h.rateIndex, values[ch], counts[ch],
               state.spectrum[static_cast<std::size_t>(ch)].data());
  }
  int nonZero = counts[0];
  if (h.channels == 2) {
    nonZero = std::max(counts[0], counts[1]);
    if (midSide || intensity) {
      const GranuleChannel& right = side.channel[granule][1];
      ApplyStereo(state.spectrum[0].data(), state.spectrum[1].data(), midSide, intensity,
                  IntensityBandsOf(h, right, scaleFactors[1]));
      // Intensity fills the right channel above its last non-zero value, so the hybrid stage must
      // treat the whole spectrum as live.
      if (intensity) nonZero = 576;
    }
  }
  for (int ch = 0; ch < h.channels; ++ch) {
    const auto c = static_cast<std::size_t>(ch);
    HybridSynthesis(side.channel[granule][ch], h.rateIndex, state.spectrum[c].data(), nonZero,
                    state.overlap[c], state.hybridOutput[c]);
  }
  // 18 slots of 32 subband samples make up one granule's 576 samples per channel.
  for (int slot = 0; slot < 18; ++slot) {
    const float* subbands[2] = {state.hybridOutput[0][static_cast<std::size_t>(slot)].data(),
                                state.hybridOutput[1][static_cast<std::size_t>(slot)].data()};
    SynthesizeSlot(state, subbands, h.channels, output + slot * 32 * h.channels);
  }
  return true;
}

}  // namespace

int DecodeLayer3(MpegDecoderState& state, BitReader& reader, std::int16_t* output) {
  const MpegFrameHeader& h = state.header;
  SideInfo side;
  const bool accepted = ReadSideInfo(h, reader, side);
  // This frame's main data follows its side information; it joins the look-back either way.
  const int sideEnd = static_cast<int>(reader.Position() / 8);
  const int mainBytes = std::max(0, static_cast<int>(reader.Limit() / 8) - sideEnd);
  // The bytes are copied even when the side information is refused, so the look-back stays
  // continuous for the next frames.
  std::memcpy(state.mainData.data() + kMpegLookBack, state.body.data() + sideEnd,
              static_cast<std::size_t>(mainBytes));
  std::memset(state.mainData.data() + kMpegLookBack + mainBytes, 0, kMpegBufferGuard);
  int produced = 0;
  // If main_data_begin reaches further back than the kept bytes, as in the first frame of a cut
  // stream, no sample is produced. The main reader starts main_data_begin bytes before this
  // frame's data.
  if (accepted && side.mainDataBegin <= state.reservoirBytes) {
    BitReader main(state.mainData.data(), static_cast<std::size_t>(kMpegLookBack - side.mainDataBegin) * 8,
                   static_cast<std::size_t>(kMpegLookBack + mainBytes) * 8);
    ScaleFactors scaleFactors[2];
    for (int gr = 0; gr < side.granules; ++gr) {
      // Only granules decoded whole are counted, so a bad second granule leaves 576 samples per
      // channel from the first.
      if (!DecodeGranule(state, side, gr, main, scaleFactors, output + produced)) break;
      produced += 576 * h.channels;
    }
  }
  KeepLookBack(state, mainBytes);
  return produced;
}

}  // namespace qm::audio::mpeg
