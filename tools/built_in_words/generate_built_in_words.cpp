// generate_built_in_words: writes the shipped English words, read by the runtime's own word reader
// (runtime/word_tables.cpp), as constant tables the executable carries instead of reading the text
// at every start.
//
//   generate_built_in_words resources/lang/ENGLISH/WORDS.TXT build/generated/runtime/built_in_words.h
#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/word_tables.h"
#include "tools/generator_main.h"

namespace {

// A C++ string literal of the bytes: printable ASCII as it is, every other byte (and the quote,
// the backslash and "?") as a three-digit octal escape, which never runs into the next character.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    }
  }
  return out + "\"";
}

// "GENERAL" as "General".
std::string CamelCase(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 1; i < out.size(); ++i)
    out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
  return out;
}

// The words of a section as one run of characters and the offsets where each word starts (and,
// last, where the run ends): no pointers, so the loader has nothing to relocate in them at start.
void WriteSection(std::ostream& out, const std::string& name, const std::vector<std::string>& words) {
  std::string characters;
  std::vector<std::size_t> starts{0};
  for (const std::string& word : words) {
    characters += word;
    starts.push_back(characters.size());
  }
  out << "inline constexpr char " << name << "Text[] =";
  for (std::size_t at = 0; at < characters.size(); at += 64)
    out << "\n    " << Quoted(characters.substr(at, 64));
  if (characters.empty()) out << " \"\"";
  out << ";\ninline constexpr uint32_t " << name << "Starts[] = {";
  for (std::size_t k = 0; k < starts.size(); ++k) out << (k % 16 == 0 ? "\n    " : " ") << starts[k] << ",";
  out << "\n};\ninline constexpr BuiltInWordList " << name << "{" << name << "Text, " << name
      << "Starts};\n\n";
}

std::string HeaderText(const qm::WordTables& tables, int highestErrorsKey) {
  std::ostringstream out;
  out << "// Generated from resources/lang/ENGLISH/WORDS.TXT by\n"
         "// tools/built_in_words/generate_built_in_words.cpp; edit those, not this file. The built-in\n"
         "// English words as the word reader finds them, one table per section, key by key (\"\" where a\n"
         "// key has no word).\n"
         "#pragma once\n"
         "#include <cstddef>\n"
         "#include <cstdint>\n"
         "#include <span>\n"
         "#include <string_view>\n\n"
         "namespace qm {\n\n"
         "// The words of one section: word k is characters[starts[k] .. starts[k + 1]).\n"
         "struct BuiltInWordList {\n"
         "  const char* characters;\n"
         "  std::span<const uint32_t> starts;\n\n"
         "  std::size_t size() const { return starts.size() - 1; }\n"
         "  std::string_view operator[](std::size_t k) const {\n"
         "    return {characters + starts[k], starts[k + 1] - starts[k]};\n"
         "  }\n"
         "};\n\n";
  for (const qm::WordSectionInfo& info : qm::kWordSections) {
    WriteSection(out, "kBuiltIn" + CamelCase(info.name) + "Words",
                 tables[static_cast<std::size_t>(info.section)]);
  }
  out << "// The highest key of the errors section that has a word.\n"
         "inline constexpr int kBuiltInHighestErrorsKey = "
      << highestErrorsKey << ";\n\n}  // namespace qm\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  return qm::tools::RunGenerator(argc, argv, "generate_built_in_words", "WORDS.TXT OUTPUT.H",
                                 [](const std::string& text) {
                                   qm::WordTables tables;
                                   const int highestErrorsKey = qm::ReadWords(text, tables);
                                   return HeaderText(tables, highestErrorsKey);
                                 });
}
