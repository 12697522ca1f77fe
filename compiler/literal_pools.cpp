// Literal pools: integer, float and string literals and DATA items, stored in the Parser's value
// table under their OperandNumbers.
#include "compiler/literal_pools.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/parser.h"

namespace qm {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Counts the space and the characters from tab to carriage return as white space, the set
// ReadIntegerLiteralValue skips before a sign.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The float index is keyed by bit pattern, so two values share a key only when their bits match;
// the zero step below folds negative zero onto zero.
uint32_t FloatKey(float value) {
  if (value == 0.0f) value = 0.0f;  // -0.0 equals 0.0: one literal
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Drops the first and last characters, e.g. "\"ab\"" gives ab; a text shorter than two characters
// gives an empty view.
std::string_view BetweenQuotes(std::string_view text) {
  return text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
}

}  // namespace

// Any mix of digits and signs passes, an empty text too; the value itself is decided later by
// ReadIntegerLiteralValue.
bool IsIntegerLiteralText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || c == '-' || c == '+'; });
}

// A "." is required, so a text passes at most one of this test and the integer test.
bool IsFloatLiteralText(std::string_view text) {
  return text.find('.') != std::string_view::npos && std::all_of(text.begin(), text.end(), [](char c) {
           return IsDigit(c) || c == '.' || c == '-' || c == '+';
         });
}

// Only the first and last characters are checked; quotes inside the text are not looked at.
bool IsStringLiteralText(std::string_view text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// Reads optional white space, one sign, then digits up to the first non-digit; it fails only when
// the magnitude passes the limit, e.g. "-2147483648" reaches exactly 2147483648 and is accepted,
// while "2147483648" is refused.
bool ReadIntegerLiteralValue(std::string_view text, int32_t& value) {
  std::size_t index = 0;
  while (index < text.size() && IsSpace(text[index])) ++index;
  bool negative = false;
  if (index < text.size() && (text[index] == '-' || text[index] == '+')) {
    negative = text[index] == '-';
    ++index;
  }
  // The magnitude may reach 2147483648 for a negative number.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t magnitude = 0;
  for (; index < text.size() && IsDigit(text[index]); ++index) {
    magnitude = magnitude * 10 + (text[index] - '0');
    if (magnitude > limit) return false;
  }
  // The negation is done in 64 bits, so a magnitude of 2147483648 becomes the smallest int32_t
  // before the cast.
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

float ReadFloatLiteralValue(std::string_view text) {
  // The C library's conversion, on the characters a decimal number may hold; the system runs in
  // the C locale, so the decimal point is ".".
  std::string copy(text);
  // strtof reads as far as it can and gives 0 when nothing can be read.
  return std::strtof(copy.c_str(), nullptr);
}

// ---- Literals -------------------------------------------------------------------------------

OperandPair Parser::CompileLiteral(std::string_view text) {
  // The integer test comes first, so "12" is an integer and "1.5" reaches the float test; a text
  // matching none gives an empty pair, whose type 0 lets CompileOperand go on to try a variable
  // name.
  if (IsIntegerLiteralText(text)) return CompileIntegerLiteral(text);
  if (IsFloatLiteralText(text)) return CompileFloatLiteral(text);
  if (IsStringLiteralText(text)) return CompileStringLiteral(text);
  return OperandPair{};
}

OperandPair Parser::CompileIntegerLiteral(std::string_view text) {
  // With emission suppressed only the type is returned, with number 0, and the pool is left
  // unchanged.
  if (emissionSuppressed) return OperandPair{kTypeInteger, 0};
  std::string digits(text);
  // The "+" becomes white space that the reader skips, so "+-5" still reads its "-" and gives -5.
  if (!digits.empty() && digits.front() == '+') digits.front() = ' ';
  int32_t value = 0;
  if (!ReadIntegerLiteralValue(digits, value)) {
    errorMessage = CompilerMessage(kMsgIntegerTooLarge);
    return OperandPair{kTypeFailed, -1};
  }
  const OperandNumber number = StoreIntegerLiteral(value);
  return number < 0 ? OperandPair{kTypeFailed, -1} : OperandPair{kTypeInteger, number};
}

OperandPair Parser::CompileFloatLiteral(std::string_view text) {
  if (emissionSuppressed) return OperandPair{kTypeFloat, 0};
  std::string digits(text);
  if (!digits.empty() && digits.front() == '+') digits.front() = ' ';
  const OperandNumber number = StoreFloatLiteral(ReadFloatLiteralValue(digits));
  return number < 0 ? OperandPair{kTypeFailed, -1} : OperandPair{kTypeFloat, number};
}

OperandPair Parser::CompileStringLiteral(std::string_view text) {
  if (emissionSuppressed) return OperandPair{kTypeString, 0};
  // The limit is measured on the text with its quotes.
  if (text.size() > kMaxStringLiteralText) {
    errorMessage = CompilerMessage(kMsgStringLiteralTooLong);
    return OperandPair{kTypeFailed, -1};
  }
  const OperandNumber number = StoreStringLiteral(BetweenQuotes(text));
  return number < 0 ? OperandPair{kTypeFailed, -1} : OperandPair{kTypeString, number};
}

// A number is reused only when the index entry lies below the next free number and the table still
// holds the same value, so each distinct integer is stored once.
OperandNumber Parser::StoreIntegerLiteral(int32_t value) {
  auto found = integerLiteralIndex_.find(value);
  if (found != integerLiteralIndex_.end() && found->second < counters.nextIntLiteral &&
      valueTable_[found->second].i == value) {
    return found->second;
  }
  // The counter stops one short of the limit; pinning it at the limit makes every later call fail
  // here too and return -1.
  if (counters.nextIntLiteral >= kIntegerLiteralLimit - 1) {
    counters.nextIntLiteral = kIntegerLiteralLimit;
    errorMessage = CompilerMessage(kMsgTooManyIntegerLiterals);
    keepErrorMessage = true;  // the limit reached, whatever the statement goes on to try
    return -1;
  }
  const OperandNumber number = counters.nextIntLiteral++;
  valueTable_[number].i = value;
  integerLiteralIndex_[value] = number;
  return number;
}

// Same scheme as integers, matched by bit key and then by value.
OperandNumber Parser::StoreFloatLiteral(float value) {
  const uint32_t key = FloatKey(value);
  auto found = floatLiteralIndex_.find(key);
  if (found != floatLiteralIndex_.end() && found->second < counters.nextFloatLiteral &&
      valueTable_[found->second].f == value) {
    return found->second;
  }
  if (counters.nextFloatLiteral >= kFloatLiteralLimit - 1) {
    counters.nextFloatLiteral = kFloatLiteralLimit;
    errorMessage = CompilerMessage(kMsgTooManyFloatLiterals);
    keepErrorMessage = true;  // the limit reached, whatever the statement goes on to try
    return -1;
  }
  const OperandNumber number = counters.nextFloatLiteral++;
  valueTable_[number].f = value;
  floatLiteralIndex_[key] = number;
  return number;
}

OperandNumber Parser::StoreStringLiteral(std::string_view text) {
  // Equal texts are never shared: every occurrence gets its own number.
  if (counters.nextStringLiteral >= kStringLiteralLimit - 1) {
    // Pinned at the limit as for the other pools, so every later string literal fails.
    counters.nextStringLiteral = kStringLiteralLimit;
    errorMessage = CompilerMessage(kMsgTooManyStringLiterals);
    keepErrorMessage = true;  // the limit reached, whatever the statement goes on to try
    return -1;
  }
  const OperandNumber number = counters.nextStringLiteral++;
  StoreText(number, text);
  return number;
}

// String literals and DATA items share this store, slotted by their distance from kStringLiterals;
// the value table gets a raw pointer while ownedTexts_ owns the buffer, and moving a unique_ptr
// during a resize leaves the bytes where they are.
void Parser::StoreText(OperandNumber number, std::string_view text) {
  const std::size_t slot = static_cast<std::size_t>(number - kStringLiterals);
  auto copy = std::make_unique<char[]>(text.size() + 1);  // zero-filled
  std::memcpy(copy.get(), text.data(), text.size());
  valueTable_[number].s = copy.get();
  // Slots skipped by the resize stay empty, which LiteralText reports as an empty text.
  if (slot >= ownedTexts_.size()) ownedTexts_.resize(slot + 1);
  ownedTexts_[slot] = OwnedText{std::move(copy), text.size()};
}

// Numbers outside the string-literal to DATA range, or slots never written, give an empty view;
// the stored length keeps any zero bytes inside the text.
std::string_view Parser::LiteralText(OperandNumber number) const {
  if (number < kStringLiterals || number >= kDataItemLimit) return {};
  const std::size_t slot = static_cast<std::size_t>(number - kStringLiterals);
  if (slot >= ownedTexts_.size() || !ownedTexts_[slot].bytes) return {};
  return std::string_view(ownedTexts_[slot].bytes.get(), ownedTexts_[slot].length);
}

// ---- DATA items -----------------------------------------------------------------------------

bool Parser::AddDataItem(std::string_view itemText) {
  // The same three tests as CompileLiteral, and no text passes two of them; an item matching none
  // is refused.
  char type = kTypeFailed;
  if (IsIntegerLiteralText(itemText)) type = kTypeInteger;
  if (IsFloatLiteralText(itemText)) type = kTypeFloat;
  if (IsStringLiteralText(itemText)) type = kTypeString;
  if (type == kTypeFailed) {
    errorMessage = CompilerMessage(kMsgBadDataItem);
    return false;
  }
  // DATA items take consecutive numbers and equal items are not shared; the counter moves on only
  // after the item is stored, so a refused item uses no number.
  const OperandNumber number = counters.nextData;
  if (number >= kDataItemLimit - 1) {
    errorMessage = CompilerMessage(kMsgTooManyDataItems);
    return false;
  }
  if (type == kTypeInteger) {
    int32_t value = 0;
    if (!ReadIntegerLiteralValue(itemText, value)) {
      errorMessage = CompilerMessage(kMsgIntegerTooLarge);
      return false;
    }
    valueTable_[number].i = value;
  } else if (type == kTypeFloat) {
    valueTable_[number].f = ReadFloatLiteralValue(itemText);
  } else {
    StoreText(number, BetweenQuotes(itemText));
  }
  // The letters are indexed from kDataItems and grown with zeros, so an item never stored reads as
  // 0.
  const std::size_t item = static_cast<std::size_t>(number - kDataItems);
  if (item >= dataTypeLetters_.size()) dataTypeLetters_.resize(item + 1, 0);
  dataTypeLetters_[item] = type;
  ++counters.nextData;
  return true;
}

// Literal and DATA numbers inside the table give their cell; any other number, such as a variable
// below kIntLiterals, gives a zero cell.
ValueCell Parser::LiteralValue(int32_t operandNumber) const {
  if (operandNumber < kIntLiterals || operandNumber >= kDataItemLimit ||
      static_cast<std::size_t>(operandNumber) >= valueTable_.size()) {
    return ValueCell{0};
  }
  return valueTable_[operandNumber];
}

// item counts from the first DATA item, not from its OperandNumber.
char Parser::DataTypeLetter(int32_t item) const {
  if (item < 0 || static_cast<std::size_t>(item) >= dataTypeLetters_.size()) return 0;
  return dataTypeLetters_[item];
}

}  // namespace qm
