// LOAD STATIC OBJECTS and SAVE STATIC OBJECTS. Neither raises an error: a file that is missing or
// not wholly valid leaves the static world as it was (and creates nothing), and a save that cannot
// be written leaves any file of that name as it was.
#include <string>

#include "engine3d/engine3d_commands.h"
#include "engine3d/static_world_file.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

Pc CmdLoadStaticObjects(Pc at) {
  Operands in(at);
  LoadStaticObjects(CellText(in.String()));
  return in.Next();
}

Pc CmdSaveStaticObjects(Pc at) {
  Operands in(at);
  SaveStaticObjects(CellText(in.String()));
  return in.Next();
}

constexpr CommandRegistration kStaticWorldFileCommands[] = {
    {kCmdLoadStaticObjects, CmdLoadStaticObjects},
    {kCmdSaveStaticObjects, CmdSaveStaticObjects},
};

}  // namespace

constinit const CommandFamily kStaticWorldFileFamily{kStaticWorldFileCommands};

}  // namespace qm
