// Reading the word tables of a language file's INI text.
#include "runtime/word_tables.h"

#include "platform/ini_file.h"

namespace qm {
namespace {

// True when `name` is `upperName` in any case.
bool SameName(std::string_view name, std::string_view upperName) {
  if (name.size() != upperName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upperName[i]) return false;
  }
  return true;
}

// The key as a word number: decimal digits as the number prints, without a sign or leading
// zeros (the spelling a read by number asks for); -1 for any other key.
int WordKeyOf(std::string_view key) {
  if (key.empty() || key.size() > 4 || (key.size() > 1 && key.front() == '0')) return -1;
  int number = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

int ReadWords(std::string_view text, WordTables& tables) {
  std::array<int, kWordSections.size()> firstSection;
  firstSection.fill(-1);
  std::array<std::vector<bool>, kWordSections.size()> taken;
  for (std::size_t i = 0; i < kWordSections.size(); ++i) {
    const auto keys = static_cast<std::size_t>(kWordSections[i].lastKey) + 1;
    tables[static_cast<std::size_t>(kWordSections[i].section)].assign(keys, std::string());
    taken[i].assign(keys, false);
  }
  platform::ScanIniEntries(
      text, [&](int section, std::string_view sectionName, std::string_view key, std::string_view value) {
        std::size_t i = 0;
        while (i < kWordSections.size() && !SameName(sectionName, kWordSections[i].name)) ++i;
        if (i == kWordSections.size()) return;
        if (firstSection[i] < 0) firstSection[i] = section;
        const int number = WordKeyOf(key);
        if (section != firstSection[i] || number < 0 || number > kWordSections[i].lastKey) return;
        if (taken[i][static_cast<std::size_t>(number)]) return;
        taken[i][static_cast<std::size_t>(number)] = true;
        tables[static_cast<std::size_t>(kWordSections[i].section)][static_cast<std::size_t>(number)] =
            value.substr(0, kWordBufferSize - 1);
      });
  const std::vector<std::string>& errors = tables[static_cast<std::size_t>(WordSection::Errors)];
  int highestKey = 0;
  for (int key = 0; key < static_cast<int>(errors.size()); ++key) {
    if (!errors[static_cast<std::size_t>(key)].empty()) highestKey = key;
  }
  return highestKey;
}

}  // namespace qm
