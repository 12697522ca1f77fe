// The expression compiler's entry points: whole expressions, user function calls, label
// operands, conversions and the overloads of value commands.
#include "compiler/expression_compiler.h"

#include <algorithm>
#include <span>
#include <vector>

#include "compiler/expression_parts.h"
#include "compiler/statement_identification.h"

namespace qm {

using expression_parts::CompileBracketedText;
using expression_parts::CompileFlatExpression;
using expression_parts::Fail;
using expression_parts::Failed;
using expression_parts::npos;

namespace {

// Accepts only a non-empty run of lowercase letters, digits and underscores, so an uppercase
// letter or a blank fails the test.
bool IsLabelNameText(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

// A "?" outside quotes is refused, since markers of compiled operands are written that way. A
// bracket anywhere, even inside quotes, sends the text down the bracket path, which skips quoted
// text itself.
bool CompileExpression(CompileContext& context, std::string_view text, OperandPair& result) {
  // "?" marks operands the compiler has compiled; a program cannot write one outside quotes.
  // Without a bracket there is no bracket to compile first: the text is compiled as it stands.
  bool inQuotes = false;
  bool bracketed = false;
  for (const char c : text) {
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (c == '(' || c == ')') {
      bracketed = true;
    } else if (c == '?' && !inQuotes) {
      return Fail(context.parser, kMsgBadExpression, result);
    }
  }
  // The length is checked only after the scan, so a stray "?" is reported before an overlong line.
  if (text.size() > kMaxExpressionLength) return Fail(context.parser, kMsgLineTooLong, result);
  if (!(bracketed ? CompileBracketedText(context, text, result)
                  : CompileFlatExpression(context, text, result))) {
    return false;
  }
  // A lone operand that fails still returns true from the flat compiler with a failed type, so the
  // type is checked here as well.
  return result.type != kTypeFailed;
}

OperandPair CompileExpressionOrInvalid(CompileContext& context, std::string_view text) {
  OperandPair result;
  // The result is returned only when it compiled; any failure gives Failed().
  if (!CompileExpression(context, text, result)) return Failed();
  return result;
}

bool CompileUserFunctionCall(CompileContext& context, std::string_view arguments, int32_t function,
                             OperandPair& result) {
  Parser& parser = context.parser;
  const UserFunctionEntry& entry = parser.userFunctionTable[function];
  // The call's parameters: the argument count (an integer literal), then the arguments.
  std::string callText = std::to_string(entry.parameterLetters.size());
  // Arguments holding only blanks or control characters count as none, so the call text is the
  // count alone.
  const bool hasArguments = std::any_of(arguments.begin(), arguments.end(),
                                        [](char c) { return static_cast<unsigned char>(c) > 32; });
  if (hasArguments) callText += "," + std::string(arguments);

  ParameterViews parameters;
  result = Failed();
  if (SplitParameters(parser, callText, parameters) < 0) return false;
  // The operands are the function, its result, the argument count and the arguments.
  if (static_cast<int32_t>(parameters.size()) + 2 > OperandList::kCapacity) {
    SetCompilerError(parser, kMsgTooManyParameters);
    return false;
  }

  // The label and result slots are reserved first so that they are operands 0 and 1. They are
  // filled in once the arguments are compiled.
  OperandList operands;
  OperandPair* label = operands.AppendSlot();
  OperandPair* slot = operands.AppendSlot();
  std::string argumentLetters;
  for (std::size_t k = 0; k < parameters.size(); ++k) {
    OperandPair value;
    // Each argument's own code is emitted here, before the call. On failure, result is already
    // Failed().
    if (!CompileExpression(context, parameters[k], value)) return false;
    (void)operands.Append(value.type, value.number);
    // Parameter 0 is the count literal, so its type is left out of the letters compared below.
    if (k >= 1) argumentLetters.push_back(value.type);
  }
  // One comparison catches both a wrong argument count and a wrong argument type.
  if (argumentLetters != entry.parameterLetters) {
    SetCompilerError(parser, kMsgFunctionArgumentTypes);
    return false;
  }

  char resultLetter = entry.resultLetter;
  // While function types are still being worked out, a callee whose type is not yet known is
  // treated as returning an integer. The first such callee is recorded in the context.
  if (context.functionTypeKnown != nullptr &&
      !(*context.functionTypeKnown)[static_cast<std::size_t>(function)]) {
    if (context.untypedCallee < 0) context.untypedCallee = function;
    resultLetter = kTypeInteger;
  }
  if (parser.AllocateTemporary(*slot, resultLetter) < 0) return false;
  // With emission suppressed, no label is looked up and the label operand holds 0.
  if (!parser.emissionSuppressed) {
    // The label's reference is the word after the call's id: taken now, after the arguments'
    // own code, so it names the call's first operand.
    const OperandNumber labelNumber = parser.FindOrAddLabel(entry.name, LabelKind::Code, true, true);
    if (labelNumber < 0) return false;
    *label = OperandPair{kTypeLabel, labelNumber};
    parser.EmitCommand("function", kUserFunctionCallId, "", operands);
  } else {
    *label = OperandPair{kTypeLabel, 0};
  }
  result = *slot;
  return true;
}

bool CompileLabelOperand(CompileContext& context, bool isRestore, std::string_view text,
                         OperandPair& result) {
  // A bad name sets the error and a failed result but still returns true. Only a failed label
  // lookup returns false.
  if (!IsLabelNameText(text)) {
    SetCompilerError(context.parser, kMsgBadLabelName);
    result = Failed();
    return true;
  }
  const OperandNumber number =
      context.parser.FindOrAddLabel(text, isRestore ? LabelKind::Data : LabelKind::Code, true, false);
  if (number < 0) {
    result = Failed();
    return false;
  }
  result = OperandPair{kTypeLabel, number};
  return true;
}

// Replaces "<>" with "!", and " and " or " or " (both blanks included) with "&" or "|", but only
// outside quotes. For example, x <> 1 and s = "a or b" becomes x ! 1&s = "a or b". Only the
// lowercase words with blanks on both sides are rewritten.
void RewriteWordOperators(std::string& text) {
  auto replaceOutsideQuotes = [&text](std::string_view from, std::string_view to) {
    // If the text never contains the string, there is no copy to build.
    if (text.find(from) == std::string::npos) return;  // nothing to replace, in quotes or not
    std::string out;
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size();) {
      if (!inQuotes && text.compare(i, from.size(), from) == 0) {
        out += to;
        i += from.size();
        continue;
      }
      if (text[i] == '"') inQuotes = !inQuotes;
      out.push_back(text[i++]);
    }
    text = std::move(out);
  };
  replaceOutsideQuotes("<>", "!");
  replaceOutsideQuotes(" and ", "&");
  replaceOutsideQuotes(" or ", "|");
}

bool EmitConversion(CompileContext& context, int32_t commandId, OperandPair& operand) {
  Parser& parser = context.parser;
  // Any command other than the to-float conversion is taken as converting to an integer.
  const char target = commandId == kConvertToFloatId ? kTypeFloat : kTypeInteger;
  OperandList operands;
  OperandPair* slot = operands.AppendSlot();
  (void)operands.Append(kTypeConversionSource, operand.number);
  if (parser.AllocateTemporary(*slot, target) < 0) {
    operand = Failed();
    return false;
  }
  if (!parser.emissionSuppressed) {
    // The signature gives the result letter, then the source letter.
    parser.EmitCommand("=", commandId, commandId == kConvertToFloatId ? "fl" : "lf", operands);
  }
  // On success the operand is replaced by the temporary holding the converted value.
  operand = *slot;
  return true;
}

int32_t FindValueCommandOverload(CompileContext& context, std::string_view name,
                                 const OperandList& operands) {
  const ParserDatabase& database = context.Database();
  std::string given;
  // Operand 0 is the result slot, so only the operands after it are matched. For slot, l, f the
  // given letters are "lf".
  for (int32_t i = 1; i < operands.Size(); ++i) given.push_back(operands[i].type);
  const std::span<const int32_t> entries = context.commands.ValueEntries(name);
  for (const int32_t e : entries) {
    const std::string_view signature = database.valueCommands[e].signature;
    // A signature's first letter is the result type. "flf" fits "lf": its length is 3, and 'l' and
    // 'f' match in turn.
    if (signature.size() != given.size() + 1) continue;
    bool fits = true;
    for (std::size_t j = 0; j < given.size() && fits; ++j) {
      fits = signature[j + 1] == kSignatureAnyType || signature[j + 1] == given[j];
    }
    // Entries are tried in order, and the first that fits wins.
    if (fits) return e;
  }

  std::string& message = context.parser.errorMessage;
  // A message that must be kept is left alone, and only -1 is returned.
  if (context.parser.keepErrorMessage) return -1;
  if (entries.empty()) {
    message = CompilerMessage(kMsgUnknownCommandBefore) + " " + std::string(name) + " " +
              CompilerMessage(kMsgUnknownCommandAfter);
    return -1;
  }
  message = CompilerMessage(kMsgValueCommandMismatch) + " ";
  if (!AppendSpecialMismatchText(name, message)) {
    // The expected parameters are described from the last overload of the name.
    const std::string expected =
        DescribeSignature(std::string_view(database.valueCommands[entries.back()].signature).substr(1));
    message += std::string(name) + " " + CompilerMessage(kMsgWordExpects) + " " +
               (expected.empty() ? CompilerMessage(kMsgWordNoParameters) : expected);
  }
  return -1;
}

// Letters are read without regard to case. Only l, f and s are named, joined by ", ", and any
// other letter is skipped.
std::string DescribeSignature(std::string_view letters) {
  std::string text;
  for (const char letter : letters) {
    int32_t word = 0;
    switch (std::tolower(static_cast<unsigned char>(letter))) {
      case 'l':
        word = kMsgWordInteger;
        break;
      case 'f':
        word = kMsgWordFloat;
        break;
      case 's':
        word = kMsgWordString;
        break;
      default:
        continue;
    }
    if (!text.empty()) text += ", ";
    text += CompilerMessage(word);
  }
  return text;
}

bool AppendSpecialMismatchText(std::string_view name, std::string& message) {
  int32_t word = 0;
  if (name == "=")
    word = kMsgAssignmentMismatch;
  else if (name == "@=")
    word = kMsgArrayAssignmentMismatch;
  else if (name == "@")
    word = kMsgArrayReadMismatch;
  else
    return false;
  message += CompilerMessage(word);
  return true;
}

}  // namespace qm
