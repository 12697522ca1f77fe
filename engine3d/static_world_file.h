// The static world's file (SAVE and LOAD STATIC OBJECTS): the whole world in one little-endian
// binary file without a header, and one DXT1 texture image per texture group beside it.
//
//   texture group:  1, u32 texture number, { 1, polygon group }..., 0
//   then:           0
//   collision box:  1, f32 x1 y1 z1 x2 y2 z2
//   then:           0   (the file ends here; bytes after it are ignored)
//
//   polygon group:  u32 n, n x 32-byte vertex (f32 x y z nx ny nz u v), u32 m, m x u16 index,
//                   then the 145-byte trailer: f32 centre x y z, f32 radius, f32 low radius,
//                   u8 visible, occluder, ground, geometry dropped, full height,
//                   24 x f32 inner box, u8 occluder of the last frame, 3 x u8 0,
//                   4 x f32 occluder rectangle, f32 occluder depth
//
// The texture number is the texture record index at save time; it names the image "<file>_<t>.dds".
// The attached object, the enclosing group and the occluder link are not stored: a loaded group is
// a permanent one.
//
// The reader trusts nothing: every count, size and index is checked against the file before the
// world changes, and a file that is not wholly good answers 0 with the world left as it was. A bad
// or missing file raises no runtime error (the commands have none); the program sees its world
// unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine3d/static_world.h"

namespace qm {
namespace platform {
class ByteReader;
}

// The fixed part of a polygon group after its index array.
inline constexpr std::size_t kStaticGroupTrailerBytes = 145;
// The largest world file read: far above any world the vertex limit lets a program draw, small
// enough that a hostile size cannot exhaust memory.
inline constexpr std::size_t kMaxStaticWorldFileBytes = std::size_t{1} << 30;

// Counts or writes the bytes of the file's records. Without a buffer it only counts (the size
// pass); with one it writes at its moving position (the write pass), which the size pass sized.
class StaticRecordWriter {
 public:
  StaticRecordWriter() = default;
  explicit StaticRecordWriter(uint8_t* buffer) : at_(buffer) {}

  void U8(uint8_t value);
  void U32(uint32_t value);
  void F32(float value);
  bool Writing() const { return at_ != nullptr; }
  std::size_t Count() const { return count_; }

 private:
  uint8_t* at_ = nullptr;
  std::size_t count_ = 0;
};

// A texture group record with its polygon groups. In the write pass, when `fileName` is not empty
// and the group's texture has a surface, its image is written as "<fileName>_<t>.dds".
void WriteStaticTextureGroup(const StaticTextureGroup& group, StaticRecordWriter& out,
                             const std::string& fileName);
// A polygon group body (a group whose geometry was dropped is stored with no vertices or indices).
void WriteStaticPolygonGroup(const StaticPolygonGroup& group, StaticRecordWriter& out);
void WriteStaticCollisionBox(const StaticCollisionBox& box, StaticRecordWriter& out);

// Readers, each advancing past what it read. False when the bytes are not a valid record: too
// few, a count the file cannot hold, an index not below the vertex count, a flag other than 0 or
// 1, a coordinate that is not finite.
bool ReadStaticPolygonGroup(StaticPolygonGroup& group, platform::ByteReader& in);
bool ReadStaticCollisionBox(StaticCollisionBox& box, platform::ByteReader& in);

// The records of a world file, all checked, before their textures are looked up.
struct StaticWorldFileContents {
  struct TextureGroup {
    uint32_t textureNumber = 0;
    std::vector<std::unique_ptr<StaticPolygonGroup>> polygonGroups;
  };
  std::vector<TextureGroup> textureGroups;
  std::vector<StaticCollisionBox> collisionBoxes;
};

// The file's bytes for `world` (size pass, then write pass); texture images only as said above.
std::string EncodeStaticWorld(const StaticWorld& world, const std::string& fileName = {});
// Reads a whole file into `out`. False, `out` then meaningless, unless every record is valid and
// the end markers are there.
bool DecodeStaticWorldFile(std::string_view bytes, StaticWorldFileContents& out);

// "<fileName>_<textureNumber>.dds".
std::string StaticTextureFileName(const std::string& fileName, uint32_t textureNumber);

// Writes `world` as the file `fileName` (a program's name), replacing any file there whole (a
// temporary file renamed over it: the old file stays when the write fails). 1 when written, else 0.
// Texture images are written first and stay when the world file cannot be written.
int32_t SaveStaticWorldFile(const StaticWorld& world, const std::string& fileName);
// Reads the file `fileName` (a program's name, the packed copy first) and, when all of it is
// valid, replaces the world's groups and boxes by its own, with their textures looked up by the
// images' names. 1 when a valid, non-empty file was read; 0 otherwise, with the world unchanged
// and nothing created.
int32_t LoadStaticWorldFile(StaticWorld& world, const std::string& fileName);

// LOAD STATIC OBJECTS: LoadStaticWorldFile into the process's world.
int32_t LoadStaticObjects(const std::string& fileName);
// SAVE STATIC OBJECTS: 0 (nothing written) when the world has no texture group, else
// SaveStaticWorldFile.
int32_t SaveStaticObjects(const std::string& fileName);

}  // namespace qm
