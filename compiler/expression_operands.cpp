// Operands: literals, variables, markers of compiled operands, calls and array elements.
#include <charconv>
#include <span>
#include <vector>

#include "compiler/expression_parts.h"
#include "compiler/statement_identification.h"

namespace qm::expression_parts {

// An operand compiled earlier in this expression, by its number.
OperandPair CompileMarkerNumber(Parser& parser, OperandNumber number) {
  const char type = OperandTypeFromNumber(number);
  if (type == 0) {
    SetCompilerError(parser, kMsgBadExpression);
    return Failed();
  }
  return OperandPair{type, number};
}

namespace {

// "?12345": an operand compiled earlier in this expression.
OperandPair CompileMarker(Parser& parser, std::string_view text) {
  OperandNumber number = 0;
  const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) {
    SetCompilerError(parser, kMsgBadExpression);
    return Failed();
  }
  return CompileMarkerNumber(parser, number);
}

// The call form name(...): the first "(" after a-z, 0-9, "$" or "#" outside quotes, whose
// closing bracket ends the text.
struct CallForm {
  std::string name;
  std::string arguments;
};

bool SplitCallName(std::string_view text, CallForm& call, bool& malformed) {
  malformed = false;
  bool inQuotes = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') inQuotes = !inQuotes;
    if (inQuotes || text[i] != '(' || i == 0 || !IsCallNameCharacter(text[i - 1])) continue;
    const std::size_t close = MatchingBracket(text, i);
    if (close != text.size() - 1) {
      malformed = true;  // text after the call, or no closing bracket
      return true;
    }
    call.name.assign(text.substr(0, i));
    call.arguments.assign(text.substr(i + 1, close - i - 1));
    return true;
  }
  return false;
}

// The first entry of the name's run from which conversions are decided: the first whose result
// letter is the expected one, or the run's last when none has it.
int32_t StartingEntry(const CompileContext& context, std::span<const int32_t> entries) {
  const ParserDatabase& database = context.Database();
  const int32_t first = entries.front();
  if (context.expectedResultType == 0) return first;
  int32_t last = first;
  for (std::size_t k = 0; k < entries.size() && entries[k] == first + static_cast<int32_t>(k); ++k) {
    last = entries[k];
    if (database.valueCommands[last].signature[0] == context.expectedResultType) return last;
  }
  return last;
}

// Whether some entry of the name, from `start` on, takes the parameter types so far (letters
// 1..k+1). Every entry counts, the later run of a name with two runs too (">" of two texts).
bool NameAcceptsTypes(const CompileContext& context, std::span<const int32_t> entries, int32_t start,
                      std::string_view types) {
  const ParserDatabase& database = context.Database();
  for (const int32_t e : entries) {
    if (e < start) continue;
    if (SignatureStartsWithTypes(std::string_view(database.valueCommands[e].signature).substr(1), types)) {
      return true;
    }
  }
  return false;
}

// A value-returning command (or, with `arrayRead`, the array element read "@") with its
// argument text.
OperandPair CompileValueCommandCall(CompileContext& context, const std::string& name,
                                    const std::string& arguments, bool arrayRead) {
  Parser& parser = context.parser;
  const ParserDatabase& database = context.Database();
  const std::span<const int32_t> entries = context.commands.ValueEntries(name);
  if (entries.empty()) {
    parser.errorMessage = CompilerMessage(kMsgUnknownCommandBefore) + " " + name + " " +
                          CompilerMessage(kMsgUnknownCommandAfter);
    return Failed();
  }
  const char assignedType = context.assignedType;
  context.assignedType = 0;
  const int32_t start = arrayRead ? entries.front() : StartingEntry(context, entries);
  const std::string_view startSignature = database.valueCommands[start].signature;

  ParameterViews parameters;
  if (SplitParameters(parser, arguments, parameters) < 0) return Failed();
  if (static_cast<int32_t>(parameters.size()) + 1 > OperandList::kCapacity) {
    SetCompilerError(parser, kMsgTooManyParameters);
    return Failed();
  }

  std::array<OperandPair, kMaxParameters> values;
  std::string types;
  for (std::size_t k = 0; k < parameters.size(); ++k) {
    context.expectedResultType = k + 1 < startSignature.size() ? startSignature[k + 1] : 0;
    OperandPair value = CompileExpressionOrInvalid(context, parameters[k]);
    if (arrayRead && k == 0) {
      parser.arrayLookupFlag = false;  // the name has been looked up
      // Only a variable can be an array: "5(1)" or "(a)(1)" is no element.
      const bool variable = value.number >= kIntVariables && value.number < kIntLiterals;
      if (!variable && !parser.emissionSuppressed) value = Failed();
    }
    types.push_back(value.type);
    if ((value.type == kTypeInteger || value.type == kTypeFloat) &&
        !NameAcceptsTypes(context, entries, start, types)) {
      const int32_t conversion = value.type == kTypeInteger ? kConvertToFloatId : kConvertToIntegerId;
      if (!EmitConversion(context, conversion, value)) return Failed();
      types.back() = value.type;
    }
    values[k] = value;
  }
  context.expectedResultType = 0;
  context.assignedType = 0;

  OperandList operands;
  OperandPair* slot = operands.AppendSlot();
  for (std::size_t k = 0; k < parameters.size(); ++k) (void)operands.Append(values[k].type, values[k].number);
  const int32_t entry = FindValueCommandOverload(context, name, operands);
  if (entry < 0) return Failed();
  const ValueCommandEntry& command = database.valueCommands[entry];
  char resultType = command.signature[0];
  if (resultType == kSignatureAnyType) resultType = assignedType != 0 ? assignedType : kTypeInteger;
  if (parser.AllocateTemporary(*slot, resultType) < 0) return Failed();
  if (!parser.emissionSuppressed) {
    parser.EmitCommand(command.name, command.id, command.signature, operands);
  }
  return *slot;
}

OperandPair CompileCallOperand(CompileContext& context, const CallForm& call) {
  const int32_t function = context.parser.FindUserFunction(call.name);
  if (function >= 0) context.assignedType = 0;  // its arguments are assigned to nothing
  if (function >= 0) {
    OperandPair result;
    CompileUserFunctionCall(context, call.arguments, function, result);
    return result;
  }
  if (!context.commands.ValueEntries(call.name).empty()) {
    return CompileValueCommandCall(context, call.name, call.arguments, false);
  }
  // Anything else with brackets is an array element: the array itself is the first parameter.
  context.parser.arrayLookupFlag = true;
  const OperandPair element = CompileValueCommandCall(context, "@", call.name + "," + call.arguments, true);
  context.parser.arrayLookupFlag = false;
  return element;
}

}  // namespace

OperandPair CompileOperand(CompileContext& context, std::string_view text) {
  Parser& parser = context.parser;
  if (text.empty()) {
    SetCompilerError(parser, kMsgBadExpression);
    return Failed();
  }
  if (text[0] == '?') return CompileMarker(parser, text);

  CallForm call;
  bool malformed = false;
  if (SplitCallName(text, call, malformed)) {
    if (malformed) {
      SetCompilerError(parser, kMsgBadExpression);
      return Failed();
    }
    return CompileCallOperand(context, call);
  }

  const OperandPair literal = parser.CompileLiteral(text);
  if (literal.type != 0) return literal;

  OperandPair variable;
  if (parser.CompileVariableName(text, variable.number, variable.type, parser.emissionSuppressed)) {
    return variable;
  }
  if (!IsVariableNameText(text) || parser.errorMessage.empty()) {
    SetCompilerError(parser, kMsgBadExpression);
  }
  return Failed();
}

}  // namespace qm::expression_parts
