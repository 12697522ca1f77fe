// The interface language words: the six tables of WORDS.TXT and the help folder and charset
// numbers derived from SETUP.INI.
#include "runtime/language_words.h"

#include <array>
#include <cctype>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/constant_init.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "runtime/built_in_words.h"  // generated from the shipped English file at build time
#include "runtime/settings.h"
#include "runtime/word_tables.h"

// The English word file, built in as text (to tell the shipped file) and as read words
// (built_in_words.h): the words a damaged or older language file lacks.
extern "C" const unsigned char qm_english_words[];
extern "C" const unsigned long long qm_english_words_size;

namespace qm {
namespace {

struct LanguageWords {
  WordTables tables;  // "" where a key has no word
  bool loaded = false;
  std::string helpFolder;
  int32_t textCharset = 0;
  int32_t helpCharset = 0;
  int32_t helpFontSize = 0;
};

// Constant-initialised: no start-up code writes its pages.
QM_CONSTINIT LanguageWords gWords;
const std::string kNoWord;

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void SetDerivedValues(const platform::IniDocument& setup) {
  auto setting = [&](const char* key, const char* defaultValue) {
    return setup.Read("SETTINGS", key, defaultValue);
  };
  std::string helpLanguage = UpperCase(setting("HELPLANGUAGE", "English"));
  gWords.helpFolder = helpLanguage == "ENGLISH" ? "\\HELP\\" : "\\LANG\\" + helpLanguage + "\\HELP\\";
  gWords.textCharset = SettingNumber(setting("TEXTLANGUAGE-CHARSET", ""));
  gWords.helpCharset = SettingNumber(setting("HELPLANGUAGE-CHARSET", ""));
  gWords.helpFontSize = SettingNumber(setting("HELPFONTSIZE", ""));
}

std::string_view BuiltInEnglishText() {
  return {reinterpret_cast<const char*>(qm_english_words), static_cast<std::size_t>(qm_english_words_size)};
}

// The built-in words of a section, made into strings at the first word asked of it (a run's
// compile log needs one compiler message; the rest may never be asked for).
const std::vector<std::string>& BuiltInEnglishWords(WordSection section) {
  static constexpr std::array<BuiltInWordList, kWordSections.size()> kBuiltIn{
      kBuiltInGeneralWords, kBuiltInMenuWords,     kBuiltInTitleWords,
      kBuiltInDescWords,    kBuiltInCompilerWords, kBuiltInErrorsWords};
  static std::array<std::once_flag, kWordSections.size()> made;
  static WordTables tables;
  const auto index = static_cast<std::size_t>(section);
  std::call_once(made[index], [index] {
    const BuiltInWordList& words = kBuiltIn[index];
    tables[index].reserve(words.size());
    for (std::size_t k = 0; k < words.size(); ++k) tables[index].emplace_back(words[k]);
  });
  return tables[index];
}

const std::string& WordOf(const std::vector<std::string>& table, int key) {
  if (key < 0 || static_cast<std::size_t>(key) >= table.size()) return kNoWord;
  return table[static_cast<std::size_t>(key)];
}

}  // namespace

bool LoadLanguageWords(int& highestErrorsKey, std::string* error) {
  FreeLanguageWords();
  const platform::IniDocument& setup = SetupDocument();
  std::string language = setup.Read("SETTINGS", "TEXTLANGUAGE", "English");
  SetDerivedValues(setup);

  std::string wordFile = ProgramFolderFile("LANG/" + UpperCase(language) + "/WORDS.TXT");
  if (!platform::FileExists(wordFile)) return false;
  std::string text;
  if (!platform::ReadIniText(wordFile, text, error)) return false;
  gWords.loaded = true;
  if (text == BuiltInEnglishText()) {
    // The shipped English file: its words are the built-in ones, read when the executable was
    // built, so the tables stay empty and every word comes from the built-in fallback.
    highestErrorsKey = kBuiltInHighestErrorsKey;
    return true;
  }
  highestErrorsKey = ReadWords(text, gWords.tables);
  return true;
}

void UseBuiltInEnglishWords() {
  FreeLanguageWords();
  gWords.loaded = true;  // every word is missing from the (empty) tables, so English answers
}

void FreeLanguageWords() {
  for (std::vector<std::string>& table : gWords.tables) table.clear();
  gWords.loaded = false;
}

const std::string& GetWord(WordSection section, int key) {
  if (!gWords.loaded) return kNoWord;
  const std::string& word = WordOf(gWords.tables[static_cast<std::size_t>(section)], key);
  return word.empty() ? WordOf(BuiltInEnglishWords(section), key) : word;
}

const std::string& HelpFolder() { return gWords.helpFolder; }
int32_t TextCharset() { return gWords.textCharset; }
int32_t HelpCharset() { return gWords.helpCharset; }
int32_t HelpFontSize() { return gWords.helpFontSize; }

}  // namespace qm
