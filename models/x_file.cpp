// GUIDs in their text form, the typed values of data blocks, and resolving references.
#include "models/x_file.h"

#include <bit>
#include <cstdio>

namespace qm {
namespace {

// Gives -1 for any character that is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `digits` hex digits of `text` from `at` as a number; false when any is not a hex digit.
bool HexNumber(std::string_view text, std::size_t at, int digits, uint32_t& out) {
  out = 0;
  // The caller must keep at + digits inside `text`. FromText checks the length first.
  for (int i = 0; i < digits; ++i) {
    const int digit = HexDigit(text[at + static_cast<std::size_t>(i)]);
    if (digit < 0) return false;
    // Each digit shifts in four bits, so "1F" gives 1 and then 31.
    out = out << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

// A depth-first search that skips reference objects. A named reference matches by name, and an
// unnamed one matches by GUID only when both sides have one. The first match in pre-order wins.
const XObject* FindObject(const std::vector<XObject>& objects, const XObject& reference) {
  for (const XObject& object : objects) {
    if (object.IsReference()) continue;
    const bool match = reference.Name().empty()
                           ? reference.HasGuid() && object.HasGuid() && object.Guid() == reference.Guid()
                           : object.Name() == reference.Name();
    if (match) return &object;
    // An object's children are searched before its later siblings.
    if (const XObject* found = FindObject(object.Children(), reference)) return found;
  }
  return nullptr;
}

}  // namespace

std::string XGuid::Text() const {
  // 36 characters plus the terminator. The digits are written in upper case.
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3,
                data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
  return text;
}

bool XGuid::FromText(std::string_view text, XGuid& out) {
  // The length and dash positions are checked first, so every hex read below stays inside the
  // text.
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    return false;
  uint32_t data1, data2, data3;
  if (!HexNumber(text, 0, 8, data1) || !HexNumber(text, 9, 4, data2) || !HexNumber(text, 14, 4, data3)) {
    return false;
  }
  XGuid guid{data1, static_cast<uint16_t>(data2), static_cast<uint16_t>(data3), {}};
  // The start of each of the eight two-digit bytes, skipping the dash at 23.
  constexpr std::size_t kByteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (std::size_t i = 0; i < 8; ++i) {
    uint32_t byte;
    if (!HexNumber(text, kByteAt[i], 2, byte)) return false;
    guid.data4[i] = static_cast<uint8_t>(byte);
  }
  out = guid;
  return true;
}

bool XDataBlock::IntegerAt(std::size_t index, uint32_t& out) const {
  // kinds_ and words_ run in parallel, one entry per value. The index is checked before either is
  // read.
  if (index >= kinds_.size() || kinds_[index] != XValueKind::Integer) return false;
  out = words_[index];
  return true;
}

bool XDataBlock::FloatAt(std::size_t index, float& out) const {
  if (index >= kinds_.size()) return false;
  if (kinds_[index] == XValueKind::Float) {
    out = std::bit_cast<float>(words_[index]);
  } else if (kinds_[index] == XValueKind::Integer) {
    // An integer word is read as signed, so 0xFFFFFFFF gives -1.0.
    out = static_cast<float>(static_cast<int32_t>(words_[index]));
  } else {
    return false;
  }
  return true;
}

bool XDataBlock::StringAt(std::size_t index, std::string_view& out) const {
  if (index >= kinds_.size() || kinds_[index] != XValueKind::String) return false;
  // A string's word is its index into strings_.
  out = strings_[words_[index]];
  return true;
}

void XDataBlock::AddInteger(uint32_t value) {
  kinds_.push_back(XValueKind::Integer);
  words_.push_back(value);
}

void XDataBlock::AddFloat(float value) {
  kinds_.push_back(XValueKind::Float);
  words_.push_back(std::bit_cast<uint32_t>(value));
}

void XDataBlock::AddString(std::string value) {
  kinds_.push_back(XValueKind::String);
  // The index is taken before the push, so it equals the new string's position.
  words_.push_back(static_cast<uint32_t>(strings_.size()));
  strings_.push_back(std::move(value));
}

uint32_t XBlockReader::Integer() {
  uint32_t value = 0;
  // A failure sticks: every later read returns 0 or empty and the cursor stays put.
  if (failed_ || !block_.IntegerAt(at_, value)) {
    failed_ = true;
    return 0;
  }
  ++at_;
  return value;
}

float XBlockReader::Float() {
  float value = 0;
  if (failed_ || !block_.FloatAt(at_, value)) {
    failed_ = true;
    return 0;
  }
  ++at_;
  return value;
}

std::string XBlockReader::String() {
  std::string_view value;
  if (failed_ || !block_.StringAt(at_, value)) {
    failed_ = true;
    return {};
  }
  ++at_;
  return std::string(value);
}

bool XBlockReader::Skip(std::size_t count) {
  // If Holds rejects the count, the reader is marked failed and the cursor does not move.
  if (!Holds(count)) {
    failed_ = true;
    return false;
  }
  at_ += count;
  return true;
}

const char* XFileErrorText(XFileError error) {
  switch (error) {
    case XFileError::None:
      return "no error";
    case XFileError::BadHeader:
      return "not a .x file header";
    case XFileError::Truncated:
      return "the file ends too soon";
    case XFileError::BadCompression:
      return "a broken compressed block";
    case XFileError::Syntax:
      return "a syntax error";
    case XFileError::Mismatch:
      return "a data object that does not match its template";
    case XFileError::TooLarge:
      return "nesting or counts beyond what the file can hold";
    case XFileError::NoLibrary:
      return "zlib cannot be opened";
  }
  // This is reached only for a value outside the enumerators listed.
  return "unknown error";
}

const XObject* XFile::Resolve(const XObject& reference) const {
  // Only references resolve. The search covers the top-level objects and all their descendants.
  if (!reference.IsReference()) return nullptr;
  return FindObject(objects_, reference);
}

}  // namespace qm
