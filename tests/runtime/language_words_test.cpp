// The interface language words: finding and reading WORDS.TXT, the derived help settings, and
// the English word file that ships with the system.
#include "runtime/language_words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/ini_file.h"
#include "platform/temp_folder.h"
#include "runtime/error_codes.h"
#include "runtime/settings.h"

namespace qm {
namespace {

using TestFolder = platform::testing::TempFolder;

// Each test starts from default settings with paths rooted in a fresh temporary folder. TearDown
// frees the loaded words and resets the settings, so no words carry over to the next test.
class LanguageWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSettings = Settings();
    ASSERT_TRUE(SetUpPaths({root_.Path(), root_ / "work"}));
  }
  void TearDown() override {
    FreeLanguageWords();
    gSettings = Settings();
  }

  // SETUP.INI as a start-up finds it: written, then read once.
  void WriteSetup(const std::string& settings) {
    // Adds the [SETTINGS] header, so callers pass only the key lines.
    root_.Write("SETUP.INI", "[SETTINGS]\r\n" + settings);
    ASSERT_TRUE(LoadSetupFile());
  }
  // Writes to lang/ENGLISH unless another folder is given.
  void WriteWords(const std::string& words, const std::string& folder = "lang/ENGLISH") {
    root_.Write(folder + "/WORDS.TXT", words);
  }
  // ErrorsUpTo(3) gives "[ERRORS]" followed by 1=text 1, 2=text 2 and 3=text 3, each ending in CR
  // LF. So the highest errors key a load reports equals lastKey.
  static std::string ErrorsUpTo(int lastKey) {
    std::string section = "[ERRORS]\r\n";
    for (int key = 1; key <= lastKey; ++key)
      section += std::to_string(key) + "=text " + std::to_string(key) + "\r\n";
    return section;
  }

  TestFolder root_;
};

TEST_F(LanguageWordsTest, LowerCaseLanguageFindsTheUpperCaseFolder) {
  // The language is written in lower case, yet the ENGLISH folder's file is found.
  WriteSetup("TEXTLANGUAGE=english\r\n");
  WriteWords("[GENERAL]\r\n1=No\r\n");
  int highest = -1;
  ASSERT_TRUE(LoadLanguageWords(highest));
  EXPECT_EQ(GetWord(WordSection::General, 1), "No");
}

TEST_F(LanguageWordsTest, OtherLanguageReadsItsOwnFolder) {
  // The English file also exists, but only the DEUTSCH file's word is used.
  WriteSetup("TEXTLANGUAGE=Deutsch\r\n");
  WriteWords("[GENERAL]\r\n1=No\r\n");
  WriteWords("[GENERAL]\r\n1=Nein\r\n", "LANG/DEUTSCH");
  int highest = -1;
  ASSERT_TRUE(LoadLanguageWords(highest));
  EXPECT_EQ(GetWord(WordSection::General, 1), "Nein");
}

TEST_F(LanguageWordsTest, MissingWordFileIsReportedButHelpSettingsAreStillSet) {
  // No folder exists for the text language, so the load fails and the word stays empty. The help
  // folder and font size still come from the setup file.
  WriteSetup("TEXTLANGUAGE=Klingon\r\nHELPLANGUAGE=german\r\nHELPFONTSIZE=12\r\n");
  WriteWords("[GENERAL]\r\n1=No\r\n");
  int highest = -1;
  EXPECT_FALSE(LoadLanguageWords(highest));
  EXPECT_EQ(GetWord(WordSection::General, 1), "");
  EXPECT_EQ(HelpFolder(), "\\LANG\\GERMAN\\HELP\\");
  EXPECT_EQ(HelpFontSize(), 12);
}

TEST_F(LanguageWordsTest, HighestErrorsKeyTellsAnOldFileFromACurrentOne) {
  struct Case {
    int lastKey;
    bool current;
  };
  // Per the cases, 236 counts as old while 237 and 255 count as current. Since the test compares
  // with >=, that puts kNewestErrorsKey at 237.
  for (Case c : {Case{236, false}, Case{237, true}, Case{255, true}}) {
    WriteWords(ErrorsUpTo(c.lastKey));
    int highest = -1;
    ASSERT_TRUE(LoadLanguageWords(highest));
    EXPECT_EQ(highest, c.lastKey);
    EXPECT_EQ(highest >= kNewestErrorsKey, c.current) << c.lastKey;
  }
}

// A file holding the built-in English text is answered from the words the build read from it,
// without being read word by word: every word, and its highest errors key, must be what a read of
// the same text finds now.
TEST_F(LanguageWordsTest, TheShippedTextGivesTheWordsAReadOfItFinds) {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/resources/lang/ENGLISH/WORDS.TXT", std::ios::binary);
  const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(shipped.empty());
  const std::pair<WordSection, int> sections[] = {
      {WordSection::General, kLastGeneralKey},   {WordSection::Menu, kLastMenuKey},
      {WordSection::Title, kLastTitleKey},       {WordSection::Desc, kLastDescKey},
      {WordSection::Compiler, kLastCompilerKey}, {WordSection::Errors, kLastErrorsKey}};
  // Collects every word from key 0 to each section's last key, so two loads can be compared as a
  // whole.
  auto everyWord = [&] {
    std::vector<std::string> words;
    for (auto [section, lastKey] : sections)
      for (int key = 0; key <= lastKey; ++key) words.push_back(GetWord(section, key));
    return words;
  };
  WriteSetup("");
  WriteWords(shipped);
  int builtInHighest = -1;
  ASSERT_TRUE(LoadLanguageWords(builtInHighest));
  const std::vector<std::string> builtIn = everyWord();
  // The added comment line makes the text differ from the built-in one, so this load reads the
  // file word by word. Its words and highest key must equal those of the first load.
  WriteWords(shipped + "; a copy, read word by word\r\n");
  int readHighest = -1;
  ASSERT_TRUE(LoadLanguageWords(readHighest));
  EXPECT_GE(readHighest, kNewestErrorsKey);
  EXPECT_EQ(builtInHighest, readHighest);
  EXPECT_EQ(everyWord(), builtIn);
}

TEST_F(LanguageWordsTest, FileWithoutErrorsReportsKeyZero) {
  // A file without an [ERRORS] section reports 0 as its highest errors key.
  WriteWords("[GENERAL]\r\n1=No\r\n");
  int highest = -1;
  ASSERT_TRUE(LoadLanguageWords(highest));
  EXPECT_EQ(highest, 0);
}

TEST_F(LanguageWordsTest, EveryWordIsFoundBySectionAndKey) {
  // Headers match in any case, and lines may end in LF alone. Values lose their blanks and one
  // pair of quotes. For a key given twice, the first entry wins.
  WriteWords(
      "[general]\r\n0=Zero\r\n29=Last\r\n30=Beyond\r\n"
      "[MENU]\n99=Menu end\n"
      "[TITLE]\r\n19=Title end\r\n"
      "[DESC]\r\n9 = percent \r\n40=\"Runtime\"\r\n41=\r\n"
      "[COMPILER]\r\n47=at line\r\n62=Compiler end\r\n63=Beyond\r\n"
      "[ERRORS]\r\n16=Division by zero\r\n16=Second copy\r\n255=Errors end\r\n");
  int highest = -1;
  ASSERT_TRUE(LoadLanguageWords(highest));
  EXPECT_EQ(highest, 255);
  struct Case {
    WordSection section;
    int key;
    const char* word;
  };
  // General stops at key 29 and Compiler at 62, so keys past them and negative keys give "".
  // Errors reaches 255, so 256 gives "".
  for (Case c : {Case{WordSection::General, 0, "Zero"}, Case{WordSection::General, 29, "Last"},
                 Case{WordSection::General, 30, ""}, Case{WordSection::General, -1, ""},
                 Case{WordSection::Menu, 99, "Menu end"}, Case{WordSection::Title, 19, "Title end"},
                 Case{WordSection::Desc, 9, "percent"}, Case{WordSection::Desc, 40, "Runtime"},
                 // Present but empty, and missing: the built-in English word (41 has none).
                 Case{WordSection::Desc, 41, ""}, Case{WordSection::Desc, 42, "Untitled program"},
                 Case{WordSection::Compiler, 47, "at line"}, Case{WordSection::Compiler, 62, "Compiler end"},
                 Case{WordSection::Compiler, 63, ""}, Case{WordSection::Errors, 16, "Division by zero"},
                 Case{WordSection::Errors, 255, "Errors end"}, Case{WordSection::Errors, 256, ""}}) {
    EXPECT_EQ(GetWord(c.section, c.key), c.word) << static_cast<int>(c.section) << " " << c.key;
  }
}

// A damaged file that lost words still gives every message: the missing ones in English.
TEST_F(LanguageWordsTest, WordsMissingFromADamagedFileAreTheBuiltInEnglishOnes) {
  WriteWords("[DESC]\r\n39=Fehler\r\n[ERRORS]\r\n110=Eigener Text\r\n112=\r\n");
  int highest = -1;
  ASSERT_TRUE(LoadLanguageWords(highest));
  EXPECT_EQ(GetWord(WordSection::Desc, 39), "Fehler");
  EXPECT_EQ(GetWord(WordSection::Desc, 40), "Runtime");
  EXPECT_EQ(GetWord(WordSection::Errors, 110), "Eigener Text");
  // Key 111 is missing and 112 is present but empty, yet both get the built-in text. Desc 41 at
  // 859 stays empty only because it has no built-in word.
  EXPECT_FALSE(GetWord(WordSection::Errors, 111).empty());
  EXPECT_FALSE(GetWord(WordSection::Errors, 112).empty());
  EXPECT_EQ(GetWord(WordSection::Compiler, 47), "at line");
}

TEST_F(LanguageWordsTest, AWordsFileLargerThanTheLimitIsRefusedWithItsReason) {
  // A value of 5 << 20 = 5,242,880 bytes puts the file over the 4 MB limit. The error text names
  // both the file and the reason.
  WriteWords("[GENERAL]\r\n1=" + std::string(5 << 20, 'x') + "\r\n");
  int highest = -1;
  std::string error;
  EXPECT_FALSE(LoadLanguageWords(highest, &error));
  EXPECT_NE(error.find("WORDS.TXT: larger than 4 MB"), std::string::npos) << error;
}

// The words are what a read of each section's keys in the file finds, however the file is
// spelled: the first of two sections of a name and the first of two entries of a key count (even
// an empty one), keys are numbers as they print, names in any case, blanks and one pair of quotes
// around a value dropped, a byte order mark before the first header skipped.
TEST_F(LanguageWordsTest, WordsAreWhatAReadOfTheFileFinds) {
  const std::string words =
      "\xEF\xBB\xBF[Errors]\r\n"
      "1=first\r\n1=second\r\n2=\r\n2=not this\r\n"
      "07=leading zero\r\n+8=sign\r\n 9 = blanks \r\n10='quoted'\r\n11=\"half\r\n"
      "; 12=comment\r\n13\r\n14==equals\r\n=15\r\n"
      "[GENERAL]\n1=general\n[errors]\r\n3=second section\r\n"
      "[ menu ]\r\n5=menu\r\n[TITLE\r\n6=no bracket\r\n";
  WriteWords(words);
  int highest = -1;
  ASSERT_TRUE(LoadLanguageWords(highest));
  platform::IniDocument file;
  // The expected words come from a profile read of the same text, so the test holds GetWord to
  // what that reader finds.
  file.Parse(words);
  const std::pair<WordSection, const char*> sections[] = {
      {WordSection::General, "GENERAL"},   {WordSection::Menu, "MENU"},
      {WordSection::Title, "TITLE"},       {WordSection::Desc, "DESC"},
      {WordSection::Compiler, "COMPILER"}, {WordSection::Errors, "ERRORS"}};
  for (auto [section, name] : sections) {
    // Keys the reader finds empty are skipped, since the loader may fill those with built-in
    // words.
    for (int key = 0; key <= 255; ++key) {
      const std::string read = file.Read(name, std::to_string(key), "");
      if (!read.empty()) {
        EXPECT_EQ(GetWord(section, key), read) << name << " " << key;
      }
    }
  }
  EXPECT_EQ(GetWord(WordSection::Errors, 1), "first");
  EXPECT_EQ(GetWord(WordSection::Errors, 9), "blanks");
  EXPECT_EQ(GetWord(WordSection::Errors, 10), "quoted");
  EXPECT_EQ(GetWord(WordSection::Menu, 5), "menu");
  EXPECT_EQ(GetWord(WordSection::Title, 6), "no bracket");
  EXPECT_NE(GetWord(WordSection::Errors, 2), "not this");
  EXPECT_NE(GetWord(WordSection::Errors, 3), "second section");
  EXPECT_NE(GetWord(WordSection::Errors, 7), "leading zero");
  // Key 14 ("14==equals") is the highest errors key found. "07" and "+8" do not print as numbers,
  // so they do not count as 7 and 8.
  EXPECT_EQ(highest, 14);
}

TEST_F(LanguageWordsTest, WordsAreCutTo255Characters) {
  // A 300-character value is kept to its first 255 characters.
  WriteWords("[DESC]\r\n1=" + std::string(300, 'w') + "\r\n");
  int highest = -1;
  ASSERT_TRUE(LoadLanguageWords(highest));
  EXPECT_EQ(GetWord(WordSection::Desc, 1), std::string(255, 'w'));
}

TEST_F(LanguageWordsTest, FreedWordsAreGone) {
  WriteWords("[GENERAL]\r\n1=No\r\n");
  int highest = -1;
  ASSERT_TRUE(LoadLanguageWords(highest));
  FreeLanguageWords();
  // After freeing, a word that was loaded reads as empty.
  EXPECT_EQ(GetWord(WordSection::General, 1), "");
}

TEST_F(LanguageWordsTest, HelpFolderAndNumbersComeFromTheSetupFile) {
  struct Case {
    const char* settings;
    const char* helpFolder;
    int textCharset, helpCharset;
  };
  for (Case c :
       {Case{"", "\\HELP\\", 0, 0}, Case{"HELPLANGUAGE=eNgLiSh\r\n", "\\HELP\\", 0, 0},
        Case{"HELPLANGUAGE=german\r\nHELPLANGUAGE-CHARSET=238\r\n", "\\LANG\\GERMAN\\HELP\\", 0, 238},
        Case{"TEXTLANGUAGE-CHARSET=161\r\n", "\\HELP\\", 161, 0}}) {
    WriteSetup(c.settings);
    int highest = -1;
    // The result is not checked: only the help folder and charsets are under test.
    LoadLanguageWords(highest);
    EXPECT_EQ(HelpFolder(), c.helpFolder) << c.settings;
    EXPECT_EQ(TextCharset(), c.textCharset) << c.settings;
    EXPECT_EQ(HelpCharset(), c.helpCharset) << c.settings;
  }
}

// The word file that ships with the system, read from the source tree as the program reads it.
class ShippedWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSettings = Settings();
    // Words are read from the source tree's resources, and the work folder is a fresh temporary
    // one.
    ASSERT_TRUE(SetUpPaths({std::string(QM_SOURCE_DIR) + "/resources", work_.Path()}));
    int highest = -1;
    ASSERT_TRUE(LoadLanguageWords(highest));
    highestErrorsKey_ = highest;
  }
  void TearDown() override {
    FreeLanguageWords();
    gSettings = Settings();
  }

  // Each range is inclusive at both ends, and every key in it must have a non-empty word.
  static void ExpectWords(WordSection section, const std::vector<std::pair<int, int>>& ranges) {
    for (auto [first, last] : ranges) {
      for (int key = first; key <= last; ++key) {
        EXPECT_FALSE(GetWord(section, key).empty())
            << "section " << static_cast<int>(section) << " key " << key;
      }
    }
  }

  TestFolder work_;
  int highestErrorsKey_ = 0;
};

TEST_F(ShippedWordsTest, IsCurrentAndHasEveryCompilerMessage) {
  EXPECT_GE(highestErrorsKey_, kNewestErrorsKey);
  ExpectWords(WordSection::Compiler, {{1, 54}});
}

TEST_F(ShippedWordsTest, HasTheWordsOfTheEditorAndTheRuntimeCommandLine) {
  ExpectWords(WordSection::General, {{1, 2}, {4, 7}, {9, 24}});
  ExpectWords(WordSection::Menu,
              {{1, 6}, {11, 18}, {21, 27}, {31, 34}, {41, 51}, {61, 62}, {71, 79}, {91, 93}});
  ExpectWords(WordSection::Title, {{1, 7}, {10, 11}});
  ExpectWords(WordSection::Desc, {{2, 3}, {9, 40}, {42, 47}, {49, 65}});
}

TEST_F(ShippedWordsTest, EveryRuntimeErrorCodeHasAText) {
  int codes = 0;
  // Each run maps consecutive codes onto consecutive keys. For example, a run with firstCode 100
  // and firstKey 50 puts code 103 at key 53.
  for (const ErrorWordRun& run : kErrorWordRuns) {
    for (int code = run.firstCode; code <= run.lastCode; ++code, ++codes) {
      int key = run.firstKey + (code - run.firstCode);
      EXPECT_FALSE(GetWord(WordSection::Errors, key).empty()) << "code " << code << " key " << key;
    }
  }
  // 211 is the number of codes the runs cover in total.
  EXPECT_EQ(codes, 211);
}

TEST(ShippedWordsFile, EndsEveryLineWithCarriageReturnAndLineFeed) {
  std::string text;
  {
    std::ifstream in(std::string(QM_SOURCE_DIR) + "/resources/lang/ENGLISH/WORDS.TXT", std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(text.empty());
  // Every line feed must follow a carriage return, and the file must end in a line feed.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "line feed alone at byte " << i;
  }
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace qm
