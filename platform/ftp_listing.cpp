// The LIST parser: each line is cut into blank-separated words (their places kept, for the name
// that may hold blanks), then matched against the Unix form and the DOS form.
#include "platform/ftp_listing.h"

#include <array>
#include <cctype>
#include <limits>

namespace qm::platform {
namespace {

// Byte offsets into the line, end exclusive, so the text between words, and a name's own blanks,
// can still be reached.
struct Word {
  std::size_t start;
  std::size_t end;
};

// Splits at runs of blanks and tabs: "a  b" gives {0,1} and {3,4}; leading and trailing blanks
// make no word.
std::vector<Word> WordsOf(std::string_view line) {
  std::vector<Word> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size()) break;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    words.push_back({start, at});
  }
  return words;
}

std::string_view Text(std::string_view line, Word word) {
  return line.substr(word.start, word.end - word.start);
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits to a number; a number past 64 bits stays at the largest value.
uint64_t SizeOf(std::string_view digits) {
  uint64_t size = 0;
  for (char c : digits) {
    const auto digit = static_cast<uint64_t>(c - '0');
    // The test size*10+digit > max, rewritten so it cannot overflow itself.
    if (size > (std::numeric_limits<uint64_t>::max() - digit) / 10)
      return std::numeric_limits<uint64_t>::max();
    size = size * 10 + digit;
  }
  return size;
}

bool IsMonth(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  // Case does not matter: "JAN" and "Jan" both pass.
  if (text.size() != 3) return false;
  for (std::string_view month : kMonths) {
    bool same = true;
    for (std::size_t i = 0; i < 3; ++i)
      same = same && std::tolower(static_cast<unsigned char>(text[i])) == month[i];
    if (same) return true;
  }
  return false;
}

// "12:00" or "2020".
bool IsTimeOrYear(std::string_view text) {
  if (text.size() == 4 && AllDigits(text)) return true;
  const std::size_t colon = text.find(':');
  // One or two digits, a colon, two digits: "9:05" and "12:00" pass, "123:45" and "12:5" do not.
  return colon != std::string_view::npos && colon >= 1 && colon <= 2 && AllDigits(text.substr(0, colon)) &&
         text.size() - colon == 3 && AllDigits(text.substr(colon + 1));
}

// "drwxr-xr-x", with an ACL mark after it or not.
bool IsModeWord(std::string_view text) {
  // Only the first ten bytes are checked, so any mark after them passes.
  if (text.size() < 10) return false;
  if (std::string_view("-dlbcps").find(text[0]) == std::string_view::npos) return false;
  for (std::size_t i = 1; i < 10; ++i)
    if (std::string_view("-rwxsStTl").find(text[i]) == std::string_view::npos) return false;
  return true;
}

// The Unix form: the mode, then (owner and group, or only the owner) the size, month, day, time
// or year, one blank, and the name; a link's name stops before " -> ".
bool ParseUnixLine(std::string_view line, const std::vector<Word>& words, FtpListEntry& entry) {
  if (words.size() < 6 || !IsModeWord(Text(line, words[0]))) return false;
  // Size, month, day and time-or-year are sought as a run of four words from word 1 on, so lines
  // with owner and group or only one both match; the first run found is taken.
  for (std::size_t i = 1; i + 3 < words.size(); ++i) {
    const std::string_view day = Text(line, words[i + 2]);
    if (!AllDigits(Text(line, words[i])) || !IsMonth(Text(line, words[i + 1])) || !AllDigits(day) ||
        day.size() > 2 || !IsTimeOrYear(Text(line, words[i + 3])))
      continue;
    // The name starts one byte after the time word, so its inner blanks and any further leading
    // ones are kept: "... Jan 5 12:00 my dir" gives "my dir".
    const std::size_t nameStart = words[i + 3].end + 1;
    if (nameStart >= line.size()) return false;
    std::string_view name = line.substr(nameStart);
    const char kind = line[words[0].start];
    // "a -> b" gives "a"; with no arrow find gives npos and the whole name is kept.
    if (kind == 'l') name = name.substr(0, name.find(" -> "));
    if (name.empty()) return false;
    entry.name.assign(name);
    entry.folder = kind == 'd';
    entry.size = SizeOf(Text(line, words[i]));
    return true;
  }
  return false;
}

// "01-05-21" or "01-05-2021".
bool IsDosDate(std::string_view text) {
  return (text.size() == 8 || text.size() == 10) && AllDigits(text.substr(0, 2)) && text[2] == '-' &&
         AllDigits(text.substr(3, 2)) && text[5] == '-' && AllDigits(text.substr(6));
}

// "09:15AM", "21:15".
bool IsDosTime(std::string_view text) {
  if (text.size() >= 2 &&
      (text.ends_with("AM") || text.ends_with("PM") || text.ends_with("am") || text.ends_with("pm")))
    text.remove_suffix(2);
  // After a 12-hour suffix is cut, a four-digit word is refused, since it would pass only as a
  // year.
  return IsTimeOrYear(text) && text.size() != 4;
}

// The DOS form: date, time, "<DIR>" or the size, the blanks after it, and the name.
bool ParseDosLine(std::string_view line, const std::vector<Word>& words, FtpListEntry& entry) {
  if (words.size() < 4 || !IsDosDate(Text(line, words[0])) || !IsDosTime(Text(line, words[1]))) return false;
  const std::string_view kind = Text(line, words[2]);
  const bool folder = kind == "<DIR>";
  if (!folder && !AllDigits(kind)) return false;
  // The name runs from its first word to the line's end: "01-05-21 09:15AM <DIR> old files" gives
  // the folder "old files" with size 0.
  entry.name.assign(line.substr(words[3].start));
  entry.folder = folder;
  entry.size = folder ? 0 : SizeOf(kind);
  return true;
}

}  // namespace

bool ParseFtpListLine(std::string_view line, FtpListEntry& entry) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.size() > FtpListingReader::kMaxLine) return false;
  const std::vector<Word> words = WordsOf(line);
  // The Unix form is tried first, then the DOS form.
  return ParseUnixLine(line, words, entry) || ParseDosLine(line, words, entry);
}

void FtpListingReader::TakeLine(std::string_view line) {
  if (overflowed_) return;
  FtpListEntry entry;
  // Lines of neither form, such as a "total" line, are skipped and do not count toward
  // kMaxEntries.
  if (!ParseFtpListLine(line, entry)) return;
  // One parsable line past kMaxEntries sets overflowed, which makes Feed return false and OnData
  // end the transfer.
  if (entries_.size() == kMaxEntries) {
    overflowed_ = true;
    return;
  }
  entries_.push_back(std::move(entry));
}

bool FtpListingReader::Feed(std::string_view bytes) {
  while (!bytes.empty() && !overflowed_) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!skippingLongLine_) {
      // A line that grows past kMaxLine is dropped whole, up to its newline.
      if (line_.size() + piece.size() > kMaxLine) {
        skippingLongLine_ = true;
        line_.clear();
      } else {
        line_.append(piece);
      }
    }
    // No newline left: the partial line waits in line_ for the next call.
    if (end == std::string_view::npos) break;
    if (!skippingLongLine_) TakeLine(line_);
    line_.clear();
    skippingLongLine_ = false;
    bytes.remove_prefix(end + 1);
  }
  return !overflowed_;
}

void FtpListingReader::Finish() {
  // Takes a last line that had no newline, unless it was already too long.
  if (!skippingLongLine_ && !line_.empty()) TakeLine(line_);
  line_.clear();
  skippingLongLine_ = false;
}

}  // namespace qm::platform
