// DLL calls: LOAD DLL, DELETE DLL, DLL EXIST(), DLL CALL EXIST() and CALL DLL with 0 to 9
// arguments, with or without a result. Libraries are kept under numbers 1-255 for a run and all
// unloaded at its end. Each argument is passed typed as its operand is (an integer, a float, the
// address of the cell's own text), and the result is taken back typed as the result cell is; a
// text result is copied into the cell, so the library's memory stays the library's.
#include <array>
#include <cstdint>
#include <string>

#include "io/io_commands.h"
#include "platform/dll_calls.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kWarningDllNotLoadable = 9701;
constexpr RuntimeErrorCode kErrorDllNotLoaded = 9702;
constexpr RuntimeErrorCode kErrorDllNumberInUse = 9703;
constexpr RuntimeErrorCode kErrorDllFunctionMissing = 9704;
constexpr RuntimeErrorCode kErrorDllNumberRange = 9705;
constexpr int32_t kDllSlots = 256;  // numbers 1-255 are used

std::array<platform::DllModule, kDllSlots> gDllSlots;

bool InRange(int32_t number) { return number >= 1 && number < kDllSlots; }
platform::DllModule& Slot(int32_t number) { return gDllSlots[static_cast<std::size_t>(number)]; }

// The loaded module of `number`, or null with 9705 or 9702 raised.
const platform::DllModule* LoadedOrRaise(int32_t number) {
  if (!InRange(number)) {
    RaiseRuntimeError(kErrorDllNumberRange);
    return nullptr;
  }
  if (!Slot(number)) {
    RaiseRuntimeError(kErrorDllNotLoaded);
    return nullptr;
  }
  return &Slot(number);
}

Pc CmdLoadDll(Pc at) {
  Operands in(at);
  const std::string name = CellText(in.String());
  const int32_t number = in.Int();
  if (!InRange(number))
    RaiseRuntimeError(kErrorDllNumberRange);
  else if (Slot(number))
    RaiseRuntimeError(kErrorDllNumberInUse);
  else if (!(Slot(number) = platform::LoadDll(name)))
    RaiseRuntimeWarning(kWarningDllNotLoadable);
  return in.Next();
}

Pc CmdDeleteDll(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  if (LoadedOrRaise(number) != nullptr) platform::FreeDll(Slot(number));
  return in.Next();
}

Pc CmdDllExist(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t number = in.Int();
  result = 0;
  if (!InRange(number))
    RaiseRuntimeError(kErrorDllNumberRange);
  else
    result = Slot(number) ? 1 : 0;
  return in.Next();
}

Pc CmdDllCallExist(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t number = in.Int();
  const std::string name = CellText(in.String());
  result = 0;
  if (!InRange(number))
    RaiseRuntimeError(kErrorDllNumberRange);
  else
    result = platform::FindDllFunction(Slot(number), name) != nullptr ? 1 : 0;
  return in.Next();
}

platform::DllValueKind KindOf(CellKind kind) {
  if (kind == CellKind::Float) return platform::DllValueKind::Float;
  if (kind == CellKind::String) return platform::DllValueKind::Text;
  return platform::DllValueKind::Integer;
}

// An argument from its cell. An empty text cell holds no text: the library gets an empty text of
// the call's own (`empty`), which it may write its terminating zero into.
platform::DllValue ArgumentOf(ValueCell& cell, CellKind kind, char* empty) {
  platform::DllValue value;
  value.kind = KindOf(kind);
  if (kind == CellKind::Float)
    value.real = cell.f;
  else if (kind == CellKind::String)
    value.text = cell.s != nullptr ? cell.s : empty;
  else
    value.integer = cell.i;
  return value;
}

// Stores a call's result into its cell: an error or a missing call stores the empty value.
void StoreResult(ValueCell& cell, CellKind kind, const platform::DllValue& value, bool called) {
  if (kind == CellKind::String)
    StoreStringResult(cell, called && value.text != nullptr ? value.text : "");
  else if (kind == CellKind::Float)
    cell.f = called ? value.real : 0.0F;
  else
    cell.i = called ? value.integer : 0;
}

// The common body of the CALL DLL commands: the DLL number, the function name, then kArguments
// arguments; with kResult the result cell comes first.
template <int kArguments, bool kResult>
Pc CmdCallDll(Pc at) {
  Operands in(at);
  CellKind resultKind = CellKind::Integer;
  ValueCell* resultCell = kResult ? &in.Any(resultKind) : nullptr;
  const int32_t number = in.Int();
  const std::string name = CellText(in.String());
  std::array<char, kArguments + 1> empties{};
  std::array<platform::DllValue, kArguments> arguments{};
  std::array<ValueCell*, kArguments> textCells{};
  for (std::size_t i = 0; i != arguments.size(); ++i) {
    CellKind kind = CellKind::Integer;
    ValueCell& cell = in.Any(kind);
    arguments[i] = ArgumentOf(cell, kind, &empties[i]);
    if (kind == CellKind::String) textCells[i] = &cell;
  }
  platform::DllValue result;
  result.kind = kResult ? KindOf(resultKind) : platform::DllValueKind::None;
  bool called = false;
  if (const platform::DllModule* module = LoadedOrRaise(number)) {
    void* function = platform::FindDllFunction(*module, name);
    // A call that cannot be made (libffi missing) is refused as a missing function would be.
    std::string why;
    called = function != nullptr && platform::CallDllFunction(function, arguments, result, why);
    if (!called) RaiseRuntimeError(kErrorDllFunctionMissing);
  }
  // The library may have written a text of its own into a text it was given (a buffer of
  // blanks filled with a zero-terminated text): the length of each is measured again.
  for (ValueCell* cell : textCells) {
    if (cell != nullptr) RemeasureText(cell->s);
  }
  if (resultCell != nullptr) StoreResult(*resultCell, resultKind, result, called);
  return in.Next();
}

constexpr CommandRegistration kDllCommands[] = {
    {kCmdLoadDll, CmdLoadDll},
    {kCmdDeleteDll, CmdDeleteDll},
    {kCmdDllExist, CmdDllExist},
    {kCmdDllCallExist, CmdDllCallExist},
    {kCmdCallDllLS, CmdCallDll<0, false>},
    {kCmdCallDllLSZ, CmdCallDll<1, false>},
    {kCmdCallDllLSZZ, CmdCallDll<2, false>},
    {kCmdCallDllLSZZZ, CmdCallDll<3, false>},
    {kCmdCallDllLSZZZZ, CmdCallDll<4, false>},
    {kCmdCallDllLSZZZZZ, CmdCallDll<5, false>},
    {kCmdCallDllLSZZZZZZ, CmdCallDll<6, false>},
    {kCmdCallDllLSZZZZZZZ, CmdCallDll<7, false>},
    {kCmdCallDllLSZZZZZZZZ, CmdCallDll<8, false>},
    {kCmdCallDllLSZZZZZZZZZ, CmdCallDll<9, false>},
    {kCmdCallDllZLS, CmdCallDll<0, true>},
    {kCmdCallDllZLSZ, CmdCallDll<1, true>},
    {kCmdCallDllZLSZZ, CmdCallDll<2, true>},
    {kCmdCallDllZLSZZZ, CmdCallDll<3, true>},
    {kCmdCallDllZLSZZZZ, CmdCallDll<4, true>},
    {kCmdCallDllZLSZZZZZ, CmdCallDll<5, true>},
    {kCmdCallDllZLSZZZZZZ, CmdCallDll<6, true>},
    {kCmdCallDllZLSZZZZZZZ, CmdCallDll<7, true>},
    {kCmdCallDllZLSZZZZZZZZ, CmdCallDll<8, true>},
    {kCmdCallDllZLSZZZZZZZZZ, CmdCallDll<9, true>},
};

}  // namespace

constinit const CommandFamily kDllFamily{kDllCommands, {}};

void FreeDllSlots() {
  for (platform::DllModule& module : gDllSlots) platform::FreeDll(module);
  platform::ForgetDllCallDescriptions();
}

}  // namespace qm
