// Reading the six word tables of a language file's INI text (see language_words.h). The build runs
// this same reader over the shipped English file (tools/built_in_words), so the executable carries
// the English words already read.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/language_words.h"

namespace qm {

struct WordSectionInfo {
  WordSection section;
  const char* name;
  int lastKey;
};

// In the order the file is read.
inline constexpr std::array<WordSectionInfo, 6> kWordSections{{
    {WordSection::General, "GENERAL", kLastGeneralKey},
    {WordSection::Menu, "MENU", kLastMenuKey},
    {WordSection::Title, "TITLE", kLastTitleKey},
    {WordSection::Desc, "DESC", kLastDescKey},
    {WordSection::Compiler, "COMPILER", kLastCompilerKey},
    {WordSection::Errors, "ERRORS", kLastErrorsKey},
}};

inline constexpr std::size_t kWordBufferSize = 256;  // a word holds at most 255 characters

// One table per WordSection (indexed by its value), key by key; "" where a key has no word.
using WordTables = std::array<std::vector<std::string>, kWordSections.size()>;

// Reads the words of every section from INI text into `tables`, as reads of each section's keys
// 0 to its last would find them: the first section of a name and the first entry of a key count,
// and a word is cut to kWordBufferSize - 1 characters. Returns the highest key of the errors
// section that has a word (0 when none). One pass over the text: no document of it is kept.
int ReadWords(std::string_view text, WordTables& tables);

}  // namespace qm
