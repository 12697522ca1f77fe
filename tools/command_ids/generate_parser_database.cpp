// generate_parser_database: writes the parser's command tables, read from the command-set text by
// the compiler's own reader, as constant rows the executable starts with instead of reading the
// text at every compile.
//
//   generate_parser_database resources/commands.txt build/generated/compiler/built_in_commands.h
//
// A text the reader refuses stops the generator with its message and a non-zero exit, which fails
// the build.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "compiler/command_database.h"

namespace {

// A C++ string literal of the text.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

template <typename Entries>
void WriteRows(std::ostream& out, const char* tableName, const Entries& entries) {
  out << "inline constexpr BuiltInCommandRow " << tableName << "[] = {\n";
  for (const auto& entry : entries) {
    out << "    {" << Quoted(entry.name) << ", " << Quoted(entry.signature) << ", " << entry.id << "},\n";
  }
  out << "};\n\n";
}

std::string HeaderText(const qm::ParserDatabase& database) {
  std::ostringstream out;
  out << "// Generated from resources/commands.txt by tools/command_ids/generate_parser_database.cpp;\n"
         "// edit those, not this file. The parser's two command tables as the command-set reader\n"
         "// makes them from the text: names lower case (value commands without their \"[\"), signatures\n"
         "// lower case without blanks, in the text's order.\n"
         "#pragma once\n"
         "#include <cstdint>\n"
         "#include <string_view>\n\n"
         "namespace qm {\n\n"
         "struct BuiltInCommandRow {\n"
         "  std::string_view name;\n"
         "  std::string_view signature;\n"
         "  int32_t id;\n"
         "};\n\n";
  WriteRows(out, "kBuiltInStatements", database.statements);
  WriteRows(out, "kBuiltInValueCommands", database.valueCommands);
  out << "}  // namespace qm\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: generate_parser_database COMMANDS.TXT OUTPUT.H\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::ostringstream text;
    text << in.rdbuf();
    qm::ParserDatabase database;
    if (const qm::DatabaseBuildResult built = qm::CreateParserDatabaseFromText(database, text.str());
        !built) {
      throw std::runtime_error(built.error);
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << HeaderText(database);
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "generate_parser_database: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
