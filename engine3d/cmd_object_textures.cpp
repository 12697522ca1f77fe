// The commands that texture and colour an object's limbs and move and stretch their texture
// coordinates. A command on the whole object walks its limbs 0, 1, 2 ... up to the first that does
// not exist; the scroll and scale commands on one limb change only a limb that exists (any other
// number does nothing). The object is checked first (7006, 7008).
//
// Each mesh of a limb (its extra pieces aside) holds one use of the texture it shows, which the
// model gives back when it is freed; a limb given a new texture by these commands gives back the
// uses of the one they gave it before, so colour textures no object shows any more are freed.
#include <cstdint>
#include <string>

#include "display/images.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/object_numbers.h"
#include "engine3d/shared_textures.h"
#include "models/object_model.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

using LimbTextureChange = void (ObjectModel::*)(int32_t, float, float);

bool LimbExists(const ObjectRecord& object, int32_t limb) {
  return object.limbs != nullptr && limb >= 0 && limb < object.limbCapacity && object.limbs[limb].exists == 1;
}

// The meshes of the limb that hold a use of their texture.
int32_t LimbMeshCount(const ObjectModel& model, int32_t limb) {
  int32_t counter = 0, texture = 0;
  std::string name;
  model.GetLimbMeshTexture(limb, -2, counter, texture, name);
  return counter;
}

// What a texturing command gives a limb: the texture (one use from `acquire` per mesh), and the
// image or colour it came from.
struct LimbTexture {
  int32_t imageIndex = 0, imageNumber = 0;
  bool colour = false;
};

template <typename Acquire>
void GiveLimbTexture(ObjectRecord& object, int32_t limb, const LimbTexture& given, Acquire&& acquire) {
  LimbRecord& entry = object.limbs[limb];
  const int32_t meshes = object.model != nullptr ? LimbMeshCount(*object.model, limb) : 0;
  const int32_t old = entry.colourTexture > 0 ? entry.colourTexture : entry.textureIndex;
  int32_t texture = 0;
  for (int32_t mesh = 0; mesh < meshes; ++mesh) texture = acquire();
  if (object.model != nullptr) object.model->SetLimbTexture(limb, texture);
  if (old > 0) {
    for (int32_t mesh = 0; mesh < meshes; ++mesh) ReleaseTexture(old, false);
  }
  entry.colourTexture = given.colour ? texture : 0;
  entry.textureIndex = given.colour ? 0 : texture;
  entry.imageIndex = given.imageIndex;
  entry.imageNumber = given.imageNumber;
}

// An image operand: 0 (no texture) or an existing image, else 501 or 502.
bool CheckTextureImage(int32_t number, int32_t& image) {
  if (number < 0 || number > kLastImageNumber) {
    RaiseRuntimeError(kErrorImageNumber);
    return false;
  }
  image = number == 0 ? 0 : FindImage(number);
  if (number != 0 && image == 0) {
    RaiseRuntimeError(kErrorImageMissing);
    return false;
  }
  return true;
}

void TextureLimbWithImage(ObjectRecord& object, int32_t limb, int32_t image, int32_t number) {
  GiveLimbTexture(object, limb, {image, number, false},
                  [&] { return image == 0 ? 0 : GetImageTextureCached(image, true); });
}

void ColourLimb(ObjectRecord& object, int32_t limb, uint32_t colour) {
  GiveLimbTexture(object, limb, {0, 0, true}, [&] { return GetSharedColourTexture(colour); });
}

Pc CmdTextureObject(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t imageNumber = in.Int();
  int32_t image = 0;
  const int32_t index = ExistingObject(number);
  if (index != 0 && CheckTextureImage(imageNumber, image)) {
    ObjectRecord& object = ObjectTable[index];
    for (int32_t limb = 0; LimbExists(object, limb); ++limb)
      TextureLimbWithImage(object, limb, image, imageNumber);
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

Pc CmdTextureLimb(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t limb = in.Int();
  const int32_t imageNumber = in.Int();
  int32_t image = 0, index = 0;
  if (ExistingObject(number) != 0 && CheckTextureImage(imageNumber, image) &&
      CheckObjectLimb(number, limb, index, false)) {
    TextureLimbWithImage(ObjectTable[index], limb, image, imageNumber);
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

Pc CmdColorObject(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const auto colour = static_cast<uint32_t>(in.Int());
  if (const int32_t index = ExistingObject(number)) {
    ObjectRecord& object = ObjectTable[index];
    for (int32_t limb = 0; LimbExists(object, limb); ++limb) ColourLimb(object, limb, colour);
  }
  StopFlag = RefreshAfterDrawing;
  return in.Next();
}

Pc CmdColorLimb(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t limb = in.Int();
  const auto colour = static_cast<uint32_t>(in.Int());
  int32_t index = 0;
  if (CheckObjectLimb(number, limb, index, false)) ColourLimb(ObjectTable[index], limb, colour);
  return in.Next();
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
    {kCmdTextureObject, CmdTextureObject},
    {kCmdTextureLimb, CmdTextureLimb},
    {kCmdColorObject, CmdColorObject},
    {kCmdColorLimb, CmdColorLimb},
    {kCmdScrollObjectTexture, ObjectTextureChange<&ObjectModel::ScrollLimbTexture>},
    {kCmdScaleObjectTexture, ObjectTextureChange<&ObjectModel::ScaleLimbTexture>},
    {kCmdScrollLimbTexture, LimbTextureChangeCommand<&ObjectModel::ScrollLimbTexture>},
    {kCmdScaleLimbTexture, LimbTextureChangeCommand<&ObjectModel::ScaleLimbTexture>},
};

}  // namespace

constinit const CommandFamily kObjectTextureFamily{kTextureCommands};

}  // namespace qm
