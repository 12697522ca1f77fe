// Texture surfaces and the texture table's operations.
#include "engine3d/texture_surfaces.h"

#include <algorithm>
#include <bit>
#include <string>

#include "display/display_state.h"
#include "engine3d/engine3d_tables.h"
#include "platform/display/dxt_blocks.h"
#include "platform/display/palette.h"
#include "platform/display/surface.h"

namespace qm {

using platform::DisplayResult;
using platform::PixelFormat;
using platform::Surface;
using platform::TextureFormatDesc;

namespace {

// The upper bound of RoundUpToPowerOfTwo: a larger side is cut to 1024 before any device maximum
// applies.
constexpr int32_t kLargestTextureSide = 1024;

// Doubles from 2 until the side or 1024 is reached: 100 gives 128, 128 stays 128, 2000 gives 1024,
// and 1, 0 or a negative side gives 2.
int32_t RoundUpToPowerOfTwo(int32_t side) {
  int32_t fitted = 2;
  while (fitted < side && fitted < kLargestTextureSide) fitted *= 2;
  return fitted;
}

// Accepts exactly "DXT1" to "DXT5"; PixelFormatOfDesc checks this before turning the digit into an
// offset.
bool IsDxtCode(const std::string& code) {
  return code.size() == 4 && code.compare(0, 3, "DXT") == 0 && code[3] >= '1' && code[3] <= '5';
}

// A plain RGB format: colour masks without alpha, 8 bits or more, not compressed. (Palette
// indices are no colour a texture could be made in without a palette of its own.)
bool IsPlainRgb(const TextureFormatDesc& desc) {
  return desc.fourCC.empty() && desc.alpha == 0 && desc.bitsPerPixel >= 8 && desc.red != 0;
}

// Masks are compared bit for bit, so two layouts with equal channel widths but a different channel
// order differ here, unlike ChooseTexturePixelFormat's bit counts; the name is not compared.
bool SameFormat(const TextureFormatDesc& a, const TextureFormatDesc& b) {
  return a.fourCC == b.fourCC && a.bitsPerPixel == b.bitsPerPixel && a.red == b.red && a.green == b.green &&
         a.blue == b.blue && a.alpha == b.alpha;
}

// The alpha bits a substitute for a DXT format should have.
int32_t WishedAlphaBits(char digit) {
  if (digit == '1') return 1;
  if (digit == '2' || digit == '3') return 4;
  return 8;
}

// Worked for DXT3 (4 alpha bits wished) over X8R8G8B8, A8R8G8B8, A4R4G4B4: alpha 0 is kept first,
// 8 replaces it, then 4 matches and is returned; without the third, A8R8G8B8 is the answer.
std::optional<PixelFormat> SubstituteForDxt(TextureFormatList formats, char digit) {
  // No surface format here has premultiplied alpha: DXT2 and DXT4 find no substitute.
  if (digit == '2' || digit == '4') return std::nullopt;
  const int32_t wished = WishedAlphaBits(digit);
  std::optional<PixelFormat> kept;
  int32_t keptAlpha = -1;
  for (const TextureFormatDesc& desc : formats) {
    if (!desc.fourCC.empty()) continue;
    // A format with fewer than 4 bits in any colour channel never stands in for a DXT format.
    if (CountBits(desc.red) < 4 || CountBits(desc.green) < 4 || CountBits(desc.blue) < 4) continue;
    const std::optional<PixelFormat> format = PixelFormatOfDesc(desc);
    if (!format) continue;
    const int32_t alpha = CountBits(desc.alpha);
    if (alpha == wished) return format;
    // Strictly greater, so among formats tying on alpha bits the first listed stays.
    if (alpha > keptAlpha) {
      kept = format;
      keptAlpha = alpha;
    }
  }
  return kept;
}

bool HasSurface(const Texture& texture) { return texture.surface != nullptr; }

// The black colour key as `surface` stores black: opaque black in formats with alpha, index 0 in a
// palettised one, 0 in compressed ones (the device compares their decoded 5-6-5 value).
uint32_t BlackKeyOf(const Surface& surface) { return platform::PackRgb(surface.Format(), {0, 0, 0}); }

// The same value as low and high bound: exactly one colour is keyed.
void SetBlackColourKey(Surface& surface) {
  const uint32_t key = BlackKeyOf(surface);
  surface.SetColorKey({key, key});
}

DisplayResult CreateTextureSurface(int32_t width, int32_t height, PixelFormat format, bool mipmapped,
                                   Surface*& out) {
  platform::SurfaceDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = format;
  // Managed textures: the device keeps a copy of their pixels, so a lost display loses nothing.
  desc.caps = platform::kCapsTexture | platform::kCapsSystemMemory;
  if (mipmapped) {
    desc.caps |= platform::kCapsMipMap | platform::kCapsComplex;
    // One level per bit of the larger side: 256 gives 9 levels, 256 down to 1.
    desc.mipLevels = static_cast<int>(std::bit_width(static_cast<uint32_t>(std::max(width, height))));
  }
  return Surface::Create(desc, out);
}

// One level of `source` over one level of the texture: a stretching copy, which for a compressed
// texture encodes the (equal-sized) level instead, and for two compressed levels of one format
// copies their blocks.
DisplayResult CopyLevel(Surface& level, Surface& source) {
  // An uncompressed level takes a stretching blit of the whole source over the whole level.
  if (!platform::IsCompressed(level.Format())) return level.Blt(nullptr, &source, nullptr, 0);
  if (platform::IsCompressed(source.Format())) {
    // Blocks are copied only between levels of one DXT format and one byte size; anything else is
    // refused rather than re-encoded.
    if (source.Format() != level.Format() || source.LinearSize() != level.LinearSize())
      return DisplayResult::Unsupported;
    platform::LockedRect from, to;
    if (source.Lock(nullptr, platform::kLockReadOnly, from) != DisplayResult::Ok)
      return DisplayResult::Generic;
    // The source lock is undone when the level cannot be locked, so a failure leaves neither
    // surface locked.
    if (level.Lock(nullptr, platform::kLockWriteOnly, to) != DisplayResult::Ok) {
      source.Unlock();
      return DisplayResult::Generic;
    }
    std::copy(from.bits, from.bits + from.linearSize, to.bits);
    level.Unlock();
    source.Unlock();
    return DisplayResult::Ok;
  }
  // Equal sizes go straight to the encoder with no stretch.
  if (source.Width() == level.Width() && source.Height() == level.Height()) {
    platform::EncodeDxtSurface(source, level);
    return DisplayResult::Ok;
  }
  // A level of another size is stretched into a plain copy first.
  Surface* plain = platform::NewSystemSurface(level.Width(), level.Height(), PixelFormat::X8R8G8B8);
  if (plain == nullptr) return DisplayResult::OutOfMemory;
  const DisplayResult copied = plain->Blt(nullptr, &source, nullptr, 0);
  if (copied == DisplayResult::Ok) platform::EncodeDxtSurface(*plain, level);
  plain->Release();
  return copied;
}

// The old surface is released before the new one is stored; the texture takes over the reference
// the caller held to `surface`.
void ReplaceSurface(Texture& texture, Surface* surface) {
  if (texture.surface != nullptr) texture.surface->Release();
  texture.surface = surface;
}

// The back buffer's format when the device lists it, else the plain RGB format of the display's
// depth (of `depth` without a back buffer).
std::optional<PixelFormat> DisplayTextureFormat(int32_t depth) {
  const TextureFormatList formats = DeviceTextureFormats();
  if (TheDisplay.backBuffer != nullptr) {
    const PixelFormat format = TheDisplay.backBuffer->Format();
    if (IsTextureFormatSupported(formats, format)) return format;
    // When the back buffer's format is not listed, its own depth replaces `depth`, so the
    // parameter counts only without a back buffer.
    depth = platform::BitsPerPixel(format);
  }
  return FindTextureFormatByDepth(formats, depth);
}

void AttachScreenPalette(Surface& surface) {
  // Only P8 surfaces take the screen palette, and only when one exists.
  if (surface.Format() == PixelFormat::P8 && TheDisplay.screenPalette != nullptr)
    surface.SetPalette(TheDisplay.screenPalette);
}

// Bits up to and including the top bit of a mask.
int32_t TopBit(uint32_t mask) { return static_cast<int32_t>(std::bit_width(mask)); }

// The colour 0x00RRGGBB as a pixel of `format`: each channel's maximum / 255 x the 8-bit channel,
// the fraction cut off.
uint32_t SolidColourPixel(PixelFormat format, uint32_t colour) {
  // P8 has no channels to scale: the fill is index 0.
  if (format == PixelFormat::P8) return 0;
  const platform::ChannelMasks masks = platform::MasksOf(format);
  // The widths assume blue lowest, then green, then red: R5G6B5 (blue 0x1F, green 0x7E0, red
  // 0xF800) gives b 5, g 11 - 5 = 6, r 16 - 11 = 5.
  const int32_t b = TopBit(masks.blue), g = TopBit(masks.green) - b, r = TopBit(masks.red) - b - g;
  auto scale = [](int32_t bits, uint32_t value) {
    const double maximum = static_cast<double>((1u << bits) - 1);
    return static_cast<uint32_t>(maximum / 255.0 * static_cast<double>(value & 0xFF));
  };
  // Worked for 0x00FF8000 in R5G6B5: red 31/255 x 255 = 31, green 63/255 x 128 = 31.6 cut to 31,
  // blue 0; the pixel is (31 << 11) + (31 << 5) = 64480.
  const uint32_t red = scale(r, colour >> 16), green = scale(g, colour >> 8), blue = scale(b, colour);
  // The format's alpha mask is or-ed in, so formats with alpha come out fully opaque.
  return ((red << (b + g)) + (green << b) + blue) | platform::AlphaMaskOf(format);
}

}  // namespace

// ---- Sizes ----

TextureLimits DeviceTextureLimits() {
  // Only the maxima come from the device; the minima stay 0, so FitTextureSize falls back to
  // kDefaultMinimumTextureSide.
  TextureLimits limits;
  if (TheDisplay.device == nullptr) return limits;
  const platform::DeviceDesc& caps = TheDisplay.device->GetCaps();
  limits.maxWidth = caps.maxTextureWidth;
  limits.maxHeight = caps.maxTextureHeight;
  return limits;
}

TextureSize FitTextureSize(const TextureLimits& limits, int32_t width, int32_t height) {
  TextureSize size{RoundUpToPowerOfTwo(width), RoundUpToPowerOfTwo(height)};
  // Whether a minimum is reported at all is read from minWidth alone.
  if (limits.minWidth != 0) {
    size.width = std::max(size.width, limits.minWidth);
    size.height = std::max(size.height, limits.minHeight);
  } else {
    size.width = std::max(size.width, kDefaultMinimumTextureSide);
    size.height = std::max(size.height, kDefaultMinimumTextureSide);
  }
  if (limits.maxWidth != 0) {
    size.width = std::min(size.width, limits.maxWidth);
    size.height = std::min(size.height, limits.maxHeight);
  }
  // Worked: 100 x 40 rounds to 128 x 64, stays above 16, and is squared to 128 x 128; with a
  // maximum of 64 on both sides it becomes 64 x 64.
  size.width = size.height = std::max(size.width, size.height);
  return size;
}

TextureSize FitTextureSize(int32_t width, int32_t height) {
  return FitTextureSize(DeviceTextureLimits(), width, height);
}

// ---- Pixel formats ----

TextureFormatList DeviceTextureFormats() {
  // A view over DeviceCaps' list, not a copy: it is valid only as long as that storage is.
  return {DeviceCaps.textureFormats.data(), static_cast<std::size_t>(DeviceCaps.textureFormatCount)};
}

std::optional<PixelFormat> PixelFormatOfDesc(const TextureFormatDesc& desc) {
  if (!desc.fourCC.empty()) {
    if (!IsDxtCode(desc.fourCC)) return std::nullopt;
    // Maps DXTn to the n-th format counted from Dxt1: "DXT3" gives Dxt1 + 2.
    return static_cast<PixelFormat>(static_cast<int>(PixelFormat::Dxt1) + (desc.fourCC[3] - '1'));
  }
  // An uncompressed description takes the first surface format, in enum order, whose description
  // matches exactly; compressed formats are skipped because they are matched by FourCC above.
  for (int i = 0; i <= static_cast<int>(platform::kLastPixelFormat); ++i) {
    const auto format = static_cast<PixelFormat>(i);
    if (platform::IsCompressed(format)) continue;
    if (SameFormat(desc, DescOfPixelFormat(format))) return format;
  }
  return std::nullopt;
}

TextureFormatDesc DescOfPixelFormat(PixelFormat format) {
  TextureFormatDesc desc;
  if (platform::IsCompressed(format)) {
    // Compressed formats are described by FourCC only; bit count and masks keep their defaults.
    desc.fourCC = "DXT" + std::to_string(static_cast<int>(format) - static_cast<int>(PixelFormat::Dxt1) + 1);
    desc.name = desc.fourCC;
    return desc;
  }
  const platform::ChannelMasks masks = platform::MasksOf(format);
  desc.bitsPerPixel = platform::BitsPerPixel(format);
  desc.red = masks.red;
  desc.green = masks.green;
  desc.blue = masks.blue;
  desc.alpha = platform::AlphaMaskOf(format);
  return desc;
}

int32_t CountBits(uint32_t mask) { return std::popcount(mask); }

std::optional<PixelFormat> FindTextureFormatByDepth(TextureFormatList formats, int32_t depth) {
  std::optional<PixelFormat> kept;
  for (const TextureFormatDesc& desc : formats) {
    if (!IsPlainRgb(desc)) continue;
    const std::optional<PixelFormat> format = PixelFormatOfDesc(desc);
    if (!format) continue;
    // Each plain format overwrites the kept one, so without an exact depth the last listed wins.
    // With 16- and 32-bit formats listed, depth 24 gives the 32-bit one and depth 16 stops at the
    // 16-bit one.
    kept = format;
    if (desc.bitsPerPixel == depth) break;
  }
  return kept;
}

bool IsTextureFormatSupported(TextureFormatList formats, PixelFormat format) {
  const TextureFormatDesc wanted = DescOfPixelFormat(format);
  return std::any_of(formats.begin(), formats.end(),
                     [&](const TextureFormatDesc& desc) { return SameFormat(desc, wanted); });
}

std::optional<PixelFormat> ChooseTexturePixelFormat(TextureFormatList formats,
                                                    const TextureFormatDesc& wish) {
  if (wish.fourCC.empty()) {
    for (const TextureFormatDesc& desc : formats) {
      if (!desc.fourCC.empty()) continue;
      // Bit counts only, not positions, so the listed layout that is returned may order its
      // channels differently from the wish.
      if (CountBits(desc.alpha) == CountBits(wish.alpha) && CountBits(desc.red) == CountBits(wish.red) &&
          CountBits(desc.green) == CountBits(wish.green) && CountBits(desc.blue) == CountBits(wish.blue)) {
        // A match with no surface format is passed over and the scan goes on.
        if (const std::optional<PixelFormat> format = PixelFormatOfDesc(desc)) return format;
      }
    }
    return std::nullopt;
  }
  // A FourCC that is not a DXT code gets no answer, not even a substitute.
  if (!IsDxtCode(wish.fourCC)) return std::nullopt;
  for (const TextureFormatDesc& desc : formats) {
    if (desc.fourCC == wish.fourCC) return PixelFormatOfDesc(desc);
  }
  return SubstituteForDxt(formats, wish.fourCC[3]);
}

// ---- Textures ----

DisplayResult CreateTextureSurfaceWithMipmaps(int32_t width, int32_t height, PixelFormat format,
                                              Surface* source, bool mipmapped, Surface*& out) {
  // Cleared first, so every failure leaves `out` null.
  out = nullptr;
  if (source == nullptr) return DisplayResult::InvalidParams;
  const TextureSize size = FitTextureSize(width, height);
  Surface* texture = nullptr;
  if (DisplayResult made = CreateTextureSurface(size.width, size.height, format, mipmapped, texture);
      made != DisplayResult::Ok) {
    return made;
  }
  Surface* from = source;
  Surface* to = texture;
  // Each pointer holds its own reference, so the loop releases whichever level it leaves behind
  // the same way, the first one included.
  from->AddRef();
  to->AddRef();
  DisplayResult result = DisplayResult::Ok;
  while (true) {
    result = CopyLevel(*to, *from);
    // Without mipmaps only the top level is copied.
    if (result != DisplayResult::Ok || !mipmapped) break;
    Surface* nextFrom = nullptr;
    Surface* nextTo = nullptr;
    // When the source runs out of levels the loop ends with Ok; texture levels below the source's
    // last stay as created.
    if (from->GetAttachedSurface(platform::kCapsMipMap, nextFrom) != DisplayResult::Ok) break;
    result = to->GetAttachedSurface(platform::kCapsMipMap, nextTo);
    from->Release();
    from = nextFrom;
    // When the texture has fewer levels than the source, the attach fails here and the texture
    // made is released below.
    if (result != DisplayResult::Ok) break;
    to->Release();
    to = nextTo;
  }
  from->Release();
  to->Release();
  if (result != DisplayResult::Ok) {
    texture->Release();
    return result;
  }
  out = texture;
  return DisplayResult::Ok;
}

int32_t CreateTextureFromSurface(Texture& texture, int32_t image, Surface* source, bool colourKey,
                                 bool compress, bool forceDepth) {
  if (source == nullptr) return 0;
  // A source that reports 0 bits per pixel is treated as 16-bit for the depth fallback.
  const int32_t depth =
      platform::BitsPerPixel(source->Format()) == 0 ? 16 : platform::BitsPerPixel(source->Format());
  const TextureSize size = FitTextureSize(source->Width(), source->Height());
  const TextureFormatList formats = DeviceTextureFormats();
  std::optional<PixelFormat> format;
  // With forceDepth the source's own format is passed over even when listed, and the plain RGB
  // format of its depth is chosen instead.
  if (!forceDepth && IsTextureFormatSupported(formats, source->Format())) {
    format = source->Format();
  } else {
    format = FindTextureFormatByDepth(formats, depth);
  }
  Surface* made = nullptr;
  if (!format || CreateTextureSurface(size.width, size.height, *format, false, made) != DisplayResult::Ok) {
    // When no format fits or the surface cannot be made, the texture's surface and palette are
    // released before 0 is answered.
    ReleaseTextureObjects(texture);
    return 0;
  }
  AttachScreenPalette(*made);
  made->Fill(nullptr, 0);
  // A copy the surfaces cannot make (a palettised source into an RGB texture) leaves the texture
  // black rather than failing its users.
  static_cast<void>(CopyLevel(*made, *source));
  made->Restore();
  ReplaceSurface(texture, made);
  // Runs on the surface now owned by the texture.
  RestoreTextureSurface(texture);
  if (colourKey) SetBlackColourKey(*made);
  texture.compressed = 0;
  // Compression replaces the surface made above; the colour key just set is carried over as black.
  if (kDxtCompressionSwitch == 1 && compress) {
    texture.compressed = 1;
    CompressTextureToDxt1(texture);
  }
  PreloadTexture(texture);
  // -1 leaves the recorded image number and sizes as they were, which is how ReloadTexture keeps
  // them.
  if (image != -1) {
    texture.imageNumber = image;
    texture.sourceWidth = source->Width();
    texture.sourceHeight = source->Height();
    texture.textureWidth = size.width;
    texture.textureHeight = size.height;
  }
  return 1;
}

int32_t CreateSolidColourTexture(Texture& texture, uint32_t colour) {
  const TextureSize size = FitTextureSize(kSolidColourTextureSide, kSolidColourTextureSide);
  // Released first, so any failure below answers 0 with no surface left.
  ReleaseTextureObjects(texture);
  const std::optional<PixelFormat> format = DisplayTextureFormat(TheDisplay.bitmapZeroDepth);
  Surface* made = nullptr;
  // Compressed formats are refused because the fill value is an uncompressed pixel built from
  // channel masks.
  if (!format || platform::IsCompressed(*format) ||
      CreateTextureSurface(size.width, size.height, *format, false, made) != DisplayResult::Ok) {
    ReleaseTextureObjects(texture);
    return 0;
  }
  AttachScreenPalette(*made);
  made->Fill(nullptr, SolidColourPixel(*format, colour));
  // Stored directly because ReleaseTextureObjects has already emptied the slot; the image number
  // and sizes are left untouched.
  texture.surface = made;
  texture.compressed = 0;
  PreloadTexture(texture);
  return 1;
}

int32_t BlitSurfaceIntoTexture(Texture& texture, Surface* source, int32_t width, int32_t height) {
  if (source == nullptr) return 0;
  // A texture without a surface is not a failure: 1, with nothing copied.
  if (!HasSurface(texture)) return 1;
  // The rectangle must be non-empty and lie inside the source.
  if (width < 1 || height < 1 || width > source->Width() || height > source->Height()) return 0;
  const platform::Rect from{0, 0, width, height};
  Surface& level = *texture.surface;
  DisplayResult copied;
  if (platform::IsCompressed(level.Format())) {
    // For a DXT texture the rectangle first goes into an X8R8G8B8 surface of its own size;
    // CopyLevel then encodes it, stretching first when that size differs from the level's.
    Surface* part = platform::NewSystemSurface(width, height, PixelFormat::X8R8G8B8);
    if (part == nullptr) return 0;
    copied = part->Blt(nullptr, source, &from, 0);
    if (copied == DisplayResult::Ok) copied = CopyLevel(level, *part);
    part->Release();
  } else {
    // A null destination rectangle stretches the source rectangle over the whole level.
    copied = level.Blt(nullptr, source, &from, 0);
  }
  if (copied != DisplayResult::Ok) return 0;
  PreloadTexture(texture);
  return 1;
}

int32_t CompressTextureToDxt1(Texture& texture) {
  if (!HasSurface(texture)) return 0;
  TextureFormatDesc wish;
  wish.fourCC = "DXT1";
  // Goes through ChooseTexturePixelFormat, so a device without DXT1 gets the substitute with 1
  // alpha bit, or else the one with the most alpha bits.
  const std::optional<PixelFormat> format = ChooseTexturePixelFormat(DeviceTextureFormats(), wish);
  if (!format) return 0;
  Surface* made = nullptr;
  // Not mipmapped: only a top level is made, at the current surface's size fitted again.
  if (CreateTextureSurfaceWithMipmaps(texture.surface->Width(), texture.surface->Height(), *format,
                                      texture.surface, false, made) != DisplayResult::Ok) {
    return 0;
  }
  platform::ColorKey key;
  // A colour key on the old surface becomes the black key of the new one; the old key's value
  // itself is not copied.
  if (texture.surface->GetColorKey(key)) SetBlackColourKey(*made);
  ReplaceSurface(texture, made);
  PreloadTexture(texture);
  return 1;
}

int32_t ReloadTexture(Texture& texture) {
  Surface* own = texture.surface;
  if (own == nullptr) return 1;
  own->AddRef();  // held while the texture replaces it
  // With forceDepth set and the key always on, the result is the plain RGB format of the surface's
  // depth even when its own format is listed; the answer of CreateTextureFromSurface is dropped.
  CreateTextureFromSurface(texture, -1, own, true, false, true);
  own->Release();
  return 1;
}

int32_t RestoreTextureSurface(Texture& texture) {
  return HasSurface(texture) && texture.surface->Restore() == DisplayResult::Ok ? 1 : 0;
}

int32_t PreloadTexture(Texture& texture) {
  // Needs both a surface and a display device; if either is missing, the answer is 0.
  if (!HasSurface(texture) || TheDisplay.device == nullptr) return 0;
  return TheDisplay.device->PreLoad(texture.surface) == DisplayResult::Ok ? 1 : 0;
}

void ReleaseTextureObjects(Texture& texture) {
  if (texture.surface != nullptr) texture.surface->Release();
  texture.surface = nullptr;
  // The palette is held untyped and released as a platform::Palette.
  if (texture.palette != nullptr) static_cast<platform::Palette*>(texture.palette)->Release();
  texture.palette = nullptr;
}

void ClearTextureInfo(Texture& texture) {
  texture.imageNumber = 0;
  texture.sourceWidth = texture.sourceHeight = 0;
  texture.textureWidth = texture.textureHeight = 0;
}

// ---- The texture table ----

Texture* TextureOfRecord(int32_t index) {
  // An index within capacity that is not in use still gives null.
  if (!TextureTable.Exists() || !TextureTable.IsTaken(index)) return nullptr;
  return &TextureTable[index].texture;
}

Surface* TextureSurfaceOf(int32_t index) {
  // Index 0 and negative indices never yield a surface.
  const Texture* texture = index > 0 ? TextureOfRecord(index) : nullptr;
  return texture != nullptr ? texture->surface : nullptr;
}

void ReleaseTextureSurface(int32_t index) {
  // Checks capacity only, not whether the record is in use.
  if (!TextureTable.Exists() || index < 0 || index >= TextureTable.Capacity()) return;
  Texture& texture = TextureTable[index].texture;
  if (texture.surface != nullptr) ReleaseTextureObjects(texture);
}

int32_t ReleaseTextureSurfaceChecked(int32_t index) {
  // Answers 1 whatever the index.
  ReleaseTextureSurface(index);
  return 1;
}

int32_t DeleteTexture(int32_t index) {
  if (!TextureTable.Exists() || !TextureTable.IsTaken(index)) return 0;
  TextureTable.Release(index);
  return 1;
}

}  // namespace qm
