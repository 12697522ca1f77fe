// EMPTY CHECKLIST and the checklist queries: CHECKLIST QUANTITY(), CHECKLIST VALUE A() to D() and
// CHECKLIST STRING$(). The queries read only a list the last PERFORM CHECKLIST made, by entry
// numbers 1 to 512, so every entry a listing holds can be read (the 512th too).
#include <cstdint>

#include "io/io_commands.h"
#include "resources/command_ids.h"
#include "runtime/checklist.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kErrorChecklistIndex = 9001;      // entry number outside 1-512
constexpr RuntimeErrorCode kErrorChecklistBeyond = 9002;     // past the entries the list holds
constexpr RuntimeErrorCode kErrorChecklistNoStrings = 9003;  // the list carries no texts
constexpr RuntimeErrorCode kErrorChecklistNoValues = 9004;   // the list carries no values
constexpr RuntimeErrorCode kErrorNoChecklist = 9005;         // no listing made the list

// The checks of an entry read, in their order; the entry (0-511) when all pass, else -1 with the
// error raised.
int32_t CheckedEntry(int32_t number, bool wantsText) {
  RuntimeErrorCode error = 0;
  if (Checklist.exists == 0)
    error = kErrorNoChecklist;
  else if (number < 1 || number > kChecklistEntries)
    error = kErrorChecklistIndex;
  else if (wantsText ? Checklist.hasStrings == 0 : Checklist.hasValues == 0)
    error = wantsText ? kErrorChecklistNoStrings : kErrorChecklistNoValues;
  else if (number > Checklist.count)
    error = kErrorChecklistBeyond;
  if (error == 0) return number - 1;
  RaiseRuntimeError(error);
  return -1;
}

Pc CmdEmptyChecklist(Pc at) {
  ResetChecklist();
  return at + 1;
}

Pc CmdChecklistQuantity(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  if (Checklist.exists == 0)
    RaiseRuntimeError(kErrorNoChecklist);
  else
    result = Checklist.count;
  return in.Next();
}

template <int32_t ChecklistEntry::*kValue>
Pc CmdChecklistValue(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const int32_t entry = CheckedEntry(in.Int(), false);
  if (entry >= 0) result = Checklist.entries[static_cast<std::size_t>(entry)].*kValue;
  return in.Next();
}

Pc CmdChecklistString(Pc at) {
  Operands in(at);
  ValueCell& result = in.String();
  const int32_t entry = CheckedEntry(in.Int(), true);
  if (entry >= 0) StoreStringResult(result, Checklist.entries[static_cast<std::size_t>(entry)].text);
  return in.Next();
}

constexpr CommandRegistration kChecklistCommands[] = {
    {kCmdEmptyChecklist, CmdEmptyChecklist},
    {kCmdChecklistQuantity, CmdChecklistQuantity},
    {kCmdChecklistValueA, CmdChecklistValue<&ChecklistEntry::a>},
    {kCmdChecklistValueB, CmdChecklistValue<&ChecklistEntry::b>},
    {kCmdChecklistValueC, CmdChecklistValue<&ChecklistEntry::c>},
    {kCmdChecklistValueD, CmdChecklistValue<&ChecklistEntry::d>},
    {kCmdChecklistStringStr, CmdChecklistString},
};

}  // namespace

constinit const CommandFamily kChecklistFamily{kChecklistCommands, {}};

}  // namespace qm
