// Texture files: bitmaps (8-bit ones keeping their palettes, colour key on index 0), other image
// files (DDS keeping its DXT format and mip levels), DXT1 compression, and where LoadTextureFile
// looks for a texture a program or a model names: the name as given, then with its last three
// letters replaced by "dds"; each in the packed media, else in the folder of the model being
// loaded.
//
// These make surfaces; the texture records that hold them and the shared texture list are the
// texture surfaces' own.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine3d/engine3d_records.h"
#include "platform/display/surface.h"

namespace qm {

// Turns a picture's size into its texture's size (the texture surfaces' size fitting); null keeps
// the picture's own size.
using TextureSizeFit = void (*)(int& width, int& height);

// A texture surface holding a .bmp file's picture at the size `fit` gives, stretched by point
// sampling (source pixel floor(i x source size / size)). Bitmaps of 8 bits or fewer make a P8
// surface with the file's colour table as its palette, the others a surface of `format`. With
// `colourKey` the surface's source colour key is palette index 0 (P8) or black. Null when the file
// is no bitmap our reader takes, or the surface cannot be made.
platform::Surface* BitmapTextureSurface(std::span<const uint8_t> file, TextureSizeFit fit,
                                        platform::PixelFormat format, bool colourKey);

// The texture surface of any other image file (the name the program gave, resolved by the image
// loader): DDS files keep their DXT format and every mip level (kCapsMipMap); the others come in
// the display's format. Null when the file cannot be read, or when `textureFormats` (the device's
// texture formats; empty: any) has no place for its format: no texture rather than a broken one.
platform::Surface* ImageTextureSurface(const std::string& name,
                                       std::span<const platform::PixelFormat> textureFormats = {});

// A DXT1 copy of an RGB texture surface with its full mip chain (the image files' encoder). Null
// when it cannot be made; the source is not changed.
platform::Surface* CompressSurfaceToDxt1(const platform::Surface& source);

// The names LoadTextureFile tries, in order: the name, then the name with its last three letters
// replaced by "dds" (the second is left out when it would be the same, or the name is shorter).
std::vector<std::string> TextureFileAttempts(const std::string& name);

// Where a texture file of that name is: in the packed media (resolve mode 1: by the whole name;
// 0: by its bare file name) when a packed table exists and has it, else ModelFolder followed by
// the name when that file exists. Nothing when neither has it.
std::optional<std::string> FindTextureFile(const std::string& name, int32_t resolveMode);

// LoadTextureFile's search: the first of TextureFileAttempts that FindTextureFile finds.
std::optional<std::string> LocateTextureFile(const std::string& name, int32_t resolveMode);

// The texture surface of the file found for `name` (LocateTextureFile): a bitmap by
// BitmapTextureSurface at the size `fit` gives for its own (the display's `format`, keyed on
// black or index 0), any other image by ImageTextureSurface. Null when nothing is found or the
// file found does not load: a file found ends the search, whatever its load gives.
platform::Surface* LoadTextureFileSurface(const std::string& name, int32_t resolveMode, TextureSizeFit fit,
                                          platform::PixelFormat format);

// A texture from a .bmp file (a program's name): the display's format (the back buffer's when the
// device lists it, else the plain RGB format of its depth), a palette from the file's colour table
// when that format has 8 bits, fitted to the device, keyed when `colourKey`. 1, or 0 with the
// texture's surface released.
int32_t LoadTextureFromBitmapFile(Texture& texture, const std::string& name, bool colourKey);
// A texture from any other image file, keeping a DDS file's DXT format and mip levels where the
// device lists a format for them (a substitute otherwise): 0, -1 when the file cannot be read, or
// a negative result when no texture can be made of it (no listed format fits).
int32_t LoadTextureFromImageFile(Texture& texture, const std::string& name);

// True when the file is loaded as a bitmap: its last three letters are "bmp" in any case.
bool IsBitmapTextureName(const std::string& name);

}  // namespace qm
