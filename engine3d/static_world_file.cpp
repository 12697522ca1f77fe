// The static world's file: its record writers and readers, the texture images beside it, and the
// load that replaces the world only when the whole file was good.
#include "engine3d/static_world_file.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "display/engine_tables.h"
#include "display/image_files/image_files.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/shared_textures.h"
#include "engine3d/texture_surfaces.h"
#include "platform/byte_reader.h"
#include "platform/display/palette.h"
#include "platform/display/pixel_format.h"
#include "platform/display/surface.h"
#include "platform/files.h"
#include "platform/safe_file_write.h"
#include "runtime/packed_files.h"

namespace qm {

using platform::ByteReader;
using platform::PixelFormat;
using platform::Surface;

// ---- Writing ----

void StaticRecordWriter::U8(uint8_t value) {
  if (at_ != nullptr) *at_++ = value;
  ++count_;
}

void StaticRecordWriter::U32(uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) U8(static_cast<uint8_t>(value >> shift));
}

void StaticRecordWriter::F32(float value) { U32(std::bit_cast<uint32_t>(value)); }

namespace {

void WriteFloats(StaticRecordWriter& out, const float* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out.F32(values[i]);
}

// An RGB copy of a texture surface the image writers cannot take as it is: a compressed one is
// unpacked, a palettised one looked up in its palette. Null when there is no such copy.
Surface* RgbCopyOf(Surface& source) {
  const bool palettised = source.Format() == PixelFormat::P8;
  if (palettised && source.GetPalette() == nullptr) return nullptr;
  Surface* copy = nullptr;
  if (Surface::Create({source.Width(), source.Height(), PixelFormat::X8R8G8B8}, copy) !=
      platform::DisplayResult::Ok) {
    return nullptr;
  }
  bool copied = true;
  if (palettised) {
    const auto& entries = source.GetPalette()->entries;
    for (int y = 0; y < source.Height(); ++y) {
      for (int x = 0; x < source.Width(); ++x) {
        copy->SetPixelAt(x, y,
                         platform::PackRgb(PixelFormat::X8R8G8B8, entries[source.PixelAt(x, y) & 0xFF]));
      }
    }
  } else {
    copied = copy->Blt(nullptr, &source, nullptr, 0) == platform::DisplayResult::Ok;
  }
  if (!copied) {
    copy->Release();
    return nullptr;
  }
  return copy;
}

// Writes the texture's surface as a DXT1 image. A save that fails leaves no image of that name:
// an older file there would give the loaded group another texture.
void SaveStaticTextureFile(int32_t textureIndex, const std::string& name) {
  Texture* texture = TextureOfRecord(textureIndex);
  if (texture == nullptr || texture->surface == nullptr) return;
  RestoreTextureSurface(*texture);
  Surface* surface = texture->surface;
  Surface* copy = nullptr;
  if (platform::IsCompressed(surface->Format()) || surface->Format() == PixelFormat::P8) {
    copy = RgbCopyOf(*surface);
    surface = copy;
  }
  const bool saved = surface != nullptr && SaveSurfaceToImageFile(surface, name) == ImageError::None;
  if (copy != nullptr) copy->Release();
  if (!saved) platform::DeleteFileIfExists(name);
}

}  // namespace

void WriteStaticPolygonGroup(const StaticPolygonGroup& group, StaticRecordWriter& out) {
  const bool dropped = group.geometryDropped != 0;
  const std::size_t vertexCount = dropped ? 0 : group.vertices.size();
  const std::size_t indexCount = dropped ? 0 : group.indices.size();
  out.U32(static_cast<uint32_t>(vertexCount));
  for (std::size_t i = 0; i < vertexCount; ++i) {
    const StaticVertex& v = group.vertices[i];
    const float fields[8] = {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v};
    WriteFloats(out, fields, 8);
  }
  out.U32(static_cast<uint32_t>(indexCount));
  for (std::size_t i = 0; i < indexCount; ++i) {
    out.U8(static_cast<uint8_t>(group.indices[i]));
    out.U8(static_cast<uint8_t>(group.indices[i] >> 8));
  }
  const float sphere[5] = {group.centreX, group.centreY, group.centreZ, group.radius, group.lowRadius};
  WriteFloats(out, sphere, 5);
  for (uint8_t flag : {group.visible, group.occluder, group.ground, group.geometryDropped, group.fullHeight})
    out.U8(flag);
  WriteFloats(out, group.innerBox.data(), group.innerBox.size());
  out.U8(group.occluderThisFrame);
  for (int i = 0; i < 3; ++i) out.U8(0);
  WriteFloats(out, group.occluderRect.data(), group.occluderRect.size());
  out.F32(group.occluderDepth);
}

void WriteStaticCollisionBox(const StaticCollisionBox& box, StaticRecordWriter& out) {
  out.U8(1);
  const float corners[6] = {box.x1, box.y1, box.z1, box.x2, box.y2, box.z2};
  WriteFloats(out, corners, 6);
}

void WriteStaticTextureGroup(const StaticTextureGroup& group, StaticRecordWriter& out,
                             const std::string& fileName) {
  const auto number = static_cast<uint32_t>(group.textureIndex);
  out.U8(1);
  out.U32(number);
  if (out.Writing() && !fileName.empty() && group.textureIndex > 0) {
    SaveStaticTextureFile(group.textureIndex, StaticTextureFileName(fileName, number));
  }
  for (const auto& polygons : group.polygonGroups) {
    out.U8(1);
    WriteStaticPolygonGroup(*polygons, out);
  }
  out.U8(0);
}

namespace {

void WriteStaticWorldRecords(const StaticWorld& world, StaticRecordWriter& out, const std::string& fileName) {
  for (const auto& group : world.textureGroups) WriteStaticTextureGroup(*group, out, fileName);
  out.U8(0);
  for (const StaticCollisionBox& box : world.collisionBoxes) WriteStaticCollisionBox(box, out);
  out.U8(0);
}

}  // namespace

std::string EncodeStaticWorld(const StaticWorld& world, const std::string& fileName) {
  StaticRecordWriter sizing;
  WriteStaticWorldRecords(world, sizing, {});
  std::string bytes(sizing.Count(), '\0');
  StaticRecordWriter writing(reinterpret_cast<uint8_t*>(bytes.data()));
  WriteStaticWorldRecords(world, writing, fileName);
  return bytes;
}

std::string StaticTextureFileName(const std::string& fileName, uint32_t textureNumber) {
  return fileName + "_" + std::to_string(textureNumber) + ".dds";
}

// ---- Reading ----

namespace {

// The next record tag: true for 1 (a record follows), false for 0 (the list ends). Any other
// byte, or none, is a bad file.
bool ReadTag(ByteReader& in, bool& more) {
  const uint8_t tag = in.U8();
  more = tag == 1;
  return !in.Failed() && tag <= 1;
}

bool ReadFloats(ByteReader& in, float* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) values[i] = std::bit_cast<float>(in.U32());
  return !in.Failed() && std::all_of(values, values + count, [](float v) { return std::isfinite(v); });
}

bool ReadFlag(ByteReader& in, uint8_t& flag) {
  flag = in.U8();
  return !in.Failed() && flag <= 1;
}

bool ReadVertices(ByteReader& in, std::vector<StaticVertex>& vertices) {
  const uint32_t count = in.U32();
  // Indices are 16 bits and a group is drawn from one vertex buffer: no group has more.
  if (in.Failed() || count > kStaticGroupVertexLimit || !in.Holds(count, sizeof(StaticVertex))) {
    return false;
  }
  vertices.resize(count);
  for (StaticVertex& v : vertices) {
    float fields[8];
    if (!ReadFloats(in, fields, 8)) return false;
    v = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]};
  }
  return true;
}

// A triangle list: whole triangles of indices below the vertex count.
bool ReadIndices(ByteReader& in, std::vector<uint16_t>& indices, std::size_t vertexCount) {
  const uint32_t count = in.U32();
  if (in.Failed() || count % 3 != 0 || !in.Holds(count, sizeof(uint16_t))) return false;
  indices.resize(count);
  for (uint16_t& index : indices) {
    index = in.U16();
    if (index >= vertexCount) return false;
  }
  return !in.Failed();
}

bool ReadTrailer(ByteReader& in, StaticPolygonGroup& group) {
  float sphere[5];
  if (!ReadFloats(in, sphere, 5)) return false;
  group.centreX = sphere[0], group.centreY = sphere[1], group.centreZ = sphere[2];
  group.radius = sphere[3], group.lowRadius = sphere[4];
  for (uint8_t* flag :
       {&group.visible, &group.occluder, &group.ground, &group.geometryDropped, &group.fullHeight}) {
    if (!ReadFlag(in, *flag)) return false;
  }
  if (!ReadFloats(in, group.innerBox.data(), group.innerBox.size()) ||
      !ReadFlag(in, group.occluderThisFrame)) {
    return false;
  }
  in.Skip(3);
  // The last frame's occluder rectangle and depth are overwritten before they are used: any value.
  for (float& value : group.occluderRect) value = std::bit_cast<float>(in.U32());
  group.occluderDepth = std::bit_cast<float>(in.U32());
  return !in.Failed();
}

bool ReadTextureGroup(ByteReader& in, StaticWorldFileContents::TextureGroup& group) {
  group.textureNumber = in.U32();
  bool more = false;
  while (ReadTag(in, more)) {
    if (!more) return true;
    auto polygons = std::make_unique<StaticPolygonGroup>();
    if (!ReadStaticPolygonGroup(*polygons, in)) return false;
    group.polygonGroups.push_back(std::move(polygons));
  }
  return false;
}

}  // namespace

bool ReadStaticPolygonGroup(StaticPolygonGroup& group, ByteReader& in) {
  if (!ReadVertices(in, group.vertices) || !ReadIndices(in, group.indices, group.vertices.size()) ||
      !ReadTrailer(in, group)) {
    return false;
  }
  // An invisible occluder keeps only its inner box.
  if (group.occluder == 1 && group.geometryDropped == 1) {
    group.vertices = {};
    group.indices = {};
  }
  return true;
}

bool ReadStaticCollisionBox(StaticCollisionBox& box, ByteReader& in) {
  float corners[6];
  if (!ReadFloats(in, corners, 6)) return false;
  box = {corners[0], corners[1], corners[2], corners[3], corners[4], corners[5]};
  return true;
}

bool DecodeStaticWorldFile(std::string_view bytes, StaticWorldFileContents& out) {
  out = {};
  ByteReader in(bytes);
  bool more = false;
  while (true) {
    if (!ReadTag(in, more)) return false;
    if (!more) break;
    out.textureGroups.emplace_back();
    if (!ReadTextureGroup(in, out.textureGroups.back())) return false;
  }
  while (true) {
    if (!ReadTag(in, more)) return false;
    if (!more) return true;
    StaticCollisionBox box;
    if (!ReadStaticCollisionBox(box, in)) return false;
    out.collisionBoxes.push_back(box);
  }
}

// ---- Saving and loading ----

int32_t SaveStaticWorldFile(const StaticWorld& world, const std::string& fileName) {
  const std::string bytes = EncodeStaticWorld(world, fileName);
  return platform::WriteFileReplacing(platform::ResolvePath(fileName), bytes) ? 1 : 0;
}

namespace {

// The texture of a loaded group: the texture already listed under the image's name (any case),
// else the image file loaded as a shared texture (0 when it cannot be). Either way the group holds
// one use of it.
int32_t ResolveStaticTexture(const std::string& name) {
  for (TextureListNode* node = FirstTextureListNode(); node != nullptr; node = node->next) {
    if (strcasecmp(node->key.c_str(), name.c_str()) == 0) {
      ++node->useCount;
      return node->textureIndex;
    }
  }
  return GetSharedFileTexture(name, 0);
}

// The file's last three characters name its kind for the packed copy.
std::string FileEnding(const std::string& name) {
  return name.size() > 3 ? name.substr(name.size() - 3) : name;
}

// The world takes the file's groups and boxes in place of its own.
void ReplaceStaticWorld(StaticWorld& world, StaticWorldFileContents& contents, const std::string& fileName) {
  std::vector<std::unique_ptr<StaticTextureGroup>> groups;
  std::size_t largest = 0;
  for (auto& loaded : contents.textureGroups) {
    auto group = std::make_unique<StaticTextureGroup>();
    group->textureIndex = ResolveStaticTexture(StaticTextureFileName(fileName, loaded.textureNumber));
    for (const auto& polygons : loaded.polygonGroups) largest = std::max(largest, polygons->vertices.size());
    group->polygonGroups = std::move(loaded.polygonGroups);
    groups.push_back(std::move(group));
  }
  // The new textures are taken before the old ones are let go, so a texture both use stays loaded.
  ClearStaticWorld(world);
  world.textureGroups = std::move(groups);
  world.collisionBoxes = std::move(contents.collisionBoxes);
  if (world.vertexCapacity < largest) ResizeStaticVertexBuffer(world, static_cast<uint32_t>(largest));
}

}  // namespace

int32_t LoadStaticWorldFile(StaticWorld& world, const std::string& fileName) {
  const platform::FileBytes file =
      platform::ReadWholeFile(ResolveMediaPath(fileName, FileEnding(fileName)), kMaxStaticWorldFileBytes);
  if (!file.Ok() || file.bytes.empty()) return 0;
  StaticWorldFileContents contents;
  if (!DecodeStaticWorldFile(file.bytes, contents)) return 0;
  ReplaceStaticWorld(world, contents, fileName);
  return 1;
}

int32_t LoadStaticObjects(const std::string& fileName) {
  return LoadStaticWorldFile(StaticWorldObject, fileName);
}

int32_t SaveStaticObjects(const std::string& fileName) {
  if (StaticWorldObject.textureGroups.empty()) return 0;
  return SaveStaticWorldFile(StaticWorldObject, fileName);
}

}  // namespace qm
