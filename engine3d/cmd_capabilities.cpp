// What the 3D device can do, as programs ask it: [result] 1 or 0 from the capabilities the display
// read when it made the device.
#include "display/device_3d.h"
#include "engine3d/engine3d_commands.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"

namespace qm {
namespace {

template <int32_t (*query)()>
Pc CapabilityQuery(Pc at) {
  Operands in(at);
  in.Int() = query() != 0 ? 1 : 0;
  return in.Next();
}

Pc CmdAlphaBlendingAvailable(Pc at) { return CapabilityQuery<AlphaBlendingAvailable>(at); }
Pc CmdFilteringAvailable(Pc at) { return CapabilityQuery<FilteringAvailable>(at); }
Pc CmdFogAvailable(Pc at) { return CapabilityQuery<FogAvailable>(at); }
Pc Cmd3DBlitAvailable(Pc at) { return CapabilityQuery<Blit3DAvailable>(at); }

constexpr CommandRegistration kCapabilityCommands[] = {
    {kCmdAlphablendingAvailable, CmdAlphaBlendingAvailable},
    {kCmdFilteringAvailable, CmdFilteringAvailable},
    {kCmdFogAvailable, CmdFogAvailable},
    {kCmd3dblitAvailable, Cmd3DBlitAvailable},
};

}  // namespace

constinit const CommandFamily kCapabilityQueryFamily{kCapabilityCommands};

}  // namespace qm
