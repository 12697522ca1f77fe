// The standard tables of the MPEG audio decoder, and the tables computed from formulas.
#include "audio/mpeg/mpeg_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::audio::mpeg {
namespace {

// ISO/IEC 11172-3 table 3-B.3: the synthesis window D[i] x 65536, rounded, for i = 0..256, with
// the sign changes of every 64 coefficients taken out (a smooth curve); D[512 - i] mirrors D[i].
// clang-format off
constexpr std::array<int, 257> kWindowHalf = {
  0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5,
  -5, -6, -7, -7, -8, -9, -10, -11, -13, -14, -16, -17, -19, -21, -24, -26,
  -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
  -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
  -213, -218, -222, -225, -227, -228, -228, -227, -224, -221, -215, -208, -200, -189, -177, -163,
  -146, -127, -106, -83, -57, -29, 2, 36, 72, 111, 153, 197, 244, 294, 347, 401,
  459, 519, 581, 645, 711, 779, 848, 919, 991, 1064, 1137, 1210, 1283, 1356, 1428, 1498,
  1567, 1634, 1698, 1759, 1817, 1870, 1919, 1962, 2001, 2032, 2057, 2075, 2085, 2087, 2080, 2063,
  2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
  -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
  -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
  -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
  -6574, -5959, -5288, -4561, -3776, -2935, -2037, -1082, -70, 998, 2122, 3300, 4533, 5818, 7154, 8540,
  9975, 11455, 12980, 14548, 16155, 17799, 19478, 21189, 22929, 24694, 26482, 28289, 30112, 31947, 33791, 35640,
  37489, 39336, 41176, 43006, 44821, 46617, 48390, 50137, 51853, 53534, 55178, 56778, 58333, 59838, 61289, 62684,
  64019, 65290, 66494, 67629, 68692, 69679, 70590, 71420, 72169, 72835, 73415, 73908, 74313, 74630, 74856, 74992,
  75038};

// ISO/IEC 11172-3 2.4.2.3 and ISO/IEC 13818-3 2.4.2.3: bitrates in kbit/s.
constexpr int kBitrates[2][3][16] = {
  {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
   {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
   {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
  {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
   {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
   {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

// ISO/IEC 11172-3 table 3-B.4: the quantisation classes of layer II.
constexpr std::array<QuantClass, 17> kQuantClasses = {{
  {3, 5, true}, {5, 7, true}, {7, 3, false}, {9, 10, true}, {15, 4, false}, {31, 5, false},
  {63, 6, false}, {127, 7, false}, {255, 8, false}, {511, 9, false}, {1023, 10, false},
  {2047, 11, false}, {4095, 12, false}, {8191, 13, false}, {16383, 14, false},
  {32767, 15, false}, {65535, 16, false}}};
// clang-format on

// Class indices into kQuantClasses by the number of levels.
constexpr std::int8_t ClassOf(int levels) {
  // Linear search of kQuantClasses by level count; the level counts there are all distinct, so at
  // most one index matches, and -1 means no class has that many levels.
  for (std::size_t i = 0; i < kQuantClasses.size(); ++i) {
    if (kQuantClasses[i].levels == levels) return static_cast<std::int8_t>(i);
  }
  return -1;
}

// One run of subbands sharing an allocation width and a list of levels (0 = no allocation).
struct SubbandRun {
  // How many consecutive subbands this run covers.
  int count;
  // Width of each covered subband's allocation field.
  int bits;
  // Levels per allocation code; entries not listed in an initializer are zero, and
  // MakeAllocationTable maps zero to class -1.
  std::array<int, 16> levels;
};

// Expands the runs in order into one row per subband and sets subbandLimit to the summed counts,
// e.g. 3 + 8 + 12 + 4 = 27 for the first table below, 2 + 6 = 8 for the third. The sum must fit
// the table's per-subband arrays.
template <std::size_t N>
AllocationTable MakeAllocationTable(const std::array<SubbandRun, N>& runs) {
  // Value-initialised, so rows past subbandLimit stay zero.
  AllocationTable table{};
  int subband = 0;
  for (const SubbandRun& run : runs) {
    for (int i = 0; i < run.count; ++i, ++subband) {
      table.allocationBits[static_cast<std::size_t>(subband)] = static_cast<std::uint8_t>(run.bits);
      for (std::size_t a = 0; a < 16; ++a) {
        table.classes[static_cast<std::size_t>(subband)][a] =
            run.levels[a] > 0 ? ClassOf(run.levels[a]) : static_cast<std::int8_t>(-1);
      }
    }
  }
  table.subbandLimit = subband;
  return table;
}

// The level lists of the allocation tables (ISO/IEC 11172-3 tables 3-B.2a-d, ISO/IEC 13818-3 B.1).
constexpr std::array<int, 16> kHighLevels = {0,   3,    7,    15,   31,   63,    127,   255,
                                             511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
constexpr std::array<int, 16> kMiddleLevels = {0,   3,   5,   7,    9,    15,   31,   63,
                                               127, 255, 511, 1023, 2047, 4095, 8191, 65535};
constexpr std::array<int, 16> kLowLevels3 = {0, 3, 5, 7, 9, 15, 31, 65535};
constexpr std::array<int, 16> kLowLevels2 = {0, 3, 5, 65535};
constexpr std::array<int, 16> kNarrowHigh = {0,   3,   5,    9,    15,   31,   63,    127,
                                             255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
constexpr std::array<int, 16> kNarrowLow = {0, 3, 5, 9, 15, 31, 63, 127};
constexpr std::array<int, 16> kLsfHigh = {0,   3,   5,   7,    9,    15,   31,   63,
                                          127, 255, 511, 1023, 2047, 4095, 8191, 16383};
constexpr std::array<int, 16> kLsfLow2 = {0, 3, 5, 9};

// Built on first use as a function-local static; the order of entries is what
// Layer2AllocationTable's `which` selects.
const std::array<AllocationTable, 5>& AllocationTables() {
  static const std::array<AllocationTable, 5> kTables = {
      MakeAllocationTable(std::array<SubbandRun, 4>{
          {{3, 4, kHighLevels}, {8, 4, kMiddleLevels}, {12, 3, kLowLevels3}, {4, 2, kLowLevels2}}}),
      MakeAllocationTable(std::array<SubbandRun, 4>{
          {{3, 4, kHighLevels}, {8, 4, kMiddleLevels}, {12, 3, kLowLevels3}, {7, 2, kLowLevels2}}}),
      MakeAllocationTable(std::array<SubbandRun, 2>{{{2, 4, kNarrowHigh}, {6, 3, kNarrowLow}}}),
      MakeAllocationTable(std::array<SubbandRun, 2>{{{2, 4, kNarrowHigh}, {10, 3, kNarrowLow}}}),
      MakeAllocationTable(
          std::array<SubbandRun, 3>{{{4, 4, kLsfHigh}, {7, 3, kNarrowLow}, {19, 2, kLsfLow2}}})};
  return kTables;
}

// ISO/IEC 11172-3 table 3-B.8 (44.1, 48, 32 kHz) and ISO/IEC 13818-3 table B.2 (22.05, 24,
// 16 kHz; the 16 kHz bands serve 11.025 and 12 kHz too); the 8 kHz bands of MPEG-2.5.
// clang-format off
const std::array<BandTable, 9> kBandTables = {{
  {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
   {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
  {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
   {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
  {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
   {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
  {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
   {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
  {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
   {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
  {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
   {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
  {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
   {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
  {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
   {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
  {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
   {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
}};
// clang-format on

// ISO/IEC 11172-3 table 3-B.9: the alias-reduction coefficients c(i).
constexpr std::array<double, 8> kAliasCoefficients = {-0.6,   -0.535, -0.33,   -0.185,
                                                      -0.095, -0.041, -0.0142, -0.0037};

// Builds the two-level lookup of one code list: codes up to 8 bits fill the first level; longer
// codes go into a second-level table per 8-bit prefix, as wide as that prefix's longest code.
HuffmanDecodeTable BuildHuffmanTable(const HuffmanCodeList& list, bool quadruples) {
  // A list of size zero returns here with only linbits set and no entries, before `empty` is
  // cleared.
  HuffmanDecodeTable table;
  table.linbits = list.linbits;
  if (list.size == 0) return table;
  table.empty = false;
  // Quadruple lists hold 16 codes whose value is the index itself; pair lists hold size × size
  // codes.
  const int count = quadruples ? 16 : list.size * list.size;
  table.entries.assign(1u << kHuffmanPeekBits, HuffmanEntry{0, 0, 0});
  auto valueOf = [&](int i) {
    // Pairs pack x in the high nibble and y in the low: with size 16, i = 35 gives x = 2, y = 3,
    // value 0x23.
    return static_cast<std::uint16_t>(quadruples ? i : ((i / list.size) << 4) | (i % list.size));
  };
  // One width per possible first-level prefix, sized for the 256 prefixes of an 8-bit peek.
  std::array<int, 256> prefixWidth{};
  for (int i = 0; i < count; ++i) {
    const int length = list.lengths[i];
    // A code longer than the peek is split into its top kHuffmanPeekBits bits (the prefix) and a
    // tail; the prefix's width becomes the longest tail, e.g. 10- and 11-bit codes sharing a
    // prefix give width 3 with peek 8.
    if (length > kHuffmanPeekBits) {
      const int prefix = list.codes[i] >> (length - kHuffmanPeekBits);
      prefixWidth[static_cast<std::size_t>(prefix)] =
          std::max(prefixWidth[static_cast<std::size_t>(prefix)], length - kHuffmanPeekBits);
    }
  }
  // This pass must run before leaves are written, because long codes below locate their subtable
  // through the link placed here.
  for (int prefix = 0; prefix < 256; ++prefix) {
    const int width = prefixWidth[static_cast<std::size_t>(prefix)];
    if (width == 0) continue;
    // A link entry: value is the subtable's offset in entries, length is the peek, and the third
    // field is the subtable width. Leaves always store 0 there, which tells the two kinds apart.
    table.entries[static_cast<std::size_t>(prefix)] = {static_cast<std::uint16_t>(table.entries.size()),
                                                       kHuffmanPeekBits, static_cast<std::uint8_t>(width)};
    // Subtables are appended after the first level, in prefix order, each 2^width entries.
    table.entries.resize(table.entries.size() + (1u << width), HuffmanEntry{0, 0, 0});
  }
  for (int i = 0; i < count; ++i) {
    const int length = list.lengths[i];
    const unsigned code = list.codes[i];
    std::size_t first = 0, span = 0;
    int entryLength = length;
    // A short code is left-aligned in the peek window and fills every entry sharing its bits, e.g.
    // a 3-bit code with an 8-bit peek fills 32 entries from code << 5.
    if (length <= kHuffmanPeekBits) {
      first = code << (kHuffmanPeekBits - length);
      span = 1u << (kHuffmanPeekBits - length);
    } else {
      // Finds the link for this code's prefix, placed in the pass above.
      const HuffmanEntry& link = table.entries[code >> (length - kHuffmanPeekBits)];
      entryLength = length - kHuffmanPeekBits;
      // The tail is left-aligned within the subtable; e.g. subBits 3, tail length 2, rest 1 gives
      // first = link.value + 2 and span 2.
      const unsigned rest = code & ((1u << entryLength) - 1);
      first = link.value + (rest << (link.subBits - entryLength));
      span = 1u << (link.subBits - entryLength);
    }
    for (std::size_t e = first; e < first + span; ++e) {
      // A leaf's length is the bits consumed at its own level: the full length at the first level,
      // only the tail at the second.
      table.entries[e] = {valueOf(i), static_cast<std::uint8_t>(entryLength), 0};
    }
  }
  return table;
}

void BuildSynthesisTables(MpegTables& t) {
  for (int i = 0; i < 512; ++i) {
    // Indices above 256 read the half-table mirrored, so i = 300 uses kWindowHalf[212].
    const int mirrored =
        i <= 256 ? kWindowHalf[static_cast<std::size_t>(i)] : kWindowHalf[static_cast<std::size_t>(512 - i)];
    // Restores the sign taken out of the table: negative for i = 64..127, 192..255, 320..383 and
    // 448..511.
    const int sign = ((i >> 6) & 1) ? -1 : 1;
    // Rescales from × 65536 to the 16-bit output scale: i = 256 gives 75038 × 32767 / 65536 ≈
    // 37518.
    t.synthesisWindow[static_cast<std::size_t>(i)] = static_cast<float>(sign * mirrored * 32767.0 / 65536.0);
  }
  const double pi = std::numbers::pi;
  // cos((2r + 1)(2k + 1) pi / 64): Matrix multiplies the folded differences by these rows to get
  // the odd outputs X[2r + 1].
  for (std::size_t k = 0; k < 16; ++k) {
    for (std::size_t r = 0; r < 16; ++r) {
      t.matrixOdd32[k][r] =
          static_cast<float>(std::cos(static_cast<double>((2 * r + 1) * (2 * k + 1)) * pi / 64.0));
    }
  }
  // The half-size matrices for the twice-folded sums: matrixOdd16 gives X[4q + 2] and matrixEven8
  // gives X[4q] in Matrix.
  for (std::size_t k = 0; k < 8; ++k) {
    for (std::size_t q = 0; q < 8; ++q) {
      t.matrixOdd16[k][q] =
          static_cast<float>(std::cos(static_cast<double>((2 * q + 1) * (2 * k + 1)) * pi / 32.0));
      t.matrixEven8[k][q] = static_cast<float>(std::cos(static_cast<double>(q * (2 * k + 1)) * pi / 16.0));
    }
  }
}

void BuildLayer2Tables(MpegTables& t) {
  for (std::size_t c = 0; c < kQuantClasses.size(); ++c) {
    for (int j = 0; j < 64; ++j) {
      // Scale index 63 gives a zero multiplier; otherwise 2^(1 - j/3) divided by the class's level
      // count, e.g. j = 3 with 3 levels gives 1/3.
      const double scale = j == 63 ? 0.0 : std::pow(2.0, 1.0 - j / 3.0);
      t.layer2Multipliers[c][static_cast<std::size_t>(j)] =
          static_cast<float>(scale / kQuantClasses[c].levels);
    }
  }
}

void BuildLayer3Tables(MpegTables& t) {
  // Entry x holds x^(4/3), e.g. entry 8 holds 16.
  t.powerFourThirds.resize(8207);
  for (std::size_t x = 0; x < t.powerFourThirds.size(); ++x) {
    t.powerFourThirds[x] = static_cast<float>(std::pow(static_cast<double>(x), 4.0 / 3.0));
  }
  for (std::size_t i = 0; i < t.gainPowers.size(); ++i) {
    // Entry i holds 2^((i - kGainPowerOffset)/4): the offset lets negative exponents use
    // non-negative indices, and every 4 steps doubles the value.
    t.gainPowers[i] = static_cast<float>(std::pow(2.0, (static_cast<double>(i) - kGainPowerOffset) / 4.0));
  }
  for (std::size_t i = 0; i < 8; ++i) {
    // cs = 1/sqrt(1 + c^2) and ca = c/sqrt(1 + c^2), so cs^2 + ca^2 = 1 and ReduceAliasing's
    // butterfly is a rotation; c = -0.6 gives cs ≈ 0.857, ca ≈ -0.514.
    const double root = std::sqrt(1.0 + kAliasCoefficients[i] * kAliasCoefficients[i]);
    t.aliasCs[i] = static_cast<float>(1.0 / root);
    t.aliasCa[i] = static_cast<float>(kAliasCoefficients[i] / root);
  }
  const double pi = std::numbers::pi;
  for (int i = 0; i < 36; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const double longWindow = std::sin(pi / 36 * (i + 0.5));
    // Windows are indexed by block type: 0 is the 36-point sine window.
    t.imdctWindows[0][at] = static_cast<float>(longWindow);
    // Type 1: the long window's first half, flat from 18 to 23, a 12-point sine half from 24 to
    // 29, then zero.
    t.imdctWindows[1][at] = static_cast<float>(i < 18   ? longWindow
                                               : i < 24 ? 1.0
                                               : i < 30 ? std::sin(pi / 12 * (i - 18 + 0.5))
                                                        : 0.0);
    // Type 3 mirrors type 1: zero, a rising 12-point sine half, flat, then the long window's
    // second half.
    t.imdctWindows[3][at] = static_cast<float>(i < 6    ? 0.0
                                               : i < 12 ? std::sin(pi / 12 * (i - 6 + 0.5))
                                               : i < 18 ? 1.0
                                                        : longWindow);
    // Type 2 is the 12-point sine window; ShortImdct reads only its first 12 values.
    t.imdctWindows[2][at] = i < 12 ? static_cast<float>(std::sin(pi / 12 * (i + 0.5))) : 0.0f;
    // Only outputs 0..8 and 18..26 are computed, packed into columns 0..17 to match LongImdct's u;
    // LongImdct derives the other 18 outputs by symmetry.
    const int column = i < 9 ? i : (i >= 18 && i < 27) ? i - 9 : -1;
    for (int k = 0; k < 18 && column >= 0; ++k) {
      t.cos36[static_cast<std::size_t>(k)][static_cast<std::size_t>(column)] =
          static_cast<float>(std::cos(pi / 72 * (2 * i + 1 + 18) * (2 * k + 1)));
    }
  }
  for (int i = 0; i < 12; ++i) {
    for (int k = 0; k < 6; ++k) {
      // The 12-point IMDCT of six values, read per window by ShortImdct.
      t.cos12[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] =
          static_cast<float>(std::cos(pi / 24 * (2 * i + 1 + 6) * (2 * k + 1)));
    }
  }
  const auto& lists = HuffmanCodeLists();
  // Lists from index 32 on are built as quadruple tables, the rest as pairs.
  for (std::size_t i = 0; i < lists.size(); ++i) t.huffman[i] = BuildHuffmanTable(lists[i], i >= 32);
}

}  // namespace

// Two 16-entry byte tables read together by index.
const std::array<std::uint8_t, 16> kSlen1 = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
const std::array<std::uint8_t, 16> kSlen2 = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
// One entry per long band, 22 in all.
const std::array<std::uint8_t, 22> kPretab = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
// Indexed [row][column][partition]: six rows of three columns of four sizes.
const std::array<std::array<std::array<std::uint8_t, 4>, 3>, 6> kLsfPartitionSizes = {{
    {{{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}}},
    {{{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}}},
    {{{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}},
    {{{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}}},
    {{{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}}},
    {{{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}}},
}};

const MpegTables& Tables() {
  // Built once, on the first call, and never freed; every later call returns the same tables.
  static const MpegTables* const kTables = [] {
    auto* t = new MpegTables();
    BuildSynthesisTables(*t);
    BuildLayer2Tables(*t);
    BuildLayer3Tables(*t);
    return t;
  }();
  return *kTables;
}

int BitrateKbps(bool lsf, int layer, int index) {
  // Out-of-range arguments give 0, as index 0 and index 15 do in kBitrates; e.g. lsf, layer 3,
  // index 9 gives 80.
  if (layer < 1 || layer > 3 || index < 0 || index > 15) return 0;
  return kBitrates[lsf ? 1 : 0][layer - 1][index];
}

// `which` selects one of the five tables, in the order AllocationTables builds them.
const AllocationTable& Layer2AllocationTable(int which) {
  return AllocationTables()[static_cast<std::size_t>(which)];
}
const QuantClass& Layer2Class(int index) { return kQuantClasses[static_cast<std::size_t>(index)]; }
// rateIndex runs 0..8, one row of kBandTables each.
const BandTable& Bands(int rateIndex) { return kBandTables[static_cast<std::size_t>(rateIndex)]; }

}  // namespace qm::audio::mpeg
