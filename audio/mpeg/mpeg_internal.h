// The decoder's stages, shared between its files and its tests.
#pragma once
#include <cstdint>

#include "audio/mpeg/mpeg_bit_reader.h"
#include "audio/mpeg/mpeg_decoder.h"

namespace qm::audio::mpeg {

// Four and eight floats as one value: the compiler keeps a sum of them in a register across a
// loop (a float array it would store and reload on every step). Eight fill an AVX register (the
// synthesis is also built for AVX2), four an SSE one. Loaded and stored by memcpy in place: a
// function taking or returning one would have another calling convention in each processor version.
using Float4 = float __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));

// One time slot of the polyphase synthesis: 32 subband values per channel (`subbands[ch]`) to 32
// samples per channel, written interleaved by the channel count from `output`.
void SynthesizeSlot(MpegDecoderState& state, const float* const* subbands, int channels,
                    std::int16_t* output);

// The layer II and III bodies; `reader` stands after the CRC. Both give the samples written.
int DecodeLayer2(MpegDecoderState& state, BitReader& reader, std::int16_t* output);
int DecodeLayer3(MpegDecoderState& state, BitReader& reader, std::int16_t* output);

// Intensity stereo of one granule, on the two channels' requantised values: the left channel holds
// the sum, the right channel's scale factors give the positions. Exposed for tests that build the
// values by hand.
struct IntensityBands {
  bool shortBlocks = false;
  bool mixed = false;
  bool lsf = false;
  int rateIndex = 0;
  int intensityScale = 0;               // the LSF scalefac_compress bit
  std::uint8_t longPositions[22] = {};  // right-channel scale factors
  std::uint8_t shortPositions[13][3] = {};
  std::uint8_t longIllegal[22] = {};  // the position that means "no intensity" per band
  std::uint8_t shortIllegal[13] = {};
};
// Applies intensity stereo above the right channel's last non-zero value (per window for short
// blocks), and mid/side to the values that intensity stereo leaves when `midSide`.
void ApplyStereo(float* left, float* right, bool midSide, bool intensity, const IntensityBands& bands);

}  // namespace qm::audio::mpeg
