// Flat texts: the operators of a text without plain brackets, compiled level by level.
#include <array>

#include "compiler/expression_parts.h"
#include "compiler/statement_identification.h"

namespace qm::expression_parts {

namespace {

// The characters that stand for operators, as a table: every character of every expression is
// tested.
constexpr std::array<bool, 256> kOperatorCharacters = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("^*/+-=><!&|")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool IsOperatorCharacter(char c) { return kOperatorCharacters[static_cast<unsigned char>(c)]; }

// ---- Operator levels --------------------------------------------------------------------------

// The levels in the order they are compiled; within a level operators are taken left to right.
// "*" and "/" share a level, and so do "+" and "-", so 10-2+3 is (10-2)+3.
enum class OperatorLevel {
  Power,
  MultiplyDivide,
  AddSubtract,
  GreaterOrEqual,
  LessOrEqual,
  Greater,
  Less,
  Equal,
  NotEqual,
  And,
  Or
};
constexpr OperatorLevel kOperatorLevels[] = {OperatorLevel::Power,       OperatorLevel::MultiplyDivide,
                                             OperatorLevel::AddSubtract, OperatorLevel::GreaterOrEqual,
                                             OperatorLevel::LessOrEqual, OperatorLevel::Greater,
                                             OperatorLevel::Less,        OperatorLevel::Equal,
                                             OperatorLevel::NotEqual,    OperatorLevel::And,
                                             OperatorLevel::Or};

// The levels whose operator is one character, and the value command of each.
struct SingleCharacterOperator {
  OperatorLevel level;
  char character;
  std::string_view commandName;
};
constexpr SingleCharacterOperator kSingleCharacterOperators[] = {
    {OperatorLevel::Power, '^', "^"},  {OperatorLevel::Greater, '>', ">"},  {OperatorLevel::Less, '<', "<"},
    {OperatorLevel::Equal, '=', "=="}, {OperatorLevel::NotEqual, '!', "!"}, {OperatorLevel::And, '&', "&"},
    {OperatorLevel::Or, '|', "|"},
};

// ---- Flat texts ------------------------------------------------------------------------------
//
// A text without plain brackets is read once into pieces: the operator characters at its top
// level (outside quotes and call brackets, after its first character) and the operand text
// between them. The levels then take the operators from the pieces, left to right, and each
// compiled operator and its two operands become one compiled piece. The operands an operator
// takes, the order of the operators and every check are those of rewriting the text level by
// level: the pieces are that text, read once.

struct FlatPiece {
  enum class Kind : uint8_t { Text, Operator, Compiled };
  Kind kind;
  std::size_t begin;  // the piece's characters in the flat text as read: [begin, end)
  std::size_t end;
  bool nonBlank;         // Text: holds a character other than a blank
  OperandNumber number;  // Compiled: the operator's result
};

// The pieces of a flat text. Most texts have a few: they are held in place, unset until added,
// and only a text of many operators puts its pieces on the heap.
class PieceList {
 public:
  PieceList() = default;
  PieceList(const PieceList&) = delete;  // data_ may point into the list itself
  PieceList& operator=(const PieceList&) = delete;

  std::size_t size() const { return size_; }
  FlatPiece& operator[](std::size_t k) { return data_[k]; }
  const FlatPiece& operator[](std::size_t k) const { return data_[k]; }
  void push_back(const FlatPiece& piece) {
    if (size_ == capacity_) Grow();
    data_[size_++] = piece;
  }
  // Removes pieces [from, to).
  void erase(std::size_t from, std::size_t to) {
    std::copy(data_ + to, data_ + size_, data_ + from);
    size_ -= to - from;
  }

 private:
  void Grow() {
    std::vector<FlatPiece> larger(data_, data_ + size_);
    larger.resize(2 * capacity_);
    heap_ = std::move(larger);
    data_ = heap_.data();
    capacity_ = heap_.size();
  }

  static constexpr std::size_t kInPlace = 24;
  FlatPiece inPlace_[kInPlace];
  std::vector<FlatPiece> heap_;
  FlatPiece* data_ = inPlace_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInPlace;
};

// An operator's operand as the pieces give it: the text between operators (a view of the flat
// text, or `built` when it holds compiled pieces among other text), or the result of one
// compiled piece standing alone, which reads as its marker.
struct PieceOperand {
  std::string_view text;
  std::string built;
  bool compiled = false;
  OperandNumber number = 0;
  bool Empty() const { return !compiled && text.empty(); }
};

class FlatText {
 public:
  explicit FlatText(std::string_view text) : text_(text) { Read(); }

  std::size_t Size() const { return pieces_.size(); }
  const FlatPiece& operator[](std::size_t k) const { return pieces_[k]; }
  char Character(std::size_t k) const { return text_[pieces_[k].begin]; }
  bool HasOperators() const { return operators_ > 0; }

  // What stands before piece k, blanks passed over, in the text as compiled so far.
  enum class Before { Nothing, OperatorAtStart, Operator, Operand };
  Before CharacterBefore(std::size_t k) const;

  // The length of the level's operator at piece k (0: none, 2: with the next piece) and the
  // value command naming it.
  std::size_t MatchOperator(OperatorLevel level, std::size_t k, std::string_view& commandName) const;

  // Whether an operator character of the level stood in the text as read: a level without one
  // has nothing to compile.
  bool LevelMayMatch(OperatorLevel level) const;

  // The pieces of the operator's left operand begin at the returned index (before k).
  std::size_t LeftOperandStart(std::size_t k) const;
  // The pieces of the right operand of the operator that ends before piece k end before the
  // returned index.
  std::size_t RightOperandEnd(std::size_t k) const;
  // The operand of pieces [from, to), without its outer blanks.
  void Operand(std::size_t from, std::size_t to, PieceOperand& operand) const;
  // Pieces [from, to) become one compiled piece.
  void Replace(std::size_t from, std::size_t to, OperandNumber number);

 private:
  void Read();
  void AddText(std::size_t begin, std::size_t end);

  std::string_view text_;
  PieceList pieces_;
  std::size_t operators_ = 0;
  std::array<bool, 128> operatorPresent_{};
};

void FlatText::AddText(std::size_t begin, std::size_t end) {
  if (begin == end) return;
  const bool nonBlank = text_.substr(begin, end - begin).find_first_not_of(' ') != std::string_view::npos;
  pieces_.push_back(FlatPiece{FlatPiece::Kind::Text, begin, end, nonBlank, 0});
}

void FlatText::Read() {
  if (text_.empty()) return;
  ScanState scan;
  std::size_t textStart = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    const char c = text_[i];
    if (scan.AtTopLevel() && i > 0 && IsOperatorCharacter(c)) {
      AddText(textStart, i);
      pieces_.push_back(FlatPiece{FlatPiece::Kind::Operator, i, i + 1, false, 0});
      ++operators_;
      operatorPresent_[static_cast<unsigned char>(c)] = true;
      textStart = i + 1;
    }
    scan.Step(c, '(');
  }
  AddText(textStart, text_.size());
}

FlatText::Before FlatText::CharacterBefore(std::size_t k) const {
  while (k > 0) {
    const FlatPiece& piece = pieces_[--k];
    if (piece.kind == FlatPiece::Kind::Operator) return Before::Operator;
    if (piece.kind == FlatPiece::Kind::Compiled) return Before::Operand;  // the marker's digits
    if (!piece.nonBlank) continue;
    const std::string_view text = text_.substr(piece.begin, piece.end - piece.begin);
    const std::size_t last = text.find_last_not_of(' ');
    if (!IsOperatorCharacter(text[last])) return Before::Operand;
    // Inside operand text an operator character stands only first in the flat text.
    return piece.begin + last == 0 ? Before::OperatorAtStart : Before::Operator;
  }
  return Before::Nothing;
}

std::size_t FlatText::MatchOperator(OperatorLevel level, std::size_t k, std::string_view& commandName) const {
  const char c = Character(k);
  // The second character of a two-character operator is the operator piece right after it.
  const bool nextAdjacent = k + 1 < pieces_.size() && pieces_[k + 1].kind == FlatPiece::Kind::Operator &&
                            pieces_[k + 1].begin == pieces_[k].end;
  const char next = nextAdjacent ? Character(k + 1) : '\0';
  switch (level) {
    case OperatorLevel::MultiplyDivide:
      commandName = c == '*' ? "*" : "/";
      return c == '*' || c == '/' ? 1 : 0;
    case OperatorLevel::AddSubtract:
      commandName = c == '+' ? "+" : "-";
      // A minus after another operator is the sign of the number that follows it.
      return c == '+' || (c == '-' && CharacterBefore(k) != Before::Operator) ? 1 : 0;
    case OperatorLevel::GreaterOrEqual:
      commandName = ">=";
      return (c == '>' && next == '=') || (c == '=' && next == '>') ? 2 : 0;
    case OperatorLevel::LessOrEqual:
      commandName = "<=";
      return (c == '<' && next == '=') || (c == '=' && next == '<') ? 2 : 0;
    default:
      break;
  }
  for (const SingleCharacterOperator& single : kSingleCharacterOperators) {
    if (single.level != level) continue;
    commandName = single.commandName;
    return c == single.character ? 1 : 0;
  }
  return 0;
}

std::size_t FlatText::LeftOperandStart(std::size_t k) const {
  // Leftwards over operand text; after some text an operator ends the operand, except a minus
  // that is the sign of the text after it.
  bool passedNonBlank = false;
  std::size_t start = k;
  while (start > 0) {
    const FlatPiece& piece = pieces_[start - 1];
    if (piece.kind == FlatPiece::Kind::Operator) {
      const Before before = CharacterBefore(start - 1);
      const bool sign = text_[piece.begin] == '-' && before != Before::Operand;
      if (passedNonBlank && !sign) break;
      passedNonBlank = true;
    } else if (piece.kind == FlatPiece::Kind::Compiled || piece.nonBlank) {
      passedNonBlank = true;
    }
    --start;
  }
  return start;
}

std::size_t FlatText::RightOperandEnd(std::size_t k) const {
  // The first character after the blanks belongs to the operand, whatever it is; then the
  // operand runs to the next operator.
  bool begun = false;
  std::size_t end = k;
  for (; end < pieces_.size(); ++end) {
    const FlatPiece& piece = pieces_[end];
    if (piece.kind == FlatPiece::Kind::Operator) {
      if (begun) break;
      begun = true;
    } else if (piece.kind == FlatPiece::Kind::Compiled || piece.nonBlank) {
      begun = true;
    }
  }
  return end;
}

void FlatText::Operand(std::size_t from, std::size_t to, PieceOperand& operand) const {
  std::size_t compiledPieces = 0;
  std::size_t compiledAt = 0;
  bool otherText = false;
  for (std::size_t k = from; k < to; ++k) {
    const FlatPiece& piece = pieces_[k];
    if (piece.kind == FlatPiece::Kind::Compiled) {
      ++compiledPieces;
      compiledAt = k;
    } else if (piece.kind == FlatPiece::Kind::Operator || piece.nonBlank) {
      otherText = true;
    }
  }
  if (compiledPieces == 0) {
    // Pieces never compiled lie side by side in the flat text.
    operand.text =
        from < to ? TrimBlanks(text_.substr(pieces_[from].begin, pieces_[to - 1].end - pieces_[from].begin))
                  : std::string_view();
    return;
  }
  if (compiledPieces == 1 && !otherText) {
    operand.compiled = true;
    operand.number = pieces_[compiledAt].number;
    return;
  }
  for (std::size_t k = from; k < to; ++k) {
    const FlatPiece& piece = pieces_[k];
    if (piece.kind == FlatPiece::Kind::Compiled) {
      operand.built += Marker(piece.number) + " ";
    } else {
      operand.built.append(text_.substr(piece.begin, piece.end - piece.begin));
    }
  }
  operand.text = TrimBlanks(operand.built);
}

bool FlatText::LevelMayMatch(OperatorLevel level) const {
  auto present = [this](char c) { return operatorPresent_[static_cast<unsigned char>(c)]; };
  switch (level) {
    case OperatorLevel::Power:
      return present('^');
    case OperatorLevel::MultiplyDivide:
      return present('*') || present('/');
    case OperatorLevel::AddSubtract:
      return present('+') || present('-');
    case OperatorLevel::GreaterOrEqual:
      return present('>') && present('=');
    case OperatorLevel::LessOrEqual:
      return present('<') && present('=');
    case OperatorLevel::Greater:
      return present('>');
    case OperatorLevel::Less:
      return present('<');
    case OperatorLevel::Equal:
      return present('=');
    case OperatorLevel::NotEqual:
      return present('!');
    case OperatorLevel::And:
      return present('&');
    case OperatorLevel::Or:
      return present('|');
  }
  return true;
}

void FlatText::Replace(std::size_t from, std::size_t to, OperandNumber number) {
  const FlatPiece compiled{FlatPiece::Kind::Compiled, pieces_[from].begin, pieces_[to - 1].end, false,
                           number};
  for (std::size_t k = from; k < to; ++k) {
    if (pieces_[k].kind == FlatPiece::Kind::Operator) --operators_;
  }
  pieces_[from] = compiled;
  pieces_.erase(from + 1, to);
}

OperandPair CompilePieceOperand(CompileContext& context, const PieceOperand& operand) {
  if (operand.compiled) return CompileMarkerNumber(context.parser, operand.number);
  return CompileOperand(context, operand.text);
}

// Compiles the operator of pieces [k, k + length) with its two operands into one compiled piece
// at the returned index. The text grows by the marker of each result; `length` counts it.
bool CompileOperator(CompileContext& context, FlatText& flat, std::size_t k, std::size_t length,
                     std::string_view commandName, std::size_t& textLength, OperandPair& result,
                     std::size_t& compiledAt) {
  Parser& parser = context.parser;
  const std::size_t leftStart = flat.LeftOperandStart(k);
  const std::size_t rightEnd = flat.RightOperandEnd(k + length);
  PieceOperand left;
  PieceOperand right;
  flat.Operand(leftStart, k, left);
  flat.Operand(k + length, rightEnd, right);
  if (left.Empty() || right.Empty()) return Fail(parser, kMsgBadExpression, result);

  const OperandPair leftOperand = CompilePieceOperand(context, left);
  if (leftOperand.type == kTypeFailed) return Fail(parser, kMsgBadExpression, result);
  const OperandPair rightOperand = CompilePieceOperand(context, right);
  if (rightOperand.type == kTypeFailed) return Fail(parser, kMsgBadExpression, result);

  OperandList operands;
  OperandPair* slot = operands.AppendSlot();
  (void)operands.Append(leftOperand.type, leftOperand.number);
  (void)operands.Append(rightOperand.type, rightOperand.number);
  const int32_t entry = FindValueCommandOverload(context, commandName, operands);
  if (entry < 0) return Fail(parser, kMsgBadExpression, result);
  const ValueCommandEntry& command = context.Database().valueCommands[entry];
  if (parser.AllocateTemporary(*slot, command.signature[0]) < 0) {
    result = Failed();
    return false;
  }
  if (!parser.emissionSuppressed) {
    parser.EmitCommand(command.name, command.id, command.signature, operands);
  }
  result = *slot;
  flat.Replace(leftStart, rightEnd, slot->number);
  compiledAt = leftStart;
  textLength += MarkerLength(slot->number) - 1;
  if (textLength > kMaxExpressionLength) return Fail(parser, kMsgLineTooLong, result);
  return true;
}

}  // namespace

bool CompileFlatExpression(CompileContext& context, std::string_view text, OperandPair& result) {
  text = TrimBlanks(text);
  if (text.empty()) return Fail(context.parser, kMsgBadExpression, result);
  // Most texts are one operand: without an operator character after the first there is nothing
  // to read into pieces.
  const bool mayHaveOperators = std::any_of(text.begin() + 1, text.end(), IsOperatorCharacter);
  FlatText flat(mayHaveOperators ? text : std::string_view());
  if (!flat.HasOperators()) {
    // A single operand: a failure still counts as compiled, with type 'x' and its own message.
    result = CompileOperand(context, text);
    return true;
  }
  std::size_t textLength = text.size();
  bool anyOperator = false;
  for (const OperatorLevel level : kOperatorLevels) {
    if (!flat.LevelMayMatch(level)) continue;
    for (std::size_t k = 0; k < flat.Size(); ++k) {
      if (flat[k].kind != FlatPiece::Kind::Operator) continue;
      std::string_view commandName;
      const std::size_t length = flat.MatchOperator(level, k, commandName);
      if (length == 0) continue;
      if (!CompileOperator(context, flat, k, length, commandName, textLength, result, k)) return false;
      anyOperator = true;
    }
  }
  if (anyOperator) return true;
  result = CompileOperand(context, text);
  return true;
}

}  // namespace qm::expression_parts
