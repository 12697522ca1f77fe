// The parser's statement and value-command tables made from the embedded command set, and the
// look-ups the compilers and the runtime error report make in them. Reading a command-set text
// is command_set_text.cpp's.
#include "compiler/command_database.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "compiler/built_in_commands.h"  // generated from the command-set text at build time

// The command-set text, embedded in the executable at build time.
extern "C" const unsigned char qm_command_set_database[];
extern "C" const unsigned long long qm_command_set_database_size;

namespace qm {
namespace {

// The twelve block keywords: name, index of the closing keyword (-1: opens no block), whether
// it closes a block, whether its command takes a jump operand, whether it is a marker keyword.
struct BlockKeywordRow {
  const char* name;
  int32_t closedBy;
  bool closesBlock;
  bool jumpOperand;
  bool marker;
};
constexpr BlockKeywordRow kBlockKeywordRows[kBlockKeywordCount] = {
    {"if", 2, false, true, false},       {"else", -1, false, true, false},  {"endif", -1, true, false, true},
    {"do", 5, false, true, true},        {"exit", -1, false, true, false},  {"loop", -1, true, true, false},
    {"for", 7, false, true, false},      {"next", -1, true, true, false},   {"while", 9, false, true, false},
    {"endwhile", -1, true, true, false}, {"repeat", 11, false, true, true}, {"until", -1, true, true, false},
};

// The id of the last statement with this name, 0 when there is none.
int32_t LookUpBlockKeywordId(const ParserDatabase& database, std::string_view name) {
  if (database.builtIn) {  // the name index made with the executable knows the entries of a name
    const BuiltInCommandIndex& index = kBuiltInCommandIndex;
    const int32_t found = index.statementNames.Find(name);
    if (found < 0) return 0;
    const int32_t end = index.statementRuns[static_cast<std::size_t>(found) + 1];
    return database
        .statements[static_cast<std::size_t>(index.statementEntries[static_cast<std::size_t>(end - 1)])]
        .id;
  }
  int32_t id = 0;
  for (const StatementEntry& statement : database.statements) {
    if (statement.name == name) id = statement.id;
  }
  return id;
}

}  // namespace

std::string_view LoadCommandSetResource(int32_t resourceId) {
  if (resourceId != kCommandSetResourceId) return {};
  return {reinterpret_cast<const char*>(qm_command_set_database),
          static_cast<std::size_t>(qm_command_set_database_size)};
}

DatabaseBuildResult CreateParserDatabase(ParserDatabase& database, int32_t resourceId) {
  if (resourceId != kCommandSetResourceId) return CreateParserDatabaseFromText(database, {});  // no such text
  // The rows of the embedded text, parsed when the executable was built: filled through the same
  // appends (and capacities) as a text read now, as views of the constant rows.
  database.statements.clear();
  database.valueCommands.clear();
  database.texts.reset();
  database.firstArrayReadIndex = -1;
  database.statements.reserve(std::size(kBuiltInStatements));
  database.valueCommands.reserve(std::size(kBuiltInValueCommands));
  for (const BuiltInCommandRow& row : kBuiltInStatements) {
    AddLastingStatementEntry(database, row.Name(), row.id, row.Signature());
  }
  for (const BuiltInCommandRow& row : kBuiltInValueCommands) {
    AddLastingValueCommandEntry(database, row.Name(), row.id, row.Signature());
  }
  database.builtIn = true;
  return {true, {}};
}

const BuiltInCommandIndex& BuiltInCommandNameIndex() { return kBuiltInCommandIndex; }

void BuildBlockKeywordTable(ParserDatabase& database) {
  for (int32_t index = 0; index < kBlockKeywordCount; ++index) {
    const BlockKeywordRow& row = kBlockKeywordRows[index];
    database.blockKeywords[index] = {row.name,        LookUpBlockKeywordId(database, row.name),
                                     row.closedBy,    row.closesBlock,
                                     row.jumpOperand, row.marker};
  }
  // Only ids between the smallest and the largest keyword id are looked for.
  int32_t lowest = INT32_MAX, highest = 0;
  for (const BlockKeyword& keyword : database.blockKeywords) {
    if (keyword.commandId == 0) continue;
    lowest = std::min(lowest, keyword.commandId);
    highest = std::max(highest, keyword.commandId);
  }
  for (StatementEntry& statement : database.statements) {
    statement.blockKeyword = statement.id >= lowest && statement.id <= highest &&
                             FindBlockKeywordByCommandId(database, statement.id) >= 0;
  }
}

int32_t FindBlockKeywordByCommandId(const ParserDatabase& database, int32_t id) {
  if (id == 0) return -1;
  for (int32_t index = 0; index < kBlockKeywordCount; ++index) {
    if (database.blockKeywords[index].commandId == id) return index;
  }
  return -1;
}

int32_t FindCommandNameById(const ParserDatabase& database, int32_t id, std::string& name) {
  if (id != 0) {
    for (int32_t index = 0; index < database.StatementCount(); ++index) {
      if (database.statements[index].id == id) {
        name = database.statements[index].name;
        return index;
      }
    }
  }
  return database.StatementCount();
}

char GetCommandSignatureLetter(const ParserDatabase& database, int32_t index, int32_t position) {
  if (index < 0 || index >= database.StatementCount() || position < 0) return 0;
  const std::string_view signature = database.statements[index].signature;
  return static_cast<std::size_t>(position) < signature.size() ? signature[static_cast<std::size_t>(position)]
                                                               : 0;
}

}  // namespace qm
