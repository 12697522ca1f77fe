// Templates of .x files: what members a data object of each template holds, and which children it
// may have. The standard templates are kept as .x text (x_file_templates.cpp) and read by the same
// parser as any file; a file's own declarations come on top of them for that file.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "models/x_file.h"

namespace qm {

enum class XMemberType : uint8_t {
  Word,
  Dword,
  Float,
  Double,
  Char,
  Uchar,
  Byte,
  Sword,
  Sdword,
  String,  // STRING, LPSTR, CSTRING and UNICODE alike
  Template,
};

// An array dimension: a number, or the value of an earlier member of the same template.
struct XDimension {
  uint32_t count = 0;
  std::string member;  // empty: `count` is the dimension
};

struct XMember {
  XMemberType type = XMemberType::Dword;
  std::string templateName;            // of a Template member
  std::string name;                    // may be empty
  std::vector<XDimension> dimensions;  // none: a single value
};

enum class XTemplateChildren : uint8_t { None, Any, Listed };

struct XTemplate {
  std::string name;
  XGuid guid;
  std::vector<XMember> members;
  XTemplateChildren children = XTemplateChildren::None;
  std::vector<std::string> allowed;  // the listed children's template names
};

// Templates by name: the standard ones, then a file's own (which replace a standard one of the
// same name).
class XTemplateSet {
 public:
  const XTemplate* Find(std::string_view name) const;
  void Add(XTemplate declared);
  void AddAll(const XTemplateSet& other);
  std::size_t Count() const { return templates_.size(); }

 private:
  std::map<std::string, XTemplate, std::less<>> templates_;
};

// The standard templates (made once from their text, the first time they are needed).
const XTemplateSet& StandardXTemplates();
// Their text, a complete .x file of template declarations.
std::string_view StandardXTemplatesText();

// Reads the declarations of a text file of templates into `set` (the standard text is one). False
// when the text does not parse.
bool ReadXTemplates(std::string_view file, XTemplateSet& set, std::string* why = nullptr);

}  // namespace qm
