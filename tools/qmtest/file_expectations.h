// The file lines of a conformance program, checked after the run, names relative to the folder
// the program ran in:
//   REM EXPECT FILE "<name>" = <hex bytes>   the file holds exactly these bytes ("01 ff", or none)
//   REM EXPECT FILE "<name>" SIZE = <n>      the file holds n bytes
//   REM EXPECT FILE "<name>" ABSENT          nothing of that name is there
//   REM SCRATCH                              the program runs in a fresh temporary copy of its
//                                            folder, so a rerun starts clean and the source tree
//                                            is never written
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm::qmtest {

struct FileExpectation {
  enum class Kind { Bytes, Size, Absent };
  std::string name;
  Kind kind = Kind::Bytes;
  std::string bytes;
  uint64_t size = 0;
  int32_t line = 0;
};

struct FileExpectations {
  bool scratch = false;
  std::vector<FileExpectation> files;
};

// After "EXPECT": reads a FILE line. False when the text is no FILE line; `understood` false when
// it is one that cannot be read.
bool ReadFileExpectation(std::string_view text, int32_t line, FileExpectations& files, bool& understood);
// Reads a SCRATCH line. False when the text is no SCRATCH line.
bool ReadScratchDirective(std::string_view text, FileExpectations& files, bool& understood);

// The failures of the file expectations, in the folder the program ran in.
std::vector<std::string> CheckFiles(const FileExpectations& files, const std::string& folder);

// A fresh temporary copy of a program's folder, removed when this goes. Empty paths when it cannot
// be made.
class ScratchCopy {
 public:
  explicit ScratchCopy(const std::string& programPath);
  ~ScratchCopy();
  ScratchCopy(const ScratchCopy&) = delete;
  ScratchCopy& operator=(const ScratchCopy&) = delete;
  const std::string& ProgramPath() const { return program_; }

 private:
  std::string folder_;
  std::string program_;
};

}  // namespace qm::qmtest
