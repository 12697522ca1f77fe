#include "platform/display/texture_levels.h"

#include <algorithm>
#include <cstring>

#include "platform/display/dxt_blocks.h"
#include "platform/display/palette.h"

namespace qm::platform {
namespace {

// The palette's entries as bytes, to notice a change of them (entries have no change stamp).
void PaletteBytes(const Palette* palette, std::vector<uint8_t>& out) {
  out.clear();
  if (!palette) return;
  out.resize(sizeof palette->entries);
  std::memcpy(out.data(), palette->entries.data(), sizeof palette->entries);
}

// A pixel as a texel: like PixelToArgb, but each channel's bits repeated into the low bits, as
// DXT's end colours expand, so that a white texel of any format is 255 (and modulates nothing).
uint32_t TexelOf(PixelFormat format, uint32_t value) {
  const uint32_t argb = PixelToArgb(format, value);
  int redBits = 8, greenBits = 8, blueBits = 8;
  switch (format) {
    case PixelFormat::R5G6B5:
      redBits = 5, greenBits = 6, blueBits = 5;
      break;
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5:
      redBits = greenBits = blueBits = 5;
      break;
    case PixelFormat::A4R4G4B4:
      redBits = greenBits = blueBits = 4;
      break;
    default:
      return argb;
  }
  auto widen = [&](int shift, int bits) {
    const uint32_t channel = argb >> shift & 0xFF;
    return (channel | channel >> bits) << shift;
  };
  return (argb & 0xFF000000) | widen(16, redBits) | widen(8, greenBits) | widen(0, blueBits);
}

// The texels of an uncompressed level and the raw values the key compares.
void DecodePixels(const Surface& level, const Palette* palette, std::vector<uint32_t>& texels,
                  std::vector<uint32_t>& raw) {
  const PixelFormat format = level.Format();
  for (int y = 0; y < level.Height(); ++y) {
    for (int x = 0; x < level.Width(); ++x) {
      const uint32_t value = level.PixelAt(x, y);
      uint32_t texel;
      if (format == PixelFormat::P8) {
        const Rgb c = palette->entries[value & 0xFF];
        texel = 0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
      } else {
        texel = TexelOf(format, value);
      }
      texels.push_back(texel);
      raw.push_back(value);
    }
  }
}

// Decodes `level` into its cache unless the cache already holds it as asked; with a `key` (the
// texture's, for every level of it) the texels within it are marked.
bool DecodeLevel(const Surface& level, const ColorKey* keyOrNull, DecodedTexels& cache) {
  if (level.IsLost() || level.IsLocked() || level.Width() < 1 || level.Height() < 1) return false;
  const Palette* palette = level.GetPalette();
  if (level.Format() == PixelFormat::P8 && !palette) return false;
  const bool keyed = keyOrNull != nullptr;
  const ColorKey key = keyed ? *keyOrNull : ColorKey{};
  std::vector<uint8_t> paletteNow;
  if (level.Format() == PixelFormat::P8) PaletteBytes(palette, paletteNow);
  if (cache.stamp == level.ChangeStamp() && cache.keyed == keyed &&
      (!keyed || (cache.keyLow == key.low && cache.keyHigh == key.high)) && cache.palette == paletteNow &&
      !cache.texels.empty()) {
    return true;
  }
  std::vector<uint32_t> raw;
  cache.texels.clear();
  if (IsCompressed(level.Format())) {
    DecodeDxtTexels(level, cache.texels);
    // Keys of DXT textures compare the decoded colour as 5-6-5.
    raw.resize(cache.texels.size());
    std::transform(cache.texels.begin(), cache.texels.end(), raw.begin(), [](uint32_t texel) {
      return PackRgb(PixelFormat::R5G6B5, {static_cast<uint8_t>(texel >> 16),
                                           static_cast<uint8_t>(texel >> 8), static_cast<uint8_t>(texel)});
    });
  } else {
    cache.texels.reserve(static_cast<std::size_t>(level.Width()) * static_cast<std::size_t>(level.Height()));
    raw.reserve(cache.texels.capacity());
    DecodePixels(level, palette, cache.texels, raw);
  }
  cache.keyMask.clear();
  if (keyed) {
    cache.keyMask.resize(raw.size());
    std::transform(raw.begin(), raw.end(), cache.keyMask.begin(), [&](uint32_t value) {
      return static_cast<uint8_t>(value >= key.low && value <= key.high);
    });
  }
  cache.stamp = level.ChangeStamp();
  cache.keyed = keyed;
  cache.keyLow = key.low, cache.keyHigh = key.high;
  cache.palette = std::move(paletteNow);
  return true;
}

// The level after `level` in its chain when it is the next smaller level of the same format.
Surface* NextLevel(Surface& level) {
  Surface* next = nullptr;
  if (level.GetAttachedSurface(kCapsMipMap, next) != DisplayResult::Ok) return nullptr;
  next->Release();  // the chain holds it
  const bool follows = next->Format() == level.Format() && next->Width() == std::max(1, level.Width() / 2) &&
                       next->Height() == std::max(1, level.Height() / 2);
  return follows ? next : nullptr;
}

}  // namespace

bool PrepareTextureLevels(Surface& texture, bool keyed, bool withMipLevels, PixelState& state) {
  state.levelCount = 0;
  ColorKey key;
  const bool hasKey = keyed && texture.GetColorKey(key);
  Surface* level = &texture;
  while (level && state.levelCount < kMaxTextureLevels) {
    DecodedTexels& cache = level->TexelCache();
    if (!DecodeLevel(*level, hasKey ? &key : nullptr, cache)) break;
    state.levels[state.levelCount++] = {cache.texels.data(), hasKey ? cache.keyMask.data() : nullptr,
                                        level->Width(), level->Height()};
    if (!withMipLevels || (level->Width() == 1 && level->Height() == 1)) break;
    level = NextLevel(*level);
  }
  return state.levelCount > 0;
}

}  // namespace qm::platform
