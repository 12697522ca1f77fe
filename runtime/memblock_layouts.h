// The byte layouts in which memory blocks and net messages carry media, and the checks that a
// block (or a peer's payload) holds what its header claims before anything is read from it or
// made from it. All fields are little-endian 32-bit words.
//
// Picture (bitmaps and images): width, height, bits per pixel, then the rows top to bottom, each
// width x bits / 8 bytes with no padding, in the surface's own pixel format.
// Mesh: vertex count V, offset 32, normal count N, offset 32 + 12V, face count F, offset
// 32 + 12V + 12N, face-data word count W, offset 32 + 12V + 12N + 4W (the offsets are written but
// never read), then the vertices (x, y, z floats), the normals, the face data (for each face its
// corner count n, then n pairs of vertex index and normal index) and one (u, v) pair per vertex.
// Sound: bits per sample, sample rate, length in samples, then the mono samples.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace qm {

inline constexpr uint32_t kPictureLayoutHeaderBytes = 12;
inline constexpr uint32_t kSoundLayoutHeaderBytes = 12;

uint32_t LayoutWord(const uint8_t* bytes);
void PutLayoutWord(uint8_t* bytes, uint32_t value);

struct PictureLayoutHeader {
  uint32_t width = 0, height = 0, depth = 0;
  uint64_t RowBytes() const { return uint64_t{width} * (depth / 8); }
};

// The bytes of a picture of that size: header and rows.
uint64_t PictureLayoutSize(uint64_t width, uint64_t height, uint32_t depth);

// The header of `bytes` when they hold a whole picture of `depth` bits per pixel: sides above 0
// and below 2^31, a depth of 8, 16, 24 or 32 that is the one asked for, and every row the header
// promises inside the bytes. Nothing when any of that fails.
std::optional<PictureLayoutHeader> CheckPictureLayout(std::span<const uint8_t> bytes, uint32_t depth);

inline constexpr uint32_t kMeshLayoutHeaderBytes = 32;

struct MeshLayoutHeader {
  uint32_t vertices = 0, normals = 0, faces = 0, faceWords = 0;
};

// The bytes of a mesh of these counts: header and the four arrays.
uint64_t MeshLayoutSize(uint64_t vertices, uint64_t normals, uint64_t faceWords);

// The counts of `bytes` when they hold a whole mesh the renderer can draw without reading outside
// its arrays: the four arrays inside the bytes, and F faces inside the W face words, each with at
// least 3 corners and every vertex index below V and normal index below N. Nothing otherwise.
std::optional<MeshLayoutHeader> CheckMeshLayout(std::span<const uint8_t> bytes);

// True when `faceData` (face words as the layout holds them, little-endian) holds `counts.faces`
// faces within its first `counts.faceWords` words, each of at least 3 corners whose vertex index
// is below `counts.vertices` and normal index below `counts.normals`. `faceData` holds at least
// 4 x `counts.faceWords` bytes.
bool MeshFacesInside(const uint8_t* faceData, const MeshLayoutHeader& counts);

struct SoundLayoutHeader {
  uint32_t bits = 0, rate = 0;
  uint64_t dataBytes = 0;  // the samples after the header (the length field is not trusted)
};

// The header of `bytes` when they hold a sound: 8 or 16 bits per sample, a rate above 0, and at
// least one whole sample after the header. Nothing otherwise.
std::optional<SoundLayoutHeader> CheckSoundLayout(std::span<const uint8_t> bytes);

}  // namespace qm
