// The commands that move and stretch the texture coordinates of an object's limbs. A command on
// the whole object walks its limbs 0, 1, 2 ... up to the first that does not exist; one on a limb
// changes only a limb that exists (any other number does nothing). The object is checked first
// (7006, 7008).
#include <cstdint>

#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/object_numbers.h"
#include "models/object_model.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"

namespace qm {
namespace {

using LimbTextureChange = void (ObjectModel::*)(int32_t, float, float);

bool LimbExists(const ObjectRecord& object, int32_t limb) {
  return object.limbs != nullptr && limb >= 0 && limb < object.limbCapacity && object.limbs[limb].exists == 1;
}

template <LimbTextureChange change>
Pc ObjectTextureChange(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float u = in.Float(), v = in.Float();
  if (const int32_t index = ExistingObject(number)) {
    ObjectRecord& object = ObjectTable[index];
    for (int32_t limb = 0; object.model != nullptr && LimbExists(object, limb); ++limb)
      (object.model->*change)(limb, u, v);
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

template <LimbTextureChange change>
Pc LimbTextureChangeCommand(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t limb = in.Int();
  const float u = in.Float(), v = in.Float();
  if (const int32_t index = ExistingObject(number)) {
    ObjectRecord& object = ObjectTable[index];
    if (object.model != nullptr && LimbExists(object, limb)) (object.model->*change)(limb, u, v);
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

constexpr CommandRegistration kTextureCommands[] = {
    {kCmdScrollObjectTexture, ObjectTextureChange<&ObjectModel::ScrollLimbTexture>},
    {kCmdScaleObjectTexture, ObjectTextureChange<&ObjectModel::ScaleLimbTexture>},
    {kCmdScrollLimbTexture, LimbTextureChangeCommand<&ObjectModel::ScrollLimbTexture>},
    {kCmdScaleLimbTexture, LimbTextureChangeCommand<&ObjectModel::ScaleLimbTexture>},
};

}  // namespace

constinit const CommandFamily kObjectTextureFamily{kTextureCommands};

}  // namespace qm
