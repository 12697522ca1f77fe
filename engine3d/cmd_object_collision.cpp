// OBJECT HIT and OBJECT COLLISION, and GET OBJECT COLLISION X/Y/Z. The two tests check, in this
// order, the object's number (7006), that it exists (7008), that its limb 0 exists (7023) and the
// second object's number (0 for any object, else 1-65535: 7006); after an error the result and
// the object's last hit are left as they were.
#include <cstdint>
#include <optional>

#include "display/number_maps.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/object_collision.h"
#include "engine3d/object_numbers.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// The record of an existing object with a limb 0, after the three checks of the first number.
int32_t ObjectWithRootLimb(int32_t number) {
  const int32_t index = ExistingObject(number);
  if (index == 0) return 0;
  const ObjectRecord& object = ObjectTable[index];
  if (object.limbs == nullptr || object.limbCapacity < 1 || object.limbs[0].exists != 1) {
    RaiseRuntimeError(kErrorLimbMissing);
    return 0;
  }
  return index;
}

// The collision answer for the operands, or empty after an error or the end of the run.
std::optional<int32_t> CollisionOperands(int32_t number, int32_t second, const char* command,
                                         int32_t& index) {
  index = ObjectWithRootLimb(number);
  if (index == 0) return std::nullopt;
  if (second != 0 && !ObjectNumberMap.IsValidNumber(second)) {
    RaiseRuntimeError(kErrorObjectNumber);
    return std::nullopt;
  }
  const std::optional<int32_t> answer = TestObjectCollision(index, second);
  // Objects without their own box are tested by the collision library, which this build lacks.
  if (!answer) EndRunNotInThisBuild(command);
  return answer;
}

Pc CmdObjectCollision(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t number = in.Int(), second = in.Int();
  int32_t index = 0;
  if (const std::optional<int32_t> answer = CollisionOperands(number, second, "OBJECT COLLISION", index))
    result = *answer;
  return in.Next();
}

// The answer only when the previous OBJECT HIT of the object found nothing: a contact is reported
// once, as it begins.
Pc CmdObjectHit(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t number = in.Int(), second = in.Int();
  int32_t index = 0;
  if (const std::optional<int32_t> answer = CollisionOperands(number, second, "OBJECT HIT", index)) {
    ObjectRecord& object = ObjectTable[index];
    result = *answer > 0 && object.collidedWith == 0 ? *answer : 0;
    object.collidedWith = *answer;
  }
  return in.Next();
}

template <int axis>
Pc GetObjectCollision(Pc at) {
  Operands in(at);
  in.Float() = Engine3DMarks.objectCollisionVector[axis];
  return in.Next();
}

constexpr CommandRegistration kCollisionCommands[] = {
    {kCmdObjectHit, CmdObjectHit},
    {kCmdObjectCollision, CmdObjectCollision},
    {kCmdGetObjectCollisionX, GetObjectCollision<0>},
    {kCmdGetObjectCollisionY, GetObjectCollision<1>},
    {kCmdGetObjectCollisionZ, GetObjectCollision<2>},
};

}  // namespace

constinit const CommandFamily kObjectCollisionFamily{kCollisionCommands};

}  // namespace qm
