// Image files: reading a 1024 x 768 JPEG, PNG, BMP and TGA (written by our own writers) into a
// 16-bit and a 32-bit surface, beside the library's own decode of the same JPEG and PNG bytes into
// RGB rows (what a load costs above the library); writing a 512 x 512 DDS with its 7 levels, and
// DXT1 conversion of 256 x 256.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/image_files/image_file_formats.h"
#include "platform/image_codecs.h"

namespace {
using namespace qm;
using platform::PixelFormat;
using platform::Surface;

// Builds an X8R8G8B8 picture whose red is x, green is y and blue is x ^ y, each cut to 8 bits. For
// example, pixel (300, 5) gets red 44, green 5 and blue 41 (297 cut to 8 bits). The caller owns
// the surface and must Release it.
Surface* Picture(int width, int height) {
  Surface* s = nullptr;
  CreateImageSurface(width, height, PixelFormat::X8R8G8B8, s);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      PutRgb(*s, x, y, {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y)});
  return s;
}

// Encodes one 1024 x 768 picture with the given writer and frees the source at once. The returned
// bytes are made before any timed loop, so a benchmark times only the decode.
std::vector<uint8_t> PictureFile(ImageWriter write) {
  Surface* source = Picture(1024, 768);
  std::string file;
  write(*source, file);
  source->Release();
  return std::vector<uint8_t>(file.begin(), file.end());
}

// Each pass reads the same bytes into a fresh surface and releases it, so timing covers decoding
// plus surface creation, and memory does not grow across passes. The surface pointer can stay null
// when the read gives none, so it is only released when set.
void ReadInto(benchmark::State& state, ImageWriter write, ImageReader read, PixelFormat format) {
  const std::vector<uint8_t> bytes = PictureFile(write);
  for (auto _ : state) {
    Surface* s = nullptr;
    read(bytes, format, s);
    benchmark::DoNotOptimize(s);
    if (s) s->Release();
  }
}
void ReadInto16Bit(benchmark::State& state, ImageWriter write, ImageReader read) {
  ReadInto(state, write, read, PixelFormat::R5G6B5);
}
void ReadInto32Bit(benchmark::State& state, ImageWriter write, ImageReader read) {
  ReadInto(state, write, read, PixelFormat::X8R8G8B8);
}
// BENCHMARK_CAPTURE passes the writer and reader after the state. The second argument becomes the
// name suffix, so each format is timed as its own case.
BENCHMARK_CAPTURE(ReadInto16Bit, jpeg, WriteJpegFile, ReadJpegFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadInto16Bit, png, WritePngFile, ReadPngFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadInto16Bit, bmp, WriteBmpFile, ReadBmpFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadInto16Bit, tga, WriteTgaFile, ReadTgaFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadInto32Bit, jpeg, WriteJpegFile, ReadJpegFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadInto32Bit, png, WritePngFile, ReadPngFile)->Unit(benchmark::kMillisecond);

// The library's decode of the same bytes into RGB rows, and nothing else.
class RgbRowsInMemory final : public platform::RgbRowSink {
 public:
  // Sizes the buffer to width * 3 * height zeroed bytes before any row is moved; 1024 x 768 gives
  // 2,359,296 bytes. Returning true lets the decode go on.
  bool Start(int width, int height) override {
    width_ = width;
    rgb.assign(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height), 0);
    return true;
  }
  // Load hands a stored row back to the library and Store keeps a decoded one. Both move width * 3
  // bytes at the row's offset, so Start must run first.
  void Load(int y, uint8_t* row) override { std::copy_n(&rgb[Offset(y)], width_ * 3, row); }
  void Store(int y, const uint8_t* row) override { std::copy_n(row, width_ * 3, &rgb[Offset(y)]); }
  std::vector<uint8_t> rgb;

 private:
  // Row y starts y * width * 3 bytes in; at width 1024, row 2 starts at byte 6144.
  std::size_t Offset(int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 3;
  }
  int width_ = 0;
};
using LibraryDecode = platform::CodecResult (*)(std::span<const uint8_t>, int, platform::RgbRowSink&);
// A fresh sink per pass means the RGB buffer's allocation is timed along with the decode.
// DoNotOptimize on the rows keeps the decode from being dropped.
void LibraryDecodeOnly(benchmark::State& state, ImageWriter write, LibraryDecode decode) {
  const std::vector<uint8_t> bytes = PictureFile(write);
  for (auto _ : state) {
    RgbRowsInMemory image;
    decode(bytes, 16384, image);
    benchmark::DoNotOptimize(image.rgb.data());
  }
}
BENCHMARK_CAPTURE(LibraryDecodeOnly, jpeg, WriteJpegFile, platform::DecodeJpeg)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibraryDecodeOnly, png, WritePngFile, platform::DecodePng)->Unit(benchmark::kMillisecond);

// The 512 x 512 source is made once outside the loop. Each pass writes into a new string, so the
// string's growth is part of the timing.
void WriteDds512(benchmark::State& state) {
  Surface* source = Picture(512, 512);
  for (auto _ : state) {
    std::string file;
    WriteDdsFile(*source, file);
    benchmark::DoNotOptimize(file);
  }
  source->Release();
}
BENCHMARK(WriteDds512)->Unit(benchmark::kMillisecond);

// The '1' and true operands are passed as they stand. The converted surface is released every
// pass.
void ConvertToDxt1(benchmark::State& state) {
  Surface* source = Picture(256, 256);
  for (auto _ : state) {
    Surface* out = nullptr;
    ConvertSurfaceFormat(*source, out, '1', true);
    if (out) out->Release();
  }
  source->Release();
}
BENCHMARK(ConvertToDxt1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
