// The file lines of a conformance program (see file_expectations.h).
#include "tools/qmtest/file_expectations.h"

#include <cstdlib>
#include <filesystem>

#include "platform/byte_reader.h"
#include "tools/qmtest/directive_words.h"

namespace qm::qmtest {
namespace {

namespace fs = std::filesystem;

// The longest file an expectation reads.
constexpr uint64_t kLongestExpectedFile = 1u << 20;

// The name runs from the opening quote to the next one, with no escapes, so a name cannot contain
// '"'. On success the closing quote is consumed and the rest trimmed.
bool TakeQuoted(std::string_view& text, std::string& out) {
  if (text.empty() || text.front() != '"') return false;
  const std::size_t end = text.find('"', 1);
  if (end == std::string_view::npos) return false;
  out = std::string(text.substr(1, end - 1));
  text = Trim(text.substr(end + 1));
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Spaces and tabs are ignored anywhere, so "01ff" and "0 1 f f" both give two bytes. An odd digit
// count is refused. An empty text gives no bytes and succeeds, which expects an empty file.
// Decoded bytes are appended to `bytes`.
bool ReadHexBytes(std::string_view text, std::string& bytes) {
  std::vector<int> digits;
  for (const char c : text) {
    if (c == ' ' || c == '\t') continue;
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    digits.push_back(digit);
  }
  if (digits.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < digits.size(); i += 2)
    bytes += static_cast<char>(digits[i] * 16 + digits[i + 1]);
  return true;
}

// The result is lower-case pairs separated by spaces, for failure messages: bytes 0x01 and 0xFF
// give "01 ff".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// An empty string means the expectation holds. symlink_status does not follow links, so a dangling
// link counts as there. A status that cannot be read counts as absent.
std::string CheckOne(const FileExpectation& expected, const std::string& folder) {
  const fs::path path = fs::path(folder) / expected.name;
  const std::string where = "line " + std::to_string(expected.line) + ": file \"" + expected.name + "\"";
  std::error_code error;
  const bool there = fs::exists(fs::symlink_status(path, error));
  if (expected.kind == FileExpectation::Kind::Absent)
    return there ? where + " is there, expected absent" : "";
  if (!there) return where + " is missing";
  // The read is capped at kLongestExpectedFile (1 MiB). A larger file fails with the reader's
  // description rather than being compared.
  const platform::FileBytes file = platform::ReadWholeFile(path.string(), kLongestExpectedFile);
  if (!file.Ok())
    return where + " cannot be read (" + platform::DescribeReadFailure(file, kLongestExpectedFile) + ")";
  if (expected.kind == FileExpectation::Kind::Size) {
    return file.bytes.size() == expected.size ? ""
                                              : where + " holds " + std::to_string(file.bytes.size()) +
                                                    " bytes, expected " + std::to_string(expected.size);
  }
  return file.bytes == expected.bytes
             ? ""
             : where + " holds [" + Hex(file.bytes) + "], expected [" + Hex(expected.bytes) + "]";
}

}  // namespace

// Once the word FILE is taken this returns true, and `understood` says whether the rest was
// readable. Only readable lines are added.
bool ReadFileExpectation(std::string_view text, int32_t line, FileExpectations& files, bool& understood) {
  if (!TakeWord(text, "FILE")) return false;
  FileExpectation expected;
  expected.line = line;
  understood = TakeQuoted(text, expected.name) && !expected.name.empty();
  if (!understood) return true;
  if (TakeWord(text, "ABSENT")) {
    expected.kind = FileExpectation::Kind::Absent;
    understood = text.empty();
  } else if (TakeWord(text, "SIZE")) {
    expected.kind = FileExpectation::Kind::Size;
    understood = !text.empty() && text.front() == '=';
    if (understood) {
      const std::string number(Trim(text.substr(1)));
      char* stop = nullptr;
      expected.size = std::strtoull(number.c_str(), &stop, 10);
      // std::strtoull would accept a leading '-' and wrap it to a huge size, so a '-' is refused
      // explicitly.
      understood = !number.empty() && *stop == '\0' && number.front() != '-';
    }
  } else {
    // With neither ABSENT nor SIZE, the line must be "= <hex bytes>".
    understood = !text.empty() && text.front() == '=' && ReadHexBytes(text.substr(1), expected.bytes);
  }
  if (understood) files.files.push_back(std::move(expected));
  return true;
}

// SCRATCH must stand alone; any words after it make the line unreadable.
bool ReadScratchDirective(std::string_view text, FileExpectations& files, bool& understood) {
  if (!TakeWord(text, "SCRATCH")) return false;
  understood = text.empty();
  if (understood) files.scratch = true;
  return true;
}

// Each failing expectation gives one message, in the order the REM lines stand.
std::vector<std::string> CheckFiles(const FileExpectations& files, const std::string& folder) {
  std::vector<std::string> failures;
  for (const FileExpectation& expected : files.files) {
    std::string failure = CheckOne(expected, folder);
    if (!failure.empty()) failures.push_back(std::move(failure));
  }
  return failures;
}

// mkdtemp replaces the XXXXXX in place with a fresh, unique folder. The program's whole folder is
// copied into it, keeping symlinks as links. On any failure `program_` stays empty, and the caller
// refuses the run. `folder_` may already be set, so the destructor still removes a partial copy.
ScratchCopy::ScratchCopy(const std::string& programPath) {
  std::error_code error;
  const fs::path program = fs::absolute(programPath, error);
  std::string pattern = (fs::temp_directory_path(error) / "qmtest-scratch-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  folder_ = pattern;
  fs::copy(program.parent_path(), folder_, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
           error);
  if (error) return;
  program_ = (fs::path(folder_) / program.filename()).string();
}

// The error_code overload keeps remove_all from throwing out of the destructor.
ScratchCopy::~ScratchCopy() {
  std::error_code error;
  if (!folder_.empty()) fs::remove_all(folder_, error);
}

}  // namespace qm::qmtest
