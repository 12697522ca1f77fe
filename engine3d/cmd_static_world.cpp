// The static-world commands (MAKE STATIC OBJECT, DELETE STATIC OBJECTS, the wireframe, texture and
// occlusion switches, MAKE STATIC COLLISION BOX, ATTACH and DETACH OBJECT) and its queries (GET
// STATIC COLLISION HIT/X/Y/Z, STATIC LINE OF SIGHT and X/Y/Z). Each skips all its operands on every
// path; an object number is checked first, nothing is done after its error.
#include <cstdint>

#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/object_numbers.h"
#include "engine3d/static_collision.h"
#include "engine3d/static_objects.h"
#include "engine3d/static_world.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// MAKE STATIC OBJECT when the static world could not take some of the object's meshes.
constexpr RuntimeErrorCode kErrorStaticMeshRefused = 7028;

void MakeStatic(int32_t number, int32_t mode) {
  const int32_t index = ExistingObject(number);
  if (index == 0) return;
  if (MakeStaticObject(index, StaticFlagsOfMode(mode)) != 0) RaiseRuntimeError(kErrorStaticMeshRefused);
}

Pc CmdMakeStaticObject(Pc at) {
  Operands in(at);
  MakeStatic(in.Int(), 0);
  return in.Next();
}

Pc CmdMakeStaticObjectWithMode(Pc at) {
  Operands in(at);
  const int32_t number = in.Int(), mode = in.Int();
  MakeStatic(number, mode);
  return in.Next();
}

Pc CmdDeleteStaticObjects(Pc at) {
  DeleteStaticObjects();
  return Operands(at).Next();
}

template <uint8_t on>
Pc SetStaticWireframe(Pc at) {
  StaticSettings.wireframeOn = on;
  return Operands(at).Next();
}

template <uint8_t on>
Pc SetStaticOcclusion(Pc at) {
  StaticSettings.occlusionOn = on;
  return Operands(at).Next();
}

// Mode 1 mirrors the texture, 2 clamps it, anything else wraps it.
Pc CmdSetStaticObjectsTexture(Pc at) {
  Operands in(at);
  const int32_t mode = in.Int();
  StaticSettings.textureMode = mode == 1 ? 2 : (mode == 2 ? 3 : 1);
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

Pc CmdMakeStaticCollisionBox(Pc at) {
  Operands in(at);
  float corners[6];
  for (float& value : corners) value = in.Float();
  AddStaticCollisionBox(StaticWorldObject, corners[0], corners[1], corners[2], corners[3], corners[4],
                        corners[5]);
  return in.Next();
}

Pc CmdAttachObjectToStatic(Pc at) {
  Operands in(at);
  const int32_t index = ExistingObject(in.Int());
  if (index != 0 && ObjectTable[index].inStaticWorld == 0) AttachObjectToStatic(index);
  return in.Next();
}

Pc CmdDetachObjectFromStatic(Pc at) {
  Operands in(at);
  const int32_t index = ExistingObject(in.Int());
  if (index != 0 && ObjectTable[index].inStaticWorld == 1) DetachObjectFromStatic(index);
  return in.Next();
}

// GET STATIC COLLISION HIT(old min x, y, z, old max x, y, z, new min x, y, z, new max x, y, z).
Pc CmdGetStaticCollisionHit(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  float values[12];
  for (float& value : values) value = in.Float();
  result = TestStaticCollision(StaticWorldObject, values, values + 3, values + 6, values + 9,
                               StaticQueries.collision);
  return in.Next();
}

template <int axis>
Pc StaticCollisionComponent(Pc at) {
  Operands in(at);
  in.Float() = StaticQueries.collision[axis];
  return in.Next();
}

// STATIC LINE OF SIGHT(x1, y1, z1, x2, y2, z2, width, accuracy).
Pc CmdStaticLineOfSight(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  float values[8];
  for (float& value : values) value = in.Float();
  result = TestStaticLineOfSight(StaticWorldObject, values, values + 3, values[6], values[7],
                                 StaticQueries.lineOfSight) > 0
               ? 1
               : 0;
  return in.Next();
}

template <int axis>
Pc StaticLineOfSightComponent(Pc at) {
  Operands in(at);
  in.Float() = StaticQueries.lineOfSight[axis];
  return in.Next();
}

constexpr CommandRegistration kStaticWorldCommands[] = {
    {kCmdMakeStaticObjectL, CmdMakeStaticObject},
    {kCmdMakeStaticObjectLL, CmdMakeStaticObjectWithMode},
    {kCmdDeleteStaticObjects, CmdDeleteStaticObjects},
    {kCmdSetStaticObjectsWireframeOn, SetStaticWireframe<1>},
    {kCmdSetStaticObjectsWireframeOff, SetStaticWireframe<0>},
    {kCmdSetStaticObjectsTexture, CmdSetStaticObjectsTexture},
    {kCmdDisableStaticOcclusion, SetStaticOcclusion<0>},
    {kCmdEnableStaticOcclusion, SetStaticOcclusion<1>},
    {kCmdMakeStaticCollisionBox, CmdMakeStaticCollisionBox},
    {kCmdAttachObjectToStatic, CmdAttachObjectToStatic},
    {kCmdDetachObjectFromStatic, CmdDetachObjectFromStatic},
    {kCmdGetStaticCollisionHit, CmdGetStaticCollisionHit},
    {kCmdGetStaticCollisionX, StaticCollisionComponent<0>},
    {kCmdGetStaticCollisionY, StaticCollisionComponent<1>},
    {kCmdGetStaticCollisionZ, StaticCollisionComponent<2>},
    {kCmdStaticLineOfSight, CmdStaticLineOfSight},
    {kCmdStaticLineOfSightX, StaticLineOfSightComponent<0>},
    {kCmdStaticLineOfSightY, StaticLineOfSightComponent<1>},
    {kCmdStaticLineOfSightZ, StaticLineOfSightComponent<2>},
};

}  // namespace

constinit const CommandFamily kStaticWorldFamily{kStaticWorldCommands};

}  // namespace qm
