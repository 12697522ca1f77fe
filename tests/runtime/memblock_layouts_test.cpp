// The media layouts' checks: a block (or a peer's payload) is taken only when it holds what its
// header claims, whatever the header says.
#include "runtime/memblock_layouts.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

// Three layout words form a 12-byte header, followed by dataBytes zero bytes.
std::vector<uint8_t> Header(uint32_t a, uint32_t b, uint32_t c, size_t dataBytes) {
  std::vector<uint8_t> bytes(12 + dataBytes, 0);
  PutLayoutWord(bytes.data(), a);
  PutLayoutWord(bytes.data() + 4, b);
  PutLayoutWord(bytes.data() + 8, c);
  return bytes;
}

struct LayoutCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool taken;
};

class PictureLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PictureLayout, IsTakenOnlyWhenWholeAtTheDisplaysDepth) {
  // The display depth given is 16. A 3×2 picture then needs 3 × 2 × 2 = 12 data bytes: 13 is taken
  // and 11 is not. Depths 32 and 12 are refused even when the bytes are whole.
  EXPECT_EQ(CheckPictureLayout(GetParam().bytes, 16).has_value(), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureLayout,
                         ::testing::Values(LayoutCase{"Whole", Header(3, 2, 16, 12), true},
                                           LayoutCase{"LargerThanNeeded", Header(3, 2, 16, 13), true},
                                           LayoutCase{"OneByteShort", Header(3, 2, 16, 11), false},
                                           LayoutCase{"HeaderCut", std::vector<uint8_t>(11, 1), false},
                                           LayoutCase{"ZeroWidth", Header(0, 2, 16, 12), false},
                                           LayoutCase{"ZeroHeight", Header(3, 0, 16, 12), false},
                                           LayoutCase{"OtherDepth", Header(3, 2, 32, 24), false},
                                           LayoutCase{"OddDepth", Header(3, 2, 12, 12), false},
                                           // Sides whose product wraps in 32 bits, and sides past 2^31.
                                           LayoutCase{"WrappingSides", Header(0x10000, 0x10000, 16, 12),
                                                      false},
                                           LayoutCase{"HugeWidth", Header(0x80000000u, 1, 16, 12), false}),
                         [](const auto& testCase) { return testCase.param.name; });

class SoundLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SoundLayout, IsTakenOnlyWithKnownBitsAndWholeSamples) {
  // The header words are the bits, the rate and the length. Three bytes at 8 bits hold three
  // samples, but one byte at 16 bits is half a sample and is refused.
  EXPECT_EQ(CheckSoundLayout(GetParam().bytes).has_value(), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundLayout,
    ::testing::Values(LayoutCase{"EightBits", Header(8, 22050, 3, 3), true},
                      LayoutCase{"SixteenBits", Header(16, 44100, 1, 2), true},
                      // The length field is not trusted: the samples are what the bytes hold.
                      LayoutCase{"LengthLies", Header(8, 22050, 1000000, 3), true},
                      LayoutCase{"NoSamples", Header(8, 22050, 0, 0), false},
                      LayoutCase{"HalfASample", Header(16, 22050, 1, 1), false},
                      LayoutCase{"TwelveBits", Header(12, 22050, 1, 2), false},
                      LayoutCase{"ZeroRate", Header(8, 0, 1, 1), false},
                      LayoutCase{"HeaderCut", std::vector<uint8_t>(8, 8), false}),
    [](const auto& testCase) { return testCase.param.name; });

// A mesh block of V vertices and N normals with the given face words (F faces).
std::vector<uint8_t> Mesh(uint32_t vertices, uint32_t normals, uint32_t faces,
                          const std::vector<uint32_t>& words, int64_t sizeChange = 0) {
  const auto faceWords = static_cast<uint32_t>(words.size());
  // The block is sized by MeshLayoutSize plus sizeChange, so -1 makes it one byte shorter than its
  // header claims.
  std::vector<uint8_t> bytes(
      static_cast<size_t>(static_cast<int64_t>(MeshLayoutSize(vertices, normals, faceWords)) + sizeChange),
      0);
  // Count and byte-offset pairs: vertices start at 32, normals after 12 bytes per vertex, and face
  // words after 12 bytes per normal. The eighth word is the offset just past the face words.
  const uint32_t header[8] = {vertices,  32,
                              normals,   32 + 12 * vertices,
                              faces,     32 + 12 * vertices + 12 * normals,
                              faceWords, 32 + 12 * vertices + 12 * normals + 4 * faceWords};
  for (int i = 0; i < 8; ++i) PutLayoutWord(bytes.data() + 4 * i, header[i]);
  for (size_t i = 0; i < words.size(); ++i) {
    const size_t at = 32 + 12 * size_t{vertices} + 12 * size_t{normals} + 4 * i;
    // Words that would fall past a shortened block are left out.
    if (at + 4 <= bytes.size()) PutLayoutWord(bytes.data() + at, words[i]);
  }
  return bytes;
}

// A quad and three triangles over 8 vertices and 8 normals: 30 face words.
std::vector<uint32_t> FourFaces(uint32_t lastVertex = 7, uint32_t lastNormal = 7) {
  // Each face is a corner count followed by a vertex and normal index for each corner. The quad
  // takes 1 + 8 = 9 words and each triangle 1 + 6 = 7, so 9 + 21 = 30. Passing 8 as either last
  // index points one past the 8-entry arrays.
  return {4, 0, 0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5,          6,
          6, 3, 0, 0, 2, 2, 4, 4, 3, 1, 1, 5, 5, lastVertex, lastNormal};
}

class MeshLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MeshLayout, IsTakenOnlyWhenEveryFaceLiesInsideItsArrays) {
  // Refused cases include five faces over four faces' worth of words, a face of two corners, a
  // corner count of 0xffffffff, and a vertex count of 0xffffffff over a 40-byte block.
  EXPECT_EQ(CheckMeshLayout(GetParam().bytes).has_value(), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeshLayout,
    ::testing::Values(LayoutCase{"Whole", Mesh(8, 8, 4, FourFaces()), true},
                      LayoutCase{"NoFaces", Mesh(3, 0, 0, {}), true},
                      LayoutCase{"OneByteShort", Mesh(8, 8, 4, FourFaces(), -1), false},
                      LayoutCase{"HeaderCut", std::vector<uint8_t>(31, 0), false},
                      LayoutCase{"VertexIndexOutside", Mesh(8, 8, 4, FourFaces(8, 7)), false},
                      LayoutCase{"NormalIndexOutside", Mesh(8, 8, 4, FourFaces(7, 8)), false},
                      LayoutCase{"MoreFacesThanWords", Mesh(8, 8, 5, FourFaces()), false},
                      LayoutCase{"TwoCorners", Mesh(8, 8, 1, {2, 0, 0, 1, 1}), false},
                      LayoutCase{"HugeCornerCount", Mesh(8, 8, 1, {0xffffffffu, 0, 0, 1, 1, 2, 2}), false},
                      LayoutCase{"CountsPastTheBytes", Header(0xffffffffu, 32, 0, 28), false}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(MeshLayout, OfEightVerticesEightNormalsAndThirtyWordsIs408Bytes) {
  EXPECT_EQ(MeshLayoutSize(8, 8, 30), 408u);
  const auto header = CheckMeshLayout(Mesh(8, 8, 4, FourFaces()));
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->faceWords, 30u);
}

TEST(PictureLayout, GivesTheHeaderItChecked) {
  // 640 × 480 at 16 bits gives 1280-byte rows, and 12 + 640 × 480 × 2 = 614412 bytes in all.
  const auto header = CheckPictureLayout(Header(640, 480, 16, 640 * 480 * 2), 16);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->RowBytes(), 1280u);
  EXPECT_EQ(PictureLayoutSize(640, 480, 16), 614412u);
}

}  // namespace
}  // namespace qm
