// libFuzzer target for one image file reader, chosen at build time by QM_FUZZ_EXTENSION: reads
// arbitrary bytes as a file of that format into a 5-6-5 surface. Bad input must be refused without
// a crash or a sanitizer report, and a refusal must leave no surface.
//
// PNG files carry a checksum in every chunk, which libpng checks before it looks inside: nearly
// every mutation would stop there. The PNG target therefore writes the right checksum into each
// chunk of the mutated bytes first, so mutations reach the chunks' contents.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "display/image_files/image_file_formats.h"

namespace {

uint32_t Crc32(const uint8_t* data, std::size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Rewrites the checksum of every whole chunk after the 8-byte signature.
void FixPngChecksums(std::vector<uint8_t>& file) {
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint32_t length = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                            uint32_t{file[at + 2]} << 8 | uint32_t{file[at + 3]};
    if (length > file.size() - at - 12) break;
    const uint32_t crc = Crc32(&file[at + 4], 4 + std::size_t{length});
    const std::size_t crcAt = at + 8 + length;
    for (int i = 0; i < 4; ++i)
      file[crcAt + static_cast<std::size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at = crcAt + 4;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace qm;
  static const ImageFileFormat* format = ImageFormatForName("fuzz." QM_FUZZ_EXTENSION);
  static const bool png = std::string_view(QM_FUZZ_EXTENSION) == "png";
  std::vector<uint8_t> file(data, data + size);
  if (png) FixPngChecksums(file);
  platform::Surface* surface = nullptr;
  ImageError error = format->load(std::span<const uint8_t>(file), platform::PixelFormat::R5G6B5, surface);
  if ((error == ImageError::None) != (surface != nullptr)) std::abort();
  if (surface) surface->Release();
  return 0;
}
