// The static world's file: its exact bytes and texture images, a save-load-save round trip, and a
// reader that refuses every damaged file with the live world left as it was and nothing created.
#include "engine3d/static_world_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/image_files/image_files.h"
#include "display/number_maps.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/shared_textures.h"
#include "engine3d/texture_surfaces.h"
#include "platform/display/device3d.h"
#include "platform/display/palette.h"
#include "tests/platform/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using platform::PixelFormat;

// A group of `n` vertices along x (fan-triangulated quads would do the same for the file).
std::unique_ptr<StaticPolygonGroup> Group(uint32_t n, std::vector<uint16_t> indices) {
  // Vertex i is position (i, 2i, -i), normal (0, 1, 0) and uv (i/4, 1 - i/4). That is eight
  // floats, which the file stores as 32 bytes. For example, vertex 3 has x 3 and v 0.25, as the
  // byte test reads back.
  auto group = std::make_unique<StaticPolygonGroup>();
  for (uint32_t i = 0; i < n; ++i) {
    const float f = static_cast<float>(i);
    group->vertices.push_back({f, f * 2, -f, 0, 1, 0, f / 4, 1 - f / 4});
  }
  group->indices = std::move(indices);
  group->centreX = 1.5f, group->centreY = 3, group->centreZ = -1.5f;
  group->radius = 5.25f;
  group->visible = 1;
  return group;
}

// Four vertices in two triangles, 0-1-2 and 0-2-3, give 6 indices.
std::unique_ptr<StaticPolygonGroup> Quad() { return Group(4, {0, 1, 2, 0, 2, 3}); }

// The value is copied with memcpy because file offsets such as 1 are not aligned. It reads in the
// host's byte order.
uint32_t U32At(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

float F32At(const std::string& bytes, std::size_t at) {
  float value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The whole file is read as raw bytes. A missing file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file is opened in truncating mode, so it ends up holding exactly `bytes`.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The fixture makes a 64 x 48 device and the engine tables. It switches the image loader to
// X8R8G8B8 and moves the working folder into a temporary folder, so relative names like "w.dat"
// are written there. TearDown restores the folder and the loader format.
class StaticWorldFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using platform::DisplayResult;
    ASSERT_EQ(platform::Surface::Create({64, 48, PixelFormat::X8R8G8B8, platform::kCaps3DDevice}, target_),
              DisplayResult::Ok);
    ASSERT_EQ(platform::Device3D::Create(platform::kDeviceRgb, target_, device_), DisplayResult::Ok);
    TheDisplay.device = device_;
    TheDisplay.backBuffer = target_;
    const auto formats = platform::Device3DConfig::DefaultTextureFormats();
    DeviceCaps.textureFormatCount = 0;
    for (const auto& desc : formats)
      DeviceCaps.textureFormats[static_cast<std::size_t>(DeviceCaps.textureFormatCount++)] = desc;
    ASSERT_TRUE(CreateEngineTables());
    InitGameData();
    InitEngine3DData();
    displayFormat_ = ImageLoaderDisplayFormat();
    ImageLoaderInit(PixelFormat::X8R8G8B8);
    previous_ = fs::current_path();
    fs::current_path(folder_.Path());
    // The static vertex buffer starts at its initial capacity. The round-trip test later shrinks
    // it to check that loading grows it.
    ResizeStaticVertexBuffer(kStaticInitialVertexCapacity);
  }
  void TearDown() override {
    // The static world is closed first, while the texture records its groups use still exist.
    CloseStaticWorld();
    fs::current_path(previous_);
    ImageLoaderInit(displayFormat_);
    ClearTextureList();
    // Textures made straight into their records have no shared entry that would free them.
    for (int32_t i = 0; i < TextureTable.Capacity(); ++i) ReleaseTextureSurface(i);
    FreeEngine3DTables();
    FreeEngineTables();
    ClearNumberMaps();
    TheDisplay.device = nullptr;
    TheDisplay.backBuffer = nullptr;
    DeviceCaps.textureFormatCount = 0;
    device_->Release();
    target_->Release();
  }

  // Texture record 3 (1 and 2 taken before it) holding a solid colour, without a shared entry.
  int32_t ColourTextureThree() {
    // NewTexture is called until it hands out 3. On the fresh table, records 1 and 2 come first,
    // as the EXPECT checks.
    int32_t index = 0;
    while (index < 3) index = NewTexture();
    EXPECT_EQ(index, 3);
    EXPECT_EQ(CreateSolidColourTexture(TextureTable[index].texture, 0x3060C0), 1);
    return index;
  }

  // The live world: one quad group with texture `texture`, no boxes.
  void MakeQuadWorld(int32_t texture) {
    AppendStaticTextureGroup(StaticWorldObject, texture).polygonGroups.push_back(Quad());
  }

  // A world of every kind of record: two texture groups, an occluder with its inner box, an
  // invisible occluder whose geometry was dropped, a ground group, an empty group and two boxes.
  void MakeRichWorld() {
    StaticTextureGroup& plain = AppendStaticTextureGroup(StaticWorldObject, 0);
    plain.polygonGroups.push_back(Quad());
    // The occluder has five vertices, so five is the largest group a load must fit. innerBox[i] is
    // i - 11.5, so its entry 23 holds 11.5.
    auto occluder = Group(5, {0, 1, 2, 0, 2, 3, 0, 3, 4});
    occluder->occluder = 1, occluder->fullHeight = 1, occluder->occluderThisFrame = 1;
    for (std::size_t i = 0; i < occluder->innerBox.size(); ++i)
      occluder->innerBox[i] = static_cast<float>(i) - 11.5f;
    occluder->occluderRect = {-0.5f, -1, 0.25f, 1};
    occluder->occluderDepth = 42;
    plain.polygonGroups.push_back(std::move(occluder));
    auto dropped = Group(0, {});
    // This group has no vertices or indices, but still has flags and an inner box, so those parts
    // are written without geometry.
    dropped->occluder = 1, dropped->geometryDropped = 1, dropped->visible = 0;
    dropped->innerBox[0] = 7;
    plain.polygonGroups.push_back(std::move(dropped));
    StaticTextureGroup& second = AppendStaticTextureGroup(StaticWorldObject, 0);
    auto ground = Group(3, {2, 1, 0});
    ground->ground = 1, ground->lowRadius = 2.5f;
    second.polygonGroups.push_back(std::move(ground));
    second.polygonGroups.push_back(Group(0, {}));
    StaticWorldObject.collisionBoxes = {{-1, -2, -3, 1, 2, 3}, {10, 0, 10, 5, 5, 5}};
  }

  // What a program sees of the live world: its records by address, so that an unchanged world is
  // the very same world.
  std::vector<const void*> Snapshot() const {
    std::vector<const void*> seen;
    for (const auto& group : StaticWorldObject.textureGroups) {
      seen.push_back(group.get());
      for (const auto& polygons : group->polygonGroups) seen.push_back(polygons.get());
    }
    // Only the number of boxes is seen here, not their corners.
    seen.push_back(reinterpret_cast<const void*>(StaticWorldObject.collisionBoxes.size()));
    return seen;
  }

  std::string Path(const std::string& name) const { return folder_ / name; }

  // What an ImageMagick command line prints, run in the test's folder.
  std::string ImageMagick(const std::string& command) const {
    const std::string out = Path("imagemagick.txt");
    const std::string line = "cd '" + folder_.Path() + "' && " + command + " > '" + out + "' 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return ReadFile(out);
  }
  // ImageMagick's description of an image: "<format> <compression> <width>x<height> <file size>".
  std::string Identify(const std::string& name) const {
    return ImageMagick("identify -format '%m %C %wx%h %b' '" + name + "'");
  }

  platform::testing::TempFolder folder_;
  fs::path previous_;
  PixelFormat displayFormat_ = PixelFormat::R5G6B5;
  platform::Surface* target_ = nullptr;
  platform::Device3D* device_ = nullptr;
};

// Layout: tag 1 and a u32 texture number, then polygon tag 1 at byte 5 and the vertex count at 6.
// Four 32-byte vertices follow at 10, then the index count at 138, six 2-byte indices at 142, and
// the trailer from 154. Three zero end markers sit at 299 to 301, for 302 bytes in all.
TEST_F(StaticWorldFileTest, AQuadWithTextureThreeIs302BytesBesideItsDxt1Image) {
  MakeQuadWorld(ColourTextureThree());
  ASSERT_EQ(SaveStaticObjects("w.dat"), 1);
  const std::string bytes = ReadFile(Path("w.dat"));
  ASSERT_EQ(bytes.size(), 302u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(U32At(bytes, 1), 3u) << "the texture number";
  EXPECT_EQ(bytes[5], 1) << "a polygon group follows";
  EXPECT_EQ(U32At(bytes, 6), 4u) << "vertex count";
  // Vertex 3 starts at 10 + 96 = 106, and its v is the eighth float, 28 bytes further on.
  EXPECT_EQ(F32At(bytes, 10 + 32 * 3), 3.0f) << "the last vertex's x";
  EXPECT_EQ(F32At(bytes, 10 + 32 * 3 + 28), 0.25f) << "its v";
  EXPECT_EQ(U32At(bytes, 138), 6u) << "index count";
  // The six indices of two bytes each end the index block 12 bytes after 142.
  const std::size_t trailer = 142 + 12;
  EXPECT_EQ(F32At(bytes, trailer), 1.5f) << "centre x";
  // The radius follows the three centre floats, so it is at trailer + 12.
  EXPECT_EQ(F32At(bytes, trailer + 12), 5.25f) << "radius";
  EXPECT_EQ(bytes[trailer + 20], 1) << "visible";
  EXPECT_EQ(bytes.substr(299), std::string("\0\0\0", 3)) << "the three end markers";

  // The image: DXT1, 32 x 32 with four mip levels down to 4 x 4, which the header counts and the
  // file holds: 128 header bytes, then 512 + 128 + 32 + 8 bytes of blocks.
  const std::string image = ReadFile(Path("w.dat_3.dds"));
  ASSERT_GE(image.size(), 128u);
  EXPECT_EQ(U32At(image, 28), 4u) << "the header's mip count";
  EXPECT_EQ(Identify("w.dat_3.dds"), "DDS DXT1 32x32 808B");
}

TEST_F(StaticWorldFileTest, SaveLoadAndSaveAgainGiveTheSameBytes) {
  MakeRichWorld();
  // The rich world's two groups come first and the textured quad third, so textureGroups[2] is the
  // one with texture 3.
  MakeQuadWorld(ColourTextureThree());
  ASSERT_EQ(SaveStaticObjects("w.dat"), 1);
  const std::string first = ReadFile(Path("w.dat"));

  // The texture record goes, so that the image loads back into record 3.
  ClearStaticWorld();
  ReleaseTextureSurface(3);
  DeleteTexture(3);
  // The buffer is shrunk to 3 vertices, below the occluder's 5, so the load must grow it.
  ResizeStaticVertexBuffer(3);
  ASSERT_EQ(LoadStaticObjects("w.dat"), 1);
  ASSERT_EQ(StaticWorldObject.textureGroups.size(), 3u);
  EXPECT_GE(StaticWorldObject.vertexCapacity, 5u) << "grown for the largest group";
  const StaticPolygonGroup& occluder = *StaticWorldObject.textureGroups[0]->polygonGroups[1];
  EXPECT_EQ(occluder.vertices.size(), 5u);
  EXPECT_EQ(occluder.innerBox[23], 11.5f);
  EXPECT_EQ(occluder.occluderDepth, 42.0f);
  EXPECT_EQ(occluder.attachedObject, 0);
  EXPECT_EQ(StaticWorldObject.collisionBoxes[1].x1, 10.0f);
  const int32_t texture = StaticWorldObject.textureGroups[2]->textureIndex;
  ASSERT_EQ(texture, 3) << "the image loaded into the record just freed";
  EXPECT_EQ(TextureSurfaceOf(texture)->Format(), PixelFormat::Dxt1);
  EXPECT_EQ(TextureUseCount(texture), 1) << "the group's use";

  ASSERT_EQ(SaveStaticObjects("w.dat"), 1);
  // The second save must match the first byte for byte, though the texture now holds a DXT1
  // surface loaded from the image.
  EXPECT_EQ(ReadFile(Path("w.dat")), first);
  EXPECT_EQ(Identify("w.dat_3.dds"), "DDS DXT1 32x32 808B") << "a compressed texture is written again";
}

// Whatever the texture's surface holds (the display's formats, a DXT1 file's levels, an 8-bit
// bitmap's palette indices), its image is a DXT1 file of its colours.
TEST_F(StaticWorldFileTest, EveryKindOfTextureSurfaceIsWrittenAsADxt1Image) {
  using platform::Surface;
  const int32_t texture = ColourTextureThree();
  MakeQuadWorld(texture);
  // For Dxt1, a red X8R8G8B8 surface is made and then converted. For P8, palette entry 7 is red
  // and every pixel is index 7. The other formats are filled with packed red.
  auto red = [](PixelFormat format) {
    Surface* surface = nullptr;
    const PixelFormat made = format == PixelFormat::Dxt1 ? PixelFormat::X8R8G8B8 : format;
    EXPECT_EQ(Surface::Create({16, 16, made, platform::kCapsTexture}, surface), platform::DisplayResult::Ok);
    if (format == PixelFormat::P8) {
      std::array<platform::Rgb, 256> entries{};
      entries[7] = {255, 0, 0};
      platform::Palette* palette = platform::CreatePalette(entries);
      surface->SetPalette(palette);
      palette->Release();
      surface->Fill(nullptr, 7);
    } else {
      surface->Fill(nullptr, platform::PackRgb(made, {255, 0, 0}));
    }
    if (format == PixelFormat::Dxt1) {
      Surface* compressed = nullptr;
      EXPECT_TRUE(ConvertSurfaceFormat(*surface, compressed, '1', true));
      surface->Release();
      surface = compressed;
    }
    return surface;
  };
  for (PixelFormat format :
       {PixelFormat::X8R8G8B8, PixelFormat::R5G6B5, PixelFormat::P8, PixelFormat::Dxt1}) {
    Texture& held = TextureTable[texture].texture;
    held.surface->Release();
    held.surface = red(format);
    ASSERT_NE(held.surface, nullptr);
    // Each format gets its own file name, taken from the enum's value, so no run reads another
    // run's image.
    const std::string name = "f" + std::to_string(static_cast<int>(format)) + ".dat";
    ASSERT_EQ(SaveStaticObjects(name), 1);
    // At 16 x 16 with levels down to 4 x 4, the image is 128 + 128 + 32 + 8 = 296 bytes.
    EXPECT_EQ(Identify(name + "_3.dds"), "DDS DXT1 16x16 296B") << static_cast<int>(format);
    // Red as the format holds it (5-6-5 red is 248 before DXT1 encodes it).
    int r = 0, g = -1, b = -1;
    const std::string pixel = ImageMagick("convert '" + name + "_3.dds' -format '%[pixel:p{5,5}]' info:");
    // The pixel must read back as three integers in the form srgb(r,g,b), or the count check
    // fails.
    EXPECT_EQ(std::sscanf(pixel.c_str(), "srgb(%d,%d,%d)", &r, &g, &b), 3) << pixel;
    EXPECT_GE(r, 240) << static_cast<int>(format);
    EXPECT_EQ(g + b, 0) << static_cast<int>(format);
  }
}

TEST_F(StaticWorldFileTest, TexturesAreFoundByTheImageNameInAnyCaseOrStayUnset) {
  const int32_t listed = NewTexture();
  ASSERT_EQ(CreateSolidColourTexture(TextureTable[listed].texture, 0xFF0000), 1);
  // The name is registered in upper case. The load looks for "w.dat_5.dds" and must still find it.
  RegisterTextureName(listed, "W.DAT_5.DDS");
  StaticWorld saved;
  saved.textureGroups.push_back(std::make_unique<StaticTextureGroup>());
  saved.textureGroups[0]->textureIndex = 5;
  saved.textureGroups[0]->polygonGroups.push_back(Quad());
  saved.textureGroups.push_back(std::make_unique<StaticTextureGroup>());
  // The group numbered 9 has no image. It loads with textureIndex 0 but keeps its polygon group.
  saved.textureGroups[1]->textureIndex = 9;  // no image: the group is built without a texture
  saved.textureGroups[1]->polygonGroups.push_back(Quad());
  WriteFile(Path("w.dat"), EncodeStaticWorld(saved));

  ASSERT_EQ(LoadStaticObjects("w.dat"), 1);
  ASSERT_EQ(StaticWorldObject.textureGroups.size(), 2u);
  EXPECT_EQ(StaticWorldObject.textureGroups[0]->textureIndex, listed);
  // The record's use count includes the group's use, which ClearStaticWorld later gives back.
  EXPECT_EQ(TextureUseCount(listed), 2);
  EXPECT_EQ(StaticWorldObject.textureGroups[1]->textureIndex, 0);
  EXPECT_EQ(StaticWorldObject.textureGroups[1]->polygonGroups.size(), 1u);
  ClearStaticWorld();
  EXPECT_EQ(TextureUseCount(listed), 1) << "the world let go of its use";
}

TEST_F(StaticWorldFileTest, AMissingFileCreatesNothingOnDiskOrInTheWorld) {
  MakeRichWorld();
  const auto before = Snapshot();
  // A missing file returns 0 without creating one. An empty file also returns 0 and is left at
  // zero bytes. The world is unchanged in both cases.
  EXPECT_EQ(LoadStaticObjects("missing.dat"), 0);
  EXPECT_FALSE(fs::exists(Path("missing.dat")));
  EXPECT_EQ(Snapshot(), before);
  WriteFile(Path("empty.dat"), "");
  EXPECT_EQ(LoadStaticObjects("empty.dat"), 0);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(fs::file_size(Path("empty.dat")), 0u);
}

TEST_F(StaticWorldFileTest, EveryPrefixOfAValidFileIsRefusedWithTheWorldUnchanged) {
  MakeRichWorld();
  const std::string file = EncodeStaticWorld(StaticWorldObject);
  const auto before = Snapshot();
  // Every length short of the whole file is tried. ASSERT stops at the first prefix the loader
  // accepts or that changes the world.
  for (std::size_t length = 1; length < file.size(); ++length) {
    WriteFile(Path("cut.dat"), file.substr(0, length));
    ASSERT_EQ(LoadStaticObjects("cut.dat"), 0) << length;
    ASSERT_EQ(Snapshot(), before) << length;
  }
  // Bytes after the final end marker (a file an older save did not shorten) are ignored.
  WriteFile(Path("tail.dat"), file + "tail");
  EXPECT_EQ(LoadStaticObjects("tail.dat"), 1);
  // Re-encoding the loaded world gives the original file without the tail.
  EXPECT_EQ(EncodeStaticWorld(StaticWorldObject), file);
}

TEST_F(StaticWorldFileTest, DamagedFilesAreRefusedWithTheWorldUnchanged) {
  StaticWorld one;
  one.textureGroups.push_back(std::make_unique<StaticTextureGroup>());
  one.textureGroups[0]->polygonGroups.push_back(Quad());
  one.collisionBoxes = {{0, 0, 0, 1, 1, 1}};
  // `valid` holds one untextured quad group and one box. The offsets below refer to its bytes.
  const std::string valid = EncodeStaticWorld(one);
  StaticWorld large;
  large.textureGroups.push_back(std::make_unique<StaticTextureGroup>());
  // 0x10000 vertices is the count this world uses to go past a group's limit.
  large.textureGroups[0]->polygonGroups.push_back(Group(0x10000, {}));
  // Offsets in `valid`: group tag 5, vertex count 6, vertices 10, index count 138, indices 142,
  // trailer 154 (flags at 174), end of groups 299, 300; box tag 301, corners 302, end 326.
  auto with = [&](std::size_t at, const std::string& bytes) {
    std::string damaged = valid;
    damaged.replace(at, bytes.size(), bytes);
    return damaged;
  };
  const std::string nan("\x00\x00\xc0\x7f", 4);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"an index equal to the vertex count", with(142 + 2 * 2, std::string("\x04\x00", 2))},
      {"an index count beyond the file", with(138, std::string("\x06\x00\x00\x80", 4))},
      {"an index count of no whole triangles", with(138, std::string("\x05\x00\x00\x00", 4))},
      {"a vertex count beyond the file", with(6, std::string("\xff\xff\xff\xff", 4))},
      {"a vertex count above a group's limit", EncodeStaticWorld(large)},
      {"a record tag of 2", with(5, "\x02")},
      {"a flag of 2", with(174 + 1, "\x02")},
      {"a vertex that is not a number", with(10, nan)},
      {"a box corner that is not a number", with(302 + 20, nan)},
      {"no end marker after the boxes", valid.substr(0, 326)},
  };
  MakeRichWorld();
  const auto before = Snapshot();
  // Each case is checked at two levels: the decoder must refuse it, and the loader must return 0
  // with the world as it was.
  for (const Case& c : cases) {
    StaticWorldFileContents contents;
    EXPECT_FALSE(DecodeStaticWorldFile(c.bytes, contents)) << c.what;
    WriteFile(Path("bad.dat"), c.bytes);
    EXPECT_EQ(LoadStaticObjects("bad.dat"), 0) << c.what;
    EXPECT_EQ(Snapshot(), before) << c.what;
  }
  StaticWorldFileContents contents;
  // The undamaged file must decode, so the refusals above come from the changed bytes alone.
  EXPECT_TRUE(DecodeStaticWorldFile(valid, contents)) << "the undamaged file";
}

TEST_F(StaticWorldFileTest, SavingOverALongerFileLeavesExactlyTheNewFile) {
  // The new 302 bytes replace all 1000 old ones, so nothing of the old file is left.
  WriteFile(Path("w.dat"), std::string(1000, 'x'));
  MakeQuadWorld(0);
  ASSERT_EQ(SaveStaticObjects("w.dat"), 1);
  EXPECT_EQ(ReadFile(Path("w.dat")), EncodeStaticWorld(StaticWorldObject));
  EXPECT_EQ(fs::file_size(Path("w.dat")), 302u);
  // With texture 0, no .dds image is written.
  EXPECT_FALSE(fs::exists(Path("w.dat_0.dds"))) << "no texture, no image";
}

TEST_F(StaticWorldFileTest, AWorldWithoutTextureGroupsWritesNothing) {
  // Boxes alone are not enough: with no texture group, the save returns 0 and makes no file.
  StaticWorldObject.collisionBoxes = {{0, 0, 0, 1, 1, 1}};
  EXPECT_EQ(SaveStaticObjects("w.dat"), 0);
  EXPECT_FALSE(fs::exists(Path("w.dat")));
  MakeQuadWorld(0);
  // The folder does not exist, so the file cannot be made and the save returns 0.
  EXPECT_EQ(SaveStaticObjects(Path("no such folder/w.dat")), 0) << "a file that cannot be made";
}

// The fuzzer's seeds, made apart from this writer (fuzz/corpus/static_world_fuzzer): the valid one
// reads and is written back byte for byte; the other differs in one index only.
TEST(StaticWorldFileSeeds, TheValidSeedIsWrittenBackExactlyAndTheOtherRefused) {
  // QM_SOURCE_DIR points the test at the seeds in the source tree, not at the temporary folder.
  const std::string folder = std::string(QM_SOURCE_DIR) + "/fuzz/corpus/static_world_fuzzer/";
  const std::string valid = ReadFile(folder + "valid_world");
  StaticWorldFileContents contents;
  ASSERT_TRUE(DecodeStaticWorldFile(valid, contents));
  StaticWorld world;
  // The decoded contents become a StaticWorld again. Each texture number becomes a textureIndex
  // and the polygon groups are moved over, so the world re-encodes without any texture loads.
  for (auto& loaded : contents.textureGroups) {
    world.textureGroups.push_back(std::make_unique<StaticTextureGroup>());
    world.textureGroups.back()->textureIndex = static_cast<int32_t>(loaded.textureNumber);
    world.textureGroups.back()->polygonGroups = std::move(loaded.polygonGroups);
  }
  world.collisionBoxes = contents.collisionBoxes;
  EXPECT_EQ(EncodeStaticWorld(world), valid);
  // This seed differs from the valid one only in an index, and the decoder must refuse it.
  EXPECT_FALSE(DecodeStaticWorldFile(ReadFile(folder + "index_out_of_range"), contents));
}

}  // namespace
}  // namespace qm
