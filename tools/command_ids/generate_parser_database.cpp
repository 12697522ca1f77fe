// generate_parser_database: writes the parser's command tables, read from the command-set text by
// the compiler's own reader, as constant rows the executable starts with instead of reading the
// text at every compile, and the name index of those tables (compiler/built_in_command_index.h)
// that the compilers would otherwise build at every start.
//
//   generate_parser_database resources/commands.txt build/generated/compiler/built_in_commands.h
//
// A text the reader refuses stops the generator with its message and a non-zero exit, which fails
// the build.
#include <algorithm>
#include <cstddef>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/command_database.h"
#include "compiler/symbol_tables.h"
#include "tools/generator_main.h"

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

// Every name and signature of the tables, each text once, as one run of characters: the rows and
// the name index hold offsets into it instead of pointers, so the loader has no relocations to
// write into them at start.
class TextBlob {
 public:
  // The row initialiser of the text: its offset in the blob and its length.
  std::string Add(const std::string& text) {
    const auto [at, added] = offsets_.emplace(text, static_cast<uint32_t>(blob_.size()));
    if (added) blob_ += text;
    return "{" + std::to_string(at->second) + ", " + std::to_string(text.size()) + "}";
  }

  void Write(std::ostream& out, const char* name) const {
    out << "inline constexpr char " << name << "[] =";
    for (std::size_t at = 0; at < blob_.size(); at += 96) out << "\n    " << Quoted(blob_.substr(at, 96));
    out << ";\n\n";
  }

 private:
  std::string blob_;
  std::map<std::string, uint32_t> offsets_;
};

template <typename Entries>
std::string RowsText(TextBlob& blob, const char* tableName, const Entries& entries) {
  std::ostringstream out;
  out << "inline constexpr BuiltInCommandRow " << tableName << "[] = {\n";
  for (const auto& entry : entries) {
    out << "    {" << blob.Add(std::string(entry.name)) << ", " << blob.Add(std::string(entry.signature))
        << ", " << entry.id << "},\n";
  }
  out << "};\n\n";
  return out.str();
}

// Names in the order they first appear, each with the indexes of its entries in database order.
struct NamedEntries {
  std::vector<std::string> names;
  std::vector<std::vector<int32_t>> entries;
};

template <typename Entries>
NamedEntries GroupByName(const Entries& table) {
  NamedEntries grouped;
  std::map<std::string, std::size_t> indexOf;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto [at, added] = indexOf.emplace(std::string(table[i].name), grouped.names.size());
    if (added) {
      grouped.names.emplace_back(table[i].name);
      grouped.entries.emplace_back();
    }
    grouped.entries[at->second].push_back(static_cast<int32_t>(i));
  }
  return grouped;
}

int32_t WordCountOf(std::string_view name) {
  return static_cast<int32_t>(std::count(name.begin(), name.end(), ' ')) + 1;
}

// The slots of an open-addressing table over the names, at most half full: the index a look-up
// probes from the name's hash on, one slot after another.
std::vector<int32_t> SlotsOf(const std::vector<std::string>& names) {
  std::size_t size = 16;
  while (size < names.size() * 2) size *= 2;
  std::vector<int32_t> slots(size, -1);
  for (std::size_t n = 0; n < names.size(); ++n) {
    std::size_t slot = qm::NameKeyHash{}(names[n]) & (size - 1);
    while (slots[slot] >= 0) slot = (slot + 1) & (size - 1);
    slots[slot] = static_cast<int32_t>(n);
  }
  return slots;
}

template <typename Values>
void WriteArray(std::ostream& out, const char* type, const std::string& name, const Values& values) {
  out << "inline constexpr " << type << " " << name << "[] = {";
  std::size_t column = 0;
  for (const auto& value : values) {
    out << (column++ % 16 == 0 ? "\n    " : " ") << value << ",";
  }
  out << "\n};\n";
}

void WriteNames(std::ostream& out, TextBlob& blob, const std::string& name,
                const std::vector<std::string>& names) {
  out << "inline constexpr BuiltInText " << name << "[] = {";
  std::size_t column = 0;
  for (const std::string& text : names) out << (column++ % 8 == 0 ? "\n    " : " ") << blob.Add(text) << ",";
  out << "\n};\n";
  WriteArray(out, "int16_t", name + "Slots", SlotsOf(names));
}

// The names of one table, their slots, and their entries as runs of one array.
void WriteNamedEntries(std::ostream& out, TextBlob& blob, const std::string& prefix,
                       const NamedEntries& grouped) {
  WriteNames(out, blob, prefix + "Names", grouped.names);
  std::vector<int32_t> runs{0}, entries;
  for (const std::vector<int32_t>& list : grouped.entries) {
    entries.insert(entries.end(), list.begin(), list.end());
    runs.push_back(static_cast<int32_t>(entries.size()));
  }
  WriteArray(out, "int32_t", prefix + "Runs", runs);
  WriteArray(out, "int32_t", prefix + "Entries", entries);
  out << "\n";
}

void WriteIndex(std::ostream& out, TextBlob& blob, const qm::ParserDatabase& database) {
  const NamedEntries statements = GroupByName(database.statements);
  const NamedEntries values = GroupByName(database.valueCommands);
  std::vector<std::string> firstWords;
  std::vector<int32_t> longestByFirstWord;
  int32_t longest = 0;
  for (const std::string& name : statements.names) {
    const int32_t words = WordCountOf(name);
    longest = std::max(longest, words);
    const std::string firstWord = name.substr(0, name.find(' '));
    const auto at = std::find(firstWords.begin(), firstWords.end(), firstWord);
    if (at == firstWords.end()) {
      firstWords.push_back(firstWord);
      longestByFirstWord.push_back(words);
    } else {
      int32_t& most = longestByFirstWord[static_cast<std::size_t>(at - firstWords.begin())];
      most = std::max(most, words);
    }
  }
  out << "namespace built_in_index {\n\n";
  WriteNamedEntries(out, blob, "kStatement", statements);
  WriteNamedEntries(out, blob, "kValue", values);
  WriteNames(out, blob, "kFirstWord", firstWords);
  WriteArray(out, "int32_t", "kLongestByFirstWord", longestByFirstWord);
  out << "\n}  // namespace built_in_index\n\n"
         "inline constexpr BuiltInCommandIndex kBuiltInCommandIndex{\n"
         "    {built_in_index::kStatementNamesSlots, built_in_index::kStatementNames, kBuiltInCommandText},\n"
         "    built_in_index::kStatementRuns,\n"
         "    built_in_index::kStatementEntries,\n"
         "    {built_in_index::kValueNamesSlots, built_in_index::kValueNames, kBuiltInCommandText},\n"
         "    built_in_index::kValueRuns,\n"
         "    built_in_index::kValueEntries,\n"
         "    {built_in_index::kFirstWordSlots, built_in_index::kFirstWord, kBuiltInCommandText},\n"
         "    built_in_index::kLongestByFirstWord,\n"
         "    "
      << longest << "};\n\n";
}

std::string HeaderText(const qm::ParserDatabase& database) {
  // The rows and the index are made first: the blob they point into is written ahead of them.
  TextBlob blob;
  const std::string statements = RowsText(blob, "kBuiltInStatements", database.statements);
  const std::string values = RowsText(blob, "kBuiltInValueCommands", database.valueCommands);
  std::ostringstream index;
  WriteIndex(index, blob, database);

  std::ostringstream out;
  out << "// Generated from resources/commands.txt by tools/command_ids/generate_parser_database.cpp;\n"
         "// edit those, not this file. The parser's two command tables as the command-set reader\n"
         "// makes them from the text: names lower case (value commands without their \"[\"), signatures\n"
         "// lower case without blanks, in the text's order. Every text is a BuiltInText into\n"
         "// kBuiltInCommandText.\n"
         "#pragma once\n"
         "#include <cstdint>\n"
         "#include <string_view>\n\n"
         "#include \"compiler/built_in_command_index.h\"\n\n"
         "namespace qm {\n\n";
  blob.Write(out, "kBuiltInCommandText");
  out << "struct BuiltInCommandRow {\n"
         "  BuiltInText name;\n"
         "  BuiltInText signature;\n"
         "  int32_t id;\n\n"
         "  std::string_view Name() const { return name.In(kBuiltInCommandText); }\n"
         "  std::string_view Signature() const { return signature.In(kBuiltInCommandText); }\n"
         "};\n\n"
      << statements << values << index.str() << "}  // namespace qm\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  return qm::tools::RunGenerator(
      argc, argv, "generate_parser_database", "COMMANDS.TXT OUTPUT.H", [](const std::string& text) {
        qm::ParserDatabase database;
        if (const qm::DatabaseBuildResult built = qm::CreateParserDatabaseFromText(database, text); !built) {
          throw std::runtime_error(built.error);
        }
        return HeaderText(database);
      });
}
