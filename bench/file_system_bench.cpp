// The file commands' heavy steps: the listing PERFORM CHECKLIST FOR FILES takes of a folder of
// 10,000 entries (read, stat'ed and sorted whole before the first 512 are kept), and DELETE
// DIRECTORY of a folder of 1,000 files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace {

namespace fs = std::filesystem;

fs::path FreshFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void Fill(const fs::path& folder, int files) {
  for (int i = 0; i < files; ++i) std::ofstream(folder / ("File" + std::to_string(i) + ".dat")) << i;
}

void BM_ListFolderOf10000(benchmark::State& state) {
  const fs::path folder = FreshFolder("qm-bench-list");
  Fill(folder, 10000);
  std::vector<qm::platform::FolderEntry> entries;
  for (auto _ : state) benchmark::DoNotOptimize(qm::platform::ListFolder(folder.string(), entries));
  fs::remove_all(folder);
}
BENCHMARK(BM_ListFolderOf10000)->Unit(benchmark::kMillisecond);

void BM_DeleteTreeOf1000(benchmark::State& state) {
  const fs::path folder = FreshFolder("qm-bench-delete");
  for (auto _ : state) {
    state.PauseTiming();
    fs::create_directories(folder);
    Fill(folder, 1000);
    state.ResumeTiming();
    benchmark::DoNotOptimize(qm::platform::RemoveFolderTree(folder.string()));
  }
}
BENCHMARK(BM_DeleteTreeOf1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
