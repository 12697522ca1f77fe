// libFuzzer target for the static world file's reader. Any bytes either read as a world or are
// refused without a read outside them; a world that was read writes out bytes that read back to a
// world writing the very same bytes, and every index it holds is below its group's vertex count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "engine3d/static_world_file.h"

namespace {

using namespace qm;

// The contents as a world, the texture numbers standing for its textures (no texture is looked up:
// the world is never cleared through the texture list, only destroyed).
void Fill(StaticWorld& world, StaticWorldFileContents& contents) {
  for (auto& loaded : contents.textureGroups) {
    auto group = std::make_unique<StaticTextureGroup>();
    group->textureIndex = static_cast<int32_t>(loaded.textureNumber);
    group->polygonGroups = std::move(loaded.polygonGroups);
    world.textureGroups.push_back(std::move(group));
  }
  world.collisionBoxes = std::move(contents.collisionBoxes);
}

void CheckIndices(const StaticWorld& world) {
  for (const auto& group : world.textureGroups) {
    for (const auto& polygons : group->polygonGroups) {
      if (polygons->indices.size() % 3 != 0) std::abort();
      for (uint16_t index : polygons->indices) {
        if (index >= polygons->vertices.size()) std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  StaticWorldFileContents contents;
  if (!DecodeStaticWorldFile(bytes, contents)) return 0;
  StaticWorld world;
  Fill(world, contents);
  CheckIndices(world);
  const std::string written = EncodeStaticWorld(world);
  StaticWorldFileContents again;
  if (!DecodeStaticWorldFile(written, again)) std::abort();
  StaticWorld reread;
  Fill(reread, again);
  if (EncodeStaticWorld(reread) != written) std::abort();
  return 0;
}
