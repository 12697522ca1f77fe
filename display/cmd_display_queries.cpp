// The display card and memory queries: PERFORM CHECKLIST FOR GRAPHICS CARDS, SYSTEM TMEM, DMEM and
// SMEM AVAILABLE(), EMULATION MODE(), CURRENT GRAPHICS CARD$() and TNL AVAILABLE(). The software
// display has one card and a configured video memory; the free paging memory is the machine's.
#include <algorithm>
#include <cstdint>

#include "display/display_commands.h"
#include "display/display_state.h"
#include "platform/display/display_device.h"
#include "platform/system_memory.h"
#include "resources/command_ids.h"
#include "runtime/checklist.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kErrorTextureMemory = 9012;
constexpr RuntimeErrorCode kErrorSurfaceMemory = 9013;
constexpr const char* kTransformAndLighting = "T&L";

// A byte count as the integer a program gets: counts past its range answer its largest value.
int32_t ClampedCount(uint64_t bytes) { return static_cast<int32_t>(std::min<uint64_t>(bytes, INT32_MAX)); }

// One entry per display driver, the primary first, each with its description and no values.
Pc CmdPerformChecklistForGraphicsCards(Pc at) {
  ChecklistBegin(false, true);
  for (const platform::DisplayDriverInfo& driver : platform::DisplayConfiguration().drivers)
    ChecklistAppend(driver.description);
  ChecklistEnd(true);
  return at + 1;
}

// The free video memory of the display in use; without a display the query fails with `error`
// and the result keeps its value. Textures and off-screen surfaces share the one video memory.
template <RuntimeErrorCode kError>
Pc CmdVideoMemoryAvailable(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  if (TheDisplay.directDraw == nullptr) {
    RaiseRuntimeError(kError);
    return in.Next();
  }
  uint64_t total = 0, free = 0;
  TheDisplay.directDraw->GetAvailableVideoMemory(total, free);
  result = ClampedCount(free);
  return in.Next();
}

Pc CmdSystemMemoryAvailable(Pc at) {
  Operands in(at);
  in.Int() = ClampedCount(platform::AvailablePagingBytes());
  return in.Next();
}

Pc CmdEmulationMode(Pc at) {
  Operands in(at);
  in.Int() = TheDisplay.emulationModeFlag == 1 ? 1 : 0;
  return in.Next();
}

Pc CmdCurrentGraphicsCard(Pc at) {
  Operands in(at);
  StoreStringResult(in.String(), TheDisplay.cardInUseName);
  return in.Next();
}

Pc CmdTnlAvailable(Pc at) {
  Operands in(at);
  in.Int() = DeviceCaps.deviceName == kTransformAndLighting ? 1 : 0;
  return in.Next();
}

constexpr CommandRegistration kDisplayQueryCommands[] = {
    {kCmdPerformChecklistForGraphicsCards, CmdPerformChecklistForGraphicsCards},
    {kCmdSystemTmemAvailable, CmdVideoMemoryAvailable<kErrorTextureMemory>},
    {kCmdSystemDmemAvailable, CmdVideoMemoryAvailable<kErrorSurfaceMemory>},
    {kCmdSystemSmemAvailable, CmdSystemMemoryAvailable},
    {kCmdEmulationMode, CmdEmulationMode},
    {kCmdCurrentGraphicsCardStr, CmdCurrentGraphicsCard},
    {kCmdTnlAvailable, CmdTnlAvailable},
};

}  // namespace

constinit const CommandFamily kDisplayQueryFamily{kDisplayQueryCommands, {}};

}  // namespace qm
