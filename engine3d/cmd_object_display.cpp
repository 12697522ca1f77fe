// How objects are drawn (hidden, ghosted, locked to the screen, without Z-depth, the SET OBJECT
// switches, texture addressing, fading) and the collision switches, stored for the collision
// pass. Each checks the object number (7006, 7008) first and skips its operands on every path.
#include <cstdint>

#include "display/device_3d.h"
#include "display/display_entity.h"
#include "display/display_state.h"
#include "display/engine_tables.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/object_numbers.h"
#include "engine3d/shared_textures.h"
#include "models/object_model.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"

namespace qm {
namespace {

// The conversion that gives a texture its mipmap levels.
constexpr int32_t kMipmappedTextureMode = 49;

// The existing object's display entity, or null (after the object's error, or for an object that
// has none).
DisplayEntity* Entity(int32_t number, int32_t* objectIndex = nullptr) {
  const int32_t index = ExistingObject(number);
  if (objectIndex != nullptr) *objectIndex = index;
  if (index == 0) return nullptr;
  const int32_t entity = ObjectTable[index].displayEntity;
  return DisplayEntityTable.IsTaken(entity) ? &DisplayEntityTable[entity] : nullptr;
}

// HIDE and SHOW OBJECT: an object attached to the static world is drawn there and stays as it is.
template <int32_t visible>
Pc SetObjectVisible(Pc at) {
  Operands in(at);
  int32_t index = 0;
  DisplayEntity* entity = Entity(in.Int(), &index);
  if (entity != nullptr && ObjectTable[index].inStaticWorld == 0) entity->visible = visible;
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

// GHOST OBJECT ON (with or without a mode): only a device that can blend draws ghosts.
void Ghost(DisplayEntity* entity, int32_t mode) {
  if (entity == nullptr || AlphaBlendingAvailable() != 1) return;
  entity->ghost = 1;
  entity->ghostMode = static_cast<int16_t>(mode);
}

Pc CmdGhostObjectOn(Pc at) {
  Operands in(at);
  Ghost(Entity(in.Int()), 0);
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

Pc CmdGhostObjectOnMode(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t mode = in.Int();
  Ghost(Entity(number), mode);
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

Pc CmdGhostObjectOff(Pc at) {
  Operands in(at);
  if (DisplayEntity* entity = Entity(in.Int())) entity->ghost = 0, entity->ghostMode = 0;
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

// A word of the entity set to a fixed value: LOCK OBJECT ON/OFF, DISABLE/ENABLE OBJECT ZDEPTH.
template <int32_t DisplayEntity::*word, int32_t value, bool moves>
Pc SetEntityWord(Pc at) {
  Operands in(at);
  if (DisplayEntity* entity = Entity(in.Int())) {
    entity->*word = value;
    if (moves) Engine3DMarks.objectsMoved = 1;
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

// Each existing limb's texture (below the limb capacity) is handed to `visit`.
template <typename Visit>
void ForEachLimbTexture(const ObjectRecord& object, Visit&& visit) {
  if (object.model == nullptr || object.limbs == nullptr) return;
  for (int32_t limb = 0; limb < object.limbCapacity; ++limb) {
    if (object.limbs[limb].exists != 1) continue;
    int32_t texture = 0;
    object.model->GetLimbTextureIndex(limb, texture);
    if (texture > 0) visit(texture);
  }
}

// SET OBJECT: wire, transparency, cull, then as many of filter, light, fog and ambient as the
// overload has. The flags are stored inverted where the entity keeps the opposite sense.
template <int count>
Pc CmdSetObject(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  int32_t flags[8] = {};
  for (int i = 0; i < count; ++i) flags[i] = in.Int();
  int32_t index = 0;
  if (DisplayEntity* entity = Entity(number, &index)) {
    entity->wireframe = flags[0] == 1 ? 0 : 1;
    entity->transparent = flags[1] == 1 ? 0 : 1;
    entity->cull = flags[2] == 1 ? 1 : 0;
    if (count > 3) entity->textureFilter = flags[3] == 1 ? 1 : 0;
    if (count > 4) entity->lighting = flags[4] == 1 ? 1 : 0;
    if (count > 5) entity->fog = flags[5] == 0 ? 0 : 1;
    if (count > 6) entity->ambient = flags[6] == 0 ? 0 : 1;
    // The textures are made again so that a colour key now asked for takes effect.
    if (entity->transparent == 1)
      ForEachLimbTexture(ObjectTable[index], [](int32_t t) { ReloadTextureRecord(t); });
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

// SET OBJECT TEXTURE: modes 0, 1 and 2 address stage 0 by wrap, mirror and clamp, each where the
// device offers it; any other mode leaves the addressing as it is.
Pc CmdSetObjectTexture(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t mode = in.Int();
  const int32_t mipmap = in.Int();
  int32_t index = 0;
  if (DisplayEntity* entity = Entity(number, &index)) {
    const int32_t offered[3] = {DeviceCaps.textureWrapSupported, DeviceCaps.textureMirrorSupported,
                                DeviceCaps.textureClampSupported};
    if (mode >= 0 && mode <= 2 && offered[mode] == 1) entity->textureAddressMode = mode + 1;
    if (mipmap == 1 && entity->transparent == 0 && DeviceCaps.mipmapSupported == 1)
      ForEachLimbTexture(ObjectTable[index], [](int32_t t) { ConvertTexture(t, kMipmappedTextureMode); });
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

// FADE OBJECT: the meshes' lighting scaled; renormalisation would undo the scaled normals, so it
// goes off (for this run: every run starts with it on).
Pc CmdFadeObject(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t percent = in.Int();
  if (const int32_t index = ExistingObject(number)) {
    Engine3DMarks.normalizationOn = 0;
    if (ObjectTable[index].model != nullptr)
      ObjectTable[index].model->FadeMeshes(static_cast<float>(percent) / 100.0f);
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

template <uint8_t on>
Pc SetGlobalCollision(Pc at) {
  Engine3DMarks.globalCollisionOn = on;
  return Operands(at).Next();
}

Pc CmdSetObjectCollisionOn(Pc at) {
  Operands in(at);
  if (const int32_t index = ExistingObject(in.Int())) {
    ObjectTable[index].collisionOn = 1;
    Engine3DMarks.objectsMoved = 1;
  }
  return in.Next();
}

Pc CmdSetObjectCollisionOff(Pc at) {
  Operands in(at);
  if (const int32_t index = ExistingObject(in.Int())) {
    ObjectTable[index].collisionOn = 0;
    Engine3DMarks.objectsMoved = 1;
  }
  return in.Next();
}

// SET OBJECT COLLISION TO SPHERES, BOXES, POLYGONS: the library's shapes instead of the own box.
template <CollisionShapeType shape>
Pc SetCollisionShape(Pc at) {
  Operands in(at);
  if (const int32_t index = ExistingObject(in.Int())) {
    ObjectTable[index].ownBoxOn = 0;
    ObjectTable[index].collisionShapeType = shape;
    Engine3DMarks.objectsMoved = 1;
  }
  return in.Next();
}

constexpr CommandRegistration kDisplayCommands[] = {
    {kCmdHideObject, SetObjectVisible<0>},
    {kCmdShowObject, SetObjectVisible<1>},
    {kCmdGhostObjectOnL, CmdGhostObjectOn},
    {kCmdGhostObjectOnLL, CmdGhostObjectOnMode},
    {kCmdGhostObjectOff, CmdGhostObjectOff},
    {kCmdLockObjectOn, SetEntityWord<&DisplayEntity::lockedToScreen, 1, true>},
    {kCmdLockObjectOff, SetEntityWord<&DisplayEntity::lockedToScreen, 0, true>},
    {kCmdDisableObjectZdepth, SetEntityWord<&DisplayEntity::zDepthOff, 1, false>},
    {kCmdEnableObjectZdepth, SetEntityWord<&DisplayEntity::zDepthOff, 0, false>},
    {kCmdSetObjectLLLL, CmdSetObject<3>},
    {kCmdSetObjectLLLLL, CmdSetObject<4>},
    {kCmdSetObjectLLLLLL, CmdSetObject<5>},
    {kCmdSetObjectLLLLLLL, CmdSetObject<6>},
    {kCmdSetObjectLLLLLLLL, CmdSetObject<7>},
    {kCmdSetObjectTexture, CmdSetObjectTexture},
    {kCmdFadeObject, CmdFadeObject},
    {kCmdSetGlobalCollisionOn, SetGlobalCollision<1>},
    {kCmdSetGlobalCollisionOff, SetGlobalCollision<0>},
    {kCmdSetObjectCollisionOn, CmdSetObjectCollisionOn},
    {kCmdSetObjectCollisionOff, CmdSetObjectCollisionOff},
    {kCmdSetObjectCollisionToSpheres, SetCollisionShape<kShapeFittedSpheres>},
    {kCmdSetObjectCollisionToBoxes, SetCollisionShape<kShapeFittedBoxes>},
    {kCmdSetObjectCollisionToPolygons, SetCollisionShape<kShapePolygons>},
};

}  // namespace

constinit const CommandFamily kObjectDisplayFamily{kDisplayCommands};

}  // namespace qm
