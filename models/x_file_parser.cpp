// The parser of .x files over the tokens of either form: template declarations, data objects
// matched member by member against their templates, child objects and references.
#include <algorithm>
#include <map>

#include "models/x_file.h"
#include "models/x_file_templates.h"
#include "models/x_file_tokens.h"

namespace qm {
namespace {

// The header is always this many bytes, so the body, compressed or not, is taken from here on in
// both Parse and ReadXTemplates once ReadXHeader has accepted the header.
constexpr std::size_t kHeaderBytes = 16;

// Lowers ASCII letters only, whatever the locale; every other byte passes unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Keywords of the text form in any case ("array", "ARRAY").
bool SameWord(std::string_view a, std::string_view b) {
  // Lengths are compared first so that std::equal never reads past the end of b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// One keyword spelling of a primitive member type.
struct PrimitiveName {
  const char* name;
  XMemberType type;
};
// Matched with SameWord, so "dword" and "DWORD" are the same; all four string spellings map to
// String, so a UNICODE member is read as ordinary text.
constexpr PrimitiveName kPrimitives[] = {
    {"WORD", XMemberType::Word},     {"DWORD", XMemberType::Dword},  {"FLOAT", XMemberType::Float},
    {"DOUBLE", XMemberType::Double}, {"CHAR", XMemberType::Char},    {"UCHAR", XMemberType::Uchar},
    {"BYTE", XMemberType::Byte},     {"SWORD", XMemberType::Sword},  {"SDWORD", XMemberType::Sdword},
    {"STRING", XMemberType::String}, {"LPSTR", XMemberType::String}, {"CSTRING", XMemberType::String},
    {"UNICODE", XMemberType::String}};

// DOUBLE counts as a float type because both are stored as 32-bit floats in the block.
bool IsFloatType(XMemberType type) { return type == XMemberType::Float || type == XMemberType::Double; }
// Commas and semicolons carry no meaning of their own here; they are skipped wherever a value,
// member or object may begin.
bool IsSeparator(XTokenKind kind) { return kind == XTokenKind::Comma || kind == XTokenKind::Semicolon; }

}  // namespace

// One pass over a lexer's tokens. Declared templates go into declared_, which FindTemplate tries
// before base_, so a file's own template hides a standard one of the same name. The first failure
// is kept and every loop tests Ok(), so parsing unwinds after it. list_ and listAt_ carry a number
// list across members, nested templates and objects, because one list token may supply the values
// of several members.
class XFileParser {
 public:
  // The budget is the body bytes left plus 1024; ParseMembers counts every template instance read
  // against it.
  XFileParser(XLexer& lexer, const XTemplateSet* base)
      : lexer_(lexer), base_(base), instanceBudget_(lexer.BytesLeft() + 1024) {}

  // Reads declarations and data objects until End; an object skipped for an unknown template adds
  // nothing, and reading goes on.
  XFileError ParseFile(std::vector<XObject>& objects) {
    while (Ok()) {
      SkipSeparators();
      const XToken& token = lexer_.Peek();
      if (token.kind == XTokenKind::End) break;
      // "template" is a keyword in any case; any other name starts a data object of the template
      // it names.
      if (token.kind == XTokenKind::Name && SameWord(token.text, "template")) {
        lexer_.Take();
        ParseTemplate();
      } else if (token.kind == XTokenKind::Name) {
        XObject object;
        // Top-level objects start at depth 1; false means skipped or failed, and only a failure
        // stops the loop, through Ok().
        if (ParseDataObject(lexer_.Take().text, object, 1)) objects.push_back(std::move(object));
      } else {
        Fail(XFileError::Syntax, "a template or data object expected");
      }
    }
    // Fail records nothing once the lexer has failed, so the lexer's error and its text are
    // reported here instead.
    if (lexer_.Error() != XFileError::None) {
      error_ = lexer_.Error();
      errorText_ = lexer_.ErrorText();
    }
    return error_;
  }

  const std::string& ErrorText() const { return errorText_; }
  const XTemplateSet& Declared() const { return declared_; }

 private:
  bool Ok() const { return error_ == XFileError::None && lexer_.Error() == XFileError::None; }

  // Returns false so that callers can write "return Fail(...)"; the text gets the lexer offset, as
  // in "';' expected at byte 120". Only the first failure is kept.
  bool Fail(XFileError error, const std::string& text) {
    if (error_ == XFileError::None && lexer_.Error() == XFileError::None) {
      error_ = error;
      errorText_ = text + " at byte " + std::to_string(lexer_.Offset());
    }
    return false;
  }

  // Stops at the end of the body or a lexer error: the error it left is the one reported.
  bool Expect(XTokenKind kind, const char* what) {
    const XToken& token = lexer_.Peek();
    if (token.kind == kind) {
      lexer_.Take();
      return true;
    }
    // Running out of tokens is Truncated; any other wrong token is Syntax.
    return Fail(token.kind == XTokenKind::End ? XFileError::Truncated : XFileError::Syntax,
                std::string(what) + " expected");
  }

  void SkipSeparators() {
    while (IsSeparator(lexer_.Peek().kind)) lexer_.Take();
  }

  // base_ is the standard set in XFile::Parse and the set being filled in ReadXTemplates; null
  // means declared templates only.
  const XTemplate* FindTemplate(std::string_view name) const {
    if (const XTemplate* declared = declared_.Find(name)) return declared;
    return base_ ? base_->Find(name) : nullptr;
  }

  // ---- template declarations: template Name { <GUID> members [restrictions] }

  void ParseTemplate() {
    // A template is added only once its closing brace is read, so a broken declaration adds
    // nothing.
    XTemplate declared;
    const XToken& name = lexer_.Peek();
    if (name.kind != XTokenKind::Name) {
      Fail(XFileError::Syntax, "a template name expected");
      return;
    }
    declared.name = lexer_.Take().text;
    if (!Expect(XTokenKind::OBrace, "'{'")) return;
    // The GUID is optional; without it the template keeps the zero GUID.
    if (lexer_.Peek().kind == XTokenKind::Guid) declared.guid = lexer_.Take().guid;
    while (Ok()) {
      SkipSeparators();
      const XToken& token = lexer_.Peek();
      if (token.kind == XTokenKind::CBrace) {
        lexer_.Take();
        // Add replaces an earlier template of the same name, so objects after a redeclaration use
        // the new one.
        declared_.Add(std::move(declared));
        return;
      }
      if (token.kind == XTokenKind::OBracket) {
        lexer_.Take();
        ParseRestrictions(declared);
      } else if (token.kind == XTokenKind::Name) {
        ParseMemberDeclaration(declared);
      } else {
        Fail(token.kind == XTokenKind::End ? XFileError::Truncated : XFileError::Syntax,
             "a member of template " + declared.name + " expected");
      }
    }
  }

  void ParseMemberDeclaration(XTemplate& declared) {
    XMember member;
    // The first name is either the member's type or the keyword "array".
    std::string type = lexer_.Take().text;
    const bool array = SameWord(type, "array");
    if (array) {
      if (lexer_.Peek().kind != XTokenKind::Name) {
        Fail(XFileError::Syntax, "an array's type expected");
        return;
      }
      type = lexer_.Take().text;
    }
    // A type that matches no primitive names a template; it is looked up only when values are
    // read, so it may name a template declared later in the file.
    member.type = XMemberType::Template;
    for (const PrimitiveName& primitive : kPrimitives) {
      if (SameWord(type, primitive.name)) member.type = primitive.type;
    }
    if (member.type == XMemberType::Template) member.templateName = type;
    const XToken& name = lexer_.Peek();
    // The member name is optional, and an integer token is taken as a name too.
    if (name.kind == XTokenKind::Name || name.kind == XTokenKind::Integer) member.name = lexer_.Take().text;
    // Only arrays take dimensions; "array DWORD m[4][n];" gives two, whose sizes multiply in
    // ParseMember.
    while (array && Ok() && lexer_.Peek().kind == XTokenKind::OBracket) {
      lexer_.Take();
      XToken size = lexer_.Take();
      XDimension dimension;
      if (size.kind == XTokenKind::Integer) {
        // A fixed size is kept here; a named size is resolved per object against an earlier
        // integer member.
        dimension.count = size.integer;
      } else if (size.kind == XTokenKind::Name) {
        dimension.member = std::move(size.text);
      } else {
        Fail(XFileError::Syntax, "an array dimension expected");
        return;
      }
      member.dimensions.push_back(std::move(dimension));
      if (!Expect(XTokenKind::CBracket, "']'")) return;
    }
    // "array DWORD m;" with no bracket is refused.
    if (array && member.dimensions.empty()) {
      Fail(XFileError::Syntax, "an array without a dimension");
      return;
    }
    // The member is kept only when its ';' follows.
    if (Expect(XTokenKind::Semicolon, "';'")) declared.members.push_back(std::move(member));
  }

  // [...] (any children) or [Name <GUID>, ...] (children of those templates only).
  void ParseRestrictions(XTemplate& declared) {
    // "[...]" must be exactly three Dot tokens and a ']'.
    if (lexer_.Peek().kind == XTokenKind::Dot) {
      for (int dots = 0; dots < 3; ++dots) {
        if (!Expect(XTokenKind::Dot, "'...'")) return;
      }
      declared.children = XTemplateChildren::Any;
      Expect(XTokenKind::CBracket, "']'");
      return;
    }
    // GUIDs after the listed names are read and dropped, so children are later checked by name
    // only.
    declared.children = XTemplateChildren::Listed;
    while (Ok()) {
      XToken name = lexer_.Take();
      if (name.kind != XTokenKind::Name) {
        Fail(name.kind == XTokenKind::End ? XFileError::Truncated : XFileError::Syntax,
             "a template name expected in a restriction");
        return;
      }
      declared.allowed.push_back(std::move(name.text));
      if (lexer_.Peek().kind == XTokenKind::Guid) lexer_.Take();
      if (lexer_.Peek().kind == XTokenKind::Comma) {
        lexer_.Take();
        continue;
      }
      Expect(XTokenKind::CBracket, "']'");
      return;
    }
  }

  // ---- data objects: Template [name] [<GUID>] { values children }

  // Reads the object after its template's name into `object`; false when it was skipped (an
  // unknown template) or failed.
  bool ParseDataObject(const std::string& templateName, XObject& object, int depth) {
    // Objects nested beyond kMaxXNesting fail; child objects come here with depth + 1.
    if (depth > kMaxXNesting) return Fail(XFileError::TooLarge, "data objects nested too deeply");
    const XToken& name = lexer_.Peek();
    if (name.kind == XTokenKind::Name || name.kind == XTokenKind::Integer) object.name_ = lexer_.Take().text;
    if (lexer_.Peek().kind == XTokenKind::Guid) {
      object.hasGuid_ = true;
      object.guid_ = lexer_.Take().guid;
    }
    // The '{' is taken before the template is looked up so that SkipToClosingBrace starts with one
    // brace open.
    if (!Expect(XTokenKind::OBrace, "'{'")) return false;
    const XTemplate* type = FindTemplate(templateName);
    // An unknown template is not an error: its body is skipped and the caller drops the object.
    if (type == nullptr) {
      SkipToClosingBrace();
      return false;
    }
    object.templateName_ = type->name;
    object.type_ = type->guid;
    // Member nesting starts again at 1, counted apart from the nesting of objects.
    if (!ParseMembers(*type, object.data_, 1)) return false;
    // Values still left in the current list cannot belong to children; a list "1,2,3" read for a
    // two-value template leaves one and fails here.
    if (listAt_ < list_.integers.size() + list_.reals.size()) {
      return Fail(XFileError::Mismatch, "more values than template " + type->name + " holds");
    }
    return ParseChildren(*type, object, depth);
  }

  // Skips an object of a template this file does not know, with everything inside it.
  void SkipToClosingBrace() {
    // Counts braces from the one already taken; a nested '{' opens and a '}' closes, and End is
    // Truncated.
    for (std::size_t open = 1; open > 0 && Ok();) {
      const XTokenKind kind = lexer_.Take().kind;
      if (kind == XTokenKind::OBrace) ++open;
      if (kind == XTokenKind::CBrace) --open;
      if (kind == XTokenKind::End) Fail(XFileError::Truncated, "an unclosed brace");
    }
  }

  bool ParseChildren(const XTemplate& type, XObject& object, int depth) {
    while (Ok()) {
      SkipSeparators();
      const XToken& token = lexer_.Peek();
      if (token.kind == XTokenKind::CBrace) {
        lexer_.Take();
        return true;
      }
      // An empty list, as a binary body may write, stands for nothing and is passed over.
      if ((token.kind == XTokenKind::IntegerList && token.integers.empty()) ||
          (token.kind == XTokenKind::FloatList && token.reals.empty())) {
        lexer_.Take();  // an empty list after the values holds nothing
        continue;
      }
      if (token.kind == XTokenKind::End) return Fail(XFileError::Truncated, "an unclosed brace");
      // After the values, only a '{' or a template name may follow; any other token is a value the
      // template has no room for.
      if (token.kind != XTokenKind::OBrace && token.kind != XTokenKind::Name) {
        return Fail(XFileError::Mismatch, "more values than template " + type.name + " holds");
      }
      // A template with no restriction list takes no children.
      if (type.children == XTemplateChildren::None) {
        return Fail(XFileError::Mismatch, "a child in an object of template " + type.name);
      }
      XObject child;
      // References are accepted under any restriction; only data objects are checked against the
      // allowed names.
      if (token.kind == XTokenKind::OBrace) {
        lexer_.Take();
        if (!ParseReference(child)) return false;
        object.children_.push_back(std::move(child));
        continue;
      }
      const std::string childType = lexer_.Take().text;
      // Only children of known templates are checked, with case-sensitive names; an unknown one is
      // skipped later by ParseDataObject instead of being refused.
      if (type.children == XTemplateChildren::Listed && FindTemplate(childType) != nullptr &&
          std::find(type.allowed.begin(), type.allowed.end(), childType) == type.allowed.end()) {
        return Fail(XFileError::Mismatch, "a " + childType + " in an object of template " + type.name);
      }
      if (ParseDataObject(childType, child, depth + 1)) object.children_.push_back(std::move(child));
    }
    // Reached only after a failure has stopped the loop.
    return false;
  }

  // { name }, { name <GUID> } or { <GUID> }, after its '{'.
  bool ParseReference(XObject& reference) {
    reference.reference_ = true;
    const XToken& name = lexer_.Peek();
    if (name.kind == XTokenKind::Name || name.kind == XTokenKind::Integer)
      reference.name_ = lexer_.Take().text;
    if (lexer_.Peek().kind == XTokenKind::Guid) {
      reference.hasGuid_ = true;
      reference.guid_ = lexer_.Take().guid;
    }
    // "{ }" names nothing and is refused.
    if (reference.name_.empty() && !reference.hasGuid_) {
      return Fail(XFileError::Syntax, "a reference without a name or GUID");
    }
    return Expect(XTokenKind::CBrace, "'}' closing a reference");
  }

  // ---- member values

  bool ParseMembers(const XTemplate& type, XDataBlock& block, int depth) {
    // Nested template members come here with depth + 1.
    if (depth > kMaxXNesting) return Fail(XFileError::TooLarge, "templates nested too deeply");
    // Each template's values take at least a byte of the file, so a file holds no more of them
    // than it has bytes: arrays of arrays of empty templates stop here, not after billions of steps.
    if (++instances_ > instanceBudget_)
      return Fail(XFileError::TooLarge, "more template values than the file holds");
    // The map is local to each template instance, so a dimension can name only an earlier integer
    // member of the same template: in MeshFace, nFaceVertexIndices 3 sizes faceVertexIndices to 3.
    std::map<std::string, uint32_t, std::less<>> named;  // integer members, for array dimensions
    for (const XMember& member : type.members) {
      if (!ParseMember(member, block, named, depth)) return false;
    }
    return true;
  }

  bool ParseMember(const XMember& member, XDataBlock& block,
                   std::map<std::string, uint32_t, std::less<>>& named, int depth) {
    // The element count is the product of all dimensions, 1 for a plain member.
    uint64_t count = 1;
    for (const XDimension& dimension : member.dimensions) {
      uint64_t size = dimension.count;
      if (!dimension.member.empty()) {
        auto found = named.find(dimension.member);
        if (found == named.end()) {
          return Fail(XFileError::Syntax, "an array dimension naming no earlier member: " + dimension.member);
        }
        size = found->second;
      }
      // For dimensions [n][16] with n = 4, count goes 4 then 64. Checking after each
      // multiplication keeps count no larger than the file, so with 32-bit factors the product
      // cannot overflow.
      count *= size;
      // Every value takes at least a byte of the file (or an element of a list already read).
      if (count > lexer_.BytesLeft() + ListLeft()) {
        return Fail(XFileError::TooLarge, "an array of " + std::to_string(count) + " larger than the file");
      }
    }
    const XTemplate* nested = nullptr;
    // Resolved for each value read, using the templates known at that point.
    if (member.type == XMemberType::Template) {
      nested = FindTemplate(member.templateName);
      if (nested == nullptr)
        return Fail(XFileError::Mismatch, "a member of unknown template " + member.templateName);
    }
    for (uint64_t i = 0; i < count; ++i) {
      if (nested) {
        if (!ParseMembers(*nested, block, depth + 1)) return false;
      } else if (member.type == XMemberType::String) {
        if (!NextString(block)) return false;
      } else {
        uint32_t integer = 0;
        if (!NextNumber(member.type, block, integer)) return false;
        // Only named scalar integer members are recorded, as sizes for later arrays; a repeated
        // name keeps its last value.
        if (member.dimensions.empty() && !IsFloatType(member.type) && !member.name.empty()) {
          named[member.name] = integer;
        }
      }
    }
    return true;
  }

  std::size_t ListLeft() const { return list_.integers.size() + list_.reals.size() - listAt_; }

  // The next number of the values, from the list being read or the next token, separators before
  // it skipped. An integer may stand for a float; a float for an integer is a mismatch.
  bool NextNumber(XMemberType type, XDataBlock& block, uint32_t& integer) {
    // An empty list taken here leaves ListLeft at 0, so the loop reads the next token.
    while (ListLeft() == 0) {
      SkipSeparators();
      const XToken& token = lexer_.Peek();
      if (token.kind == XTokenKind::IntegerList || token.kind == XTokenKind::FloatList) {
        // The list replaces the one just used up; its values are then handed out one per call.
        list_ = lexer_.Take();
        listAt_ = 0;
        continue;
      }
      if (token.kind == XTokenKind::Integer) {
        return AddNumber(type, block, lexer_.Take().integer, nullptr, integer);
      }
      if (token.kind == XTokenKind::Float) {
        const double real = lexer_.Take().real;
        return AddNumber(type, block, 0, &real, integer);
      }
      return Fail(token.kind == XTokenKind::End ? XFileError::Truncated : XFileError::Mismatch,
                  "a number expected");
    }
    const std::size_t at = listAt_++;
    // A list holds either integers or reals; a non-empty integer list is an integer list.
    if (!list_.integers.empty()) return AddNumber(type, block, list_.integers[at], nullptr, integer);
    return AddNumber(type, block, 0, &list_.reals[at], integer);
  }

  bool AddNumber(XMemberType type, XDataBlock& block, uint32_t value, const double* real, uint32_t& integer) {
    if (IsFloatType(type)) {
      // An integer stands for a float as a signed 32-bit value: 0xFFFFFFFF gives -1.0f. Doubles
      // are narrowed to float.
      block.AddFloat(real ? static_cast<float>(*real) : static_cast<float>(static_cast<int32_t>(value)));
      return true;
    }
    // A float where an integer belongs is refused, not truncated.
    if (real) return Fail(XFileError::Mismatch, "a float where an integer belongs");
    // Signed types keep their 32-bit pattern; the value also goes back to ParseMember for array
    // sizes.
    integer = value;
    block.AddInteger(value);
    return true;
  }

  bool NextString(XDataBlock& block) {
    // A string cannot come from the middle of a number list.
    if (ListLeft() != 0) return Fail(XFileError::Mismatch, "a number where a string belongs");
    SkipSeparators();
    XToken token = lexer_.Take();
    if (token.kind != XTokenKind::String) {
      return Fail(token.kind == XTokenKind::End ? XFileError::Truncated : XFileError::Mismatch,
                  "a string expected");
    }
    block.AddString(std::move(token.text));
    return true;
  }

  XLexer& lexer_;
  const XTemplateSet* base_;
  XTemplateSet declared_;
  // Persists across members and objects until its values are used up.
  XToken list_;  // the integer or float list values are being taken from
  std::size_t listAt_ = 0;
  // Counted across the whole file, not per object.
  std::size_t instances_ = 0;
  std::size_t instanceBudget_;
  XFileError error_ = XFileError::None;
  std::string errorText_;
};

XFileError XFile::Parse(std::string_view bytes, XFile& out, std::string* why) {
  // out is cleared first, so on any failure it holds an empty XFile; the result is built in a
  // local and moved in only on success.
  out = XFile{};
  XFile file;
  XFileError error = ReadXHeader(bytes, file.format_, file.floatBits_);
  if (error != XFileError::None) {
    // A header error gives only the error's text, with no offset.
    if (why) *why = XFileErrorText(error);
    return error;
  }
  std::string inflated;
  std::string_view body = bytes.substr(kHeaderBytes);
  const bool compressed =
      file.format_ == XFileFormat::CompressedText || file.format_ == XFileFormat::CompressedBinary;
  if (compressed) {
    error = InflateXBody(body, inflated, why);
    // InflateXBody has set why itself.
    if (error != XFileError::None) return error;
    // The lexer reads from inflated, which stays alive until the end of this function.
    body = inflated;
  }
  const bool binary = file.format_ == XFileFormat::Binary || file.format_ == XFileFormat::CompressedBinary;
  XLexer lexer(body, binary, file.floatBits_);
  XFileParser parser(lexer, &StandardXTemplates());
  error = parser.ParseFile(file.objects_);
  if (error != XFileError::None) {
    if (why) *why = parser.ErrorText();
    return error;
  }
  out = std::move(file);
  return XFileError::None;
}

bool ReadXTemplates(std::string_view file, XTemplateSet& set, std::string* why) {
  XFileFormat format;
  int floatBits;
  // Only text bodies are read as template files.
  if (ReadXHeader(file, format, floatBits) != XFileError::None || format != XFileFormat::Text) return false;
  XLexer lexer(file.substr(kHeaderBytes), false, floatBits);
  // Templates already in the set are visible while parsing; new ones are added only after the
  // whole file is read, so a failing file leaves the set as it was.
  XFileParser parser(lexer, &set);
  // Data objects in a template file are parsed and then dropped.
  std::vector<XObject> objects;
  if (parser.ParseFile(objects) != XFileError::None) {
    if (why) *why = parser.ErrorText();
    return false;
  }
  set.AddAll(parser.Declared());
  return true;
}

}  // namespace qm
