// The 3D engine's tables (objects, meshes, textures, lights) and their life cycle: made at the
// first run set-up, emptied and chained afresh at every one, what their records own freed after
// every run. Capacities reached in a run stay for later runs.
#pragma once
#include <cstdint>

#include "engine3d/engine3d_records.h"
#include "runtime/engine_table.h"

namespace qm {

// Initial capacities.
inline constexpr int32_t kObjectCapacity = 2;
inline constexpr int32_t kMeshCapacity = 2;
inline constexpr int32_t kTextureCapacity = 2;
inline constexpr int32_t kLightCapacity = 8;

extern EngineTable<ObjectRecord> ObjectTable;
extern EngineTable<MeshRecord> MeshTable;
extern EngineTable<TextureRecord> TextureTable;
extern EngineTable<LightRecord> LightTable;

// Allocates the four tables at their initial capacities. False when memory is exhausted.
bool CreateEngine3DTables();
// Deletes the four tables; before the textures go, the 3D engine releases each one by force.
void FreeEngine3DTables();
// Every record zero-filled.
void ClearEngine3DTables();
// Every table emptied and chained afresh; mesh record 0 taken and the texture-name list emptied.
void ResetEngine3DTables();

// Run set-up: the tables made when they are not yet, cleared and reset, object, mesh and texture
// record 0 taken (so no user's number ever maps to them), collision
// caching off and the 3D engine's response installed as the collision library's default.
// Returns 1.
int32_t InitEngine3DData();
// After the run: the 3D engine frees the static world, what object and mesh records own, the
// texture-name list and the texture batch list. The records stay; the next InitEngine3DData
// clears them. Returns 1.
int32_t FreeEngine3DData();

// Every limb of every object in use loses its texture (the display was reset).
void ClearObjectLimbTextures();

// Takes a record as its table starts one; kNoRecord when none could be taken (runtime error 101
// is then pending).
int32_t NewObject();   // zero-filled
int32_t NewMesh();     // as left, its in-use word set
int32_t NewTexture();  // as left, its texture and list node cleared
int32_t NewLight();    // zero-filled

}  // namespace qm
