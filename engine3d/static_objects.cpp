// Objects handed over to the static world.
#include "engine3d/static_objects.h"

#include <algorithm>
#include <string>
#include <vector>

#include "display/display_entity.h"
#include "display/engine_tables.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_loading.h"
#include "models/object_model.h"

namespace qm {
namespace {

// The distinct textures of the limb's meshes, in the order the meshes come. Each texture's mesh is
// made once: meshes of one limb sharing a texture are all in it.
std::vector<int32_t> LimbTextures(const ObjectModel& model, int32_t limb) {
  // The call with mesh -2 is what sets `count`, the number of meshes walked below. If it leaves
  // `count` at 0, the limb gives no textures.
  int32_t count = 0, texture = -1;
  std::string name;
  model.GetLimbMeshTexture(limb, -2, count, texture, name);
  std::vector<int32_t> textures;
  for (int32_t mesh = 0; mesh < count; ++mesh) {
    int32_t counter = 0;
    // Both outputs are reset before each query, so a mesh the call reports no texture for fails
    // the -1 test instead of repeating the previous mesh's texture.
    texture = -1;
    name = "-1";
    model.GetLimbMeshTexture(limb, mesh, counter, texture, name);
    // The linear search keeps the first-seen order and drops repeats: meshes with textures 4, 7, 4
    // give {4, 7}.
    if (texture != -1 && std::find(textures.begin(), textures.end(), texture) == textures.end())
      textures.push_back(texture);
  }
  return textures;
}

void SetEntityVisible(int32_t objectIndex, int32_t visible) {
  // The entity index is read first, but it is used only when the entity table exists and that slot
  // is taken; otherwise nothing changes.
  const int32_t entity = ObjectTable[objectIndex].displayEntity;
  if (DisplayEntityTable.Exists() && DisplayEntityTable.IsTaken(entity))
    DisplayEntityTable[entity].visible = visible;
}

}  // namespace

int32_t MakeStaticObject(int32_t objectIndex, const StaticGroupFlags& flags) {
  const ObjectRecord& object = ObjectTable[objectIndex];
  // An object without a model hands nothing over and reports 0, not -1.
  if (object.model == nullptr) return 0;
  int32_t result = 0;
  for (int32_t limb = 0; limb < object.limbCount; ++limb) {
    for (const int32_t texture : LimbTextures(*object.model, limb)) {
      const int32_t mesh = MakeMeshFromObject(objectIndex, limb, texture);
      // A failed mesh marks the result -1, but the limb's other textures are still tried.
      if (mesh <= 0) {
        result = -1;
        continue;
      }
      if (!AddObjectToStaticWorld(StaticWorldObject, texture, GeometryOf(MeshTable[mesh]), flags))
        result = -1;
      // The mesh only carries the geometry across, so it is deleted whether or not the add
      // succeeded.
      DeleteMesh(mesh);
    }
  }
  return result;
}

int32_t AttachObjectToStatic(int32_t objectIndex) {
  StaticGroupFlags flags;
  flags.attachedObject = objectIndex;
  const int32_t result = MakeStaticObject(objectIndex, flags);
  // The flag is set and the entity hidden whatever the result, even when nothing was added.
  ObjectTable[objectIndex].inStaticWorld = 1;
  SetEntityVisible(objectIndex, 0);
  return result;
}

void DetachObjectFromStatic(int32_t objectIndex) {
  RemoveStaticPolygonsOfObject(StaticWorldObject, objectIndex);
  ObjectTable[objectIndex].inStaticWorld = 0;
  SetEntityVisible(objectIndex, 1);
}

void DeleteStaticObjects() {
  StaticWorld& world = StaticWorldObject;
  // Only 3D entities whose object index is positive and taken, and whose object is flagged as in
  // the static world, are shown again; all others are left as they are.
  if (!world.textureGroups.empty() || !world.collisionBoxes.empty()) ClearStaticWorld(world);
  if (!DisplayEntityTable.Exists() || !ObjectTable.Exists()) return;
  DisplayEntityTable.ForEachUsed([](int32_t e) {
    DisplayEntity& entity = DisplayEntityTable[e];
    if (entity.is3D != 1 || entity.objectIndex <= 0 || !ObjectTable.IsTaken(entity.objectIndex)) return;
    ObjectRecord& object = ObjectTable[entity.objectIndex];
    if (object.inStaticWorld != 1) return;
    entity.visible = 1;
    object.inStaticWorld = 0;
  });
}

StaticGroupFlags StaticFlagsOfMode(int32_t mode) {
  StaticGroupFlags flags;
  // Each flag is assigned outright, so a mode outside 1 to 4 sets all three to false whatever the
  // defaults are.
  flags.occluder = mode == 1 || mode == 3 || mode == 4;
  flags.ground = mode == 2 || mode == 3 || mode == 4;
  flags.fullHeight = mode == 4;
  return flags;
}

}  // namespace qm
