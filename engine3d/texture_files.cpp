// Texture surfaces from files, and where texture files are looked for.
#include "engine3d/texture_files.h"

#include <algorithm>
#include <cctype>

#include "display/display_state.h"
#include "display/image_files/image_files.h"
#include "engine3d/object_loading.h"
#include "engine3d/shared_textures.h"
#include "engine3d/texture_surfaces.h"
#include "platform/byte_reader.h"
#include "platform/display/dib.h"
#include "platform/display/palette.h"
#include "runtime/file_helpers.h"
#include "runtime/packed_files.h"

namespace qm {
namespace {

using platform::PixelFormat;
using platform::Surface;

// The largest bitmap file read as a texture (a 16384 x 16384 24-bit picture is 768 MB; a texture
// is at most 1024 x 1024, and no bitmap worth stretching to it is this large).
constexpr std::size_t kMaxTextureFileBytes = std::size_t{64} << 20;

// LoadTextureFromImageFile's failures besides an unreadable file (-1).
constexpr int32_t kNoTextureFormat = -2;  // no format the device lists fits the file's
constexpr int32_t kTextureNotMade = -3;   // the texture surface could not be made or filled

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Point sampling, as a colour-on-colour stretch does it: the source index of target index i.
int SourceIndex(int i, int sourceSize, int size) {
  return static_cast<int>(static_cast<int64_t>(i) * sourceSize / size);
}

Surface* MakeTextureSurface(int width, int height, PixelFormat format) {
  Surface* surface = nullptr;
  const platform::SurfaceDesc desc{width, height, format,
                                   platform::kCapsTexture | platform::kCapsSystemMemory};
  if (Surface::Create(desc, surface) != platform::DisplayResult::Ok) return nullptr;
  return surface;
}

}  // namespace

Surface* BitmapTextureSurface(std::span<const uint8_t> file, TextureSizeFit fit, PixelFormat format,
                              bool colourKey) {
  platform::DibImage image;
  if (platform::DecodeBmpFile(file, image) != platform::DibError::None) return nullptr;
  int width = image.width, height = image.height;
  if (fit != nullptr) fit(width, height);
  if (width < 1 || height < 1 || image.width < 1 || image.height < 1) return nullptr;
  // An 8-bit texture holds the file's own indices under its colour table; a deeper bitmap has no
  // indices to give it.
  const bool indexed = format == PixelFormat::P8;
  if (indexed && image.indices.empty()) return nullptr;
  Surface* surface = MakeTextureSurface(width, height, format);
  if (surface == nullptr) return nullptr;
  if (indexed) {
    platform::Palette* palette = platform::CreatePalette(image.colourTable);
    surface->SetPalette(palette);
    palette->Release();  // the surface holds it
  }
  for (int y = 0; y < height; ++y) {
    const int sy = SourceIndex(y, image.height, height);
    for (int x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(sy) * static_cast<std::size_t>(image.width) +
                             static_cast<std::size_t>(SourceIndex(x, image.width, width));
      surface->SetPixelAt(x, y, indexed ? image.indices[at] : platform::PackRgb(format, image.pixels[at]));
    }
  }
  // The key: palette index 0, or black as the surface stores it.
  if (colourKey) surface->SetColorKey({0, 0});
  return surface;
}

Surface* ImageTextureSurface(const std::string& name, std::span<const PixelFormat> textureFormats) {
  Surface* surface = LoadImageFileToSurface(name);
  if (surface == nullptr) return nullptr;
  if (!textureFormats.empty() &&
      std::find(textureFormats.begin(), textureFormats.end(), surface->Format()) == textureFormats.end()) {
    surface->Release();
    return nullptr;
  }
  return surface;
}

Surface* CompressSurfaceToDxt1(const Surface& source) {
  Surface* out = nullptr;
  if (!ConvertSurfaceFormat(source, out, '1', true)) return nullptr;
  return out;
}

std::vector<std::string> TextureFileAttempts(const std::string& name) {
  std::vector<std::string> attempts{name};
  if (name.size() >= 3) {
    std::string dds = name.substr(0, name.size() - 3) + "dds";
    if (dds != name) attempts.push_back(std::move(dds));
  }
  return attempts;
}

std::optional<std::string> FindTextureFile(const std::string& name, int32_t resolveMode) {
  if (PackedFileTableInstance() != nullptr) {
    const std::string ending = LowerCase(name.size() >= 3 ? name.substr(name.size() - 3) : name);
    std::string packed = name;
    const bool found = resolveMode == 1 ? ResolvePackedFileName(packed, ending)
                                        : ResolvePackedFileNameByBareName(packed, ending);
    if (found) return packed;
  }
  std::string beside = ModelFolder() + name;
  if (FileExists(beside)) return beside;
  return std::nullopt;
}

std::optional<std::string> LocateTextureFile(const std::string& name, int32_t resolveMode) {
  for (const std::string& attempt : TextureFileAttempts(name)) {
    if (std::optional<std::string> found = FindTextureFile(attempt, resolveMode)) return found;
  }
  return std::nullopt;
}

Surface* LoadTextureFileSurface(const std::string& name, int32_t resolveMode, TextureSizeFit fit,
                                PixelFormat format) {
  const std::optional<std::string> found = LocateTextureFile(name, resolveMode);
  if (!found) return nullptr;
  if (!IsBitmapTextureName(*found)) return ImageTextureSurface(*found);
  const platform::FileBytes read =
      platform::ReadWholeFile(ResolveMediaPath(*found, "bmp"), kMaxTextureFileBytes);
  if (!read.Ok()) return nullptr;
  const auto* bytes = reinterpret_cast<const uint8_t*>(read.bytes.data());
  return BitmapTextureSurface(std::span<const uint8_t>(bytes, read.bytes.size()), fit, format, true);
}

bool IsBitmapTextureName(const std::string& name) {
  return name.size() >= 3 && LowerCase(name.substr(name.size() - 3)) == "bmp";
}

namespace {

void FitToDevice(int& width, int& height) {
  const TextureSize size = FitTextureSize(width, height);
  width = size.width, height = size.height;
}

// The back buffer's format when the device lists it, else the plain RGB format of its depth.
std::optional<PixelFormat> BitmapTextureFormat() {
  const TextureFormatList formats = DeviceTextureFormats();
  if (TheDisplay.backBuffer == nullptr) return std::nullopt;
  const PixelFormat format = TheDisplay.backBuffer->Format();
  if (IsTextureFormatSupported(formats, format)) return format;
  return FindTextureFormatByDepth(formats, platform::BitsPerPixel(format));
}

void SetSurface(Texture& texture, Surface* surface) {
  ReleaseTextureObjects(texture);
  texture.surface = surface;
  texture.textureWidth = surface->Width(), texture.textureHeight = surface->Height();
  texture.compressed = 0;
}

}  // namespace

int32_t LoadTextureFromBitmapFile(Texture& texture, const std::string& name, bool colourKey) {
  const std::optional<PixelFormat> format = BitmapTextureFormat();
  if (!format) return 0;
  const platform::FileBytes read =
      platform::ReadWholeFile(ResolveMediaPath(name, "bmp"), kMaxTextureFileBytes);
  if (!read.Ok()) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(read.bytes.data());
  Surface* surface = BitmapTextureSurface(std::span<const uint8_t>(bytes, read.bytes.size()), FitToDevice,
                                          *format, colourKey);
  if (surface == nullptr) {
    ReleaseTextureObjects(texture);
    return 0;
  }
  SetSurface(texture, surface);
  texture.transparent = colourKey ? 1 : 0;
  PreloadTexture(texture);
  return 1;
}

int32_t LoadTextureFromImageFile(Texture& texture, const std::string& name) {
  Surface* loaded = LoadImageFileToSurface(name);
  if (loaded == nullptr) return -1;
  const bool mipmapped = (loaded->Caps() & platform::kCapsMipMap) != 0;
  // The file's own format where the device lists it, else its substitute; none fits: no texture.
  const std::optional<PixelFormat> format =
      ChooseTexturePixelFormat(DeviceTextureFormats(), DescOfPixelFormat(loaded->Format()));
  if (!format) {
    loaded->Release();
    return kNoTextureFormat;
  }
  Surface* surface = nullptr;
  const platform::DisplayResult made =
      CreateTextureSurfaceWithMipmaps(loaded->Width(), loaded->Height(), *format, loaded, mipmapped, surface);
  loaded->Release();
  if (made != platform::DisplayResult::Ok || surface == nullptr) return kTextureNotMade;
  SetSurface(texture, surface);
  PreloadTexture(texture);
  return 0;
}

// Both tries (the name, then its ".dds" form), each in the packed media or beside the model; a
// file found ends the search, whatever its load gives.
int32_t LoadTextureFile(int32_t index, const std::string& name, int32_t resolveMode) {
  Texture* texture = TextureOfRecord(index);
  if (texture == nullptr) return 0;
  const std::optional<std::string> found = LocateTextureFile(name, resolveMode);
  if (!found) return 0;
  if (IsBitmapTextureName(*found)) return LoadTextureFromBitmapFile(*texture, *found, true);
  return LoadTextureFromImageFile(*texture, *found) == 0 ? 1 : 0;
}

}  // namespace qm
