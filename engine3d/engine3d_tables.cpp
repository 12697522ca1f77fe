// The 3D engine's tables, process-wide, and their life cycle.
#include "engine3d/engine3d_tables.h"

#include "collision/collision_services.h"
#include "engine3d/object_collision.h"
#include "models/object_model.h"
#include "runtime/frame_services.h"

namespace qm {

// Each table is declared with its capacity and the growth reserve. CreateEngine3DTables makes its
// storage, and InitEngine3DData calls that when the object table does not exist yet.
EngineTable<ObjectRecord> ObjectTable(kObjectCapacity, kTableGrowthReserve);
EngineTable<MeshRecord> MeshTable(kMeshCapacity, kTableGrowthReserve);
EngineTable<TextureRecord> TextureTable(kTextureCapacity, kTableGrowthReserve);
EngineTable<LightRecord> LightTable(kLightCapacity, kTableGrowthReserve);

namespace {

// The parts of the 3D engine that own what the records point at.
Engine3DServices& Engine3D() { return *Services().engine3d; }

// Calls `step` with every table, in the order objects, meshes, textures, lights.
template <typename Step>
void ForEachTable(Step&& step) {
  step(ObjectTable);
  step(MeshTable);
  step(TextureTable);
  step(LightTable);
}

// A texture record as the table creates it: an empty embedded texture and its flag word 1.
void MarkTexturesCreated() {
  // Covers every slot up to the capacity, taken or not.
  for (int32_t i = 0; i < TextureTable.Capacity(); ++i) TextureTable[i].flag = 1;
}

void ReleaseEveryTextureByForce() {
  // Every index up to the capacity is released by force, not only the records in use.
  for (int32_t i = 0; i < TextureTable.Capacity(); ++i) Engine3D().ReleaseTexture(i, true);
}

}  // namespace

bool CreateEngine3DTables() {
  bool created = true;
  // Because && short-circuits, the tables after the first failure are never created. All four are
  // then destroyed, so no table is left half-made.
  ForEachTable([&](auto& table) { created = created && table.Create(); });
  if (!created) {
    ForEachTable([](auto& table) { table.Destroy(); });
    return false;
  }
  MarkTexturesCreated();
  return true;
}

void FreeEngine3DTables() {
  // Textures are released while their table still exists, before the destroy step frees the
  // records.
  if (TextureTable.Exists()) ReleaseEveryTextureByForce();
  ForEachTable([](auto& table) { table.Destroy(); });
}

void ClearEngine3DTables() {
  ForEachTable([](auto& table) { table.ClearRecords(); });
}

void ResetEngine3DTables() {
  ObjectTable.Reset();
  MeshTable.Reset();
  // A mesh record is taken again at once after the reset, marked in use.
  NewMesh();
  TextureTable.Reset();
  Engine3D().ClearTextureList();
  LightTable.Reset();
}

// Makes the tables on first use, then clears and resets them. After that it takes one object
// record and one texture record, turns collision caching off and installs ObjectCollisionCallback
// as the default collision response. It always returns 1.
int32_t InitEngine3DData() {
  if (!ObjectTable.Exists()) CreateEngine3DTables();
  ClearEngine3DTables();
  ResetEngine3DTables();
  NewObject();
  NewTexture();
  DisableCollisionCaching();
  SetDefaultCollisionResponse(ObjectCollisionCallback, 1, nullptr);
  return 1;
}

int32_t FreeEngine3DData() {
  Engine3DServices& engine3d = Engine3D();
  // The static world is closed before the objects' resources are freed. Each step goes through the
  // services, so any slot, used or not, is passed on.
  engine3d.CloseStaticWorld();
  for (int32_t i = 0; i < ObjectTable.Capacity(); ++i) engine3d.FreeObjectResources(i);
  for (int32_t i = 0; i < MeshTable.Capacity(); ++i) engine3d.FreeMeshArrays(i);
  engine3d.ClearTextureList();
  engine3d.FreeTextureBatchList();
  return 1;
}

void ClearObjectLimbTextures() {
  if (!ObjectTable.Exists()) return;
  // Objects with no model are skipped, and every limb of the rest has its texture cleared to 0.
  ObjectTable.ForEachUsed([](int32_t i) {
    ObjectModel* model = ObjectTable[i].model;
    if (model == nullptr) return;
    // Every limb, limb 0 (the only one of a primitive) included.
    for (int32_t limb = 0; limb <= ObjectTable[i].limbCount; ++limb) model->SetLimbTexture(limb, 0);
  });
}

int32_t NewObject() { return ObjectTable.Take(RecordStart::ZeroFilled); }

int32_t NewMesh() {
  // AsLeft keeps the array pointers as the last delete left them (null), so only the in-use word
  // is set.
  const int32_t index = MeshTable.Take(RecordStart::AsLeft);
  if (index != kNoRecord) MeshTable[index].inUse = 1;
  return index;
}

int32_t NewTexture() {
  // AsLeft leaves the old contents, so the image number, sizes and list node are cleared here. The
  // surface, palette and flag keep what they held.
  const int32_t index = TextureTable.Take(RecordStart::AsLeft);
  if (index == kNoRecord) return kNoRecord;
  TextureRecord& record = TextureTable[index];
  record.texture.imageNumber = 0;
  record.texture.sourceWidth = record.texture.sourceHeight = 0;
  record.texture.textureWidth = record.texture.textureHeight = 0;
  record.listNode = nullptr;
  return index;
}

int32_t NewLight() { return LightTable.Take(RecordStart::ZeroFilled); }

}  // namespace qm
