// The system switches a program sets for the runtime core: ALWAYS ACTIVE ON and OFF, DISABLE and
// ENABLE ESCAPEKEY and SYSTEMKEYS, EXIT PROMPT, LOCK and UNLOCK CLI and EDITOR, and the two
// handler-only ids that switch the command line's overlay. None raises an error.
//
// The system keys keep their flag only: Linux has no switch that keeps a program's users from
// leaving it with the desktop's own keys, so DISABLE SYSTEMKEYS changes nothing else.
#include <cstdint>
#include <string>

#include "io/io_commands.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/frame_services.h"
#include "runtime/interpreter.h"
#include "runtime/system_flags.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr int32_t kCliOverlayOn = 9990, kCliOverlayOff = 9995;
constexpr std::size_t kExitPromptTextLimit = 255;  // the prompt's fields hold 255 characters

// A command that sets one of the flags to a fixed value.
template <uint8_t SystemFlagsState::*kFlag, uint8_t kValue>
Pc CmdSetFlag(Pc at) {
  SystemFlags.*kFlag = kValue;
  return at + 1;
}

template <bool kEnabled>
Pc CmdSystemKeys(Pc at) {
  SystemFlags.systemKeysEnabled = kEnabled ? 1 : 0;
  Services().input->SetScreenSaverRunning(!kEnabled);
  return at + 1;
}

// EXIT PROMPT text, caption: kept for the stand-alone runtime to show when the program ends.
Pc CmdExitPrompt(Pc at) {
  Operands in(at);
  SystemFlags.exitPromptText = std::string(CellText(in.String())).substr(0, kExitPromptTextLimit);
  SystemFlags.exitPromptCaption = std::string(CellText(in.String())).substr(0, kExitPromptTextLimit);
  SystemFlags.exitPromptFlag = 1;
  return in.Next();
}

using Flags = SystemFlagsState;

constexpr CommandRegistration kSystemFlagCommands[] = {
    {kCmdAlwaysActiveOn, CmdSetFlag<&Flags::alwaysActiveFlag, 1>},
    {kCmdAlwaysActiveOff, CmdSetFlag<&Flags::alwaysActiveFlag, 0>},
    {kCmdDisableEscapekey, CmdSetFlag<&Flags::escapeKeyEnabled, 0>},
    {kCmdEnableEscapekey, CmdSetFlag<&Flags::escapeKeyEnabled, 1>},
    {kCmdDisableSystemkeys, CmdSystemKeys<false>},
    {kCmdEnableSystemkeys, CmdSystemKeys<true>},
    {kCmdExitPrompt, CmdExitPrompt},
    {kCliOverlayOn, "", "0", CmdSetFlag<&Flags::cliOverlayFlag, 1>},
    {kCmdLockCli, CmdSetFlag<&Flags::lockCliFlag, 1>},
    {kCmdUnlockCli, CmdSetFlag<&Flags::lockCliFlag, 0>},
    {kCmdLockEditor, CmdSetFlag<&Flags::lockEditorFlag, 1>},
    {kCmdUnlockEditor, CmdSetFlag<&Flags::lockEditorFlag, 0>},
    {kCliOverlayOff, "", "0", CmdSetFlag<&Flags::cliOverlayFlag, 0>},
};

}  // namespace

constinit const CommandFamily kSystemFlagFamily{kSystemFlagCommands, {}};

}  // namespace qm
