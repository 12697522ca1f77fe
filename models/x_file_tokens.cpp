// The header, the inflating of compressed bodies, and the tokens of the text and binary forms.
#include "models/x_file_tokens.h"

#include <charconv>
#include <cstring>

#include "platform/deflate_blocks.h"

namespace qm {
namespace {

// Four 4-byte fields: "xof ", four version digits, the format and the float size. InflateXBody
// accepts a size given either with or without these bytes.
constexpr std::size_t kHeaderBytes = 16;
// The largest file a compressed one may claim to be once inflated.
constexpr uint32_t kMaxInflatedBytes = 256u << 20;

// The binary form's token numbers.
enum BinaryToken : uint16_t {
  // Tokens 1 to 7 carry data after their number and are read in LexBinary's switch. Tokens from 10
  // upward are a bare 16-bit number, looked up in kSimpleTokens. Any other number ends lexing with
  // a Syntax error.
  kTokenName = 1,
  kTokenString = 2,
  kTokenInteger = 3,
  kTokenGuid = 5,
  kTokenIntegerList = 6,
  kTokenFloatList = 7,
  kTokenOBrace = 10,
  kTokenCBrace = 11,
  kTokenOParen = 12,
  kTokenCParen = 13,
  kTokenOBracket = 14,
  kTokenCBracket = 15,
  kTokenOAngle = 16,
  kTokenCAngle = 17,
  kTokenDot = 18,
  kTokenComma = 19,
  kTokenSemicolon = 20,
  kTokenTemplate = 31,
  kTokenWord = 40,
  kTokenDword = 41,
  kTokenFloat = 42,
  kTokenDouble = 43,
  kTokenChar = 44,
  kTokenUchar = 45,
  kTokenSword = 46,
  kTokenSdword = 47,
  kTokenVoid = 48,
  kTokenLpstr = 49,
  kTokenUnicode = 50,
  kTokenCstring = 51,
  kTokenArray = 52,
};

// Punctuation and keywords of the binary form: the token kind, or a name spelt as in the text form.
struct SimpleToken {
  // The 16-bit value read from the body.
  uint16_t number;
  XTokenKind kind;
  // Null for punctuation, which leaves the token's text empty.
  const char* keyword;
};
// Searched in order for each binary token. The binary LPSTR keyword comes out as "STRING", the
// same member type as in the text form.
constexpr SimpleToken kSimpleTokens[] = {
    {kTokenOBrace, XTokenKind::OBrace, nullptr},
    {kTokenCBrace, XTokenKind::CBrace, nullptr},
    {kTokenOParen, XTokenKind::OParen, nullptr},
    {kTokenCParen, XTokenKind::CParen, nullptr},
    {kTokenOBracket, XTokenKind::OBracket, nullptr},
    {kTokenCBracket, XTokenKind::CBracket, nullptr},
    {kTokenOAngle, XTokenKind::OAngle, nullptr},
    {kTokenCAngle, XTokenKind::CAngle, nullptr},
    {kTokenDot, XTokenKind::Dot, nullptr},
    {kTokenComma, XTokenKind::Comma, nullptr},
    {kTokenSemicolon, XTokenKind::Semicolon, nullptr},
    {kTokenTemplate, XTokenKind::Name, "template"},
    {kTokenWord, XTokenKind::Name, "WORD"},
    {kTokenDword, XTokenKind::Name, "DWORD"},
    {kTokenFloat, XTokenKind::Name, "FLOAT"},
    {kTokenDouble, XTokenKind::Name, "DOUBLE"},
    {kTokenChar, XTokenKind::Name, "CHAR"},
    {kTokenUchar, XTokenKind::Name, "UCHAR"},
    {kTokenSword, XTokenKind::Name, "SWORD"},
    {kTokenSdword, XTokenKind::Name, "SDWORD"},
    {kTokenVoid, XTokenKind::Name, "VOID"},
    {kTokenLpstr, XTokenKind::Name, "STRING"},
    {kTokenUnicode, XTokenKind::Name, "UNICODE"},
    {kTokenCstring, XTokenKind::Name, "CSTRING"},
    {kTokenArray, XTokenKind::Name, "array"},
};

// Bytes of 0x80 and above count as letters. The cast is needed where char is signed.
bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Because '-' is a word character, "a-b" lexes as one name.
bool IsWordChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-'; }
// The extra characters let one scan take a whole number such as "1.5e+3".
bool IsNumberChar(char c) { return IsWordChar(c) || c == '.' || c == '+'; }

// An integer of the text form: digits with an optional sign, kept as a 32-bit word (a minus sign
// gives the two's complement, as SWORD and SDWORD members hold it).
bool ParseInteger(std::string_view text, uint32_t& out) {
  // The sign is noted before it is stripped. For "-1" the value 1 becomes 0u - 1 = 0xFFFFFFFF.
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // The check runs after each digit, so value is at most UINT32_MAX before the next multiply and
    // cannot overflow 64 bits. "4294967296" fails here.
    if (value > UINT32_MAX) return false;
  }
  out = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
  return true;
}

bool ParseFloat(std::string_view text, double& out) {
  // std::from_chars takes a leading '-' but not a '+', so '+' is stripped. The end check rejects a
  // partial parse such as "1.5x", and LexTextWord then treats the word as a name.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

XFileError ReadXHeader(std::string_view file, XFileFormat& format, int& floatBits) {
  // The version digits are checked but not interpreted.
  if (file.size() < kHeaderBytes || file.substr(0, 4) != "xof ") return XFileError::BadHeader;
  for (char c : file.substr(4, 4)) {
    if (!IsDigit(c)) return XFileError::BadHeader;
  }
  // Both fields include their padding space, for example "txt " and "0032".
  const std::string_view kind = file.substr(8, 4), bits = file.substr(12, 4);
  if (kind == "txt ") {
    format = XFileFormat::Text;
  } else if (kind == "bin ") {
    format = XFileFormat::Binary;
  } else if (kind == "tzip") {
    format = XFileFormat::CompressedText;
  } else if (kind == "bzip") {
    format = XFileFormat::CompressedBinary;
  } else {
    // On this path neither output has been written. When the float size is rejected, `format` has
    // already been set.
    return XFileError::BadHeader;
  }
  if (bits == "0032") {
    floatBits = 32;
  } else if (bits == "0064") {
    floatBits = 64;
  } else {
    return XFileError::BadHeader;
  }
  return XFileError::None;
}

XFileError InflateXBody(std::string_view compressed, std::string& body, std::string* why) {
  // `why` is optional; the error code is returned either way.
  auto fail = [why](XFileError error, const char* text) {
    if (why) *why = text;
    return error;
  };
  platform::ByteReader in(compressed);
  const uint32_t total = in.U32();
  if (in.Failed()) return fail(XFileError::Truncated, "no inflated size");
  // The size counts the file's 16-byte header; a body of that size less 16 is what comes out.
  if (total > kMaxInflatedBytes) return fail(XFileError::TooLarge, "inflated size too large");
  // Blocks are appended to `body`, so it must start empty.
  body.clear();
  while (in.BytesLeft() > 0) {
    const uint16_t inflated = in.U16(), packed = in.U16();
    const std::string_view signature = in.Bytes(2);
    if (in.Failed()) return fail(XFileError::Truncated, "a block header cut short");
    // `packed` counts the two signature bytes, so a value under 2 would wrap packed - 2u to a huge
    // length.
    if (signature != "CK" || packed < 2) return fail(XFileError::BadCompression, "a block without \"CK\"");
    const std::string_view data = in.Bytes(packed - 2u);
    if (in.Failed()) return fail(XFileError::Truncated, "a compressed block cut short");
    // Checked before inflating, so `body` never grows past `total`. With a 16-bit `inflated` the
    // sum cannot overflow.
    if (body.size() + inflated > total)
      return fail(XFileError::BadCompression, "more bytes than the size given");
    // `body` is passed both as the dictionary and as the output, so each block can refer back to
    // everything inflated before it.
    const platform::DeflateResult result = platform::InflateRawBlock(data, body, inflated, body);
    if (result == platform::DeflateResult::NoLibrary)
      return fail(XFileError::NoLibrary, "zlib cannot be opened");
    if (result != platform::DeflateResult::Ok)
      return fail(XFileError::BadCompression, "a broken compressed block");
  }
  // Either reading of the size passes. With total 1016, a body of 1000 or of 1016 is accepted.
  if (body.size() + kHeaderBytes != total && body.size() != total) {
    return fail(XFileError::BadCompression, "the blocks do not make the size given");
  }
  return XFileError::None;
}

// The token is lexed once and cached until Take. Repeated Peeks return the same token without
// reading further.
const XToken& XLexer::Peek() {
  if (!peeked_) {
    next_ = XToken{};
    if (error_ == XFileError::None) {
      if (binary_) {
        LexBinary(next_);
      } else {
        LexText(next_);
      }
    }
    // A token that failed partway is discarded, so callers see End rather than half-filled fields.
    if (error_ != XFileError::None) next_ = XToken{};
    peeked_ = true;
  }
  return next_;
}

XToken XLexer::Take() {
  Peek();
  // Clearing the flag makes the next Peek lex anew. That Peek resets the moved-from `next_` before
  // filling it.
  peeked_ = false;
  return std::move(next_);
}

void XLexer::Fail(XFileError error, const std::string& text) {
  // Only the first error and its offset are kept. Later failures cannot overwrite the message.
  if (error_ != XFileError::None) return;
  error_ = error;
  errorText_ = text + " at byte " + std::to_string(Offset());
}

void XLexer::LexBinary(XToken& token) {
  // Returning leaves the token at its default kind, End.
  if (reader_.BytesLeft() == 0) return;  // End
  const uint16_t number = reader_.U16();
  // A single trailing byte lands here as Truncated.
  if (reader_.Failed()) return Fail(XFileError::Truncated, "a token cut short");
  for (const SimpleToken& simple : kSimpleTokens) {
    if (simple.number != number) continue;
    token.kind = simple.kind;
    if (simple.keyword) token.text = simple.keyword;
    return;
  }
  switch (number) {
    case kTokenName:
    case kTokenString: {
      const uint32_t length = reader_.U32();
      token.kind = number == kTokenName ? XTokenKind::Name : XTokenKind::String;
      token.text = std::string(reader_.Bytes(length));
      // A string is followed by a 32-bit value that is read and discarded.
      if (number == kTokenString) reader_.U32();  // the separator token that ends a string
      break;
    }
    case kTokenInteger:
      token.kind = XTokenKind::Integer;
      token.integer = reader_.U32();
      // Digits are kept as text so that an integer can stand where a name is expected.
      token.text = std::to_string(token.integer);
      break;
    case kTokenGuid:
      token.kind = XTokenKind::Guid;
      token.guid.data1 = reader_.U32();
      token.guid.data2 = reader_.U16();
      token.guid.data3 = reader_.U16();
      for (uint8_t& byte : token.guid.data4) byte = reader_.U8();
      break;
    case kTokenIntegerList: {
      const uint32_t count = reader_.U32();
      // The count is checked against the bytes left before resizing. A count of 0x40000000 with
      // 100 bytes left fails without allocating.
      if (!reader_.Holds(count, 4))
        return Fail(XFileError::Truncated, "an integer list longer than the file");
      token.kind = XTokenKind::IntegerList;
      token.integers.resize(count);
      for (uint32_t& value : token.integers) value = reader_.U32();
      break;
    }
    case kTokenFloatList: {
      const uint32_t count = reader_.U32();
      // The header's float size decides the width. 32-bit values are widened to double.
      const std::size_t size = floatBits_ == 64 ? 8 : 4;
      if (!reader_.Holds(count, size))
        return Fail(XFileError::Truncated, "a float list longer than the file");
      token.kind = XTokenKind::FloatList;
      token.reals.resize(count);
      for (double& value : token.reals) {
        const std::string_view bytes = reader_.Bytes(size);
        if (size == 8) {
          std::memcpy(&value, bytes.data(), 8);
        } else {
          float narrow;
          std::memcpy(&narrow, bytes.data(), 4);
          value = narrow;
        }
      }
      break;
    }
    default:
      return Fail(XFileError::Syntax, "unknown token " + std::to_string(number));
  }
  // Reads inside the switch that ran past the end are caught here after the fact. Peek then clears
  // the token.
  if (reader_.Failed()) Fail(XFileError::Truncated, "a token cut short");
}

void XLexer::SkipTextSpace() {
  while (at_ < body_.size()) {
    const char c = body_[at_];
    // A NUL byte is skipped like whitespace.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0') {
      ++at_;
    } else if (c == '#' || (c == '/' && at_ + 1 < body_.size() && body_[at_ + 1] == '/')) {
      while (at_ < body_.size() && body_[at_] != '\n') ++at_;
    } else {
      return;
    }
  }
}

void XLexer::LexText(XToken& token) {
  SkipTextSpace();
  if (at_ >= body_.size()) return;  // End
  const char c = body_[at_];
  // A '.' starts a number only when a digit follows, so ".5" is a number but a lone '.' is Dot. A
  // '-' always starts a number, and LexTextWord falls back to a name when no number parses.
  const bool numberStart =
      IsDigit(c) || c == '-' || c == '+' || (c == '.' && at_ + 1 < body_.size() && IsDigit(body_[at_ + 1]));
  if (IsNameStart(c) || numberStart) return LexTextWord(token, numberStart);
  // '<' always opens a GUID, so the text form never yields OAngle.
  if (c == '<') return LexTextGuid(token);
  if (c == '"') return LexTextString(token);
  struct Punctuation {
    char c;
    XTokenKind kind;
  };
  constexpr Punctuation kPunctuation[] = {{'{', XTokenKind::OBrace},   {'}', XTokenKind::CBrace},
                                          {'(', XTokenKind::OParen},   {')', XTokenKind::CParen},
                                          {'[', XTokenKind::OBracket}, {']', XTokenKind::CBracket},
                                          {'>', XTokenKind::CAngle},   {'.', XTokenKind::Dot},
                                          {',', XTokenKind::Comma},    {';', XTokenKind::Semicolon}};
  for (const Punctuation& p : kPunctuation) {
    if (p.c == c) {
      token.kind = p.kind;
      ++at_;
      return;
    }
  }
  // The character is not consumed. Because of the error, every later Peek returns End.
  Fail(XFileError::Syntax, std::string("unexpected character '") + c + "'");
}

// A name (letters, digits, '_' and '-', which may begin with a digit: "0a") or a number.
void XLexer::LexTextWord(XToken& token, bool numberStart) {
  const std::size_t start = at_;
  // A '.' or '+' belongs only to a number: a word that turns out to be a name stops before it.
  while (at_ < body_.size() && IsNumberChar(body_[at_])) ++at_;
  std::string_view word = body_.substr(start, at_ - start);
  // Example traces: "12" becomes an Integer, "1.5" fails as an integer and becomes a Float (with
  // empty text), and "0a" fails both and becomes the name "0a".
  if (!numberStart) {
    // Words that begin with a letter are names ("nan" and "inf" too).
  } else if (ParseInteger(word, token.integer)) {
    token.kind = XTokenKind::Integer;
    token.text = std::string(word);
    return;
  } else if (ParseFloat(word, token.real)) {
    token.kind = XTokenKind::Float;
    return;
  }
  // Not a number: a name, cut at the first character that names do not take.
  std::size_t length = 0;
  while (length < word.size() && IsWordChar(word[length])) ++length;
  // Length is 0 only when the word starts with '.' or '+', as in "+x". A lone "-" instead becomes
  // the name "-".
  if (length == 0) return Fail(XFileError::Syntax, "a bad number '" + std::string(word) + "'");
  at_ = start + length;
  token.kind = XTokenKind::Name;
  token.text = std::string(word.substr(0, length));
}

void XLexer::LexTextGuid(XToken& token) {
  // The GUID runs to the first '>' after the '<'. Spaces and tabs inside the brackets are trimmed
  // before parsing.
  const std::size_t close = body_.find('>', at_);
  if (close == std::string_view::npos) return Fail(XFileError::Truncated, "a GUID without '>'");
  std::string_view text = body_.substr(at_ + 1, close - at_ - 1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!XGuid::FromText(text, token.guid)) return Fail(XFileError::Syntax, "a bad GUID");
  token.kind = XTokenKind::Guid;
  // The position is advanced only on success. On failure the error stops the lexer anyway.
  at_ = close + 1;
}

void XLexer::LexTextString(XToken& token) {
  // There are no escapes: the string ends at the next '"'. The quotes are excluded from the text.
  const std::size_t close = body_.find('"', at_ + 1);
  if (close == std::string_view::npos)
    return Fail(XFileError::Truncated, "a string without its closing quote");
  token.kind = XTokenKind::String;
  token.text = std::string(body_.substr(at_ + 1, close - at_ - 1));
  at_ = close + 1;
}

}  // namespace qm
