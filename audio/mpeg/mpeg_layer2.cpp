// Layer II: bit allocation, scale-factor selection and scale factors, then 12 groups of three
// samples per subband, requantised and synthesised (ISO/IEC 11172-3 2.4.3.3).
#include "audio/mpeg/mpeg_internal.h"
#include "audio/mpeg/mpeg_tables.h"

namespace qm::audio::mpeg {
namespace {

// Per-frame layer II side data: the allocation of each channel and subband, and a scale-factor
// index for each of the three parts of the frame. It is zero-initialised, so subbands that are
// never read keep allocation 0 and are skipped later.
struct Layer2Frame {
  int allocation[2][32] = {};
  int scaleIndex[2][32][3] = {};
};

// Below the joint-stereo bound each channel reads its own allocation. Above it, one value is read
// and stored for both channels. For non-joint modes the bound equals the subband limit, so the
// shared branch is never taken.
void ReadAllocation(const MpegFrameHeader& h, const AllocationTable& table, BitReader& reader,
                    Layer2Frame& f) {
  for (int sb = 0; sb < h.subbandLimit; ++sb) {
    const int bits = table.allocationBits[static_cast<std::size_t>(sb)];
    if (sb < h.jointStereoBound) {
      for (int ch = 0; ch < h.channels; ++ch) f.allocation[ch][sb] = static_cast<int>(reader.Read(bits));
    } else {
      f.allocation[0][sb] = f.allocation[1][sb] = static_cast<int>(reader.Read(bits));
    }
  }
}

// Scale-factor selection information says which of the three parts share a scale factor.
void ReadScaleFactors(const MpegFrameHeader& h, BitReader& reader, Layer2Frame& f) {
  // Zero-initialised: unallocated subbands read no selection bits and are skipped in the second
  // pass.
  int selection[2][32] = {};
  for (int sb = 0; sb < h.subbandLimit; ++sb) {
    for (int ch = 0; ch < h.channels; ++ch) {
      if (f.allocation[ch][sb]) selection[ch][sb] = static_cast<int>(reader.Read(2));
    }
  }
  for (int sb = 0; sb < h.subbandLimit; ++sb) {
    for (int ch = 0; ch < h.channels; ++ch) {
      if (!f.allocation[ch][sb]) continue;
      int* s = f.scaleIndex[ch][sb];
      // Selection 0 reads three factors, 1 shares the first between parts 0 and 1, 2 shares one
      // across all three, and 3 shares the second between parts 1 and 2.
      switch (selection[ch][sb]) {
        case 0:
          s[0] = static_cast<int>(reader.Read(6));
          s[1] = static_cast<int>(reader.Read(6));
          s[2] = static_cast<int>(reader.Read(6));
          break;
        case 1:
          s[0] = s[1] = static_cast<int>(reader.Read(6));
          s[2] = static_cast<int>(reader.Read(6));
          break;
        case 2:
          s[0] = s[1] = s[2] = static_cast<int>(reader.Read(6));
          break;
        default:
          s[0] = static_cast<int>(reader.Read(6));
          s[1] = s[2] = static_cast<int>(reader.Read(6));
          break;
      }
    }
  }
}

// The three codes of one subband: one grouped code word, or three codes; each as 2s - (levels - 1).
void ReadTriple(const QuantClass& c, BitReader& reader, int* steps) {
  // A grouped word packs three base-`levels` digits, lowest first. For example, with 3 levels,
  // digits 0, 1 and 2 become steps -2, 0 and 2.
  if (c.grouped) {
    unsigned word = reader.Read(c.bits);
    const auto levels = static_cast<unsigned>(c.levels);
    for (int i = 0; i < 3; ++i) {
      steps[i] = 2 * static_cast<int>(word % levels) - (c.levels - 1);
      word /= levels;
    }
    return;
  }
  for (int i = 0; i < 3; ++i) steps[i] = 2 * static_cast<int>(reader.Read(c.bits)) - (c.levels - 1);
}

}  // namespace

int DecodeLayer2(MpegDecoderState& state, BitReader& reader, std::int16_t* output) {
  const MpegFrameHeader& h = state.header;
  const AllocationTable& table = Layer2AllocationTable(h.allocationTable);
  const auto& multipliers = Tables().layer2Multipliers;
  Layer2Frame f;
  ReadAllocation(h, table, reader, f);
  ReadScaleFactors(h, reader, f);
  alignas(32) float samples[2][3][32];
  for (int group = 0; group < 12; ++group) {
    // Groups 0–3 use scale factor 0, groups 4–7 use factor 1, and groups 8–11 use factor 2.
    const int part = group >> 2;
    // Cleared every group so unallocated subbands, and those past the subband limit, synthesise as
    // silence.
    for (auto& channel : samples) {
      for (auto& slot : channel) {
        for (float& value : slot) value = 0.0f;
      }
    }
    for (int sb = 0; sb < h.subbandLimit; ++sb) {
      const int coded = sb < h.jointStereoBound ? h.channels : 1;
      for (int ch = 0; ch < coded; ++ch) {
        const int allocation = f.allocation[ch][sb];
        if (!allocation) continue;
        const int classIndex =
            table.classes[static_cast<std::size_t>(sb)][static_cast<std::size_t>(allocation)];
        // A negative class marks an allocation with no samples; no bits are read for it.
        if (classIndex < 0) continue;
        int steps[3];
        ReadTriple(Layer2Class(classIndex), reader, steps);
        // Above the bound one set of samples serves both channels, each with its own scale factor.
        const int last = sb < h.jointStereoBound ? ch : h.channels - 1;
        for (int to = ch; to <= last; ++to) {
          const float m = multipliers[static_cast<std::size_t>(classIndex)]
                                     [static_cast<std::size_t>(f.scaleIndex[to][sb][part])];
          for (int i = 0; i < 3; ++i) samples[to][i][sb] = static_cast<float>(steps[i]) * m;
        }
      }
    }
    // Each group gives three time slots of 32 samples per channel. For example, group 1 slot 2 in
    // mono writes from sample 160.
    for (int i = 0; i < 3; ++i) {
      const float* subbands[2] = {samples[0][i], samples[1][i]};
      SynthesizeSlot(state, subbands, h.channels, output + (group * 3 + i) * 32 * h.channels);
    }
  }
  // 12 groups x 3 slots x 32 samples, per channel.
  return 1152 * h.channels;
}

}  // namespace qm::audio::mpeg
