// Open files and folder blocks, as programs use them: READ BYTE over 1 MB and WRITE BYTE of 1 MB
// (per_pass: one byte), READ STRING over 10,000 lines (per_pass: one line), and WRITE DIRBLOCK and
// READ DIRBLOCK of a folder of 1,000 files (per_pass: the whole block). The files live in a fresh
// folder under the temporary folder, which is the current folder while they run.
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/basic_program_timing.h"

namespace qm::bench {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMegabyte = 1048576;
constexpr int64_t kLines = 10000;
constexpr int kFiles = 1000;

// A fresh folder made current for the benchmark's life.
class BenchFolder {
 public:
  explicit BenchFolder(const std::string& name)
      : saved_(fs::current_path()), folder_(fs::temp_directory_path() / name) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  ~BenchFolder() {
    fs::current_path(saved_);
    fs::remove_all(folder_);
  }

 private:
  fs::path saved_, folder_;
};

void BM_ReadByte1MB(benchmark::State& state) {
  const BenchFolder folder("qm-bench-read-byte");
  std::ofstream("one.bin", std::ios::binary) << std::string(kMegabyte, 'x');
  TimeProgramPasses(state, {"open to read 1, \"one.bin\"\nfor i = 1 to " + std::to_string(kMegabyte) +
                                "\nread byte 1, b\nnext i\nclose file 1\nend\n",
                            kMegabyte});
}
BENCHMARK(BM_ReadByte1MB)->Unit(benchmark::kMillisecond);

void BM_WriteByte1MB(benchmark::State& state) {
  const BenchFolder folder("qm-bench-write-byte");
  ProgramTiming timing{"open to write 1, \"out.bin\"\nfor i = 1 to " + std::to_string(kMegabyte) +
                           "\nwrite byte 1, 120\nnext i\nclose file 1\nend\n",
                       kMegabyte};
  timing.beforeRun = [] { fs::remove("out.bin"); };  // OPEN TO WRITE makes a new file only
  TimeProgramPasses(state, timing);
}
BENCHMARK(BM_WriteByte1MB)->Unit(benchmark::kMillisecond);

void BM_ReadString10000Lines(benchmark::State& state) {
  const BenchFolder folder("qm-bench-read-string");
  {
    std::ofstream lines("lines.txt", std::ios::binary);
    for (int64_t i = 0; i < kLines; ++i) lines << "line number " << i << " of the file\r\n";
  }
  TimeProgramPasses(state, {"open to read 1, \"lines.txt\"\nfor i = 1 to " + std::to_string(kLines) +
                                "\nread string 1, a$\nnext i\nclose file 1\nend\n",
                            kLines});
}
BENCHMARK(BM_ReadString10000Lines)->Unit(benchmark::kMillisecond);

// A tree of 1,000 small files in ten folders.
void MakeTree() {
  for (int i = 0; i < kFiles; ++i) {
    const fs::path sub = fs::path("tree") / ("sub" + std::to_string(i % 10));
    fs::create_directories(sub);
    std::ofstream(sub / ("file" + std::to_string(i) + ".txt"), std::ios::binary) << "file " << i;
  }
}

void BM_WriteDirblock1000Files(benchmark::State& state) {
  const BenchFolder folder("qm-bench-write-dirblock");
  MakeTree();
  ProgramTiming timing{"open to write 1, \"tree.blk\"\nwrite dirblock 1, \"tree\"\nclose file 1\nend\n", 1};
  timing.beforeRun = [] { fs::remove("tree.blk"); };
  TimeProgramPasses(state, timing);
}
BENCHMARK(BM_WriteDirblock1000Files)->Unit(benchmark::kMillisecond);

void BM_ReadDirblock1000Files(benchmark::State& state) {
  const BenchFolder folder("qm-bench-read-dirblock");
  MakeTree();
  if (!RunProgramOnce("open to write 1, \"tree.blk\"\nwrite dirblock 1, \"tree\"\nclose file 1\nend\n")) {
    state.SkipWithError("the block could not be written");
    return;
  }
  ProgramTiming timing{"open to read 1, \"tree.blk\"\nread dirblock 1, \"out\"\nclose file 1\nend\n", 1};
  timing.beforeRun = [] { fs::remove_all("out"); };
  TimeProgramPasses(state, timing);
}
BENCHMARK(BM_ReadDirblock1000Files)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::bench

BENCHMARK_MAIN();
