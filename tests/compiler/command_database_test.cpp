// The command-set database: the embedded vocabulary's layout, the text format's rules and
// failures, and the look-ups the compilers and the runtime error report make.
#include "compiler/command_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "compiler/compile_context.h"

namespace qm {
namespace {

// A group of the vocabulary as resources/commands.txt lists it: a title line, then its rows.
struct CommandGroup {
  std::string title;
  std::vector<std::string> names;  // lower case; a value command's name ends in "["
  // ids[i] belongs to names[i].
  std::vector<int32_t> ids;
};

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The groups of resources/commands.txt, the text the executables embed, read here from the source
// tree: the database built from the embedded copy must hold its rows in its order.
const std::vector<CommandGroup>& Groups() {
  // Read once per test binary. A missing file or a malformed row fails whichever test first calls
  // this, through EXPECT, rather than aborting.
  static const std::vector<CommandGroup> groups = [] {
    std::vector<CommandGroup> read;
    std::ifstream file(std::string(QM_SOURCE_DIR) + "/resources/commands.txt");
    EXPECT_TRUE(file.is_open());
    std::string line;
    while (std::getline(file, line)) {
      // Lines may end in CR LF; the CR is stripped so both line endings read alike.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      // A line starting with ';' is a title: the text after its first two characters opens a new
      // group. The file header and a bare ';' open none.
      if (line[0] == ';') {
        const std::string title = line.size() > 2 ? line.substr(2) : std::string();
        if (!title.empty() && title.rfind("Command Set Database", 0) != 0) read.push_back({title, {}, {}});
        continue;
      }
      // A row is name%id%signature. The name runs up to the first '%', and the id lies between it
      // and the second; the signature is not kept here.
      const std::size_t idAt = line.find('%');
      const std::size_t signatureAt = idAt == std::string::npos ? idAt : line.find('%', idAt + 1);
      // A row before any title, or one without a second '%', is reported and skipped.
      const bool wellFormed = !read.empty() && signatureAt != std::string::npos;
      EXPECT_TRUE(wellFormed) << line;
      if (!wellFormed) continue;
      // Names are lowered to match how the database stores them.
      read.back().names.push_back(Lowered(line.substr(0, idAt)));
      read.back().ids.push_back(std::stoi(line.substr(idAt + 1, signatureAt - idAt - 1)));
    }
    return read;
  }();
  return groups;
}

const ParserDatabase& EmbeddedDatabase() {
  // Built once. BuildBlockKeywordTable runs here because the block-keyword fields the tests check
  // are filled only by it.
  static const ParserDatabase database = [] {
    ParserDatabase built;
    const DatabaseBuildResult result = CreateParserDatabase(built);
    EXPECT_TRUE(result.ok) << result.error;
    BuildBlockKeywordTable(built);
    return built;
  }();
  return database;
}

// The name and id of one expected row of a table, and the title of its group.
struct ExpectedRow {
  std::string name;
  int32_t id;
  const std::string* group;
};

void ExpectedRows(std::vector<ExpectedRow>& statements, std::vector<ExpectedRow>& values) {
  for (const CommandGroup& group : Groups()) {
    for (std::size_t i = 0; i < group.names.size(); ++i) {
      const std::string& name = group.names[i];
      // In the file, value commands end in "["; the database stores them without it, in a table of
      // their own.
      const bool value = name.back() == '[';
      const std::string stored = value ? name.substr(0, name.size() - 1) : name;
      (value ? values : statements).push_back({stored, group.ids[i], &group.title});
    }
  }
}

TEST(CommandDatabase, TheCommandFileHoldsSixteenGroupsAndTheWholeVocabulary) {
  std::size_t total = 0;
  for (const CommandGroup& group : Groups()) {
    EXPECT_FALSE(group.names.empty()) << group.title;
    total += group.names.size();
  }
  // Sixteen titled groups holding 996 rows in all.
  EXPECT_EQ(Groups().size(), 16u);
  EXPECT_EQ(total, 996u);
}

TEST(CommandDatabase, EmbeddedTextHoldsTheWholeVocabulary) {
  const ParserDatabase& database = EmbeddedDatabase();
  // The same 996 rows, split into 582 statements and 414 value commands.
  EXPECT_EQ(database.StatementCount() + database.ValueCommandCount(), 996);
  EXPECT_EQ(database.StatementCount(), 582);
  EXPECT_EQ(database.ValueCommandCount(), 414);
  // Value command 133, "@" with id 661, is the first array read.
  EXPECT_EQ(database.firstArrayReadIndex, 133);
  EXPECT_EQ(database.valueCommands[133].name, "@");
  EXPECT_EQ(database.valueCommands[133].id, 661);
}

TEST(CommandDatabase, RowsFollowTheGroupOrderWithEachNamesRowCount) {
  std::vector<ExpectedRow> statements, values;
  ExpectedRows(statements, values);
  const ParserDatabase& database = EmbeddedDatabase();
  // Sizes are asserted first, so the loops below can index both tables.
  ASSERT_EQ(database.statements.size(), statements.size());
  ASSERT_EQ(database.valueCommands.size(), values.size());
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const StatementEntry& entry = database.statements[i];
    EXPECT_EQ(entry.name, statements[i].name) << "statement " << i << " of " << *statements[i].group;
    EXPECT_EQ(entry.id, statements[i].id) << entry.name;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const ValueCommandEntry& entry = database.valueCommands[i];
    EXPECT_EQ(entry.name, values[i].name) << "value command " << i << " of " << *values[i].group;
    EXPECT_EQ(entry.id, values[i].id) << entry.name;
  }
}

TEST(CommandDatabase, IdsAreUniqueExceptTheCommentStatementsSharedId) {
  const ParserDatabase& database = EmbeddedDatabase();
  std::map<int32_t, std::vector<std::string>> namesById;
  // Value command names get their "[" back, so the failure message shows which table a sharing
  // name came from.
  for (const StatementEntry& entry : database.statements) namesById[entry.id].emplace_back(entry.name);
  for (const ValueCommandEntry& entry : database.valueCommands) {
    namesById[entry.id].push_back(std::string(entry.name) + "[");
  }
  for (const auto& [id, names] : namesById) {
    // Id 246 is the one shared: "position mouse" and "`" are both statements, in that order.
    if (id == 246) {
      EXPECT_EQ(names, (std::vector<std::string>{"position mouse", "`"}));
    } else {
      // When more than one name has the id, front and back show two of them.
      EXPECT_EQ(names.size(), 1u) << "id " << id << " is shared by " << names.front() << " and "
                                  << names.back();
    }
  }
}

// Overloads stand in one run, except the few names with two runs far apart.
TEST(CommandDatabase, OnlyTheKnownNamesHaveTwoRuns) {
  // A run is a stretch of consecutive rows with the same name. A name is counted once more each
  // time it follows a row with a different name.
  auto runsOf = [](const auto& entries) {
    std::map<std::string, int> runs;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i == 0 || entries[i - 1].name != entries[i].name) ++runs[std::string(entries[i].name)];
    }
    std::set<std::string> twice;
    for (const auto& [name, count] : runs) {
      EXPECT_LE(count, 2) << name;
      if (count == 2) twice.insert(name);
    }
    return twice;
  };
  const ParserDatabase& database = EmbeddedDatabase();
  // Six statement names and two value operators come in two separate runs; no name has three.
  EXPECT_EQ(runsOf(database.statements),
            (std::set<std::string>{"cls", "ftp disconnect", "shift matrix down", "shift matrix left",
                                   "shift matrix right", "shift matrix up"}));
  EXPECT_EQ(runsOf(database.valueCommands), (std::set<std::string>{"<", ">"}));
}

// The value-command row of an id, or nullptr.
const ValueCommandEntry* ValueCommandById(int32_t id) {
  const auto& values = EmbeddedDatabase().valueCommands;
  auto found = std::find_if(values.begin(), values.end(),
                            [id](const ValueCommandEntry& entry) { return entry.id == id; });
  // Returns the first row with this id.
  return found == values.end() ? nullptr : &*found;
}

// Index of the first value-command row with this name and signature, or -1.
int ValueCommandIndex(const std::string& name, const std::string& signature) {
  const auto& values = EmbeddedDatabase().valueCommands;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].name == name && values[i].signature == signature) return static_cast<int>(i);
  }
  return -1;
}

// Where a value command's overloads take the same parameters, the first row decides the result
// type: abs() keeps a float, rnd() gives an integer, val() reads a float.
TEST(CommandDatabase, SameParameterOverloadsPutTheExpectedResultFirst) {
  EXPECT_LT(ValueCommandIndex("abs", "ff"), ValueCommandIndex("abs", "lf"));
  EXPECT_LT(ValueCommandIndex("rnd", "ll"), ValueCommandIndex("rnd", "fl"));
  EXPECT_LT(ValueCommandIndex("val", "fs"), ValueCommandIndex("val", "ls"));
  EXPECT_GE(ValueCommandIndex("abs", "lf"), 0);
}

struct ValueCommandCase {
  int32_t id;
  const char* name;
  const char* signature;
};

TEST(CommandDatabase, ValueCommandsCarryTheirResultLetterFirst) {
  // A signature's first letter is the result type and the rest are the parameters. "lll" is
  // integer +, "sss" joins two texts, and "lss" compares two texts to give an integer.
  const ValueCommandCase cases[] = {
      {81, "+", "lll"},
      {87, "+", "sss"},
      {143, ">", "lss"},
      {232, "int", "lf"},
      {243, "point", "lll"},
      {368, "abs", "ff"},
      {201, "abs", "lf"},
      {321, "val", "fs"},
      {322, "val", "ls"},
      {390, "rnd", "ll"},
      {661, "@", "lll"},
      {675, "@", "sslllll"},
      {1058, "bitmap width", "ll"},
      {3046, "speech exist", "l"},
      {3555, "get music volume", "ll"},
      {3556, "get music speed", "ll"},
      {4540, "joystick hat angle", "ll"},
      {5118, "memblock float", "fll"},
      {5541, "sprite hit", "lll"},
      {491, "bob hit", "lll"},
      {6505, "text width", "ls"},
      {7519, "object hit", "lll"},
      {7553, "get matrix height", "flll"},
      {7571, "get static collision hit", "lffffffffffff"},
      {7951, "curvevalue", "ffff"},
      {8126, "read byte from file", "lsl"},
      {8511, "create net player", "ls"},
      {9556, "checklist string$", "sl"},
      {9729, "call dll", "zlszzzzzzzzz"},
  };
  for (const ValueCommandCase& c : cases) {
    const ValueCommandEntry* entry = ValueCommandById(c.id);
    ASSERT_NE(entry, nullptr) << c.id;
    EXPECT_EQ(entry->name, c.name) << c.id;
    EXPECT_EQ(entry->signature, c.signature) << c.id;
  }
}

struct StatementCase {
  int32_t id;
  const char* name;  // nullptr: no statement has the id
  const char* signature;
};

// The runtime error report's view: a command id back to its name and parameter letters.
TEST(CommandDatabase, FindCommandNameByIdAnswersForEveryGroup) {
  // Operator and value-command ids, and 0, are not statements, so the look-up misses.
  const StatementCase cases[] = {
      {1, "if", "l"},
      {36, "data", "e"},
      {43, "return", "0"},
      {151, "=", "ll"},
      {212, "cls", "0"},
      {405, "cls", "l"},
      {207, "bob", "llll"},
      {5500, "sprite", "llll"},
      {246, "position mouse", "ll"},
      {308, "#include", "e"},
      {570, "@=", "flllllf"},
      {525, "dim", "slllll"},
      {1008, "copy bitmap", "llllllllll"},
      {2015, "play animation", "llllll"},
      {3012, "position sound", "lfff"},
      {3601, "load cdmusic", "ll"},
      {4105, "force angle", "lll"},
      {5117, "write memblock float", "llf"},
      {6010, "text", "lls"},
      {7047, "make object triangle", "lfffffffff"},
      {7118, "shift matrix right", "ll"},
      {8212, "ftp disconnect", "l"},
      {8502, "create net game", "ssll"},
      {8510, "create net player", "s"},
      {9611, "exit prompt", "ss"},
      {9719, "call dll", "lszzzzzzzzz"},
      {9994, "unlock editor", "0"},
      // Value commands and operators live in the other table: not found.
      {81, nullptr, ""},
      {390, nullptr, ""},
      {7571, nullptr, ""},
      {7264, nullptr, ""},
      {0, nullptr, ""},
  };
  const ParserDatabase& database = EmbeddedDatabase();
  for (const StatementCase& c : cases) {
    std::string name = "unchanged";
    // On a miss, the index is StatementCount() and the name is left as it was. On a hit, the name
    // is the statement's.
    const int32_t index = FindCommandNameById(database, c.id, name);
    if (c.name == nullptr) {
      EXPECT_EQ(index, database.StatementCount()) << c.id;
      EXPECT_EQ(name, "unchanged") << c.id;
    } else {
      ASSERT_LT(index, database.StatementCount()) << c.id;
      EXPECT_EQ(name, c.name) << c.id;
    }
    std::string letters;
    // Letters are read until the first 0, so a miss, whose index lies outside the table, gives an
    // empty signature.
    for (int32_t position = 0; char letter = GetCommandSignatureLetter(database, index, position);
         ++position) {
      letters += letter;
    }
    EXPECT_EQ(letters, c.signature) << c.id;
  }
}

TEST(CommandDatabase, SignatureLetterIsZeroOutsideTheTable) {
  const ParserDatabase& database = EmbeddedDatabase();
  std::string name;
  // Id 1 is "if", whose signature is the single letter 'l'.
  const int32_t forInput = FindCommandNameById(database, 1, name);
  EXPECT_EQ(GetCommandSignatureLetter(database, forInput, 0), 'l');
  // A position past the end of the signature, a negative position, and an index outside 0 to
  // StatementCount() - 1 all give 0.
  EXPECT_EQ(GetCommandSignatureLetter(database, forInput, 1), 0);
  EXPECT_EQ(GetCommandSignatureLetter(database, forInput, -1), 0);
  EXPECT_EQ(GetCommandSignatureLetter(database, -1, 0), 0);
  EXPECT_EQ(GetCommandSignatureLetter(database, database.StatementCount(), 0), 0);
}

TEST(CommandDatabase, BlockKeywordTableTakesItsIdsFromTheStatements) {
  const ParserDatabase& database = EmbeddedDatabase();
  const char* const names[] = {"if",  "else", "endif", "do",       "exit",   "loop",
                               "for", "next", "while", "endwhile", "repeat", "until"};
  // names[] lists the keywords in table order, with command ids 1 to 12. The reverse look-up maps
  // each id back to its index.
  for (int32_t index = 0; index < kBlockKeywordCount; ++index) {
    const BlockKeyword& keyword = database.blockKeywords[index];
    EXPECT_EQ(keyword.name, names[index]);
    EXPECT_EQ(keyword.commandId, index + 1) << keyword.name;
    EXPECT_EQ(FindBlockKeywordByCommandId(database, index + 1), index);
  }
  const BlockKeyword& ifKeyword = database.blockKeywords[0];
  // closedBy is the index of the closing keyword: 2 is endif for if, 5 is loop for do, and 11 is
  // until for repeat.
  EXPECT_EQ(ifKeyword.closedBy, 2);
  EXPECT_TRUE(ifKeyword.jumpOperand);
  EXPECT_FALSE(ifKeyword.marker);
  const BlockKeyword& endif = database.blockKeywords[2];
  EXPECT_TRUE(endif.closesBlock);
  EXPECT_FALSE(endif.jumpOperand);
  EXPECT_TRUE(endif.marker);
  EXPECT_TRUE(database.blockKeywords[3].marker);     // do
  EXPECT_EQ(database.blockKeywords[3].closedBy, 5);  // loop
  EXPECT_TRUE(database.blockKeywords[10].marker);    // repeat
  EXPECT_EQ(database.blockKeywords[10].closedBy, 11);
  // Ids past the keywords, and 0, have no entry.
  EXPECT_EQ(FindBlockKeywordByCommandId(database, 13), -1);
  EXPECT_EQ(FindBlockKeywordByCommandId(database, 0), -1);

  int flagged = 0;
  for (const StatementEntry& entry : database.statements) {
    // Exactly the statements with ids 1 to 12 are flagged as block keywords.
    EXPECT_EQ(entry.blockKeyword, entry.id >= 1 && entry.id <= 12) << entry.name;
    flagged += entry.blockKeyword;
  }
  EXPECT_EQ(flagged, kBlockKeywordCount);
}

// ---- The text format, on small texts ----

std::string Text(std::initializer_list<const char*> lines, const char* lineEnd = "\r\n") {
  // Every small text starts with the header line; lineEnd lets a test switch to LF-only lines.
  std::string text = std::string(kCommandSetHeader) + lineEnd;
  for (const char* line : lines) text += std::string(line) + lineEnd;
  return text;
}

TEST(CommandDatabaseText, ParsesNamesIdsAndSignaturesAsStored) {
  ParserDatabase database;
  // The lines show the forms that are tolerated: a comment, a trailing space, spaces inside the id
  // and the signature, upper case, control bytes before a name, a bare ';' and an empty line.
  const std::string text = Text({"; a comment line", "EXIT%5%0 ", "LOAD BITMAP% 10 01 %S l", "",
                                 "\x01\x02POINT[%243%LLL", ";", "@[%661%LLL", "Print%301%L"});
  ASSERT_TRUE(CreateParserDatabaseFromText(database, text).ok);
  ASSERT_EQ(database.StatementCount(), 3);
  ASSERT_EQ(database.ValueCommandCount(), 2);
  EXPECT_EQ(database.statements[0].name, "exit");
  EXPECT_EQ(database.statements[0].signature, "0");
  EXPECT_EQ(database.statements[1].name, "load bitmap");
  // The id "10 01" reads as 1001 with its spaces dropped, and "S l" reads as "sl".
  EXPECT_EQ(database.statements[1].id, 1001);
  EXPECT_EQ(database.statements[1].signature, "sl");
  EXPECT_EQ(database.statements[2].name, "print");
  EXPECT_EQ(database.valueCommands[0].name, "point");
  EXPECT_EQ(database.valueCommands[0].signature, "lll");
  // "@[" is the second value command, so array reads start at index 1.
  EXPECT_EQ(database.firstArrayReadIndex, 1);
}

TEST(CommandDatabaseText, LineFeedLinesLoadLikeCarriageReturnLineFeed) {
  ParserDatabase crlf, lf;
  ASSERT_TRUE(CreateParserDatabaseFromText(crlf, Text({"CLS%212%0", "RND[%390%LL"})).ok);
  ASSERT_TRUE(CreateParserDatabaseFromText(lf, Text({"CLS%212%0", "RND[%390%LL"}, "\n")).ok);
  ASSERT_EQ(lf.StatementCount(), 1);
  ASSERT_EQ(lf.ValueCommandCount(), 1);
  EXPECT_EQ(lf.statements[0].signature, crlf.statements[0].signature);
  EXPECT_EQ(lf.valueCommands[0].signature, "ll");
}

TEST(CommandDatabaseText, WithoutArrayReadsTheArrayIndexIsMinusOne) {
  ParserDatabase database;
  ASSERT_TRUE(CreateParserDatabaseFromText(database, Text({"RND[%390%LL"})).ok);
  // No "@" row means there is no array read.
  EXPECT_EQ(database.firstArrayReadIndex, -1);
}

TEST(CommandDatabaseText, EntriesBeyondTheCapacitiesAreDropped) {
  std::string text = std::string(kCommandSetHeader) + "\r\n";
  // Each table has a capacity; rows past it are dropped without failing the build.
  for (int i = 1; i <= kMaxStatementEntries + 5; ++i) text += "S" + std::to_string(i) + "%1%0\r\n";
  for (int i = 1; i <= kMaxValueCommandEntries + 5; ++i) {
    text += "V" + std::to_string(i) + "[%2%L\r\n";
  }
  ParserDatabase database;
  ASSERT_TRUE(CreateParserDatabaseFromText(database, text).ok);
  EXPECT_EQ(database.StatementCount(), kMaxStatementEntries);
  EXPECT_EQ(database.ValueCommandCount(), kMaxValueCommandEntries);
  // Names are lowered, so the last rows kept being "s768" and "v512" ties these checks to the two
  // capacities.
  EXPECT_EQ(database.statements.back().name, "s768");
  EXPECT_EQ(database.valueCommands.back().name, "v512");
}

TEST(CommandDatabaseText, ABlockKeywordTakesTheIdOfTheLastStatementOfItsName) {
  ParserDatabase database;
  // There are two DO rows. The keyword takes id 40 from the later one, and only that row is
  // flagged.
  ASSERT_TRUE(CreateParserDatabaseFromText(database, Text({"DO%4%0", "DO%40%0", "IF%1%L"})).ok);
  BuildBlockKeywordTable(database);
  EXPECT_EQ(database.blockKeywords[3].commandId, 40);
  EXPECT_EQ(database.blockKeywords[5].commandId, 0);  // no "loop" statement
  EXPECT_FALSE(database.statements[0].blockKeyword);
  EXPECT_TRUE(database.statements[1].blockKeyword);
  EXPECT_TRUE(database.statements[2].blockKeyword);
}

struct MalformedCase {
  std::string text;
  const char* errorPart;
};

TEST(CommandDatabaseText, MalformedTextsFailClearlyAndLeaveTheTablesEmpty) {
  // Each string is one character past its length limit: 256 for names and 33 for signatures.
  const std::string longName(256, 'N');
  const std::string longSignature(33, 'L');
  const MalformedCase cases[] = {
      {"", "missing"},
      {"; Command Set Database V110\r\nCLS%212%0\r\n", "does not start with"},
      {Text({"CLS%212%0", "LOAD BITMAP"}), "line 3: no '%' after the command name"},
      {Text({"LOAD BITMAP%1001"}), "line 2: no '%' after the command id"},
      {Text({"LOAD BITMAP%1O01%S"}), "not a number"},
      {Text({"LOAD BITMAP%%S"}), "not a number"},
      {Text({"LOAD BITMAP%0%S"}), "not a number"},
      {Text({"LOAD BITMAP%10000%S"}), "not a number"},
      {Text({"%5%0"}), "empty command name"},
      {Text({"[%5%L"}), "empty command name"},
      {Text({(longName + "%5%0").c_str()}), "longer than 255"},
      {Text({("X%5%" + longSignature).c_str()}), "longer than 32"},
      {Text({"LOAD BITMAP%1001%"}), "empty signature"},
      {Text({"LOAD BITMAP%1001%SX"}), "outside"},
      {Text({"RND[%390%0"}), "without a result letter"},
  };
  for (const MalformedCase& c : cases) {
    ParserDatabase database;
    // A leftover entry is added first, so each case also checks that a failed parse empties the
    // tables.
    AddStatementEntry(database, "left over", 1, "0");
    const DatabaseBuildResult result = CreateParserDatabaseFromText(database, c.text);
    EXPECT_FALSE(result.ok) << c.errorPart;
    EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
    EXPECT_EQ(database.StatementCount(), 0) << c.errorPart;
    EXPECT_EQ(database.ValueCommandCount(), 0) << c.errorPart;
  }
}

TEST(CommandDatabaseText, ResourceOtherThanTheCommandSetIsMissing) {
  // Only the command-set resource id loads. The next id gives an empty text, and building from it
  // fails with "missing".
  EXPECT_FALSE(LoadCommandSetResource(kCommandSetResourceId).empty());
  EXPECT_TRUE(LoadCommandSetResource(kCommandSetResourceId + 1).empty());
  ParserDatabase database;
  const DatabaseBuildResult result = CreateParserDatabase(database, kCommandSetResourceId + 1);
  EXPECT_FALSE(result);
  EXPECT_NE(result.error.find("missing"), std::string::npos) << result.error;
}

// The tables the executable starts with were made from the embedded text when it was built: they
// must be, entry for entry, what reading that text now makes.
TEST(CommandDatabaseText, BuiltInTablesAreWhatTheEmbeddedTextReadsAs) {
  ParserDatabase built, read;
  // built is what the executable starts with, and read is what parsing the embedded text gives
  // now. Rows are compared as name, signature and id.
  ASSERT_TRUE(CreateParserDatabase(built).ok);
  ASSERT_TRUE(CreateParserDatabaseFromText(read, LoadCommandSetResource()).ok);
  struct Table {
    const char* title;
    std::vector<std::tuple<std::string, std::string, int32_t>> built, read;
  };
  auto rows = [](const auto& entries) {
    std::vector<std::tuple<std::string, std::string, int32_t>> out;
    for (const auto& entry : entries) out.emplace_back(entry.name, entry.signature, entry.id);
    return out;
  };
  const Table tables[] = {{"statements", rows(built.statements), rows(read.statements)},
                          {"value commands", rows(built.valueCommands), rows(read.valueCommands)}};
  for (const Table& table : tables) {
    EXPECT_FALSE(table.built.empty()) << table.title;
    EXPECT_EQ(table.built, table.read) << table.title;
  }
  EXPECT_EQ(built.firstArrayReadIndex, read.firstArrayReadIndex);

  // The block keywords are found through the built-in name index in one, by a scan in the other.
  BuildBlockKeywordTable(built);
  BuildBlockKeywordTable(read);
  for (int32_t k = 0; k < kBlockKeywordCount; ++k) {
    EXPECT_EQ(built.blockKeywords[k].commandId, read.blockKeywords[k].commandId)
        << built.blockKeywords[k].name;
  }
  for (std::size_t i = 0; i < read.statements.size(); ++i) {
    EXPECT_EQ(built.statements[i].blockKeyword, read.statements[i].blockKeyword) << read.statements[i].name;
  }
}

// The name index made with the executable answers every look-up as the index the compilers make
// of the same tables read from the text now.
TEST(CommandDatabaseText, BuiltInNameIndexAnswersAsTheIndexOfTheReadText) {
  ParserDatabase built, read;
  ASSERT_TRUE(CreateParserDatabase(built).ok);
  ASSERT_TRUE(CreateParserDatabaseFromText(read, LoadCommandSetResource()).ok);
  // Only the built database is marked builtIn, so its index comes with the executable, while the
  // read one's is made by Rebuild.
  ASSERT_TRUE(built.builtIn);
  ASSERT_FALSE(read.builtIn);  // indexed at its first look-up
  CommandLookup builtInIndex, madeIndex;
  builtInIndex.Rebuild(built);
  madeIndex.Rebuild(read);

  // Besides every name, the look-ups try the empty string, unknown names, a name with an extra
  // word, "@", a lone space, and the first word of each statement name, so prefix answers are
  // compared too.
  std::set<std::string> names = {"", "no such command", "load bitmap x", "@", " "};
  for (const StatementEntry& entry : read.statements) {
    names.emplace(entry.name);
    names.emplace(entry.name.substr(0, entry.name.find(' ')));
  }
  for (const ValueCommandEntry& entry : read.valueCommands) names.emplace(entry.name);
  auto list = [](std::span<const int32_t> entries) {
    return std::vector<int32_t>(entries.begin(), entries.end());
  };
  for (const std::string& name : names) {
    EXPECT_EQ(list(builtInIndex.StatementEntries(name)), list(madeIndex.StatementEntries(name))) << name;
    EXPECT_EQ(list(builtInIndex.ValueEntries(name)), list(madeIndex.ValueEntries(name))) << name;
    EXPECT_EQ(builtInIndex.LongestStatementNameStartingWith(name),
              madeIndex.LongestStatementNameStartingWith(name))
        << name;
  }
  EXPECT_EQ(builtInIndex.LongestStatementName(), madeIndex.LongestStatementName());
  // Ensures the two indexes do not agree only by both being empty.
  EXPECT_FALSE(builtInIndex.StatementEntries("print").empty());
}

TEST(CommandDatabaseText, EmbeddedTextUsesCarriageReturnLineFeed) {
  const std::string_view text = LoadCommandSetResource();
  // The text starts with the header followed by CR LF.
  EXPECT_EQ(text.substr(0, kCommandSetHeader.size() + 2), std::string(kCommandSetHeader) + "\r\n");
  std::size_t lineFeeds = 0, pairs = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ++lineFeeds;
    // A line feed counts as a pair only with a CR right before it; the i > 0 check keeps text[i -
    // 1] inside the text.
    pairs += i > 0 && text[i - 1] == '\r';
  }
  // There are more than 996 line feeds, since the header and the group titles are lines too, and
  // every one of them belongs to a CR LF pair.
  EXPECT_GT(lineFeeds, 996u);
  EXPECT_EQ(pairs, lineFeeds);
}

}  // namespace
}  // namespace qm
