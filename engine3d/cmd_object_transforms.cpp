// The commands that place, turn, scale and move objects, copy orientations and glue objects to
// limbs. Each reads all its operands, checks the object number (7006, 7008) and its own values
// before it changes anything, and every one that moves or turns an object marks ObjectsMoved.
#include <cstdint>

#include "display/display_state.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/maths/angles.h"
#include "engine3d/object_numbers.h"
#include "engine3d/object_transforms.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// An angle operand within 0..360 (360 itself wraps to 0), else 7019.
bool AngleInRange(float degrees) {
  // 360 passes here and is wrapped later; -0.5 or 360.5 raise 7019. Callers chain this with &&, so
  // the first bad angle raises the only error and later angles go unchecked.
  if (degrees >= 0 && degrees <= 360) return true;
  RaiseRuntimeError(kErrorAngleRange);
  return false;
}

// The existing object's record, or null after its error.
ObjectRecord* Object(int32_t number) {
  const int32_t index = ExistingObject(number);
  // Index 0 means the check failed, so it maps to null rather than to a table entry.
  return index != 0 ? &ObjectTable[index] : nullptr;
}

Pc CmdPositionObject(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float x = in.Float(), y = in.Float(), z = in.Float();
  // Coordinates take no range check. The position is stored before ApplyObjectTransform so that
  // the rebuilt transform uses it.
  if (ObjectRecord* object = Object(number)) {
    SetObjectPosition(*object, {x, y, z});
    ApplyObjectTransform(*object);
  }
  // Set on every path, including after an error, so the frame refresh is requested regardless.
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

Pc CmdRotateObject(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float x = in.Float(), y = in.Float(), z = in.Float();
  ObjectRecord* object = Object(number);
  // The object is checked before any angle; an error at any step leaves all three angles
  // unchanged.
  if (object != nullptr && AngleInRange(x) && AngleInRange(y) && AngleInRange(z)) {
    object->angle[0] = maths::WrapAngle(x);
    object->angle[1] = maths::WrapAngle(y);
    object->angle[2] = maths::WrapAngle(z);
    // After the Euler angles are applied, ResetFreeRotation runs, so a full ROTATE discards any
    // earlier free rotation; the one-axis form does not reset it.
    ApplyObjectEuler(*object);
    ResetFreeRotation(*object);
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

// XROTATE, YROTATE and ZROTATE: one angle; in rotation mode 1 the drawn turn stays that of the
// free rotation.
template <int axis>
Pc RotateOneAxis(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float angle = in.Float();
  ObjectRecord* object = Object(number);
  if (object != nullptr && AngleInRange(angle)) {
    // `axis` is 0, 1 or 2 for X, Y and Z, as the table instantiates it; only that angle changes.
    object->angle[axis] = maths::WrapAngle(angle);
    ApplyObjectTransform(*object);
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

Pc CmdScaleObject(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float x = in.Float(), y = in.Float(), z = in.Float();
  if (ObjectRecord* object = Object(number)) {
    // The operands are percentages: 100 becomes 1.0 and 50 becomes 0.5. No check is made on zero
    // or negative values.
    object->scale[0] = x / 100, object->scale[1] = y / 100, object->scale[2] = z / 100;
    ApplyObjectTransform(*object);
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

// Order 0 is XYZ and 1 is ZYX, as registered. Like ROTATE, it reapplies the Euler angles and drops
// free rotation, but it leaves the StopFlag alone.
template <int32_t order>
Pc SetRotationOrder(Pc at) {
  Operands in(at);
  if (ObjectRecord* object = Object(in.Int())) {
    object->rotationOrder = order;
    ApplyObjectEuler(*object);
    ResetFreeRotation(*object);
  }
  return in.Next();
}

// TURN, PITCH and ROLL: a turn about one of the object's own axes by the wrapped angle, negated
// for the directions `negate` names.
template <int axis, bool negate>
Pc TurnAboutOwnAxis(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float angle = in.Float();
  if (ObjectRecord* object = Object(number)) {
    float turn[3] = {0, 0, 0};
    // No range check here, unlike ROTATE. For TURN OBJECT RIGHT 30, axis 1 with negate gives a
    // turn of {0, WrapAngle(-30), 0}.
    turn[axis] = maths::WrapAngle(negate ? -angle : angle);
    TurnObject(*object, turn[0], turn[1], turn[2]);
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

Pc CmdPointObject(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float x = in.Float(), y = in.Float(), z = in.Float();
  // The target point is passed as is; the turning itself is left to PointObject.
  if (ObjectRecord* object = Object(number)) PointObject(*object, {x, y, z});
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

Pc CmdMoveObject(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float distance = in.Float();
  if (ObjectRecord* object = Object(number)) MoveObject(*object, distance);
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

Pc CmdFixObjectPivot(Pc at) {
  Operands in(at);
  if (ObjectRecord* object = Object(in.Int())) FixObjectPivot(*object);
  return in.Next();
}

Pc CmdSetObjectToObjectOrientation(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t otherNumber = in.Int();
  ObjectRecord* object = Object(number);
  // The second object is looked up only when the first exists, so a bad first number raises one
  // error. A bad second number raises its own error, and nothing is copied.
  ObjectRecord* other = object != nullptr ? Object(otherNumber) : nullptr;
  if (object != nullptr && other != nullptr) CopyObjectOrientation(*object, *other);
  return in.Next();
}

Pc CmdSetObjectToCameraOrientation(Pc at) {
  Operands in(at);
  if (ObjectRecord* object = Object(in.Int())) CopyCameraOrientation(*object);
  return in.Next();
}

Pc CmdGlueObjectToLimb(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t parentNumber = in.Int();
  const int32_t limb = in.Int();
  ObjectRecord* object = Object(number);
  int32_t parentIndex = 0;
  // The child is checked before the parent and limb; CheckObjectLimb fills `parentIndex`, which
  // GlueObject takes as a table index, not a user number.
  if (object != nullptr && CheckObjectLimb(parentNumber, limb, parentIndex, false)) {
    GlueObject(*object, parentIndex, limb);
  }
  return in.Next();
}

Pc CmdUnglueObject(Pc at) {
  Operands in(at);
  if (ObjectRecord* object = Object(in.Int())) UnglueObject(*object);
  return in.Next();
}

// The turn entries pick the axis and the sign: left, up and right-roll keep the angle, while
// right, down and left-roll negate it.
constexpr CommandRegistration kTransformCommands[] = {
    {kCmdPositionObject, CmdPositionObject},
    {kCmdRotateObject, CmdRotateObject},
    {kCmdXrotateObject, RotateOneAxis<0>},
    {kCmdYrotateObject, RotateOneAxis<1>},
    {kCmdZrotateObject, RotateOneAxis<2>},
    {kCmdScaleObject, CmdScaleObject},
    {kCmdSetObjectRotationXyz, SetRotationOrder<0>},
    {kCmdSetObjectRotationZyx, SetRotationOrder<1>},
    {kCmdTurnObjectLeft, TurnAboutOwnAxis<1, false>},
    {kCmdTurnObjectRight, TurnAboutOwnAxis<1, true>},
    {kCmdPitchObjectUp, TurnAboutOwnAxis<0, false>},
    {kCmdPitchObjectDown, TurnAboutOwnAxis<0, true>},
    {kCmdRollObjectLeft, TurnAboutOwnAxis<2, true>},
    {kCmdRollObjectRight, TurnAboutOwnAxis<2, false>},
    {kCmdPointObject, CmdPointObject},
    {kCmdMoveObject, CmdMoveObject},
    {kCmdFixObjectPivot, CmdFixObjectPivot},
    {kCmdSetObjectToObjectOrientation, CmdSetObjectToObjectOrientation},
    {kCmdSetObjectToCameraOrientation, CmdSetObjectToCameraOrientation},
    {kCmdGlueObjectToLimb, CmdGlueObjectToLimb},
    {kCmdUnglueObject, CmdUnglueObject},
};

}  // namespace

// Exposes the transform table to the interpreter as one family, statically initialised.
constinit const CommandFamily kObjectTransformFamily{kTransformCommands};

}  // namespace qm
