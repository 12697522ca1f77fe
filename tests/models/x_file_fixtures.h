// .x files for the reader's tests in every form, made here from one text: the binary form written
// token by token by a small converter of our own (numbers grouped into integer and float lists as
// binary files hold them), and the compressed forms made with zlib in small blocks, each deflated
// with the bytes before it as its dictionary.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/deflate_blocks.h"

namespace qm::testing {

inline void PutU16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}
inline void PutU32(std::string& out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// The binary form of a text .x file (header included) with floats of `floatBits`.
class XTextToBinary {
 public:
  static std::string Convert(std::string_view text, int floatBits) {
    XTextToBinary converter(text.substr(16), floatBits);
    converter.Run();
    return std::string("xof 0302bin 00") + (floatBits == 64 ? "64" : "32") + converter.out_;
  }

 private:
  XTextToBinary(std::string_view body, int floatBits) : body_(body), floatBits_(floatBits) {}

  static bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  }

  void Run() {
    while (at_ < body_.size()) {
      const char c = body_[at_];
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        ++at_;
      } else if (c == '#' || body_.substr(at_, 2) == "//") {
        at_ = std::min(body_.find('\n', at_), body_.size());
      } else if (c == '"') {
        String();
      } else if (c == '<') {
        Guid();
      } else if (c == ',' || c == ';') {
        ++at_;
        if (numbers_.empty()) Token(c == ',' ? 19 : 20);  // within a list separators are left out
      } else if (c == '.' && (at_ + 1 >= body_.size() || body_[at_ + 1] < '0' || body_[at_ + 1] > '9')) {
        Token(18);
        ++at_;
      } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        Word(true);
      } else if (IsNameChar(c)) {
        Word(false);
      } else {
        static constexpr std::string_view kPunctuation = "{}()[]";
        Token(static_cast<uint16_t>(10 + kPunctuation.find(c)));
        lastPunctuation_ = c;
        ++at_;
      }
    }
    Flush();
  }

  void Token(uint16_t token) {
    Flush();
    PutU16(out_, token);
    lastPunctuation_ = 0;
  }

  void Word(bool maybeNumber) {
    std::size_t end = at_;
    while (end < body_.size() && (IsNameChar(body_[end]) || body_[end] == '.' || body_[end] == '+')) ++end;
    std::string word(body_.substr(at_, end - at_));
    at_ = end;
    const bool number = maybeNumber && word.find_first_of("0123456789") != std::string::npos &&
                        word.find_first_not_of("0123456789+-.eE") == std::string::npos;
    if (number && lastPunctuation_ == '[') {  // an array dimension of a template: one integer
      Token(3);
      PutU32(out_, static_cast<uint32_t>(std::stoul(word)));
      return;
    }
    if (number) {
      const bool real = word.find_first_of(".eE") != std::string::npos;
      if (!numbers_.empty() && real != floats_) Flush();
      floats_ = real;
      numbers_.push_back(word);
      return;
    }
    static const std::pair<const char*, uint16_t> kKeywords[] = {
        {"template", 31}, {"WORD", 40},  {"DWORD", 41},  {"FLOAT", 42},  {"DOUBLE", 43},  {"CHAR", 44},
        {"UCHAR", 45},    {"SWORD", 46}, {"SDWORD", 47}, {"STRING", 49}, {"UNICODE", 50}, {"array", 52}};
    for (const auto& [keyword, token] : kKeywords) {
      if (word == keyword) return Token(token);
    }
    Token(1);
    PutU32(out_, static_cast<uint32_t>(word.size()));
    out_ += word;
  }

  void String() {
    const std::size_t close = body_.find('"', at_ + 1);
    const std::string text(body_.substr(at_ + 1, close - at_ - 1));
    at_ = close + 1;
    while (at_ < body_.size() && body_[at_] == ' ') ++at_;
    uint32_t terminator = 20;
    if (at_ < body_.size() && (body_[at_] == ';' || body_[at_] == ','))
      terminator = body_[at_++] == ',' ? 19 : 20;
    Token(2);
    PutU32(out_, static_cast<uint32_t>(text.size()));
    out_ += text;
    PutU32(out_, terminator);
  }

  void Guid() {
    const std::size_t close = body_.find('>', at_);
    const std::string text(body_.substr(at_ + 1, close - at_ - 1));
    at_ = close + 1;
    Token(5);
    PutU32(out_, static_cast<uint32_t>(std::stoul(text.substr(0, 8), nullptr, 16)));
    PutU16(out_, static_cast<uint32_t>(std::stoul(text.substr(9, 4), nullptr, 16)));
    PutU16(out_, static_cast<uint32_t>(std::stoul(text.substr(14, 4), nullptr, 16)));
    const std::string tail = text.substr(19, 4) + text.substr(24, 12);
    for (std::size_t i = 0; i < 16; i += 2)
      out_ += static_cast<char>(std::stoul(tail.substr(i, 2), nullptr, 16));
  }

  // The numbers read since the last token as one integer or float list.
  void Flush() {
    if (numbers_.empty()) return;
    std::vector<std::string> numbers;
    numbers.swap(numbers_);
    PutU16(out_, floats_ ? 7 : 6);
    PutU32(out_, static_cast<uint32_t>(numbers.size()));
    for (const std::string& number : numbers) {
      if (!floats_) {
        PutU32(out_, static_cast<uint32_t>(std::stol(number)));
      } else if (floatBits_ == 64) {
        const double value = std::stod(number);
        char bytes[8];
        std::memcpy(bytes, &value, 8);
        out_.append(bytes, 8);
      } else {
        const float value = std::stof(number);
        char bytes[4];
        std::memcpy(bytes, &value, 4);
        out_.append(bytes, 4);
      }
    }
  }

  std::string_view body_;
  int floatBits_;
  std::size_t at_ = 0;
  std::string out_;
  std::vector<std::string> numbers_;
  bool floats_ = false;
  char lastPunctuation_ = 0;
};

// The compressed form ("tzip" or "bzip") of a text or binary file, in blocks of `blockSize` bytes.
inline std::string CompressXFile(std::string_view file, std::size_t blockSize = 100) {
  std::string header(file.substr(0, 16));
  header.replace(8, 4, header.substr(8, 4) == "txt " ? "tzip" : "bzip");
  const std::string_view body = file.substr(16);
  std::string out = header;
  PutU32(out, static_cast<uint32_t>(file.size()));
  for (std::size_t at = 0; at < body.size(); at += blockSize) {
    const std::string_view block = body.substr(at, blockSize);
    std::string packed;
    if (platform::DeflateRawBlock(block, body.substr(0, at), packed) != platform::DeflateResult::Ok)
      return {};
    PutU16(out, static_cast<uint32_t>(block.size()));
    PutU16(out, static_cast<uint32_t>(packed.size() + 2));
    out += "CK" + packed;
  }
  return out;
}

}  // namespace qm::testing
