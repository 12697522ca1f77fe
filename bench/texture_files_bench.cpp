// Texture files: a 256 x 256 texture compressed to DXT1 with its mip chain (the image files'
// encoder), and a 256 x 256 8-bit bitmap file made into a palettised texture. Items are texels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine3d/texture_files.h"
#include "platform/display/surface.h"

namespace qm {
namespace {

constexpr int kSide = 256;

void CompressTexture(benchmark::State& state) {
  platform::Surface* source = nullptr;
  // Red follows x, green y and blue x ^ y, so neighbouring texels differ and each 4 x 4 block gets
  // varied colours to encode.
  platform::Surface::Create({kSide, kSide, platform::PixelFormat::X8R8G8B8, platform::kCapsTexture}, source);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      source->SetPixelAt(x, y, static_cast<uint32_t>(x << 16 | y << 8 | (x ^ y)));
  for (auto _ : state) {
    // A null result stops the loop and marks the run as failed instead of timing nothing.
    platform::Surface* compressed = CompressSurfaceToDxt1(*source);
    if (compressed == nullptr) {
      state.SkipWithError("no DXT1 surface");
      break;
    }
    compressed->Release();
  }
  source->Release();
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(CompressTexture)->Unit(benchmark::kMillisecond);

// Writes v little-endian, the byte order of the bitmap's header fields.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

void BitmapTexture(benchmark::State& state) {
  std::vector<uint8_t> file{'B', 'M'};
  // File size: the 14-byte file header plus the 40-byte info header (54), a 256-entry palette of 4
  // bytes (1024), then 65536 one-byte pixels, 66614 bytes in all.
  Put32(file, 54 + 1024 + kSide * kSide);
  Put32(file, 0);
  Put32(file, 54 + 1024);
  Put32(file, 40);
  Put32(file, kSide);
  Put32(file, kSide);
  // Planes = 1 in the low 16 bits and 8 bits per pixel in the high 16, written as one word.
  Put32(file, 1 | 8 << 16);
  // Compression, image size, both resolutions, colours used and colours important, all zero.
  for (int i = 0; i < 6; ++i) Put32(file, 0);
  // A grey ramp: i * 0x010101 puts the same value in blue, green and red.
  for (uint32_t i = 0; i < 256; ++i) Put32(file, i * 0x010101u);
  // Each palette index is i * 7 cut to a byte, so rows run through the palette unevenly.
  for (int i = 0; i < kSide * kSide; ++i) file.push_back(static_cast<uint8_t>(i * 7));
  for (auto _ : state) {
    platform::Surface* texture = BitmapTextureSurface(file, nullptr, platform::PixelFormat::R5G6B5, true);
    if (texture == nullptr) {
      state.SkipWithError("the bitmap did not read");
      break;
    }
    texture->Release();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BitmapTexture)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
