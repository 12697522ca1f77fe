// Our reader of .x files: the 16-byte header ("xof 0302txt 0032" and the like), text, binary and
// compressed ("tzip", "bzip") bodies with 32- or 64-bit floats, the standard templates and those a
// file declares, data objects with their children, and references to other objects.
//
// A file is read whole into a tree of XObjects. Each data object's member values are kept typed,
// in the order of its template's members, nested templates flattened and arrays packed: integers
// (WORD, DWORD, CHAR, UCHAR, BYTE, SWORD, SDWORD) as 32-bit words, floats (FLOAT, DOUBLE) as 32-bit
// floats (64-bit files narrowed), strings as text. Readers walk them with XBlockReader.
//
// A file that breaks the format (a bad header, a broken token stream or compressed block, an
// unclosed brace, a data object that does not match its template, nesting or counts beyond what the
// bytes can hold) is refused whole. An object of a template neither standard nor declared is
// skipped with everything inside it. A reference to an object the file does not have fails only
// its resolution.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct XGuid {
  uint32_t data1 = 0;
  uint16_t data2 = 0, data3 = 0;
  std::array<uint8_t, 8> data4{};

  friend bool operator==(const XGuid&, const XGuid&) = default;
  // "3D82AB44-62DA-11CF-AB39-0020AF71E433"
  std::string Text() const;
  // Reads the text form (either case, without the angle brackets).
  static bool FromText(std::string_view text, XGuid& out);
};

enum class XValueKind : uint8_t { Integer, Float, String };

// The member values of one data object.
class XDataBlock {
 public:
  std::size_t Count() const { return kinds_.size(); }
  XValueKind KindAt(std::size_t index) const { return kinds_[index]; }
  // The value at `index` when it is of that kind (an integer also reads as a float).
  bool IntegerAt(std::size_t index, uint32_t& out) const;
  bool FloatAt(std::size_t index, float& out) const;
  bool StringAt(std::size_t index, std::string_view& out) const;

  void AddInteger(uint32_t value);
  void AddFloat(float value);
  void AddString(std::string value);

 private:
  std::vector<XValueKind> kinds_;
  std::vector<uint32_t> words_;  // integers, float bits, or the index of a string
  std::vector<std::string> strings_;
};

// Reads a block's values in order. The first read of the wrong kind, or past the end, sets a
// sticky failure: from then on every read gives 0 or nothing, so a run of reads is checked once.
class XBlockReader {
 public:
  explicit XBlockReader(const XDataBlock& block) : block_(block) {}
  uint32_t Integer();
  float Float();
  std::string String();
  bool Skip(std::size_t count);
  // True when `count` more values are left (no overflow).
  bool Holds(uint64_t count) const { return !failed_ && count <= block_.Count() - at_; }
  std::size_t Left() const { return failed_ ? 0 : block_.Count() - at_; }
  bool Failed() const { return failed_; }

 private:
  const XDataBlock& block_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// A data object (of a template) or a reference to one.
class XObject {
 public:
  bool IsReference() const { return reference_; }
  // Data objects: their template's name and GUID. References: empty.
  const std::string& TemplateName() const { return templateName_; }
  const XGuid& Type() const { return type_; }
  // The object's name (empty when it has none); for a reference, the name it refers to.
  const std::string& Name() const { return name_; }
  // The object's own GUID; for a reference, the GUID it refers to.
  bool HasGuid() const { return hasGuid_; }
  const XGuid& Guid() const { return guid_; }
  const XDataBlock& Data() const { return data_; }
  // Child data objects and references, in file order.
  const std::vector<XObject>& Children() const { return children_; }

 private:
  friend class XFileParser;
  bool reference_ = false;
  std::string templateName_;
  XGuid type_;
  std::string name_;
  bool hasGuid_ = false;
  XGuid guid_;
  XDataBlock data_;
  std::vector<XObject> children_;
};

enum class XFileFormat : uint8_t { Text, Binary, CompressedText, CompressedBinary };

enum class XFileError {
  None,
  BadHeader,       // not "xof ", an unknown format or float size
  Truncated,       // the bytes end inside a token, a list or an object
  BadCompression,  // a compressed block that is not whole, or sizes that do not agree
  Syntax,          // a token where another belongs, an unclosed brace, a bad template
  Mismatch,        // a data object's values do not fit its template
  TooLarge,        // nesting deeper, or counts larger, than the limits and the bytes allow
  NoLibrary,       // compressed files need zlib, which cannot be opened
};
const char* XFileErrorText(XFileError error);

// The deepest nesting of data objects (and of template members) read.
inline constexpr int kMaxXNesting = 256;

class XFile {
 public:
  // Reads the whole file from its bytes. On failure `out` holds nothing and `why` (when given)
  // says what broke and where.
  static XFileError Parse(std::string_view bytes, XFile& out, std::string* why = nullptr);

  XFileFormat Format() const { return format_; }
  int FloatBits() const { return floatBits_; }
  // The top-level objects in file order.
  const std::vector<XObject>& Objects() const { return objects_; }
  // The data object a reference names (by name, and by GUID when it gives one; by GUID alone when
  // it has no name), searched through the whole file in order; null when the file has none.
  const XObject* Resolve(const XObject& reference) const;

 private:
  friend class XFileParser;
  XFileFormat format_ = XFileFormat::Text;
  int floatBits_ = 32;
  std::vector<XObject> objects_;
};

}  // namespace qm
