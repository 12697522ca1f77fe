// The queries of object, mesh and limb records, the camera position and AUTOCAM. Each checks its
// numbers in order (object range 7006, object 7008, limb range 7021); after an error the result is
// left as it was.
#include <cstdint>

#include "display/number_maps.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/object_numbers.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"

namespace qm {
namespace {

// The result operand comes first and is taken by reference, so assigning it writes straight back
// into the program's variable. The mesh map gives 0 for a number that has no mesh, so any non-zero
// index counts as existing.
Pc CmdMeshExist(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t number = in.Int();
  if (CheckMeshNumber(number)) result = MeshNumberMap.Find(number) != 0 ? 1 : 0;
  return in.Next();
}

Pc CmdObjectExist(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t number = in.Int();
  // Same shape as the mesh query, against the object map; the number check runs before the lookup,
  // so an out-of-range number never reaches the map.
  if (CheckObjectNumber(number)) result = ObjectNumberMap.Find(number) != 0 ? 1 : 0;
  return in.Next();
}

Pc CmdLimbExist(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t number = in.Int();
  const int32_t limb = in.Int();
  int32_t index = 0;
  // CheckObjectLimb fills `index` with the object's table index; only an `exists` value of exactly
  // 1 gives 1, and any other stored value gives 0.
  if (CheckObjectLimb(number, limb, index, true)) result = ObjectTable[index].limbs[limb].exists == 1 ? 1 : 0;
  return in.Next();
}

// A float of an existing object's record.
template <float (*read)(const ObjectRecord&)>
Pc ObjectFloatQuery(Pc at) {
  Operands in(at);
  float& result = in.Float();
  // ExistingObject yields 0 after raising its error, so the reader runs only for a real record.
  // Each instantiation reads one field through its `read` argument.
  if (const int32_t index = ExistingObject(in.Int())) result = read(ObjectTable[index]);
  return in.Next();
}

// Plain functions, so that each can be a template argument of ObjectFloatQuery; one instantiation
// per field, with no per-field command body.
float CollisionRadius(const ObjectRecord& o) { return o.collisionRadius; }
float CollisionCentreX(const ObjectRecord& o) { return o.collisionCentre[0]; }
float CollisionCentreY(const ObjectRecord& o) { return o.collisionCentre[1]; }
float CollisionCentreZ(const ObjectRecord& o) { return o.collisionCentre[2]; }
float Size(const ObjectRecord& o) { return o.objectSize; }
float SizeX(const ObjectRecord& o) { return o.size[0]; }
float SizeY(const ObjectRecord& o) { return o.size[1]; }
float SizeZ(const ObjectRecord& o) { return o.size[2]; }

Pc CmdCameraPositionX(Pc at) {
  Operands in(at);
  // No number to check here, so the position is always written.
  in.Float() = Camera.position.x;
  return in.Next();
}
Pc CmdCameraPositionY(Pc at) {
  Operands in(at);
  in.Float() = Camera.position.y;
  return in.Next();
}
Pc CmdCameraPositionZ(Pc at) {
  Operands in(at);
  in.Float() = Camera.position.z;
  return in.Next();
}

Pc CmdAutocamOn(Pc at) {
  // Sets only the camera's flag. Operands(at).Next() is still needed to step past the command's
  // operand list.
  Camera.autocamOn = 1;
  return Operands(at).Next();
}
Pc CmdAutocamOff(Pc at) {
  Camera.autocamOn = 0;
  return Operands(at).Next();
}

// Pairs each command id with its handler; the float queries share one template, instantiated per
// field reader.
constexpr CommandRegistration kQueryCommands[] = {
    {kCmdMeshExist, CmdMeshExist},
    {kCmdObjectExist, CmdObjectExist},
    {kCmdLimbExist, CmdLimbExist},
    {kCmdObjectCollisionRadius, ObjectFloatQuery<CollisionRadius>},
    {kCmdObjectCollisionCenterX, ObjectFloatQuery<CollisionCentreX>},
    {kCmdObjectCollisionCenterY, ObjectFloatQuery<CollisionCentreY>},
    {kCmdObjectCollisionCenterZ, ObjectFloatQuery<CollisionCentreZ>},
    {kCmdObjectSize, ObjectFloatQuery<Size>},
    {kCmdObjectSizeX, ObjectFloatQuery<SizeX>},
    {kCmdObjectSizeY, ObjectFloatQuery<SizeY>},
    {kCmdObjectSizeZ, ObjectFloatQuery<SizeZ>},
    {kCmdCameraPositionX, CmdCameraPositionX},
    {kCmdCameraPositionY, CmdCameraPositionY},
    {kCmdCameraPositionZ, CmdCameraPositionZ},
    {kCmdAutocamOn, CmdAutocamOn},
    {kCmdAutocamOff, CmdAutocamOff},
};

}  // namespace

// constinit makes the family statically initialised, so it is ready before any dynamic
// initialisation looks it up.
constinit const CommandFamily kObjectQueryFamily{kQueryCommands};

}  // namespace qm
