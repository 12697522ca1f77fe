// WRITE TO CLIPBOARD, GET CLIPBOARD$(), WRITE TO REGISTRY and GET REGISTRY(): text to and from the
// clipboard (platform/clipboard.h), and numbers kept between runs in the registry store
// (platform/registry_store.h). None raises an error: a clipboard that cannot be used and a registry
// that cannot be written have no effect, and a missing registry value reads as 0.
#include <cstdint>
#include <string>

#include "io/io_commands.h"
#include "platform/clipboard.h"
#include "platform/registry_store.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

// Key paths and value names of 255 characters or more are refused: the command does nothing.
constexpr std::size_t kRegistryNameLimit = 255;

bool FitsRegistry(const std::string& keyPath, const std::string& name) {
  return keyPath.size() < kRegistryNameLimit && name.size() < kRegistryNameLimit;
}

Pc CmdWriteToClipboard(Pc at) {
  Operands in(at);
  platform::SetClipboardText(CellText(in.String()));
  return in.Next();
}

Pc CmdGetClipboard(Pc at) {
  Operands in(at);
  ValueCell& result = in.String();
  std::string text;
  StoreStringResult(result, platform::GetClipboardText(text) ? text : std::string());
  return in.Next();
}

Pc CmdWriteToRegistry(Pc at) {
  Operands in(at);
  const std::string keyPath = CellText(in.String()), name = CellText(in.String());
  const int32_t value = in.Int();
  if (FitsRegistry(keyPath, name)) platform::WriteRegistryDword(keyPath, name, static_cast<uint32_t>(value));
  return in.Next();
}

Pc CmdGetRegistry(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const std::string keyPath = CellText(in.String()), name = CellText(in.String());
  if (FitsRegistry(keyPath, name))
    result = static_cast<int32_t>(platform::ReadRegistryDword(keyPath, name).value_or(0));
  return in.Next();
}

constexpr CommandRegistration kClipboardRegistryCommands[] = {
    {kCmdWriteToClipboard, CmdWriteToClipboard},
    {kCmdGetClipboardStr, CmdGetClipboard},
    {kCmdWriteToRegistry, CmdWriteToRegistry},
    {kCmdGetRegistry, CmdGetRegistry},
};

}  // namespace

constinit const CommandFamily kClipboardRegistryFamily{kClipboardRegistryCommands, {}};

}  // namespace qm
