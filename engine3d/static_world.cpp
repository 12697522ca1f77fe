/*
 * Holds the one static world, its settings and its query results, together with the world's shared
 * vertex buffer and the index array that batches are built in. Each texture group appended takes
 * one use of its shared texture, and clearing the world gives each of those uses back, so the two
 * calls pair. The buffer is released before every resize and again when the world is closed.
 * InitStaticWorld makes the first buffer at the initial capacity.
 */
#include "engine3d/static_world.h"

#include <algorithm>

#include "display/display_state.h"
#include "engine3d/shared_textures.h"
#include "platform/display/device3d.h"

namespace qm {

StaticWorld StaticWorldObject;
StaticWorldSettings StaticSettings;
StaticQueryResults StaticQueries;

namespace {

void ReleaseStaticVertexBuffer(StaticWorld& world) {
  if (world.vertexBuffer != nullptr) world.vertexBuffer->Release();
  world.vertexBuffer = nullptr;
  world.batchIndices = {};
  world.batchVertexCount = 0;
  world.batchIndexCount = 0;
}

}  // namespace

// The buffer is zero-filled by the device when made. The index array holds five indices per
// vertex of capacity: a fan-triangulated face gives at most three per corner.
void ResizeStaticVertexBuffer(uint32_t capacity) { ResizeStaticVertexBuffer(StaticWorldObject, capacity); }

void ResizeStaticVertexBuffer(StaticWorld& world, uint32_t capacity) {
  ReleaseStaticVertexBuffer(world);
  // The capacity is capped at the platform's maximum. The index array is sized from the capped
  // value even when there is no device: 1000 vertices give 5000 indices.
  capacity = std::min<uint32_t>(capacity, platform::kMaxVertexBufferVertices);
  world.vertexCapacity = capacity;
  if (platform::Device3D* device = TheDisplay.device) {
    platform::VertexBufferDesc desc;
    desc.vertexCount = static_cast<int>(capacity);
    if (device->CreateVertexBuffer(desc, world.vertexBuffer) != platform::DisplayResult::Ok)
      world.vertexBuffer = nullptr;
  }
  world.batchIndices.assign(static_cast<std::size_t>(capacity) * 5, 0);
}

StaticTextureGroup& AppendStaticTextureGroup(StaticWorld& world, int32_t textureIndex) {
  auto group = std::make_unique<StaticTextureGroup>();
  group->textureIndex = textureIndex;
  if (textureIndex > 0) {
    // A use is taken only when the texture has a node. ClearStaticWorld's later release of an
    // index without a node finds none and changes nothing.
    if (TextureListNode* node = FindTextureListNode(textureIndex)) ++node->useCount;
  }
  world.textureGroups.push_back(std::move(group));
  return *world.textureGroups.back();
}

void ClearStaticWorld(StaticWorld& world) {
  world.collisionBoxes.clear();
  for (const auto& group : world.textureGroups) {
    if (group->textureIndex > 0) ReleaseTexture(group->textureIndex, false);
  }
  world.textureGroups.clear();
}

void ClearStaticWorld() { ClearStaticWorld(StaticWorldObject); }

void InitStaticWorld() { ResizeStaticVertexBuffer(kStaticInitialVertexCapacity); }

void ResetStaticWorldForRun() {
  StaticQueries = StaticQueryResults{};
  // Only the query results and the occlusion switch are reset for each run; the other settings
  // last until ResetStaticSettingsForDevice.
  StaticSettings.occlusionOn = 1;
}

void ResetStaticSettingsForDevice() { StaticSettings = StaticWorldSettings{}; }

void CloseStaticWorld() {
  ClearStaticWorld();
  ReleaseStaticVertexBuffer(StaticWorldObject);
  // With the capacity at zero, the next FitBuffers has to make the buffer again.
  StaticWorldObject.vertexCapacity = 0;
}

}  // namespace qm
