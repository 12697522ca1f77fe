// Texture surfaces: the texture embedded in every TextureRecord, made from another surface or a
// solid colour in a pixel format the 3D device takes, at a size the device takes (powers of two,
// square), with the black colour key and optional DXT1 compression; and the table operations that
// give texture records back. Sharing textures among users is shared_textures.h.
//
// No operation here raises a runtime error: each answers 1 or 0 and leaves the texture without a
// surface or with its previous one. A texture is made only in a format the device lists; when none
// fits, no surface is made (never one of an undefined format).
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "engine3d/engine3d_records.h"
#include "platform/display/device3d.h"
#include "platform/display/display_result.h"
#include "platform/display/pixel_format.h"

namespace qm {

// Textures are compressed to DXT1 only while this is 1.
inline constexpr int32_t kDxtCompressionSwitch = 1;
// The side of a solid colour texture before fitting.
inline constexpr int32_t kSolidColourTextureSide = 32;
// Without a reported minimum, textures are at least this wide and high.
inline constexpr int32_t kDefaultMinimumTextureSide = 16;

// ---- Sizes ----

// The device's texture size limits; 0 means "not reported".
struct TextureLimits {
  int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};
struct TextureSize {
  int32_t width = 0, height = 0;
  friend bool operator==(const TextureSize&, const TextureSize&) = default;
};
// The limits of the display's 3D device (none without a device).
TextureLimits DeviceTextureLimits();
// Each side rounded up to the next power of two from 2 to 1024 (larger sides cut to 1024), raised
// to the device minimum (16 when none is reported), lowered to the device maximum, then made
// square on the larger side.
TextureSize FitTextureSize(const TextureLimits& limits, int32_t width, int32_t height);
TextureSize FitTextureSize(int32_t width, int32_t height);

// ---- Pixel formats ----

using TextureFormatList = std::span<const platform::TextureFormatDesc>;
// The formats the display's 3D device listed, in its order.
TextureFormatList DeviceTextureFormats();
// The surface format a listed format describes; none for a layout the surfaces do not have.
std::optional<platform::PixelFormat> PixelFormatOfDesc(const platform::TextureFormatDesc& desc);
// The description of a surface format (the wish of a format choice).
platform::TextureFormatDesc DescOfPixelFormat(platform::PixelFormat format);
int32_t CountBits(uint32_t mask);
// The first plain RGB format (no alpha, 8 bits or more, not compressed) of exactly `depth` bits;
// without one, the last plain RGB format listed; none when there is none at all.
std::optional<platform::PixelFormat> FindTextureFormatByDepth(TextureFormatList formats, int32_t depth);
// True when a listed format equals `format` in FourCC, bit count and masks.
bool IsTextureFormatSupported(TextureFormatList formats, platform::PixelFormat format);
// Without FourCC: the first uncompressed format with as many alpha, red, green and blue bits as the
// wish. A DXT wish: that DXT format, else a substitute with at least 4 bits of red, green and blue
// (premultiplied for DXT2 and DXT4, which no surface format here is): the first with the wished
// alpha bits (DXT1 1, DXT2/3 4, DXT4/5 8), else the one with the most alpha bits. None when
// nothing fits.
std::optional<platform::PixelFormat> ChooseTexturePixelFormat(TextureFormatList formats,
                                                              const platform::TextureFormatDesc& wish);

// ---- Textures ----

// Makes the texture from `source` (the whole of it, stretched over the fitted size): in the
// source's own format when the device lists it and `forceDepth` is 0, else in the plain RGB format
// of its depth; with the black colour key when `colourKey`; compressed to DXT1 when `compress` (and
// compression is on). `image` above or equal 0 is recorded with the source and texture sizes; -1
// records nothing. 0 (the texture keeps its previous surface) when there is no source or no
// surface can be made.
int32_t CreateTextureFromSurface(Texture& texture, int32_t image, platform::Surface* source, bool colourKey,
                                 bool compress, bool forceDepth);
// A 32 x 32 (fitted) texture filled with the colour 0x00RRGGBB, each channel scaled to the
// format's channel width with the fraction cut off, in the back buffer's format when listed, else
// the plain RGB format of the display depth. 0 (without a surface) when none can be made.
int32_t CreateSolidColourTexture(Texture& texture, uint32_t colour);
// Stretches `source`'s rectangle (0, 0, width, height) over the whole texture. No source -> 0; no
// texture surface -> 1 without copying; a failed copy -> 0.
int32_t BlitSurfaceIntoTexture(Texture& texture, platform::Surface* source, int32_t width, int32_t height);
// Replaces the surface by a DXT1 surface (or the substitute the device takes). 1, or 0 keeping the
// old surface.
int32_t CompressTextureToDxt1(Texture& texture);
// Rebuilds the texture from its own surface in the plain RGB format of its depth with the black
// colour key; the recorded image and sizes stay. 1.
int32_t ReloadTexture(Texture& texture);
int32_t RestoreTextureSurface(Texture& texture);
int32_t PreloadTexture(Texture& texture);
// Releases the surface and the palette.
void ReleaseTextureObjects(Texture& texture);
// The image record index and the four sizes back to 0.
void ClearTextureInfo(Texture& texture);
// A texture surface of `format` with the description's size fitted, filled level by level from
// `source` (every level of a mip chain when `mipmapped`). Ok with the new surface, or the failure.
platform::DisplayResult CreateTextureSurfaceWithMipmaps(int32_t width, int32_t height,
                                                        platform::PixelFormat format,
                                                        platform::Surface* source, bool mipmapped,
                                                        platform::Surface*& out);

// ---- The texture table ----

// The texture of record `index`, or null when the index names no record in use.
Texture* TextureOfRecord(int32_t index);
// The surface the device draws for record `index` (null: none).
platform::Surface* TextureSurfaceOf(int32_t index);
// The record's surface released (when the table exists and it has one).
void ReleaseTextureSurface(int32_t index);
int32_t ReleaseTextureSurfaceChecked(int32_t index);
// The record back on the free list: 1, or 0 when it is not in use.
int32_t DeleteTexture(int32_t index);

}  // namespace qm
