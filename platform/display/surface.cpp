#include "platform/display/surface.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/display/blit_loops.h"
#include "platform/display/display_backend.h"
#include "platform/display/dxt_blocks.h"
#include "platform/display/fault_injection.h"
#include "platform/display/palette.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_SURFACES_ON_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QM_SURFACES_ON_HEAP 1
#endif

namespace qm::platform {
namespace {

bool gPaddedPitch = false;
uint64_t gChangeStamps = 0;
std::vector<Surface*> gLiveSurfaces;
PrimaryChangedHook gPrimaryChanged = nullptr;

// Restored surfaces hold this byte everywhere: what a program did not redraw stands out.
constexpr uint8_t kRestoredMarker = 0xCD;

#ifndef QM_SURFACES_ON_HEAP
constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = 4096;

// The mappings of surfaces from this size up are kept when released.
constexpr std::size_t kBigSurface = std::size_t{256} << 10;

std::size_t MappedLength(std::size_t bytes) { return (bytes + kSmallPage - 1) / kSmallPage * kSmallPage; }

// A mapping of `bytes` below 2 GiB that starts on a 2 MiB boundary, its whole 2 MiB pieces
// offered to the kernel as large pages, or null. A loaded picture or a big buffer is written all
// over right after it is made; on a virtual machine each first touch of a 4 KiB page costs
// several microseconds, one large page about as much as one small one. Only the `bytes` rounded
// to small pages stay mapped, so FreePixels unmaps it as any other, and no memory beyond the
// surface's is committed: pages come at their first touch, so a picture that is never filled (a
// sparse run-length bitmap) costs only what is drawn.
void* MapOnLargePages(std::size_t bytes) {
  const std::size_t length = MappedLength(bytes);
  void* p = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
  const std::uintptr_t end = start + length + kLargePage;
  if (aligned > start) munmap(p, aligned - start);
  if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  madvise(reinterpret_cast<void*>(aligned), length / kLargePage * kLargePage, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

// The mappings of the last big surfaces released, kept (a few, with a bound on their bytes)
// for the next big surfaces: a mapping whose pages are present costs a clear, a new one the first
// touch of every page, several times more. A program that loads a picture over one of the same
// size, or makes and drops a work surface per frame, takes the same pages again.
struct KeptMapping {
  uint8_t* bits;
  std::size_t length;
};
constexpr std::size_t kMostKeptMappings = 8;
constexpr std::size_t kMostKeptBytes = std::size_t{48} << 20;
std::vector<KeptMapping> gKeptMappings;

std::size_t KeptBytes() {
  std::size_t total = 0;
  for (const KeptMapping& kept : gKeptMappings) total += kept.length;
  return total;
}

// A kept mapping of at least `length` bytes cut down to `length`, or null. The smallest that fits
// is taken, so a small surface does not use up a big one's pages.
uint8_t* TakeKeptMapping(std::size_t length) {
  auto best = gKeptMappings.end();
  for (auto kept = gKeptMappings.begin(); kept != gKeptMappings.end(); ++kept) {
    if (kept->length >= length && (best == gKeptMappings.end() || kept->length < best->length)) best = kept;
  }
  if (best == gKeptMappings.end()) return nullptr;
  const KeptMapping taken = *best;
  gKeptMappings.erase(best);
  if (taken.length > length) munmap(taken.bits + length, taken.length - length);
  return taken.bits;
}

// Keeps a released mapping when there is room for it; true when it was kept.
bool KeepMapping(uint8_t* bits, std::size_t length) {
  if (length < kBigSurface || length > kMostKeptBytes) return false;
  while (!gKeptMappings.empty() &&
         (gKeptMappings.size() >= kMostKeptMappings || KeptBytes() + length > kMostKeptBytes)) {
    munmap(gKeptMappings.front().bits, gKeptMappings.front().length);  // the oldest goes first
    gKeptMappings.erase(gKeptMappings.begin());
  }
  gKeptMappings.push_back({bits, length});
  return true;
}

// Surfaces of a page or less are cut from shared slabs instead of taking a mapping each. A
// sprite's saved background of 32 x 32 pixels would otherwise have a page to itself, starting at
// the same offset of its page as every other: a thousand sprites then spread their backgrounds
// over a thousand pages that compete for the same cache sets and address translations, and every
// frame that saves and restores them waits on memory. Pieces come in five sizes (256 bytes to a
// page); a released piece waits in its size's free list for the next surface of that size. The
// slabs stay mapped for the rest of the run.
constexpr std::size_t kSmallestPiece = 256;
constexpr int kPieceSizes = 5;
constexpr std::size_t kLargestPiece = kSmallestPiece << (kPieceSizes - 1);
static_assert(kLargestPiece == kSmallPage);

struct SmallPieces {
  std::vector<uint8_t*> released[kPieceSizes];
  uint8_t* next = nullptr;  // the unused rest of the current slab
  uint8_t* end = nullptr;
};
SmallPieces gSmallPieces;

int PieceSize(std::size_t bytes) {
  int size = 0;
  while ((kSmallestPiece << size) < bytes) ++size;
  return size;
}

// A zeroed piece of at least `bytes` (1 to a page), or null.
uint8_t* TakeSmallPiece(std::size_t bytes) {
  const int size = PieceSize(bytes);
  const std::size_t length = kSmallestPiece << size;
  std::vector<uint8_t*>& released = gSmallPieces.released[size];
  if (!released.empty()) {
    uint8_t* piece = released.back();
    released.pop_back();
    std::memset(piece, 0, length);
    return piece;
  }
  if (static_cast<std::size_t>(gSmallPieces.end - gSmallPieces.next) < length) {
    // The rest of the old slab is left unused; a fresh mapping is zeroed.
    auto* slab = static_cast<uint8_t*>(MapOnLargePages(kLargePage));
    if (slab == nullptr) {
      void* p = mmap(nullptr, kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) return nullptr;
      slab = static_cast<uint8_t*>(p);
    }
    gSmallPieces.next = slab;
    gSmallPieces.end = slab + kLargePage;
  }
  uint8_t* piece = gSmallPieces.next;
  gSmallPieces.next += length;
  return piece;
}

void ReleaseSmallPiece(uint8_t* piece, std::size_t bytes) {
  gSmallPieces.released[PieceSize(bytes)].push_back(piece);
}
#endif

// Surface memory lies below 2 GiB, so programs that take the address of a locked surface get a
// value that fits in 32 bits. Sanitizer builds use the heap instead, where overruns are caught.
// The memory comes zeroed either way. Memory for sparse writes is neither made present nor taken
// from the kept mappings (whose clear would touch every page): it is committed a small page at a
// time as it is written.
uint8_t* AllocatePixels(std::size_t bytes, bool sparseWrites) {
#ifdef QM_SURFACES_ON_HEAP
  (void)sparseWrites;
  return new (std::nothrow) uint8_t[bytes]();
#else
  if (bytes <= kLargestPiece) return TakeSmallPiece(bytes);
  if (sparseWrites) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (p == MAP_FAILED) p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  if (bytes >= kBigSurface) {
    if (uint8_t* kept = TakeKeptMapping(MappedLength(bytes))) {
      std::memset(kept, 0, MappedLength(bytes));
      return kept;
    }
  }
  if (bytes >= kLargePage) {
    if (void* large = MapOnLargePages(bytes)) return static_cast<uint8_t*>(large);
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (p == MAP_FAILED) {
    p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
#endif
}

void FreePixels(uint8_t* bits, std::size_t bytes) {
  if (!bits) return;
#ifdef QM_SURFACES_ON_HEAP
  (void)bytes;
  delete[] bits;
#else
  if (bytes <= kLargestPiece) return ReleaseSmallPiece(bits, bytes);
  if (!KeepMapping(bits, MappedLength(bytes))) munmap(bits, bytes);
#endif
}

int RowPitch(int width, int bytesPerPixel) {
  int bytes = width * bytesPerPixel;
  if (gPaddedPitch) return (bytes + 63) / 64 * 64 + 16;
  return (bytes + 3) / 4 * 4;
}

int MaxMipLevels(int width, int height) {
  int levels = 1;
  for (int side = std::max(width, height); side > 1; side /= 2) ++levels;
  return levels;
}

// A rectangle of `surface` (null: the whole of it), refused unless non-empty and wholly inside.
DisplayResult StrictRect(const Surface& surface, const Rect* rect, Rect& out) {
  if (!rect) {
    out = {0, 0, surface.Width(), surface.Height()};
    return DisplayResult::Ok;
  }
  if (rect->Empty() || rect->left < 0 || rect->top < 0 || rect->right > surface.Width() ||
      rect->bottom > surface.Height()) {
    return DisplayResult::InvalidRect;
  }
  out = *rect;
  return DisplayResult::Ok;
}

Rect Intersect(const Rect& a, const Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// The source rectangle of a blit within one surface, copied aside. The buffer only grows, so
// repeated blits of the same size allocate nothing.
void CopyToScratch(const Surface& surface, const Rect& source, BlitJob& job) {
  static std::vector<uint8_t> scratch;
  int bytesPerPixel = BytesPerPixel(surface.Format());
  std::size_t rowBytes = static_cast<std::size_t>(source.Width()) * static_cast<std::size_t>(bytesPerPixel);
  std::size_t need = rowBytes * static_cast<std::size_t>(source.Height());
  if (scratch.size() < need) scratch.resize(need);
  for (int y = 0; y < source.Height(); ++y) {
    std::memcpy(scratch.data() + rowBytes * static_cast<std::size_t>(y),
                surface.Row(source.top + y) + static_cast<std::ptrdiff_t>(source.left) * bytesPerPixel,
                rowBytes);
  }
  job.src = scratch.data();
  job.srcPitch = static_cast<int>(rowBytes);
  job.srcLeft = 0;
  job.srcTop = 0;
}

}  // namespace

void SetPaddedPitchForTests(bool padded) { gPaddedPitch = padded; }
bool PaddedPitchForTests() { return gPaddedPitch; }
void SetPrimaryChangedHook(PrimaryChangedHook hook) { gPrimaryChanged = hook; }

int Clipper::Release() {
  int left = --references_;
  if (left == 0) delete this;
  return left;
}

Clipper* CreateClipper() { return new Clipper; }

Rect Clipper::ClipRect() const { return followsWindow_ ? ActiveDisplayBackend().ClientArea() : rect_; }

const std::vector<Surface*>& Surface::LiveSurfaces() { return gLiveSurfaces; }

Surface* NewSystemSurface(int width, int height, PixelFormat format) {
  SurfaceDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = format;
  desc.caps = kCapsOffscreenPlain | kCapsSystemMemory;
  Surface* surface = nullptr;
  return Surface::Create(desc, surface) == DisplayResult::Ok ? surface : nullptr;
}

DisplayResult Surface::Create(const SurfaceDesc& desc, Surface*& out) {
  out = nullptr;
  if (DisplayResult injected = TakeInjectedError(SurfaceOp::Create); injected != DisplayResult::Ok) {
    return injected;
  }
  if (desc.width < 1 || desc.height < 1 || desc.width > kMaxSurfaceSide || desc.height > kMaxSurfaceSide) {
    return DisplayResult::InvalidParams;
  }
  // A format the layer cannot hold, or a texture format asked for anything but a texture, is
  // refused: no surface of an undefined format is ever made.
  if (static_cast<int>(desc.format) > static_cast<int>(kLastPixelFormat)) return DisplayResult::InvalidCaps;
  if (IsTextureOnly(desc.format) &&
      (!(desc.caps & kCapsTexture) ||
       (desc.caps & (kCaps3DDevice | kCapsZBuffer | kCapsPrimary | kCapsFlip)))) {
    return DisplayResult::InvalidCaps;
  }
  bool mipMapped = desc.caps & kCapsMipMap;
  if (desc.mipLevels < 1 || (!mipMapped && desc.mipLevels != 1) ||
      desc.mipLevels > MaxMipLevels(desc.width, desc.height)) {
    return DisplayResult::InvalidParams;
  }
  bool flipChain = (desc.caps & kCapsPrimary) && (desc.caps & kCapsFlip);
  if (desc.backBufferCount < 0 || desc.backBufferCount > 1 || (desc.backBufferCount == 1) != flipChain) {
    return DisplayResult::InvalidCaps;
  }
  auto* surface = new Surface;
  DisplayResult made = surface->Allocate(desc);
  if (made == DisplayResult::Ok && flipChain) {
    SurfaceDesc back = desc;
    back.caps = (desc.caps & ~(kCapsPrimary | kCapsFrontBuffer)) | kCapsBackBuffer;
    back.backBufferCount = 0;
    auto* backBuffer = new Surface;
    made = backBuffer->Allocate(back);
    surface->attached_.push_back(backBuffer);
    surface->caps_ |= kCapsFrontBuffer;
  }
  for (int level = 1; made == DisplayResult::Ok && level < desc.mipLevels; ++level) {
    SurfaceDesc next = desc;
    next.width = std::max(1, desc.width >> level);
    next.height = std::max(1, desc.height >> level);
    next.mipLevels = 1;
    auto* mip = new Surface;
    made = mip->Allocate(next);
    Surface* parent = surface;
    while (!parent->attached_.empty()) parent = parent->attached_.back();
    parent->attached_.push_back(mip);
  }
  if (made != DisplayResult::Ok) {
    surface->Release();
    return made;
  }
  out = surface;
  return DisplayResult::Ok;
}

void Surface::Changed() { changeStamp_ = ++gChangeStamps; }

DisplayResult Surface::Allocate(const SurfaceDesc& desc) {
  gLiveSurfaces.push_back(this);
  Changed();
  width_ = desc.width;
  height_ = desc.height;
  format_ = desc.format;
  caps_ = desc.caps & ~kCapsFlip;
  if (desc.caps & kCapsFlip) caps_ |= kCapsFlip;
  if (IsCompressed(format_)) {
    int blocksAcross = (width_ + 3) / 4, blocksDown = (height_ + 3) / 4;
    pitch_ = blocksAcross * BytesPerBlock(format_);
    linearSize_ = static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(blocksDown);
  } else {
    pitch_ = RowPitch(width_, BytesPerPixel(format_));
    linearSize_ = static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height_);
  }
  allocated_ = linearSize_;
  bits_ = AllocatePixels(allocated_, desc.sparseWrites);
  if (!bits_) {
    allocated_ = 0;
    return DisplayResult::OutOfMemory;
  }
  uniform_ = true;  // both allocators hand out zeroed memory
  uniformPixel_ = 0;
  return DisplayResult::Ok;
}

Surface::~Surface() {
  for (Surface* attached : attached_) attached->Release();
  if (clipper_) clipper_->Release();
  if (palette_) palette_->Release();
  FreePixels(bits_, allocated_);
  std::erase(gLiveSurfaces, this);
}

int Surface::Release() {
  int left = --references_;
  if (left == 0) delete this;
  return left;
}

DisplayResult Surface::CheckUsable() const {
  if (lost_) return DisplayResult::SurfaceLost;
  if (locked_ || textContextOut_) return DisplayResult::SurfaceBusy;
  return DisplayResult::Ok;
}

DisplayResult Surface::Lock(const Rect* rect, uint32_t, LockedRect& out) {
  if (DisplayResult injected = TakeInjectedError(SurfaceOp::Lock); injected != DisplayResult::Ok) {
    return injected;
  }
  if (DisplayResult usable = CheckUsable(); usable != DisplayResult::Ok) return usable;
  Rect area;
  if (IsCompressed(format_) && rect) return DisplayResult::InvalidRect;  // whole levels only
  if (DisplayResult inside = StrictRect(*this, rect, area); inside != DisplayResult::Ok) return inside;
  out.bits = Rows(area.top, area.bottom) + static_cast<std::ptrdiff_t>(area.left) * BytesPerPixel(format_);
  out.pitch = pitch_;
  out.width = area.Width();
  out.height = area.Height();
  out.format = format_;
  out.linearSize = linearSize_;
  locked_ = true;
  Changed();
  return DisplayResult::Ok;
}

DisplayResult Surface::Unlock() {
  if (!locked_) return DisplayResult::NotLocked;
  locked_ = false;
  Changed();
  return DisplayResult::Ok;
}

DisplayResult Surface::Fill(const Rect* rect, uint32_t pixel) {
  return Blt(rect, nullptr, nullptr, kBltColorFill, pixel);
}

// With a clipper the destination may reach outside it: the part inside the clipper's rectangle
// (and the surface) is drawn, and the source follows in proportion.
DisplayResult Surface::ClipToClipper(Rect& dst, Rect& visible) const {
  Rect bounds = Intersect(clipper_->ClipRect(), {0, 0, width_, height_});
  if (dst.Empty()) return DisplayResult::InvalidRect;
  // A rectangle wider or taller than an int can count is refused rather than wrapped.
  if (int64_t{dst.right} - dst.left > INT_MAX || int64_t{dst.bottom} - dst.top > INT_MAX) {
    return DisplayResult::InvalidRect;
  }
  visible = Intersect(dst, bounds);
  return DisplayResult::Ok;
}

namespace {

// A new surface of `format` holding the colours of the compressed surface `source`, or null.
Surface* UnpackedCopy(const Surface& source, PixelFormat format) {
  Surface* unpacked = NewSystemSurface(source.Width(), source.Height(), format);
  if (unpacked == nullptr) return nullptr;
  const std::vector<Rgb> colours = DecodeDxtSurface(source);
  std::size_t at = 0;
  for (int y = 0; y < source.Height(); ++y)
    for (int x = 0; x < source.Width(); ++x) unpacked->SetPixelAt(x, y, PackRgb(format, colours[at++]));
  return unpacked;
}

}  // namespace

DisplayResult Surface::Blt(const Rect* dstRect, Surface* src, const Rect* srcRect, uint32_t flags,
                           uint32_t fillPixel) {
  if (DisplayResult injected = TakeInjectedError(SurfaceOp::Blt); injected != DisplayResult::Ok) {
    return injected;
  }
  if (DisplayResult usable = CheckUsable(); usable != DisplayResult::Ok) return usable;
  if (IsCompressed(format_)) return DisplayResult::Unsupported;
  Changed();
  Rect dst{0, 0, width_, height_}, visible;
  if (clipper_) {
    if (dstRect) dst = *dstRect;
    if (DisplayResult clipped = ClipToClipper(dst, visible); clipped != DisplayResult::Ok) return clipped;
  } else {
    if (DisplayResult inside = StrictRect(*this, dstRect, dst); inside != DisplayResult::Ok) return inside;
    visible = dst;
  }
  if (flags & kBltColorFill) {
    const uint32_t pixel = fillPixel & PixelValueMask(format_);
    if (visible.left == 0 && visible.top == 0 && visible.right == width_ && visible.bottom == height_) {
      if (!uniform_ || pixel != uniformPixel_) PendAllRows(pixel);
    } else if (!visible.Empty() && !(uniform_ && pixel == uniformPixel_)) {
      // (A part filled with the value the whole surface holds changes nothing, and its memory
      // stays untouched.)
      FillPixels(format_, {RowsForWrite(visible, true), pitch_, visible.Width(), visible.Height(), pixel});
    }
    return DisplayResult::Ok;
  }
  if (!src) return DisplayResult::InvalidParams;
  if (src != this) {
    if (DisplayResult usable = src->CheckUsable(); usable != DisplayResult::Ok) return usable;
  }
  if (IsCompressed(src->format_)) {
    // A compressed source (a DXT file's level) is unpacked into this surface's format first, and
    // the blit copies from that as from any other source.
    if (format_ == PixelFormat::P8) return DisplayResult::Unsupported;
    Surface* unpacked = UnpackedCopy(*src, format_);
    if (unpacked == nullptr) return DisplayResult::OutOfMemory;
    const DisplayResult result = Blt(dstRect, unpacked, srcRect, flags, fillPixel);
    unpacked->Release();
    return result;
  }
  // Palette indices mean nothing in another format: palettised surfaces copy only among themselves.
  if ((src->format_ == PixelFormat::P8) != (format_ == PixelFormat::P8)) return DisplayResult::Unsupported;
  Rect source;
  if (DisplayResult inside = StrictRect(*src, srcRect, source); inside != DisplayResult::Ok) return inside;
  if (visible.Empty()) return DisplayResult::Ok;
  if (src->uniform_ && src->format_ == format_ && !((flags & kBltKeySrc) && src->hasColorKey_)) {
    // Every source pixel holds one value: the copy is a fill, and the source's memory is not read
    // (a cleared back buffer whose pixels were never written stays untouched), and a destination
    // that holds that value throughout stays as it is (saving and restoring the background of a
    // sprite on an empty screen touches neither).
    if (!(uniform_ && uniformPixel_ == src->uniformPixel_)) {
      FillPixels(format_, {RowsForWrite(visible, true), pitch_, visible.Width(), visible.Height(),
                           src->uniformPixel_});
    }
    if ((caps_ & kCapsPrimary) && gPrimaryChanged) gPrimaryChanged(*this);
    return DisplayResult::Ok;
  }
  BlitJob job;
  job.src = src->bits_;
  job.srcPitch = src->pitch_;
  job.srcLeft = source.left;
  job.srcTop = source.top;
  bool plainCopy = source.Width() == dst.Width() && source.Height() == dst.Height() &&
                   !(flags & (kBltMirrorLeftRight | kBltMirrorUpDown)) &&
                   !((flags & kBltKeySrc) && hasColorKey_);
  if (src == this && !plainCopy && !Intersect(source, visible).Empty()) {
    // Stretching, keyed or mirrored within one surface: read from a copy of the source rectangle,
    // so the result is what the rectangle held before the blit.
    CopyToScratch(*this, source, job);
  }
  job.keyed = (flags & kBltKeySrc) && src->hasColorKey_;
  // A plain copy in one format reads pending source rows as fills; any other blit reads the
  // source's rows as they are written out. (Within one surface they are written before the
  // destination's rows are made ready, which may leave the rows it covers whole unwritten.)
  const bool copiesRows = src->format_ == format_ && source.Width() == dst.Width() &&
                          source.Height() == dst.Height() && !job.keyed &&
                          !(flags & (kBltMirrorLeftRight | kBltMirrorUpDown));
  const bool readsPendingRowsAsFills = src != this && copiesRows && src->fillPending_;
  if (!readsPendingRowsAsFills && src->fillPending_) src->WritePendingRows(source.top, source.bottom);
  job.dst = RowsForWrite(visible, !job.keyed);
  job.dstPitch = pitch_;
  job.cols = visible.Width();
  job.rows = visible.Height();
  job.srcW = source.Width();
  job.srcH = source.Height();
  job.fullW = dst.Width();
  job.fullH = dst.Height();
  job.offX = visible.left - dst.left;
  job.offY = visible.top - dst.top;
  job.mirrorX = flags & kBltMirrorLeftRight;
  job.mirrorY = flags & kBltMirrorUpDown;
  job.keyLow = src->colorKey_.low;
  job.keyHigh = src->colorKey_.high;
  if (readsPendingRowsAsFills) {
    CopyPendingSource(*src, job);
  } else {
    BlitPixels(src->format_, format_, job);
  }
  if ((caps_ & kCapsPrimary) && gPrimaryChanged) gPrimaryChanged(*this);
  return DisplayResult::Ok;
}

DisplayResult Surface::BltFast(int x, int y, Surface* src, const Rect* srcRect, uint32_t flags) {
  if (DisplayResult injected = TakeInjectedError(SurfaceOp::BltFast); injected != DisplayResult::Ok) {
    return injected;
  }
  if (!src) return DisplayResult::InvalidParams;
  Rect source;
  if (DisplayResult inside = StrictRect(*src, srcRect, source); inside != DisplayResult::Ok) return inside;
  if (int64_t{x} + source.Width() > width_ || int64_t{y} + source.Height() > height_) {
    return DisplayResult::InvalidRect;  // checked before the sum, which could leave the int range
  }
  Rect dst{x, y, x + source.Width(), y + source.Height()};
  if (DisplayResult inside = StrictRect(*this, &dst, dst); inside != DisplayResult::Ok) return inside;
  Clipper* clipper = clipper_;
  clipper_ = nullptr;  // BltFast never clips
  DisplayResult result = Blt(&dst, src, &source, (flags & kBltFastSrcColorKey) ? uint32_t{kBltKeySrc} : 0u);
  clipper_ = clipper;
  return result;
}

DisplayResult Surface::Flip() {
  if (DisplayResult injected = TakeInjectedError(SurfaceOp::Flip); injected != DisplayResult::Ok) {
    return injected;
  }
  auto back = std::find_if(attached_.begin(), attached_.end(),
                           [](const Surface* s) { return s->caps_ & kCapsBackBuffer; });
  if (!(caps_ & kCapsFrontBuffer) || back == attached_.end()) return DisplayResult::InvalidCaps;
  if (DisplayResult usable = CheckUsable(); usable != DisplayResult::Ok) return usable;
  if (DisplayResult usable = (*back)->CheckUsable(); usable != DisplayResult::Ok) return usable;
  std::swap(bits_, (*back)->bits_);
  std::swap(allocated_, (*back)->allocated_);
  std::swap(uniform_, (*back)->uniform_);
  std::swap(fillPending_, (*back)->fillPending_);
  std::swap(pendingRows_, (*back)->pendingRows_);
  std::swap(pendingCount_, (*back)->pendingCount_);
  std::swap(uniformPixel_, (*back)->uniformPixel_);
  Changed();
  (*back)->Changed();
  if (gPrimaryChanged) gPrimaryChanged(*this);
  return DisplayResult::Ok;
}

void Surface::SetColorKey(const ColorKey& key) {
  colorKey_ = key;
  hasColorKey_ = true;
  Changed();
}

void Surface::ClearColorKey() {
  hasColorKey_ = false;
  Changed();
}

bool Surface::GetColorKey(ColorKey& key) const {
  if (hasColorKey_) key = colorKey_;
  return hasColorKey_;
}

DisplayResult Surface::GetAttachedSurface(uint32_t caps, Surface*& out) {
  out = nullptr;
  for (Surface* attached : attached_) {
    if ((attached->caps_ & caps) == caps) {
      attached->AddRef();
      out = attached;
      return DisplayResult::Ok;
    }
  }
  return DisplayResult::NotFound;
}

DisplayResult Surface::AddAttachedSurface(Surface* surface) {
  if (!surface || surface == this) return DisplayResult::InvalidParams;
  if (std::find(attached_.begin(), attached_.end(), surface) != attached_.end()) {
    return DisplayResult::InvalidParams;
  }
  surface->AddRef();
  attached_.push_back(surface);
  return DisplayResult::Ok;
}

void Surface::SetClipper(Clipper* clipper) {
  if (clipper) clipper->AddRef();
  if (clipper_) clipper_->Release();
  clipper_ = clipper;
}

void Surface::SetPalette(Palette* palette) {
  if (palette) palette->AddRef();
  if (palette_) palette_->Release();
  palette_ = palette;
  Changed();
}

DisplayResult Surface::Restore() {
  if (DisplayResult injected = TakeInjectedError(SurfaceOp::Restore); injected != DisplayResult::Ok) {
    return injected;
  }
  if (lost_) {
    std::memset(bits_, kRestoredMarker, allocated_);
    uniform_ = fillPending_ = false;
    pendingCount_ = 0;
    lost_ = false;
    Changed();
  }
  // The surfaces made with this one (a flip chain's back buffer, lower mip levels) come back with it.
  for (Surface* attached : attached_) {
    if ((attached->caps_ & (kCapsBackBuffer | kCapsMipMap)) && attached->lost_) {
      if (DisplayResult restored = attached->Restore(); restored != DisplayResult::Ok) return restored;
    }
  }
  return DisplayResult::Ok;
}

DisplayResult Surface::BeginTextContext() {
  if (DisplayResult injected = TakeInjectedError(SurfaceOp::TextContext); injected != DisplayResult::Ok) {
    return injected;
  }
  if (IsCompressed(format_)) return DisplayResult::Unsupported;
  if (DisplayResult usable = CheckUsable(); usable != DisplayResult::Ok) return usable;
  textContextOut_ = true;
  uniform_ = false;
  return DisplayResult::Ok;
}

void Surface::PendAllRows(uint32_t pixel) {
  uniform_ = fillPending_ = true;
  uniformPixel_ = pixel;
  pendingRows_.assign(static_cast<std::size_t>(height_), 1);
  pendingCount_ = height_;
}

void Surface::WritePendingRows(int top, int bottom) const {
  top = std::max(top, 0);
  bottom = std::min(bottom, height_);
  const int bytes = BytesPerPixel(format_);
  for (int y = top; y < bottom;) {
    if (pendingRows_[static_cast<std::size_t>(y)] == 0) {
      ++y;
      continue;
    }
    int end = y;
    while (end < bottom && pendingRows_[static_cast<std::size_t>(end)] != 0) {
      pendingRows_[static_cast<std::size_t>(end++)] = 0;
    }
    if (bytes > 0)
      FillPixels(format_,
                 {bits_ + static_cast<std::ptrdiff_t>(y) * pitch_, pitch_, width_, end - y, uniformPixel_});
    pendingCount_ -= end - y;
    y = end;
  }
  if (pendingCount_ == 0) fillPending_ = false;
}

void Surface::DropPendingRows(int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, height_);
  for (int y = top; y < bottom; ++y) {
    uint8_t& pending = pendingRows_[static_cast<std::size_t>(y)];
    pendingCount_ -= pending;
    pending = 0;
  }
  if (pendingCount_ == 0) fillPending_ = false;
}

uint8_t* Surface::RowsForWrite(const Rect& area, bool overwrite) {
  if (fillPending_ && overwrite && area.left == 0 && area.right == width_) {
    DropPendingRows(area.top, area.bottom);
  }
  return Rows(area.top, area.bottom) + static_cast<std::ptrdiff_t>(area.left) * BytesPerPixel(format_);
}

// The job's rows in runs: those whose source row still waits for the source's fill get its value,
// the others are copied.
void Surface::CopyPendingSource(const Surface& src, const BlitJob& job) {
  for (int y = 0; y < job.rows;) {
    const int first = job.srcTop + job.offY + y;
    const bool pending = src.pendingRows_[static_cast<std::size_t>(first)] != 0;
    int end = y + 1;
    while (end < job.rows &&
           (src.pendingRows_[static_cast<std::size_t>(job.srcTop + job.offY + end)] != 0) == pending) {
      ++end;
    }
    uint8_t* to = job.dst + static_cast<std::ptrdiff_t>(y) * job.dstPitch;
    if (pending) {
      FillPixels(format_, {to, job.dstPitch, job.cols, end - y, src.uniformPixel_});
    } else {
      BlitJob part = job;
      part.dst = to;
      part.rows = end - y;
      part.offY = job.offY + y;
      BlitPixels(src.format_, format_, part);
    }
    y = end;
  }
}

uint32_t Surface::PixelAt(int x, int y) const {
  const uint8_t* p = Row(y) + static_cast<std::ptrdiff_t>(x) * BytesPerPixel(format_);
  switch (BytesPerPixel(format_)) {
    case 1:
      return p[0];
    case 2:
      return static_cast<uint32_t>(p[0] | p[1] << 8);
    case 3:
      return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
    default:
      return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
  }
}

void Surface::SetPixelAt(int x, int y, uint32_t pixel) {
  uint8_t* p = Row(y) + static_cast<std::ptrdiff_t>(x) * BytesPerPixel(format_);
  for (int i = 0; i < BytesPerPixel(format_); ++i) p[i] = static_cast<uint8_t>(pixel >> (8 * i));
}

}  // namespace qm::platform
