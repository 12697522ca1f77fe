// The constant tables of the MPEG audio decoder: those the standards give (transcribed, each with
// its source) and those computed once from formulas (windows, cosines, powers). Shared read-only by
// every decoder state; built at the first use or by InitMpegDecoderTables.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace qm::audio::mpeg {

// The nine sampling rates: MPEG-1, MPEG-2 (lower sampling frequencies), MPEG-2.5.
inline constexpr std::array<int, 9> kSampleRates = {44100, 48000, 32000, 22050, 24000,
                                                    16000, 11025, 12000, 8000};

// One layer II quantisation class: ISO/IEC 11172-3 table 3-B.4.
struct QuantClass {
  int levels;    // 3 .. 65535
  int bits;      // bits per sample, or per group of three when grouped
  bool grouped;  // three samples in one code word (3, 5 and 9 levels)
};

// One layer II bit-allocation table: per subband the allocation field's width and, per allocation
// value, the quantisation class (-1 for none).
struct AllocationTable {
  int subbandLimit;
  std::array<std::uint8_t, 32> allocationBits;
  std::array<std::array<std::int8_t, 16>, 32> classes;
};

// A layer III Huffman table as the standard lists it.
struct HuffmanCodeList {
  const std::uint16_t* codes;
  const std::uint8_t* lengths;
  int size;  // values per dimension (0 for the empty tables)
  int linbits;
};
const std::array<HuffmanCodeList, 34>& HuffmanCodeLists();

// A lookup entry of a decoding table: a value (x << 4 | y, or the quadruple's 4 bits) and its code
// length, or (subBits > 0) a second-level table of 2^subBits entries at `value` after 8 bits.
struct HuffmanEntry {
  std::uint16_t value;
  std::uint8_t length;  // 0: no code starts with these bits
  std::uint8_t subBits;
};
inline constexpr int kHuffmanPeekBits = 8;
struct HuffmanDecodeTable {
  std::vector<HuffmanEntry> entries;  // 2^8 first-level entries, then the second-level tables
  int linbits = 0;
  bool empty = true;
};

// Scale-factor band boundaries of one sampling rate (in samples; short bands per window).
struct BandTable {
  std::array<std::uint16_t, 23> longBands;
  std::array<std::uint16_t, 14> shortBands;
};

struct MpegTables {
  // Synthesis window: the 512 coefficients of ISO/IEC 11172-3 table 3-B.3 (signs as the standard's
  // windowing uses them), scaled to the output's full scale of 32767.
  alignas(32) std::array<float, 512> synthesisWindow;
  // The 32-point cosine transform of the synthesis matrixing, X[m] = sum_k S[k] cos(m (2k+1) pi / 64),
  // split twice into even and odd halves: [k][r] = cos((2r+1)(2k+1) pi / 64) for the odd m = 2r+1,
  // cos((2q+1)(2k+1) pi / 32) for m = 4q+2 and cos(q (2k+1) pi / 16) for m = 4q.
  alignas(32) std::array<std::array<float, 16>, 16> matrixOdd32;
  alignas(32) std::array<std::array<float, 8>, 8> matrixOdd16;
  alignas(32) std::array<std::array<float, 8>, 8> matrixEven8;
  // Layer II: per quantisation class and scale-factor index, 2^(1 - j/3) / levels (0 for j = 63):
  // a code s stands for (2s - (levels - 1)) times this.
  std::array<std::array<float, 64>, 17> layer2Multipliers;
  // Layer III.
  std::vector<float> powerFourThirds;                 // x^(4/3), x = 0 .. 8206
  std::array<float, 1024> gainPowers;                 // 2^(q/4) for q = index - 896
  std::array<float, 8> aliasCs, aliasCa;              // alias-reduction butterflies
  std::array<std::array<float, 36>, 4> imdctWindows;  // block types 0, 1, 2 (the 12-point window), 3
  std::array<std::array<float, 36>, 18> cos36;        // [k][i] = cos(pi/72 (2i + 19)(2k + 1))
  std::array<std::array<float, 12>, 6> cos12;         // [k][i] = cos(pi/24 (2i + 7)(2k + 1))
  std::array<HuffmanDecodeTable, 34> huffman;         // by table_select, then quadruple A and B
};

inline constexpr int kGainPowerOffset = 896;

// The tables, built once (thread-safe) at the first call.
const MpegTables& Tables();

// Header tables: bitrate in kbit/s by [lsf][layer - 1][index] (ISO/IEC 11172-3 2.4.2.3 and ISO/IEC
// 13818-3 2.4.2.3; index 15 holds 0).
int BitrateKbps(bool lsf, int layer, int index);
// Layer II allocation tables: 0..3 are ISO/IEC 11172-3 tables 3-B.2a to 3-B.2d, 4 is ISO/IEC
// 13818-3 table B.1.
const AllocationTable& Layer2AllocationTable(int which);
const QuantClass& Layer2Class(int index);
// Layer III scale-factor bands by sampling-rate index (0..8).
const BandTable& Bands(int rateIndex);
// ISO/IEC 11172-3 2.4.2.7: slen1 and slen2 by scalefac_compress.
extern const std::array<std::uint8_t, 16> kSlen1, kSlen2;
// ISO/IEC 11172-3 table 3-B.6: the pre-emphasis added to long-band scale factors.
extern const std::array<std::uint8_t, 22> kPretab;
// ISO/IEC 13818-3 table 3 (nr_of_sfb_block): scale factors per partition, by the six
// scalefac_compress ranges and by long, short and mixed blocks.
extern const std::array<std::array<std::array<std::uint8_t, 4>, 3>, 6> kLsfPartitionSizes;

}  // namespace qm::audio::mpeg
