// The brackets of an expression: the markers that stand for compiled operands, and the plain
// brackets compiled deepest first before the text around them.
#include <charconv>
#include <iterator>

#include "compiler/expression_parts.h"

namespace qm::expression_parts {

std::string Marker(OperandNumber number) { return "?" + std::to_string(number); }

std::size_t MarkerLength(OperandNumber number) {
  char digits[16];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), number);
  return 1 + static_cast<std::size_t>(written.ptr - digits);
}

// For a "(" at `open`, the position of the ")" that closes it (quotes respected), or npos.
std::size_t MatchingBracket(std::string_view text, std::size_t open) {
  ScanState scan;
  for (std::size_t i = open; i < text.size(); ++i) {
    scan.Step(text[i], '(');
    if (!scan.inQuotes && text[i] == ')' && scan.depth == 0) return i;
  }
  return npos;
}

namespace {

// ---- Brackets ---------------------------------------------------------------------------------
//
// A plain bracket (one not written right after a name, and not inside a call's brackets) is
// compiled before what surrounds it, and its result stands in the text in its place as the
// marker "?" and the result's number. The brackets are taken deepest first, left to right
// among those of one depth, each when its own inner brackets are compiled; what surrounds a
// bracket is compiled as the text with those markers in place of the inner brackets.
//
// The text is read once into its plain brackets; each bracket's text is put together when it is
// compiled. A marker ends in a digit, so a bracket written right after a compiled one has a name
// character before it from then on: it is a call's bracket, left in the text as it stands (its
// inner brackets, deeper, are compiled by then).

// A text of at most kMaxExpressionLength characters that holds more "(" than this, or more
// open at once, cannot close them all: the bracket lists need no more room.
constexpr std::size_t kMaxBrackets = kMaxExpressionLength / 2;

struct BracketGroup {
  enum class State : uint8_t { Pending, Compiled, Call };
  std::size_t open;  // the positions of "(" and ")" in the text
  std::size_t close;
  int32_t depth;         // 1 for a bracket at the top level of the text
  int32_t firstInner;    // the first plain bracket directly inside (-1: none), then each one's
  int32_t next;          // next plain bracket directly inside the same one
  int32_t writtenAfter;  // the plain bracket whose ")" stands right before this "(", or -1
  State state;
  OperandNumber number;  // Compiled: the result
};

// The lists are filled as the text is read; they start unset, as most texts have a bracket or
// two.
class BracketedText {
 public:
  explicit BracketedText(std::string_view text) : text_(text) { balanced_ = Read(); }

  bool Balanced() const { return balanced_; }
  int32_t DeepestDepth() const { return deepest_; }
  std::size_t Size() const { return count_; }
  BracketGroup& operator[](std::size_t k) { return groups_[k]; }

  // The text of bracket k as it stands when it is compiled: its inner compiled brackets as
  // their markers. A view of the text itself when nothing inside it has been compiled.
  std::string_view Inner(std::size_t k, std::string& built) const;
  // The whole text with the compiled brackets of the top level as their markers.
  std::string_view Outer(std::string& built) const;
  // Bracket k has been compiled to `number`: a plain bracket written right after it becomes a
  // call's bracket.
  void MarkCompiled(std::size_t k, OperandNumber number);

 private:
  bool Read();
  // Appends text [from, to) with the plain brackets from `first` on (those directly inside it)
  // as they stand; false when none of them stands differently, nothing appended.
  bool AppendWithInner(std::size_t from, std::size_t to, int32_t first, std::string& built) const;

  std::string_view text_;
  BracketGroup groups_[kMaxBrackets];
  std::size_t count_ = 0;
  int32_t firstOuter_ = -1;
  int32_t deepest_ = 0;
  bool balanced_ = true;
};

bool BracketedText::Read() {
  // The brackets open at this point: a plain bracket's index, kCallBracket for a call's bracket,
  // kInCall for a bracket inside one. For each open plain bracket, its last inner plain bracket.
  constexpr int32_t kCallBracket = -1;
  constexpr int32_t kInCall = -2;
  int32_t open[kMaxBrackets];
  int32_t lastInner[kMaxBrackets];
  std::size_t openCount = 0;
  std::size_t plainOpen = 0;
  int32_t callBrackets = 0;
  int32_t lastOuter = -1;   // the last plain bracket of the top level
  int32_t lastClosed = -1;  // the plain bracket closed last
  bool inQuotes = false;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    const char c = text_[i];
    if (c == '"') inQuotes = !inQuotes;
    if (inQuotes) continue;
    if (c == '(') {
      if (openCount == kMaxBrackets) return false;
      const bool call = i > 0 && IsCallNameCharacter(text_[i - 1]);
      if (call || callBrackets > 0) {
        if (call) ++callBrackets;
        open[openCount++] = call ? kCallBracket : kInCall;
        continue;
      }
      if (count_ == kMaxBrackets) return false;
      const auto index = static_cast<int32_t>(count_);
      BracketGroup& group = groups_[count_++];
      group.open = i;
      group.close = i;
      group.depth = static_cast<int32_t>(openCount) + 1;
      group.firstInner = -1;
      group.next = -1;
      group.writtenAfter = lastClosed >= 0 && groups_[lastClosed].close + 1 == i ? lastClosed : -1;
      group.state = BracketGroup::State::Pending;
      group.number = 0;
      deepest_ = std::max(deepest_, group.depth);
      // Linked after the previous plain bracket of its parent (or of the top level).
      int32_t& previous = openCount == 0 ? lastOuter : lastInner[plainOpen - 1];
      if (previous >= 0) {
        groups_[previous].next = index;
      } else if (openCount == 0) {
        firstOuter_ = index;
      } else {
        groups_[open[openCount - 1]].firstInner = index;
      }
      previous = index;
      open[openCount++] = index;
      lastInner[plainOpen++] = -1;
    } else if (c == ')') {
      if (openCount == 0) return false;
      const int32_t closing = open[--openCount];
      if (closing == kCallBracket) --callBrackets;
      if (closing >= 0) {
        groups_[closing].close = i;
        --plainOpen;
        lastClosed = closing;
      }
    }
  }
  return openCount == 0;
}

bool BracketedText::AppendWithInner(std::size_t from, std::size_t to, int32_t first,
                                    std::string& built) const {
  bool changed = false;
  for (int32_t k = first; k >= 0; k = groups_[k].next) {
    if (groups_[k].state != BracketGroup::State::Pending) changed = true;
  }
  if (!changed) return false;
  std::size_t at = from;
  for (int32_t k = first; k >= 0; k = groups_[k].next) {
    const BracketGroup& group = groups_[k];
    built.append(text_.substr(at, group.open - at));
    if (group.state == BracketGroup::State::Compiled) {
      built += Marker(group.number);
    } else {
      built.push_back('(');
      if (!AppendWithInner(group.open + 1, group.close, group.firstInner, built)) {
        built.append(text_.substr(group.open + 1, group.close - group.open - 1));
      }
      built.push_back(')');
    }
    at = group.close + 1;
  }
  built.append(text_.substr(at, to - at));
  return true;
}

std::string_view BracketedText::Inner(std::size_t k, std::string& built) const {
  const BracketGroup& group = groups_[k];
  built.clear();
  if (AppendWithInner(group.open + 1, group.close, group.firstInner, built)) return built;
  return text_.substr(group.open + 1, group.close - group.open - 1);
}

std::string_view BracketedText::Outer(std::string& built) const {
  built.clear();
  if (AppendWithInner(0, text_.size(), firstOuter_, built)) return built;
  return text_;
}

void BracketedText::MarkCompiled(std::size_t k, OperandNumber number) {
  groups_[k].state = BracketGroup::State::Compiled;
  groups_[k].number = number;
  const int32_t next = groups_[k].next;
  if (next >= 0 && groups_[next].writtenAfter == static_cast<int32_t>(k)) {
    groups_[next].state = BracketGroup::State::Call;
  }
}

}  // namespace

bool Fail(Parser& parser, int32_t message, OperandPair& result) {
  SetCompilerError(parser, message);
  result = Failed();
  return false;
}

bool CompileBracketedText(CompileContext& context, std::string_view text, OperandPair& result) {
  BracketedText brackets(text);
  if (!brackets.Balanced()) return Fail(context.parser, kMsgUnbalancedBrackets, result);
  // The length of the text with the brackets compiled so far in their markers' places.
  std::size_t textLength = text.size();
  std::string built;
  for (int32_t depth = brackets.DeepestDepth(); depth >= 1; --depth) {
    for (std::size_t k = 0; k < brackets.Size(); ++k) {
      if (brackets[k].depth != depth || brackets[k].state != BracketGroup::State::Pending) continue;
      const std::string_view inner = brackets.Inner(k, built);
      OperandPair compiled;
      if (!CompileFlatExpression(context, inner, compiled) || compiled.type == kTypeFailed) {
        result = Failed();
        return false;
      }
      brackets.MarkCompiled(k, compiled.number);
      textLength = textLength - (inner.size() + 2) + MarkerLength(compiled.number);
      if (textLength > kMaxExpressionLength) return Fail(context.parser, kMsgLineTooLong, result);
    }
  }
  return CompileFlatExpression(context, brackets.Outer(built), result);
}

}  // namespace qm::expression_parts
