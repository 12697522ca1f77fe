// Storing a value a file command read into the program's target, the command's operand named by
// `operand`: a variable of the value's type takes it directly; a temporary of that type stands
// for the array element its fetch recorded (READ BYTE 1, a(3)); a temporary without a record takes
// the value in its own cell. Literal cells are constants shared by every use of the literal and
// never change; any other operand takes 0 or the empty text.
#pragma once
#include <cstdint>
#include <string_view>

#include "runtime/command_dispatch.h"

namespace qm {

void StoreIntArgument(Pc operand, int32_t value);
void StoreFloatArgument(Pc operand, float value);
void StoreStringArgument(Pc operand, std::string_view text);

}  // namespace qm
