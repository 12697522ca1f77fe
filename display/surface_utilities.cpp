// The surface utilities.
#include "display/surface_utilities.h"

#include <bit>
#include <cstddef>
#include <span>

#include "display/display_state.h"
#include "display/resource_bitmaps.h"
#include "display/surface_retry.h"
#include "platform/display/checked_bytes.h"
#include "platform/display/dib.h"
#include "runtime/run_loop.h"
#include "runtime/system_flags.h"

namespace qm {
namespace {

using platform::DisplayResult;
using platform::Rect;
using platform::Surface;

// Counts the bits up to and including the highest set one: 0x1F gives 5, 0x7E0 gives 11, and 0
// gives 0.
int BitLength(uint32_t mask) { return 32 - std::countl_zero(mask); }

// Restores whichever of the two surfaces is lost; false when a restore fails.
bool RestoreLostPair(Surface* destination, Surface* source) {
  // Checks the destination, then the source, and stops at the first restore that is not Ok; the
  // destination must be non-null, since the check below reads it unguarded.
  for (Surface* surface : {destination, source}) {
    if (surface == nullptr || !surface->IsLost()) continue;
    if (surface->Restore() != DisplayResult::Ok) return false;
  }
  // A lost result with neither surface lost was injected: restoring the destination is what the
  // loop does then too, and it fails only when a failing restore was injected as well.
  if (!destination->IsLost() && (source == nullptr || !source->IsLost())) {
    return destination->Restore() == DisplayResult::Ok;
  }
  return true;
}

// Answers 1 in every case: a null surface skips the call, and the retry loop's result is dropped.
int32_t BltFastWithRetry(Surface* destination, int x, int y, Surface* source, const Rect* sourceRect,
                         uint32_t flags) {
  if (destination == nullptr || source == nullptr) return 1;
  RetryWhileBusy([&] { return destination->BltFast(x, y, source, sourceRect, flags); },
                 [&] { return RestoreLostPair(destination, source); });
  return 1;
}

// Index bits are rrrgggbb, each field stretched to 0-255: 74 (01001010) gives red 72, green 72,
// blue 170; only the colours are set, not the flags.
PaletteEntries ThreeThreeTwoPalette() {
  PaletteEntries palette;
  for (int i = 0; i < 256; ++i) {
    palette.colours[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(((i >> 5) & 7) * 255 / 7),
                                                    static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7),
                                                    static_cast<uint8_t>((i & 3) * 255 / 3)};
  }
  return palette;
}

// Lays the colour table of a BMP file over the palette; false when the file has none usable.
bool ReadColourTable(std::span<const uint8_t> file, PaletteEntries& palette) {
  // The info header starts after the 14-byte file header; its bit count sits at its offset 14 and
  // its colours-used count at offset 32.
  constexpr std::size_t kFileHeader = 14;
  const platform::CheckedBytes in(file);
  uint32_t headerSize = 0, count = 0;
  uint16_t bitCount = 0;
  if (!in.Has(kFileHeader, 40) || !in.U32(kFileHeader, headerSize) || !in.U16(kFileHeader + 14, bitCount) ||
      !in.U32(kFileHeader + 32, count))
    return false;
  // Only info headers of 40 bytes or more and 1 to 8 bits per pixel are read; nothing is written
  // to the palette before this point.
  if (headerSize < 40 || bitCount > 8 || bitCount == 0) return false;
  // A count of 0 means the full table for the depth: 8 bits give 256 entries, 4 bits give 16.
  if (count == 0) count = 1u << bitCount;
  if (count > 256) count = 256;
  const std::span<const uint8_t> table =
      in.Slice(kFileHeader + std::size_t{headerSize}, std::size_t{count} * 4);
  if (table.empty()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t at = i * 4;
    palette.colours[i] = {table[at + 2], table[at + 1], table[at]};
  }
  // Set for all 256 entries whatever the count: entries 0-9 and 246-255 get 2, the rest 4.
  for (std::size_t i = 0; i < 256; ++i) palette.flags[i] = (i < 10 || i >= 246) ? 2 : 4;
  return true;
}

}  // namespace

// An rgb of -1 asks for the pixel at (0, 0) as it stands; failures answer -1, which include a lost
// or zero-width surface in that case.
int64_t MatchSurfaceColour(Surface* surface, int64_t rgb) {
  if (surface == nullptr || platform::IsCompressed(surface->Format())) return -1;
  if (rgb == -1) {
    if (surface->IsLost() || surface->Width() < 1) return -1;
    return surface->PixelAt(0, 0);
  }
  // Bits 0-7, 8-15 and 16-23 fill Rgb's fields in order; higher bits are dropped.
  const auto colour = static_cast<uint32_t>(rgb);
  const platform::Rgb channels{static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                               static_cast<uint8_t>(colour >> 16)};
  return platform::PackRgb(surface->Format(), channels);
}

// The matched value is both ends of the key range; a failed match sets no key and answers 0.
int32_t SetSurfaceColourKey(Surface* surface, int64_t rgb) {
  const int64_t key = MatchSurfaceColour(surface, rgb);
  if (key < 0) return 0;
  surface->SetColorKey({static_cast<uint32_t>(key), static_cast<uint32_t>(key)});
  return 1;
}

int32_t ApplySurfaceColourKey(Surface* surface, int64_t rgb) {
  SetSurfaceColourKey(surface, rgb);
  return 1;
}

// With a screen palette the key is 0; otherwise it is black in the back buffer's format, or 0 when
// that cannot be matched.
uint32_t TransparentColourKey() {
  if (TheDisplay.screenPalette != nullptr) return 0;
  const int64_t black = MatchSurfaceColour(TheDisplay.backBuffer, 0);
  return black < 0 ? 0 : static_cast<uint32_t>(black);
}

// A contiguous run shifted down to bit 0 is all ones, so adding 1 gives a power of two: 0x7E0
// gives 0x3F, then 0x40. Blue must start at bit 0, green just above it and red just above green,
// as in 0x1F, 0x7E0, 0xF800.
bool ChannelLayoutIsSupported(const platform::ChannelMasks& masks) {
  auto isRun = [](uint32_t mask) {
    return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1);
  };
  if (!isRun(masks.red) || !isRun(masks.green) || !isRun(masks.blue)) return false;
  return std::countr_zero(masks.blue) == 0 && std::countr_zero(masks.green) == BitLength(masks.blue) &&
         std::countr_zero(masks.red) == BitLength(masks.green);
}

// Answers 1 even for a refused layout, which leaves screenPixelFormat as it was. For 0x1F, 0x7E0,
// 0xF800: blue 5 bits, green 11 - 5 = 6, red 16 - 5 - 6 = 5, shifts 5 and 11, maxima 31, 63, 31.
int32_t ReadSurfacePixelFormat(const Surface* surface) {
  if (surface == nullptr) return 1;
  const platform::ChannelMasks masks = platform::MasksOf(surface->Format());
  if (!ChannelLayoutIsSupported(masks)) return 1;  // compressed: no channels to read
  ScreenPixelFormatData& format = TheDisplay.screenPixelFormat;
  format.blueBits = BitLength(masks.blue);
  format.greenBits = BitLength(masks.green) - format.blueBits;
  format.redBits = BitLength(masks.red) - format.blueBits - format.greenBits;
  format.greenShift = format.blueBits;
  format.redShift = format.blueBits + format.greenBits;
  format.blueMax = (1 << format.blueBits) - 1;
  format.greenMax = (1 << format.greenBits) - 1;
  format.redMax = (1 << format.redBits) - 1;
  return 1;
}

int32_t BlitWholeSurface(Surface* destination, Surface* source) {
  return BltFastWithRetry(destination, 0, 0, source, nullptr, platform::kBltFastNoColorKey);
}

// Takes the width-by-height block from the source's top-left corner; Rect holds left, top, right,
// bottom.
int32_t BlitSurfaceAt(Surface* destination, int x, int y, Surface* source, int width, int height,
                      uint32_t flags) {
  const Rect rect{0, 0, width, height};
  return BltFastWithRetry(destination, x, y, source, &rect, flags);
}

int32_t BlitSurfaceRect(Surface* destination, int x, int y, Surface* source, int left, int top, int width,
                        int height, uint32_t flags) {
  const Rect rect{left, top, left + width, top + height};
  return BltFastWithRetry(destination, x, y, source, &rect, flags);
}

int32_t BlitWholeSurfaceAt(Surface* destination, int x, int y, Surface* source, uint32_t flags) {
  return BltFastWithRetry(destination, x, y, source, nullptr, flags);
}

int32_t BlitSurfaceRectTo(Surface* destination, int x, int y, Surface* source, const Rect& sourceRect) {
  return BltFastWithRetry(destination, x, y, source, &sourceRect, platform::kBltFastNoColorKey);
}

// Repeats only while the surface is still drawing; any other result, a lost surface included, is
// dropped without a restore.
int32_t FillSurface(Surface* surface, const Rect* rect, uint32_t pixel) {
  if (surface == nullptr) return 1;
  while (surface->Blt(rect, nullptr, nullptr, platform::kBltColorFill, pixel) ==
         DisplayResult::WasStillDrawing) {
  }
  return 1;
}

// Null without a display or resource, or when decoding or surface creation fails; otherwise the
// new surface has the image's width and height.
Surface* LoadBitmapSurface(platform::DisplayDevice* display, int32_t resourceId, bool systemMemory) {
  const std::span<const uint8_t> bytes = FindBitmapResource(resourceId);
  if (display == nullptr || bytes.empty()) return nullptr;
  platform::DibImage image;
  if (platform::DecodeBmpFile(bytes, image) != platform::DibError::None) return nullptr;
  platform::SurfaceDesc desc;
  desc.width = image.width;
  desc.height = image.height;
  desc.caps = platform::kCapsOffscreenPlain |
              (systemMemory ? platform::kCapsSystemMemory : platform::kCapsVideoMemory);
  Surface* surface = nullptr;
  if (display->CreateSurfaceInDisplayFormat(desc, surface) != DisplayResult::Ok) return nullptr;
  platform::DrawDibImage(image, *surface, 0, 0);
  return surface;
}

// Overwrites out without releasing its old surface, and answers 1 even when out ends up null.
int32_t LoadBitmapResourceSurface(Surface*& out, int32_t resourceId, bool systemMemory) {
  out = LoadBitmapSurface(TheDisplay.directDraw, resourceId, systemMemory);
  if (out != nullptr) out->SetColorKey({TransparentColourKey(), TransparentColourKey()});
  return 1;
}

// Frees first because LoadBitmapResourceSurface would otherwise drop the old surface unreleased;
// answers 1 only when the new one loaded.
int32_t LoadMousePointerBitmap(bool systemMemory) {
  FreeMousePointerBitmap();
  LoadBitmapResourceSurface(TheDisplay.mousePointerSurface, kMousePointerBitmapResource, systemMemory);
  return TheDisplay.mousePointerSurface != nullptr ? 1 : 0;
}

int32_t FreeMousePointerBitmap() {
  if (TheDisplay.mousePointerSurface != nullptr) TheDisplay.mousePointerSurface->Release();
  TheDisplay.mousePointerSurface = nullptr;
  return 1;
}

// A missing resource or an unusable colour table leaves the 3-3-2 palette; the flags are set only
// when a table was read.
PaletteEntries PaletteFromBitmap(int32_t resourceId) {
  PaletteEntries palette = ThreeThreeTwoPalette();
  const std::span<const uint8_t> bytes = FindBitmapResource(resourceId);
  if (!bytes.empty() && !ReadColourTable(bytes, palette)) palette = ThreeThreeTwoPalette();
  return palette;
}

// Only the colours reach CreatePalette; the flags read from the file go no further.
platform::Palette* LoadPaletteFromBitmap(int32_t resourceId) {
  return platform::CreatePalette(PaletteFromBitmap(resourceId).colours);
}

}  // namespace qm
