// The light commands and queries. A command checks the light number (0-65535, 7301) and that the
// light exists (7303; light 0 always does), changes the record and sends it whole to the device;
// every one shows the frame at once with SYNC OFF, error or not. The queries raise nothing: a
// number outside 0-65535 leaves the result as it was, a free number reads light 0.
#include <cstdint>

#include "display/number_maps.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/lights.h"
#include "engine3d/maths/angles.h"
#include "engine3d/object_numbers.h"
#include "engine3d/object_transforms.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

constexpr int32_t kPointLight = 1, kSpotLight = 2, kDirectionalLight = 3;

// The record of an existing light, or null after its error.
LightRecord* ExistingLight(int32_t number) {
  // The range check comes first, so Find is only asked about numbers the map accepts.
  if (!LightNumberMap.IsValidNumber(number)) {
    RaiseRuntimeError(kErrorLightNumber);
    return nullptr;
  }
  const int32_t index = LightNumberMap.Find(number);
  // For number 0, any index Find gives is accepted as long as its slot is taken. Any other number
  // needs an index of 1 or more and a slot that is still taken.
  if ((number != 0 && index < 1) || !LightTable.IsTaken(index)) {
    RaiseRuntimeError(kErrorLightMissing);
    return nullptr;
  }
  // A pointer into LightTable; IndexOf turns it back into the slot number.
  return &LightTable[index];
}

// The slot number found by pointer distance from slot 0. It holds only for records inside
// LightTable, such as those ExistingLight returns.
int32_t IndexOf(const LightRecord& light) { return static_cast<int32_t>(&light - &LightTable[0]); }

// Runs `change` on the light `number` names, then sends it to the device.
template <typename Change>
void ChangeLight(int32_t number, Change&& change) {
  // After an error `change` never runs and nothing is sent to the device.
  if (LightRecord* light = ExistingLight(number)) {
    change(*light);
    // The whole record is sent after every change, so a command that touches one field still
    // resends all of them.
    ApplyLight(IndexOf(*light));
  }
  StopFlag = RefreshAfterDrawing;
}

// (0, 0, 1) turned by `rotation`: the way the light shines.
void DirectionFromRotation(LightRecord& light, const maths::Matrix4& rotation) {
  maths::Vector3 ahead;
  // When the transform fails, the light keeps the direction it had.
  if (maths::TransformPointByMatrix(ahead, {0, 0, 1}, rotation) != maths::kHelperOk) return;
  // Only the direction is written; the position stays as it was.
  light.direction[0] = ahead.x, light.direction[1] = ahead.y, light.direction[2] = ahead.z;
}

Pc CmdMakeLight(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  // Set before the checks, so it never comes after a raised error.
  StopFlag = RefreshAfterDrawing;
  if (!LightNumberMap.IsValidNumber(number)) {
    RaiseRuntimeError(kErrorLightNumber);
  } else if (number == 0 || LightNumberMap.Find(number) >= 1) {
    RaiseRuntimeError(kErrorLightExists);
  } else if (!CreateLight(number) && PendingErrorCode == 0) {
    RaiseRuntimeError(kErrorLightCreate);
  }
  return in.Next();
}

Pc CmdDeleteLight(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  StopFlag = RefreshAfterDrawing;
  if (!LightNumberMap.IsValidNumber(number)) {
    RaiseRuntimeError(kErrorLightNumber);
  } else if (number == 0) {
    // The default light can never be deleted.
    RaiseRuntimeError(kErrorLightZero);
  } else if (LightRecord* light = ExistingLight(number)) {
    // The map entry is cleared first, then the slot is released by its index.
    LightNumberMap.Set(number, 0);
    DeleteLightRecord(IndexOf(*light));
  }
  return in.Next();
}

Pc CmdSetPointLight(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float x = in.Float(), y = in.Float(), z = in.Float();
  ChangeLight(number, [&](LightRecord& light) {
    // The type changes whatever kind the light was before; its direction and spot angles are left
    // as they were.
    light.lightType = kPointLight;
    light.position[0] = x, light.position[1] = y, light.position[2] = z;
  });
  return in.Next();
}

Pc CmdSetSpotLight(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float inner = in.Float(), outer = in.Float();
  ChangeLight(number, [&](LightRecord& light) {
    light.lightType = kSpotLight;
    // Angles arrive in degrees and are stored in radians; 30 becomes about 0.524.
    light.spotInner = inner * maths::kDegreesToRadiansSingle;
    light.spotOuter = outer * maths::kDegreesToRadiansSingle;
  });
  return in.Next();
}

// SET DIRECTIONAL LIGHT: the direction scaled so its absolute components add up to 1; a zero
// direction has no way to shine and leaves the one the light had.
Pc CmdSetDirectionalLight(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float x = in.Float(), y = in.Float(), z = in.Float();
  ChangeLight(number, [&](LightRecord& light) {
    light.lightType = kDirectionalLight;
    const float origin[3] = {0, 0, 0};
    float direction[3] = {x, y, z};
    // Starting from the origin, DirectionFromPoints rewrites `direction` in place; when it answers
    // false the stored direction is not touched.
    if (DirectionFromPoints(origin, direction)) {
      for (int axis = 0; axis < 3; ++axis) light.direction[axis] = direction[axis];
    }
  });
  return in.Next();
}

// POSITION LIGHT: point and spot lights only; a directional light has no position to move.
Pc CmdPositionLight(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float x = in.Float(), y = in.Float(), z = in.Float();
  ChangeLight(number, [&](LightRecord& light) {
    // A directional light returns here unchanged. ChangeLight still sends the record, so no error
    // is raised.
    if (light.lightType != kPointLight && light.lightType != kSpotLight) return;
    light.position[0] = x, light.position[1] = y, light.position[2] = z;
  });
  return in.Next();
}

// ROTATE LIGHT: directional and spot lights only.
Pc CmdRotateLight(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float x = in.Float(), y = in.Float(), z = in.Float();
  ChangeLight(number, [&](LightRecord& light) {
    // A point light is left as it is, with no error.
    if (light.lightType != kDirectionalLight && light.lightType != kSpotLight) return;
    maths::Matrix4 rotation;
    // Each angle goes from degrees to radians; the matrix then turns (0, 0, 1) into the new
    // direction.
    maths::RotationMatrixFromAngles(rotation, x * maths::kDegreesToRadiansSingle,
                                    y * maths::kDegreesToRadiansSingle, z * maths::kDegreesToRadiansSingle);
    DirectionFromRotation(light, rotation);
    // Mode 0 drops any matrix that SET LIGHT TO OBJECT ORIENTATION copied in.
    light.orientationMode = 0;
  });
  return in.Next();
}

// POINT LIGHT: toward a point; pointing at the light's own position keeps the direction it had.
Pc CmdPointLight(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float x = in.Float(), y = in.Float(), z = in.Float();
  ChangeLight(number, [&](LightRecord& light) {
    // There is no type check, so a light of any type gets a new direction.
    float direction[3] = {x, y, z};
    // The direction is measured from the light's own position to the given point, and it is
    // written over the point's coordinates.
    if (DirectionFromPoints(light.position, direction)) {
      for (int axis = 0; axis < 3; ++axis) light.direction[axis] = direction[axis];
    }
    // Mode 0 is set even when the direction was kept.
    light.orientationMode = 0;
  });
  return in.Next();
}

void SetColour(LightRecord& light, int32_t r, int32_t g, int32_t b) {
  // Each 0-255 channel becomes 0.0-1.0. Nothing clamps the value, so 510 gives 2.0.
  light.colour[0] = static_cast<float>(r) / 255.0f;
  light.colour[1] = static_cast<float>(g) / 255.0f;
  light.colour[2] = static_cast<float>(b) / 255.0f;
}

Pc CmdColorLight(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  // The colour is read as 0xRRGGBB and the top byte is ignored: 0xFF8000 gives red 1.0, green
  // 128/255 (about 0.502) and blue 0.
  const uint32_t colour = static_cast<uint32_t>(in.Int());
  ChangeLight(number, [&](LightRecord& light) {
    SetColour(light, static_cast<int32_t>((colour >> 16) & 0xFF), static_cast<int32_t>((colour >> 8) & 0xFF),
              static_cast<int32_t>(colour & 0xFF));
  });
  return in.Next();
}

Pc CmdColorLightRgb(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t r = in.Int(), g = in.Int(), b = in.Int();
  ChangeLight(number, [&](LightRecord& light) { SetColour(light, r, g, b); });
  return in.Next();
}

// One instance each for HIDE (0) and SHOW (1). `on` is stored and sent like any other change.
template <int32_t on>
Pc ShowLight(Pc at) {
  Operands in(at);
  ChangeLight(in.Int(), [](LightRecord& light) { light.on = on; });
  return in.Next();
}

// SET LIGHT TO OBJECT POSITION and ORIENTATION: the light number first, then the object's.
template <typename Change>
Pc FromObject(Pc at, Change&& change) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t objectNumber = in.Int();
  // Set before the checks, as in CmdMakeLight.
  StopFlag = RefreshAfterDrawing;
  LightRecord* light = ExistingLight(number);
  // The object is looked up only once the light has passed, so after a light error the object
  // number is never examined.
  const int32_t objectIndex = light != nullptr ? ExistingObject(objectNumber) : 0;
  if (light != nullptr && objectIndex != 0) {
    change(*light, ObjectTable[objectIndex]);
    ApplyLight(IndexOf(*light));
  }
  return in.Next();
}

Pc CmdSetLightToObjectPosition(Pc at) {
  return FromObject(at, [](LightRecord& light, const ObjectRecord& object) {
    const maths::Vector3 p = ObjectPosition(object);
    light.position[0] = p.x, light.position[1] = p.y, light.position[2] = p.z;
  });
}

// The light shines the way MOVE OBJECT would move the object.
Pc CmdSetLightToObjectOrientation(Pc at) {
  return FromObject(at, [](LightRecord& light, const ObjectRecord& object) {
    // With rotationMode 1 the object's 4x4 free-rotation matrix is copied whole (16 floats).
    // Otherwise its three angles are copied.
    if (object.rotationMode == 1) {
      light.orientationMode = 1;
      for (int i = 0; i < 16; ++i) light.orientationMatrix[i] = object.freeRotation[i];
    } else {
      light.orientationMode = 0;
      for (int axis = 0; axis < 3; ++axis) light.orientationAngle[axis] = object.angle[axis];
    }
    maths::Matrix4 rotation;
    // Either way the direction comes from the object's full rotation matrix turning (0, 0, 1), as
    // in ROTATE LIGHT.
    ObjectRotationMatrix(object, rotation);
    DirectionFromRotation(light, rotation);
  });
}

Pc CmdSetLightRange(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float range = in.Float();
  // The range is stored as given; nothing checks its value.
  ChangeLight(number, [&](LightRecord& light) { light.range = range; });
  return in.Next();
}

// The light a query reads: light 0 for a free number, null outside 0-65535.
const LightRecord* QueriedLight(int32_t number) {
  // A null answer makes the query keep whatever value its result held.
  if (!LightNumberMap.IsValidNumber(number)) return nullptr;
  const int32_t index = LightNumberMap.Find(number);
  // A free number, or a slot that is no longer taken, falls back to slot 0. If slot 0 is free too,
  // the result stays as it was.
  if (index >= 1 && LightTable.IsTaken(index)) return &LightTable[index];
  return LightTable.IsTaken(0) ? &LightTable[0] : nullptr;
}

Pc CmdLightExist(Pc at) {
  Operands in(at);
  // The result operand comes before the light number in the operand list.
  int32_t& result = in.Int();
  const int32_t number = in.Int();
  // Unlike QueriedLight, this does not look at the table slot: a number still in the map counts as
  // existing, and 0 always answers 1.
  if (LightNumberMap.IsValidNumber(number)) result = number == 0 || LightNumberMap.Find(number) >= 1 ? 1 : 0;
  return in.Next();
}

Pc CmdLightType(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  if (const LightRecord* light = QueriedLight(in.Int()))
    result = light->lightType >= kPointLight && light->lightType <= kDirectionalLight ? light->lightType : 0;
  return in.Next();
}

Pc CmdLightVisible(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  // Only an `on` of exactly 1 reads as visible.
  if (const LightRecord* light = QueriedLight(in.Int())) result = light->on == 1 ? 1 : 0;
  return in.Next();
}

// A member pointer to one of the record's three-float arrays and an axis pick the component; the
// table below has one instance per query.
template <float (LightRecord::*triple)[3], int axis>
Pc LightFloatQuery(Pc at) {
  Operands in(at);
  float& result = in.Float();
  if (const LightRecord* light = QueriedLight(in.Int())) result = (light->*triple)[axis];
  return in.Next();
}

Pc CmdLightRange(Pc at) {
  Operands in(at);
  float& result = in.Float();
  if (const LightRecord* light = QueriedLight(in.Int())) result = light->range;
  return in.Next();
}

using R = LightRecord;
// Maps each command id to its handler. HIDE/SHOW and the six position and direction queries share
// template instances.
constexpr CommandRegistration kLightCommands[] = {
    {kCmdMakeLight, CmdMakeLight},
    {kCmdDeleteLight, CmdDeleteLight},
    {kCmdSetPointLight, CmdSetPointLight},
    {kCmdSetSpotLight, CmdSetSpotLight},
    {kCmdSetDirectionalLight, CmdSetDirectionalLight},
    {kCmdPositionLight, CmdPositionLight},
    {kCmdRotateLight, CmdRotateLight},
    {kCmdPointLight, CmdPointLight},
    {kCmdColorLightLL, CmdColorLight},
    {kCmdColorLightLLLL, CmdColorLightRgb},
    {kCmdHideLight, ShowLight<0>},
    {kCmdShowLight, ShowLight<1>},
    {kCmdSetLightToObjectPosition, CmdSetLightToObjectPosition},
    {kCmdSetLightToObjectOrientation, CmdSetLightToObjectOrientation},
    {kCmdSetLightRange, CmdSetLightRange},
    {kCmdLightExist, CmdLightExist},
    {kCmdLightType, CmdLightType},
    {kCmdLightPositionX, LightFloatQuery<&R::position, 0>},
    {kCmdLightPositionY, LightFloatQuery<&R::position, 1>},
    {kCmdLightPositionZ, LightFloatQuery<&R::position, 2>},
    {kCmdLightDirectionX, LightFloatQuery<&R::direction, 0>},
    {kCmdLightDirectionY, LightFloatQuery<&R::direction, 1>},
    {kCmdLightDirectionZ, LightFloatQuery<&R::direction, 2>},
    {kCmdLightVisible, CmdLightVisible},
    {kCmdLightRange, CmdLightRange},
};

}  // namespace

// constinit builds the family from the table during static initialisation, before any program
// runs.
constinit const CommandFamily kLightCommandFamily{kLightCommands};

}  // namespace qm
