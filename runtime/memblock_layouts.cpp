// The media layouts of memory blocks and their checks (see memblock_layouts.h).
#include "runtime/memblock_layouts.h"

namespace qm {

// Assembles the word low byte first, so the value is the same on any host byte order: bytes 04 03
// 02 01 give 0x01020304. Four bytes must be readable at `bytes`.
uint32_t LayoutWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The inverse of LayoutWord: 0x01020304 is stored as 04 03 02 01.
void PutLayoutWord(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Rows carry no padding: width 3, height 2 and depth 24 give 12 + 3 x 2 x 3 = 30 bytes.
uint64_t PictureLayoutSize(uint64_t width, uint64_t height, uint32_t depth) {
  return kPictureLayoutHeaderBytes + width * height * (depth / 8);
}

std::optional<PictureLayoutHeader> CheckPictureLayout(std::span<const uint8_t> bytes, uint32_t depth) {
  if (bytes.size() < kPictureLayoutHeaderBytes) return std::nullopt;
  const PictureLayoutHeader header{LayoutWord(bytes.data()), LayoutWord(bytes.data() + 4),
                                   LayoutWord(bytes.data() + 8)};
  // The depth must match the caller's and also be a whole number of bytes, so depth / 8 below is 1
  // to 4.
  if (header.depth != depth || (depth != 8 && depth != 16 && depth != 24 && depth != 32)) return std::nullopt;
  if (header.width == 0 || header.height == 0 || header.width > INT32_MAX || header.height > INT32_MAX)
    return std::nullopt;
  // Both sides are below 2^31 and the depth at most 4 bytes, so the product cannot wrap.
  if (PictureLayoutSize(header.width, header.height, depth) > bytes.size()) return std::nullopt;
  return header;
}

uint64_t MeshLayoutSize(uint64_t vertices, uint64_t normals, uint64_t faceWords) {
  return kMeshLayoutHeaderBytes + 20 * vertices + 12 * normals + 4 * faceWords;
}

bool MeshFacesInside(const uint8_t* words, const MeshLayoutHeader& header) {
  uint64_t at = 0;
  for (uint32_t face = 0; face < header.faces; ++face) {
    if (at >= header.faceWords) return false;
    // The post-increment leaves `at` on the face's first index pair.
    const uint64_t corners = LayoutWord(words + 4 * at++);
    // Each corner takes two words, so the corners must fit in the words left. With W = 7 and `at`
    // = 1, at most (7 - 1) / 2 = 3 corners are allowed, which keeps every read in the inner loop
    // below W.
    if (corners < 3 || corners > (header.faceWords - at) / 2) return false;
    for (uint64_t corner = 0; corner < corners; ++corner, at += 2) {
      if (LayoutWord(words + 4 * at) >= header.vertices || LayoutWord(words + 4 * (at + 1)) >= header.normals)
        return false;
    }
  }
  // Words left over after the F faces are allowed.
  return true;
}

std::optional<MeshLayoutHeader> CheckMeshLayout(std::span<const uint8_t> bytes) {
  if (bytes.size() < kMeshLayoutHeaderBytes) return std::nullopt;
  // The words at offsets 4, 12, 20 and 28 hold the offsets and are skipped.
  const MeshLayoutHeader header{LayoutWord(bytes.data()), LayoutWord(bytes.data() + 8),
                                LayoutWord(bytes.data() + 16), LayoutWord(bytes.data() + 24)};
  // Each count is below 2^32, so the size cannot wrap in 64 bits.
  if (MeshLayoutSize(header.vertices, header.normals, header.faceWords) > bytes.size()) return std::nullopt;
  // The face words follow the 12-byte vertices and normals, and the 8-byte (u, v) pairs come after
  // them. That is why the size counts 20 bytes per vertex but this offset counts only 12.
  const uint8_t* faceData =
      bytes.data() + kMeshLayoutHeaderBytes + 12 * uint64_t{header.vertices} + 12 * uint64_t{header.normals};
  // The size check above guarantees that the 4W face bytes lie inside the span.
  if (!MeshFacesInside(faceData, header)) return std::nullopt;
  return header;
}

std::optional<SoundLayoutHeader> CheckSoundLayout(std::span<const uint8_t> bytes) {
  if (bytes.size() < kSoundLayoutHeaderBytes) return std::nullopt;
  SoundLayoutHeader header;
  header.bits = LayoutWord(bytes.data());
  header.rate = LayoutWord(bytes.data() + 4);
  // Taken from the span's size, not from the length word at offset 8.
  header.dataBytes = bytes.size() - kSoundLayoutHeaderBytes;
  if (header.bits != 8 && header.bits != 16) return std::nullopt;
  // One whole sample is 1 byte at 8 bits and 2 bytes at 16 bits.
  if (header.rate == 0 || header.dataBytes < header.bits / 8) return std::nullopt;
  return header;
}

}  // namespace qm
