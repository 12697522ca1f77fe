#include "platform/display/blit_loops.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <type_traits>

#include "platform/processor_features.h"

namespace qm::platform {
namespace {

template <PixelFormat F>
inline uint32_t Load(const uint8_t* p) {
  if constexpr (BytesPerPixel(F) == 1) {
    return *p;
  } else if constexpr (BytesPerPixel(F) == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else if constexpr (BytesPerPixel(F) == 3) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
  } else {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

template <PixelFormat F>
inline void Store(uint8_t* p, uint32_t v) {
  if constexpr (BytesPerPixel(F) == 1) {
    *p = static_cast<uint8_t>(v);
  } else if constexpr (BytesPerPixel(F) == 2) {
    auto v16 = static_cast<uint16_t>(v);
    std::memcpy(p, &v16, 2);
  } else if constexpr (BytesPerPixel(F) == 3) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  } else {
    std::memcpy(p, &v, 4);
  }
}

template <PixelFormat S, PixelFormat D>
inline uint32_t Convert(uint32_t v) {
  if constexpr (S == D || (BytesPerPixel(S) >= 3 && BytesPerPixel(D) >= 3)) {
    return v & 0xFFFFFF;
  } else {
    return PackRgb(D, UnpackPixel(S, v));
  }
}

// One row of `width` pixels set to `pixel`. The 2- and 4-byte formats store sixteen bytes (eight
// or four pixels) at a time: the pattern repeats within the group, so the row's alignment is no
// matter.
template <PixelFormat F>
inline void FillRow(uint8_t* row, int width, uint32_t pixel) {
  constexpr int kBytes = BytesPerPixel(F);
  int x = 0;
  if constexpr (kBytes == 2 || kBytes == 4) {
    using Group = uint64_t __attribute__((vector_size(16)));
    constexpr int kPerGroup = 16 / kBytes;
    const uint64_t word =
        kBytes == 2 ? (pixel & 0xFFFFu) * 0x0001000100010001ull : uint64_t{pixel} * 0x0000000100000001ull;
    const Group group = {word, word};
    for (; x + 2 * kPerGroup <= width; x += 2 * kPerGroup) {  // two groups a turn
      std::memcpy(row + x * kBytes, &group, 16);
      std::memcpy(row + (x + kPerGroup) * kBytes, &group, 16);
    }
    if (x + kPerGroup <= width) {
      std::memcpy(row + x * kBytes, &group, 16);
      x += kPerGroup;
    }
    if (x + kPerGroup / 2 <= width) {
      std::memcpy(row + x * kBytes, &word, 8);
      x += kPerGroup / 2;
    }
  }
  for (; x < width; ++x) Store<F>(row + x * kBytes, pixel);
}

// Rows up to this many bytes are each filled in place; wider ones are copies of the first row
// (memcpy moves the widest words the machine has, and a call costs little beside such a row).
constexpr std::size_t kRowsFilledInPlace = 256;

// The loop per pixel format is chosen once per rectangle.
template <PixelFormat F>
void FillRows(const FillJob& job) {
  if (job.width <= 0 || job.height <= 0) return;
  const auto rowBytes = static_cast<std::size_t>(job.width * BytesPerPixel(F));
  uint8_t* row = job.first;
  if (rowBytes <= kRowsFilledInPlace) {
    for (int y = 0; y < job.height; ++y, row += job.pitch) FillRow<F>(row, job.width, job.pixel);
    return;
  }
  FillRow<F>(job.first, job.width, job.pixel);
  for (int y = 1; y < job.height; ++y) {
    row += job.pitch;
    std::memcpy(row, job.first, rowBytes);
  }
}

// The source row of destination row y, mirrored or not. Without a stretch down the rows map one
// to one: no division (it would cost more than copying a sprite's row).
inline int SourceRow(const BlitJob& j, int y) {
  const int fy =
      j.srcH == j.fullH ? y + j.offY : static_cast<int>(static_cast<int64_t>(y + j.offY) * j.srcH / j.fullH);
  return j.srcTop + (j.mirrorY ? j.srcH - 1 - fy : fy);
}

// Calls row(d, s) for every destination row in order: d the row's first pixel, s the start of the
// source surface's row it reads. Without a stretch down, each row moves the source one row on
// (back, when mirrored), so the address steps from the last one: a sprite's blit is a few rows,
// and working each one out again cost about as much as its pixels.
// (The job's fields are read once: the rows' stores could alias them for all the compiler knows.)
template <typename Row>
[[gnu::always_inline]] inline void ForEachRow(const BlitJob& j, Row&& row) {
  uint8_t* d = j.dst;
  const int rows = j.rows;
  const std::ptrdiff_t dstPitch = j.dstPitch;
  if (j.srcH == j.fullH) {
    const std::ptrdiff_t step = j.mirrorY ? -static_cast<std::ptrdiff_t>(j.srcPitch) : j.srcPitch;
    const uint8_t* s = j.src + static_cast<std::ptrdiff_t>(SourceRow(j, 0)) * j.srcPitch;
    for (int y = 0; y < rows; ++y, s += step, d += dstPitch) row(d, s);
    return;
  }
  for (int y = 0; y < rows; ++y, d += dstPitch) {
    row(d, j.src + static_cast<std::ptrdiff_t>(SourceRow(j, y)) * j.srcPitch);
  }
}

template <PixelFormat S, PixelFormat D, bool Keyed, bool Stretch>
void BlitRows(const BlitJob& j) {
  constexpr int kSrcBytes = BytesPerPixel(S);
  constexpr int kDstBytes = BytesPerPixel(D);
  const int step = j.mirrorX ? -kSrcBytes : kSrcBytes;
  const int64_t start = static_cast<int64_t>(j.offX) * j.srcW;
  const int firstColumn = Stretch ? static_cast<int>(start / j.fullW) : j.offX;
  const int firstSource = j.srcLeft + (j.mirrorX ? j.srcW - 1 - firstColumn : firstColumn);
  ForEachRow(j, [&](uint8_t* d, const uint8_t* sourceRow) {
    const uint8_t* s = sourceRow + static_cast<std::ptrdiff_t>(firstSource) * kSrcBytes;
    int64_t acc = Stretch ? start % j.fullW : 0;
    for (int x = 0; x < j.cols; ++x, d += kDstBytes) {
      uint32_t v = Load<S>(s);
      if (!Keyed || v < j.keyLow || v > j.keyHigh) Store<D>(d, Convert<S, D>(v));
      if constexpr (Stretch) {
        acc += j.srcW;
        while (acc >= j.fullW) {
          acc -= j.fullW;
          s += step;
        }
      } else {
        s += step;
      }
    }
  });
}

// A keyed copy between two surfaces of one 2- or 4-byte format, same size, not mirrored across:
// a lane of pixels at a time (sixteen bytes, or thirty-two where the processor has them). Each
// pixel of a lane keeps the destination's value where the source's lies in the key's range and
// takes the source's (held to the format's bits, as Store does) elsewhere, so the destination
// reads exactly as the pixel-by-pixel loop leaves it. That rule gives the same result applied
// twice, so a row's last lane may overlap the one before it (no pixel-by-pixel tail for rows of a
// lane or more). The source and destination must not overlap: a lane reads pixels a narrower step
// would already have written.
template <typename Pixel, int kBytes>
struct LanesOf {
  // typedef, not using: the compilers apply a vector size to a template's type only in this form.
  typedef Pixel Unsigned __attribute__((vector_size(kBytes)));
  typedef std::make_signed_t<Pixel> Signed __attribute__((vector_size(kBytes)));
};

// The key's test: a pixel v is drawn when v - low, unsigned, exceeds high - low. Lanes compare
// signed only, so both sides move by half the range: v - (low + half) > (high - low) ^ half.
template <typename Pixel>
struct KeyTest {
  using Signed = std::make_signed_t<Pixel>;
  static constexpr Pixel kHalf = static_cast<Pixel>(Pixel{1} << (8 * sizeof(Pixel) - 1));
  explicit KeyTest(const BlitJob& j)
      : low(static_cast<Pixel>(static_cast<Pixel>(j.keyLow) + kHalf)),
        span(static_cast<Signed>(static_cast<Pixel>(j.keyHigh - j.keyLow) ^ kHalf)) {}
  Pixel low;
  Signed span;
};

template <typename Pixel>
constexpr Pixel kPixelBits = sizeof(Pixel) == 4 ? 0xFFFFFF : 0xFFFF;

template <typename Pixel, int kBytes>
[[gnu::always_inline]] inline void KeyedLane(uint8_t* d, const uint8_t* s, const KeyTest<Pixel>& key) {
  using Unsigned = typename LanesOf<Pixel, kBytes>::Unsigned;
  using Signed = typename LanesOf<Pixel, kBytes>::Signed;
  Unsigned source, destination;
  std::memcpy(&source, s, kBytes);
  std::memcpy(&destination, d, kBytes);
  const Signed drawn = reinterpret_cast<Signed>(source - key.low) > key.span;
  const Unsigned out = drawn ? (source & kPixelBits<Pixel>) : destination;
  std::memcpy(d, &out, kBytes);
}

// One row of `cols` pixels in lanes of `kBytes`; a row narrower than a lane goes in half lanes,
// then pixel by pixel.
template <typename Pixel, int kBytes>
[[gnu::always_inline]] inline void KeyedRow(uint8_t* d, const uint8_t* s, int cols,
                                            const KeyTest<Pixel>& key) {
  constexpr int kPerLane = kBytes / static_cast<int>(sizeof(Pixel));
  constexpr std::ptrdiff_t kSize = sizeof(Pixel);
  if (cols >= kPerLane) {
    int x = 0;
    for (; x + kPerLane <= cols; x += kPerLane) KeyedLane<Pixel, kBytes>(d + x * kSize, s + x * kSize, key);
    if (x < cols) KeyedLane<Pixel, kBytes>(d + (cols - kPerLane) * kSize, s + (cols - kPerLane) * kSize, key);
    return;
  }
  if constexpr (kBytes > 16) return KeyedRow<Pixel, kBytes / 2>(d, s, cols, key);
  for (int x = 0; x < cols; ++x) {
    Pixel v;
    std::memcpy(&v, s + x * kSize, sizeof v);
    if (static_cast<typename KeyTest<Pixel>::Signed>(v - key.low) > key.span) {
      v &= kPixelBits<Pixel>;
      std::memcpy(d + x * kSize, &v, sizeof v);
    }
  }
}

// True when the rows the job reads and the rows it writes share no byte.
bool RowsApart(const BlitJob& j) {
  const uint8_t* readFirst = j.src + static_cast<std::ptrdiff_t>(j.srcTop) * j.srcPitch;
  const uint8_t* readEnd = readFirst + static_cast<std::ptrdiff_t>(j.srcH) * j.srcPitch;
  const uint8_t* writeEnd = j.dst + static_cast<std::ptrdiff_t>(j.rows) * j.dstPitch;
  return std::less_equal<const uint8_t*>()(writeEnd, readFirst) ||
         std::less_equal<const uint8_t*>()(readEnd, j.dst);
}

// Whether a keyed blit can go through KeyedCopyRows: one 2- or 4-byte format, no stretch across,
// no mirror across, a key range that is one and within the pixel's bits, and surfaces apart.
bool TakesKeyedCopy(PixelFormat srcFormat, PixelFormat dstFormat, const BlitJob& j) {
  const int bytes = BytesPerPixel(srcFormat);
  return j.keyed && srcFormat == dstFormat && IsRgbFormat(srcFormat) && (bytes == 2 || bytes == 4) &&
         j.fullW == j.srcW && !j.mirrorX && j.keyLow <= j.keyHigh && (bytes == 4 || j.keyHigh <= 0xFFFF) &&
         j.srcPitch > 0 && j.dstPitch > 0 && RowsApart(j);
}

template <typename Pixel, int kBytes>
[[gnu::always_inline]] inline void KeyedCopyRows(const BlitJob& j) {
  const KeyTest<Pixel> key(j);
  const int cols = j.cols;
  const auto left =
      static_cast<std::ptrdiff_t>(j.srcLeft + j.offX) * static_cast<std::ptrdiff_t>(sizeof(Pixel));
  ForEachRow(
      j, [&](uint8_t * d, const uint8_t* sourceRow)
             __attribute__((always_inline)) { KeyedRow<Pixel, kBytes>(d, sourceRow + left, cols, key); });
}

// `kBytes` copied through 32-byte vectors from 32 bytes up (one register each where the processor
// has them: a plain memcpy of a fixed size is done in 16-byte pieces even then).
template <std::size_t kBytes>
[[gnu::always_inline]] inline void CopyGroup(uint8_t* d, const uint8_t* s) {
  if constexpr (kBytes >= 32) {
    using Block = uint8_t __attribute__((vector_size(32)));
    for (std::size_t at = 0; at < kBytes; at += 32) {
      Block block;
      std::memcpy(&block, s + at, 32);
      std::memcpy(d + at, &block, 32);
    }
  } else {
    std::memcpy(d, s, kBytes);
  }
}

// A short row of `bytes` copied in groups of `kBytes` with no call: a sprite's row is shorter than
// what a call to memcpy costs beside it. The last group may overlap the one before it; a row
// shorter than a group goes in half groups, down to bytes. The two rows must not overlap.
template <std::size_t kBytes>
[[gnu::always_inline]] inline void CopyShortRow(uint8_t* d, const uint8_t* s, std::size_t bytes) {
  if (bytes >= kBytes) {
    std::size_t x = 0;
    for (; x + kBytes <= bytes; x += kBytes) CopyGroup<kBytes>(d + x, s + x);
    if (x < bytes) CopyGroup<kBytes>(d + bytes - kBytes, s + bytes - kBytes);
    return;
  }
  if constexpr (kBytes > 4) return CopyShortRow<kBytes / 2>(d, s, bytes);
  for (std::size_t x = 0; x < bytes; ++x) d[x] = s[x];
}

// Rows up to this many bytes are copied by CopyShortRow.
constexpr std::size_t kShortRowBytes = 256;

template <std::size_t kBytes>
[[gnu::always_inline]] inline void CopyShortRows(const BlitJob& j, std::size_t bytes, std::ptrdiff_t left) {
  ForEachRow(
      j, [&](uint8_t * d, const uint8_t* sourceRow)
             __attribute__((always_inline)) { CopyShortRow<kBytes>(d, sourceRow + left, bytes); });
}

// The loops above in two builds: sixteen-byte lanes (any x86-64) and thirty-two-byte lanes for
// processors with AVX2, chosen at the first blit. (A copy's group is two lanes a turn.)
struct LaneLoops {
  void (*keyed16)(const BlitJob&);
  void (*keyed32)(const BlitJob&);
  void (*copyShort)(const BlitJob&, std::size_t bytes, std::ptrdiff_t left);
};

void KeyedCopyRows16Narrow(const BlitJob& j) { KeyedCopyRows<uint16_t, 16>(j); }
void KeyedCopyRows32Narrow(const BlitJob& j) { KeyedCopyRows<uint32_t, 16>(j); }
void CopyShortRowsNarrow(const BlitJob& j, std::size_t bytes, std::ptrdiff_t left) {
  CopyShortRows<32>(j, bytes, left);
}
constexpr LaneLoops kNarrowLoops{KeyedCopyRows16Narrow, KeyedCopyRows32Narrow, CopyShortRowsNarrow};

#if defined(__x86_64__) || defined(__i386__)
#define QM_WIDE_LANES 1
__attribute__((target("avx2"))) void KeyedCopyRows16Wide(const BlitJob& j) { KeyedCopyRows<uint16_t, 32>(j); }
__attribute__((target("avx2"))) void KeyedCopyRows32Wide(const BlitJob& j) { KeyedCopyRows<uint32_t, 32>(j); }
__attribute__((target("avx2"))) void CopyShortRowsWide(const BlitJob& j, std::size_t bytes,
                                                       std::ptrdiff_t left) {
  CopyShortRows<64>(j, bytes, left);
}
constexpr LaneLoops kWideLoops{KeyedCopyRows16Wide, KeyedCopyRows32Wide, CopyShortRowsWide};

bool ProcessorHasWideLanes() { return ProcessorRunsAvx2(); }
#else
constexpr LaneLoops kWideLoops = kNarrowLoops;
bool ProcessorHasWideLanes() { return false; }
#endif

std::atomic<bool> gWideLanesAllowed{true};

const LaneLoops& Loops() {
  return gWideLanesAllowed.load(std::memory_order_relaxed) && ProcessorHasWideLanes() ? kWideLoops
                                                                                      : kNarrowLoops;
}

// Same format, same size, no key, no mirror: whole rows at once. Within one surface the rows go
// bottom up when the destination lies below the source, so no row is overwritten before it is read.
void CopyRows(int bytesPerPixel, const BlitJob& j) {
  std::size_t bytes = static_cast<std::size_t>(j.cols) * static_cast<std::size_t>(bytesPerPixel);
  auto copyRow = [&](int y) {
    const uint8_t* s = j.src + static_cast<std::ptrdiff_t>(SourceRow(j, y)) * j.srcPitch +
                       static_cast<std::ptrdiff_t>(j.srcLeft + j.offX) * bytesPerPixel;
    std::memmove(j.dst + static_cast<std::ptrdiff_t>(y) * j.dstPitch, s, bytes);
  };
  if (bytes <= kShortRowBytes && j.srcPitch > 0 && j.dstPitch > 0 && RowsApart(j)) {
    Loops().copyShort(j, bytes, static_cast<std::ptrdiff_t>(j.srcLeft + j.offX) * bytesPerPixel);
    return;
  }
  const uint8_t* firstSourceRow = j.src + static_cast<std::ptrdiff_t>(SourceRow(j, 0)) * j.srcPitch;
  if (std::greater<const uint8_t*>()(j.dst, firstSourceRow)) {
    for (int y = j.rows - 1; y >= 0; --y) copyRow(y);
  } else {
    for (int y = 0; y < j.rows; ++y) copyRow(y);
  }
}

// Any pixel width, read and written byte by byte (little-endian).
uint32_t LoadAny(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}
void StoreAny(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Blits to or from the texture-only formats: one general loop through 0xAARRGGBB (alpha kept
// between formats that have it), stretching and mirroring as the fast loops do. Textures are
// filled once, not every frame, so this path is not specialised.
void BlitRowsThroughArgb(PixelFormat srcFormat, PixelFormat dstFormat, const BlitJob& j) {
  const int srcBytes = BytesPerPixel(srcFormat), dstBytes = BytesPerPixel(dstFormat);
  for (int y = 0; y < j.rows; ++y) {
    const uint8_t* sourceRow = j.src + static_cast<std::ptrdiff_t>(SourceRow(j, y)) * j.srcPitch;
    uint8_t* d = j.dst + static_cast<std::ptrdiff_t>(y) * j.dstPitch;
    for (int x = 0; x < j.cols; ++x, d += dstBytes) {
      const int column = static_cast<int>(static_cast<int64_t>(x + j.offX) * j.srcW / j.fullW);
      const int sx = j.srcLeft + (j.mirrorX ? j.srcW - 1 - column : column);
      const uint32_t v = LoadAny(sourceRow + static_cast<std::ptrdiff_t>(sx) * srcBytes, srcBytes);
      if (j.keyed && v >= j.keyLow && v <= j.keyHigh) continue;
      StoreAny(d, dstBytes, srcFormat == dstFormat ? v : ArgbToPixel(dstFormat, PixelToArgb(srcFormat, v)));
    }
  }
}

using BlitLoop = void (*)(const BlitJob&);

template <PixelFormat S, PixelFormat D>
BlitLoop LoopOf(bool keyed, bool stretched) {
  if (keyed) return stretched ? BlitRows<S, D, true, true> : BlitRows<S, D, true, false>;
  return stretched ? BlitRows<S, D, false, true> : BlitRows<S, D, false, false>;
}

template <PixelFormat S>
BlitLoop LoopFrom(PixelFormat dst, bool keyed, bool stretched) {
  switch (dst) {
    case PixelFormat::R5G6B5:
      return LoopOf<S, PixelFormat::R5G6B5>(keyed, stretched);
    case PixelFormat::X1R5G5B5:
      return LoopOf<S, PixelFormat::X1R5G5B5>(keyed, stretched);
    case PixelFormat::R8G8B8:
      return LoopOf<S, PixelFormat::R8G8B8>(keyed, stretched);
    default:
      return LoopOf<S, PixelFormat::X8R8G8B8>(keyed, stretched);
  }
}

BlitLoop PickLoop(PixelFormat src, PixelFormat dst, bool keyed, bool stretched) {
  switch (src) {
    case PixelFormat::R5G6B5:
      return LoopFrom<PixelFormat::R5G6B5>(dst, keyed, stretched);
    case PixelFormat::X1R5G5B5:
      return LoopFrom<PixelFormat::X1R5G5B5>(dst, keyed, stretched);
    case PixelFormat::R8G8B8:
      return LoopFrom<PixelFormat::R8G8B8>(dst, keyed, stretched);
    default:
      return LoopFrom<PixelFormat::X8R8G8B8>(dst, keyed, stretched);
  }
}

template <PixelFormat F>
void ConvertRows(const uint8_t* first, int pitch, int width, int height, const GammaTables& g, uint32_t alpha,
                 uint32_t* out) {
  constexpr int kBytes = BytesPerPixel(F);
  for (int y = 0; y < height; ++y, first += pitch) {
    const uint8_t* p = first;
    for (int x = 0; x < width; ++x, p += kBytes) {
      Rgb c = UnpackPixel(F, Load<F>(p));
      *out++ = alpha | static_cast<uint32_t>(g.red[c.r]) << 16 | static_cast<uint32_t>(g.green[c.g]) << 8 |
               g.blue[c.b];
    }
  }
}

}  // namespace

void ConvertToXrgb(PixelFormat format, const uint8_t* first, int pitch, int width, int height,
                   const GammaTables& gamma, uint32_t alpha, uint32_t* out) {
  switch (format) {
    case PixelFormat::R5G6B5:
      return ConvertRows<PixelFormat::R5G6B5>(first, pitch, width, height, gamma, alpha, out);
    case PixelFormat::X1R5G5B5:
      return ConvertRows<PixelFormat::X1R5G5B5>(first, pitch, width, height, gamma, alpha, out);
    case PixelFormat::R8G8B8:
      return ConvertRows<PixelFormat::R8G8B8>(first, pitch, width, height, gamma, alpha, out);
    case PixelFormat::X8R8G8B8:
      return ConvertRows<PixelFormat::X8R8G8B8>(first, pitch, width, height, gamma, alpha, out);
    default:
      return;
  }
}

bool WideBlitLanesAvailable() { return ProcessorHasWideLanes(); }

void AllowWideBlitLanes(bool allow) { gWideLanesAllowed.store(allow, std::memory_order_relaxed); }

void FillPixels(PixelFormat format, const FillJob& job) {
  switch (BytesPerPixel(format)) {
    case 1:
      return FillRows<PixelFormat::P8>(job);
    case 2:
      return FillRows<PixelFormat::R5G6B5>(job);
    case 3:
      return FillRows<PixelFormat::R8G8B8>(job);
    case 4:
      return FillRows<PixelFormat::X8R8G8B8>(job);
    default:
      return;
  }
}

void BlitPixels(PixelFormat srcFormat, PixelFormat dstFormat, const BlitJob& job) {
  if (IsCompressed(srcFormat) || IsCompressed(dstFormat)) return;
  bool stretched = job.fullW != job.srcW || job.fullH != job.srcH;
  if (srcFormat == dstFormat && !stretched && !job.keyed && !job.mirrorX && !job.mirrorY) {
    return CopyRows(BytesPerPixel(srcFormat), job);
  }
  if (!IsRgbFormat(srcFormat) || !IsRgbFormat(dstFormat))
    return BlitRowsThroughArgb(srcFormat, dstFormat, job);
  // Vertical stretching is handled per row by SourceRow; the column loop only needs to know
  // whether columns stretch.
  if (TakesKeyedCopy(srcFormat, dstFormat, job)) {
    return BytesPerPixel(srcFormat) == 2 ? Loops().keyed16(job) : Loops().keyed32(job);
  }
  bool columnsStretch = job.fullW != job.srcW;
  PickLoop(srcFormat, dstFormat, job.keyed, columnsStretch)(job);
}

}  // namespace qm::platform
