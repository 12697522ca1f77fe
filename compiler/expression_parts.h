// What the parts of the expression compiler share: the scans of a text by quotes and brackets,
// the markers that stand for compiled operands, and the steps each part hands to another (a
// bracketed text compiles its brackets as flat texts; a flat text compiles its operands).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/expression_compiler.h"

namespace qm::expression_parts {

inline constexpr std::size_t npos = std::string::npos;

inline bool IsCallNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' || c == '#';
}

inline OperandPair Failed() { return OperandPair{kTypeFailed, -1}; }

// Tracks double quotes and bracket depth while a text is scanned in one direction.
struct ScanState {
  bool inQuotes = false;
  int32_t depth = 0;
  // Steps over `c`; `opening` is the bracket that deepens in this direction.
  void Step(char c, char opening) {
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes) {
      if (c == opening)
        ++depth;
      else if (c == '(' || c == ')')
        --depth;
    }
  }
  bool AtTopLevel() const { return !inQuotes && depth == 0; }
};

// "?" and the number: the marker that stands in a text for an operand compiled earlier.
std::string Marker(OperandNumber number);
std::size_t MarkerLength(OperandNumber number);

// For a "(" at `open`, the position of the ")" that closes it (quotes respected), or npos.
std::size_t MatchingBracket(std::string_view text, std::size_t open);

// Sets the compiler error and a failed result; false.
bool Fail(Parser& parser, int32_t message, OperandPair& result);

// A text with brackets: the plain brackets compiled deepest first, then the text around them.
bool CompileBracketedText(CompileContext& context, std::string_view text, OperandPair& result);
// A text without plain brackets: its operators by level, left to right.
bool CompileFlatExpression(CompileContext& context, std::string_view text, OperandPair& result);
// One operand: a literal, a variable, a marker, a call or an array element.
OperandPair CompileOperand(CompileContext& context, std::string_view text);
// An operand compiled earlier in this expression, by its number.
OperandPair CompileMarkerNumber(Parser& parser, OperandNumber number);

}  // namespace qm::expression_parts
