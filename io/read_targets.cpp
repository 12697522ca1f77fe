// The targets of the file READ commands (see read_targets.h).
#include "io/read_targets.h"

#include "runtime/arrays.h"
#include "runtime/interpreter.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

// Where a READ operand's value lands: a variable, an array element, a temporary cell of its own, a
// literal, or anything else.
enum class Target { Variable, Element, OwnCell, Literal, Other };

// Half-open range: first up to first + count - 1.
bool Within(int32_t word, OperandNumber first, int32_t count) {
  return word >= first && word < first + count;
}

Target TargetOf(int32_t word, OperandNumber temporaries, OperandNumber variables) {
  // Variables are checked first; a temporary counts as an element only when the array element map
  // holds its word.
  if (Within(word, variables, kVariablesPerType)) return Target::Variable;
  if (Within(word, temporaries, kTemporariesPerType)) {
    return ProgramArrays.ElementAddresses().Find(word) != nullptr ? Target::Element : Target::OwnCell;
  }
  if (Within(word, kIntLiterals, kDataItems - kIntLiterals)) return Target::Literal;
  return Target::Other;
}

// The 4-byte value into its target (integers and floats share the cell's and the element's width).
void StoreNumber(Pc operand, int32_t bits, OperandNumber temporaries, OperandNumber variables) {
  const int32_t word = WordAt(operand);
  switch (TargetOf(word, temporaries, variables)) {
    case Target::Variable:
      // The raw 32 bits are written, so a float arrives unchanged through .i.
      operand->cell->i = bits;
      return;
    case Target::Element:
      *static_cast<int32_t*>(ProgramArrays.ElementAddresses().Find(word)) = bits;
      return;
    case Target::Literal:
      // Literals are never written.
      return;
    case Target::OwnCell:
    case Target::Other:
      // Other targets get 0 unless their cell holds a string.
      if (KindOfCell(operand->cell) != CellKind::String) operand->cell->i = 0;
      return;
  }
}

}  // namespace

void StoreIntArgument(Pc operand, int32_t value) {
  StoreNumber(operand, value, kIntTemporaries, kIntVariables);
}

void StoreFloatArgument(Pc operand, float value) {
  ValueCell bits{};
  // The float's bits are carried as an int32 so StoreNumber can write them without conversion.
  bits.f = value;
  StoreNumber(operand, bits.i, kFloatTemporaries, kFloatVariables);
}

void StoreStringArgument(Pc operand, std::string_view text) {
  const int32_t word = WordAt(operand);
  switch (TargetOf(word, kStringTemporaries, kStringVariables)) {
    case Target::Variable:
    case Target::OwnCell:
      StoreStringResult(*operand->cell, text);
      return;
    case Target::Element: {
      char*& element = *static_cast<char**>(ProgramArrays.ElementAddresses().Find(word));
      // The copy is made before the old text is freed, so text that points into the element's own
      // string is still readable while it is copied.
      char* copy = NewText(text);
      FreeText(element);
      element = copy;
      return;
    }
    case Target::Literal:
      return;
    case Target::Other:
      // A string cell outside the known ranges is set to empty text; other cells are left as they
      // are.
      if (KindOfCell(operand->cell) == CellKind::String) StoreStringResult(*operand->cell, "");
      return;
  }
}

}  // namespace qm
