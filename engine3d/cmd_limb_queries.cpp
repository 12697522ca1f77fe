// The queries of an object's place and of its limbs. Each checks the object (7006, 7008) and the
// limb (7021 outside the limb array, 7023 for a limb not made) and leaves the result as it was
// after an error.
#include <cstdint>
#include <string>

#include "display/display_entity.h"
#include "display/engine_tables.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/limb_world.h"
#include "engine3d/maths/angles.h"
#include "engine3d/object_numbers.h"
#include "engine3d/object_transforms.h"
#include "models/object_model.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

template <int axis>
Pc ObjectPositionQuery(Pc at) {
  Operands in(at);
  float& result = in.Float();
  if (const int32_t index = ExistingObject(in.Int())) {
    const maths::Vector3 p = ObjectPosition(ObjectTable[index]);
    result = axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
  }
  return in.Next();
}

template <int axis>
Pc ObjectAngleQuery(Pc at) {
  Operands in(at);
  float& result = in.Float();
  if (const int32_t index = ExistingObject(in.Int()))
    result = maths::WrapAngle(ObjectTable[index].angle[axis]);
  return in.Next();
}

Pc CmdObjectVisible(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  if (const int32_t index = ExistingObject(in.Int())) {
    const int32_t entity = ObjectTable[index].displayEntity;
    result = DisplayEntityTable.IsTaken(entity) && DisplayEntityTable[entity].visible == 1 ? 1 : 0;
  }
  return in.Next();
}

// The existing limb of an existing object, or null after the error.
ObjectRecord* LimbOwner(Operands& in, int32_t& limb) {
  const int32_t number = in.Int();
  limb = in.Int();
  int32_t index = 0;
  return CheckObjectLimb(number, limb, index, false) ? &ObjectTable[index] : nullptr;
}

// An integer word of the limb record.
template <int32_t LimbRecord::*word>
Pc LimbWordQuery(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  int32_t limb = 0;
  if (ObjectRecord* object = LimbOwner(in, limb)) result = object->limbs[limb].*word;
  return in.Next();
}

// One component of a float triple of the limb record, scaled; with `world` the limbs' world
// places are brought up to date first.
template <float (LimbRecord::*triple)[3], int axis, bool world, bool degrees>
Pc LimbFloatQuery(Pc at) {
  Operands in(at);
  float& result = in.Float();
  int32_t limb = 0;
  if (ObjectRecord* object = LimbOwner(in, limb)) {
    if (world) GetLimbWorldPosition(*object, true);
    const float value = (object->limbs[limb].*triple)[axis];
    result = degrees ? value * maths::kRadiansToDegreesSingle : value;
  }
  return in.Next();
}

Pc CmdLimbTextureName(Pc at) {
  Operands in(at);
  ValueCell& result = in.String();
  int32_t limb = 0;
  if (ObjectRecord* object = LimbOwner(in, limb)) {
    std::string name;
    if (object->model != nullptr) object->model->GetLimbTextureName(limb, name);
    StoreStringResult(result, name);
  }
  return in.Next();
}

using L = LimbRecord;
constexpr CommandRegistration kLimbQueries[] = {
    {kCmdObjectPositionX, ObjectPositionQuery<0>},
    {kCmdObjectPositionY, ObjectPositionQuery<1>},
    {kCmdObjectPositionZ, ObjectPositionQuery<2>},
    {kCmdObjectAngleX, ObjectAngleQuery<0>},
    {kCmdObjectAngleY, ObjectAngleQuery<1>},
    {kCmdObjectAngleZ, ObjectAngleQuery<2>},
    {kCmdObjectVisible, CmdObjectVisible},
    {kCmdCheckLimbLink, LimbWordQuery<&L::linkWord>},
    {kCmdLimbTexture, LimbWordQuery<&L::imageNumber>},
    {kCmdLimbVisible, LimbWordQuery<&L::visible>},
    {kCmdLimbOffsetX, LimbFloatQuery<&L::offset, 0, false, false>},
    {kCmdLimbOffsetY, LimbFloatQuery<&L::offset, 1, false, false>},
    {kCmdLimbOffsetZ, LimbFloatQuery<&L::offset, 2, false, false>},
    {kCmdLimbAngleX, LimbFloatQuery<&L::angle, 0, false, false>},
    {kCmdLimbAngleY, LimbFloatQuery<&L::angle, 1, false, false>},
    {kCmdLimbAngleZ, LimbFloatQuery<&L::angle, 2, false, false>},
    {kCmdLimbPositionX, LimbFloatQuery<&L::worldPosition, 0, true, false>},
    {kCmdLimbPositionY, LimbFloatQuery<&L::worldPosition, 1, true, false>},
    {kCmdLimbPositionZ, LimbFloatQuery<&L::worldPosition, 2, true, false>},
    {kCmdLimbDirectionX, LimbFloatQuery<&L::worldDirection, 0, true, true>},
    {kCmdLimbDirectionY, LimbFloatQuery<&L::worldDirection, 1, true, true>},
    {kCmdLimbDirectionZ, LimbFloatQuery<&L::worldDirection, 2, true, true>},
    {kCmdLimbTextureNameStr, CmdLimbTextureName},
};

}  // namespace

constinit const CommandFamily kLimbQueryFamily{kLimbQueries};

}  // namespace qm
