// The scene commands: the backdrop, the mip filter, the drawing order of the 3D scene against the 2D drawing,
// the frame statistics and where an object lies on the screen.
#include <cstdint>

#include "display/display_state.h"
#include "display/images.h"
#include "engine3d/backdrop.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/object_numbers.h"
#include "engine3d/scene_renderer.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/run_loop.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

Pc CmdBackdropOn(Pc at) {
  SwitchBackdropOn();
  return Operands(at).Next();
}

Pc CmdBackdropOff(Pc at) {
  // The backdrop is only hidden; a later BACKDROP ON shows it again.
  SwitchBackdropOff();
  return Operands(at).Next();
}

// The backdrop commands change nothing while the backdrop has not been made.
Pc CmdColorBackdrop(Pc at) {
  Operands in(at);
  const int32_t colour = in.Int();
  SetBackdropColour(static_cast<uint32_t>(colour));
  return in.Next();
}

Pc CmdTextureBackdrop(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  if (Backdrop.object == 0) return in.Next();
  if (!IsImageNumber(number)) {
    RaiseRuntimeError(kErrorImageNumber);
    return in.Next();
  }
  const int32_t image = FindImage(number);
  if (image == 0) {
    RaiseRuntimeError(kErrorImageMissing);
    return in.Next();
  }
  SetBackdropImage(image);
  return in.Next();
}

Pc CmdScrollBackdrop(Pc at) {
  Operands in(at);
  const int32_t u = in.Int(), v = in.Int();
  ScrollBackdrop(u, v);
  return in.Next();
}

Pc CmdSetMipmapMode(Pc at) {
  Operands in(at);
  SetMipmapMode(in.Int());
  return in.Next();
}

Pc CmdDrawToFront(Pc at) {
  DrawOrderFlag = 0;
  return Operands(at).Next();
}

Pc CmdDrawToBack(Pc at) {
  DrawOrderFlag = 1;
  return Operands(at).Next();
}

Pc CmdStatistic(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  switch (in.Int()) {
    case 1:
      result = Engine3DMarks.polygonsDrawn / 3;
      break;
    case 2:
      result = DeviceCaps.mipmapSupported;
      break;
    case 3:
      result = DeviceCaps.compressedTexturesSupported;
      break;
    case 4:
      result = InternalErrorCode;
      break;
    default:
      result = 0;
      break;
  }
  return in.Next();
}

// OBJECT SCREEN X, Y and OBJECT IN SCREEN: `part` 0 x, 1 y, 2 the inside flag.
template <int part>
Pc ScreenQuery(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  if (const int32_t index = ExistingObject(in.Int())) {
    int32_t x = 0, y = 0;
    const bool inside = ObjectScreenPosition(ObjectTable[index].displayEntity, x, y);
    result = part == 0 ? x : (part == 1 ? y : (inside ? 1 : 0));
  }
  return in.Next();
}

constexpr CommandRegistration kSceneCommands[] = {
    {kCmdBackdropOn, CmdBackdropOn},         {kCmdBackdropOff, CmdBackdropOff},
    {kCmdColorBackdrop, CmdColorBackdrop},   {kCmdTextureBackdrop, CmdTextureBackdrop},
    {kCmdScrollBackdrop, CmdScrollBackdrop}, {kCmdSetMipmapMode, CmdSetMipmapMode},
    {kCmdDrawToFront, CmdDrawToFront},       {kCmdDrawToBack, CmdDrawToBack},
    {kCmdStatistic, CmdStatistic},           {kCmdObjectScreenX, ScreenQuery<0>},
    {kCmdObjectScreenY, ScreenQuery<1>},     {kCmdObjectInScreen, ScreenQuery<2>},
};

}  // namespace

constinit const CommandFamily kSceneCommandFamily{kSceneCommands};

}  // namespace qm
