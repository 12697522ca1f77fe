// The tokens of a .x file's body, whichever its form: the text form read character by character,
// the binary form read as its 16-bit tokens (names, strings, integers, GUIDs, lists of integers
// and of floats, punctuation, keywords), both after the compressed forms are inflated. Keywords
// of the binary form come out as names spelt as the text form spells them ("template", "DWORD").
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/x_file.h"
#include "platform/byte_reader.h"

namespace qm {

enum class XTokenKind : uint8_t {
  End,
  Name,
  String,
  Integer,
  Float,
  Guid,
  IntegerList,
  FloatList,
  OBrace,
  CBrace,
  OParen,
  CParen,
  OBracket,
  CBracket,
  OAngle,
  CAngle,
  Dot,
  Comma,
  Semicolon,
};

struct XToken {
  XTokenKind kind = XTokenKind::End;
  std::string text;  // a Name's or String's text; an Integer's digits (an integer may stand as a name)
  uint32_t integer = 0;
  double real = 0;
  XGuid guid;
  std::vector<uint32_t> integers;
  std::vector<double> reals;
};

// The format and float size a header names, or BadHeader.
XFileError ReadXHeader(std::string_view file, XFileFormat& format, int& floatBits);

// The body of a compressed file (what follows its header) inflated: a 32-bit size of the whole
// file uncompressed, then blocks of a 16-bit uncompressed size, a 16-bit compressed size (counting
// the "CK" that starts the block), "CK" and raw deflate data, each block inflated with the blocks
// before it as its dictionary.
XFileError InflateXBody(std::string_view compressed, std::string& body, std::string* why);

class XLexer {
 public:
  XLexer(std::string_view body, bool binary, int floatBits)
      : reader_(body), body_(body), binary_(binary), floatBits_(floatBits) {}

  // The next token, read on demand; End at the end of the body or after an error.
  const XToken& Peek();
  XToken Take();
  XFileError Error() const { return error_; }
  const std::string& ErrorText() const { return errorText_; }
  // Bytes of the body not yet read: no count of values beyond it can be real.
  std::size_t BytesLeft() const { return binary_ ? reader_.BytesLeft() : body_.size() - at_; }
  std::size_t Offset() const { return binary_ ? reader_.Position() : at_; }

 private:
  void Fail(XFileError error, const std::string& text);
  void LexBinary(XToken& token);
  void LexText(XToken& token);
  void LexTextWord(XToken& token, bool numberStart);
  void LexTextGuid(XToken& token);
  void LexTextString(XToken& token);
  void SkipTextSpace();

  platform::ByteReader reader_;
  std::string_view body_;
  std::size_t at_ = 0;  // in the text form
  bool binary_;
  int floatBits_;
  bool peeked_ = false;
  XToken next_;
  XFileError error_ = XFileError::None;
  std::string errorText_;
};

}  // namespace qm
