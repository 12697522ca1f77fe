// The FTP layer's costs: parsing the LIST of a 5,000-entry folder, and, against a server named by
// QM_FTP_BENCH_PORT on 127.0.0.1 (user "qm", password "secret", a 10 MB file "ten.bin" in its
// root; tests/ftp/ftp_server.py serves one), a whole fetch of 10 MB and the CPU time of the steps
// FTP PROCEED runs (3 KB each).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/ftp.h"
#include "platform/ftp_listing.h"

namespace {

std::string ListingOf(int entries) {
  std::string text;
  for (int i = 0; i < entries; ++i)
    text += "-rw-r--r--   1 owner    group     " + std::to_string(1000 + i) + " Dec 11 21:23 file number " +
            std::to_string(i) + ".dat\r\n";
  return text;
}

void BM_ParseListingOf5000(benchmark::State& state) {
  const std::string text = ListingOf(5000);
  for (auto _ : state) {
    qm::platform::FtpListingReader reader;
    reader.Feed(text);
    reader.Finish();
    benchmark::DoNotOptimize(reader.Entries().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseListingOf5000)->Unit(benchmark::kMicrosecond);

uint16_t BenchPort() {
  const char* port = std::getenv("QM_FTP_BENCH_PORT");
  return port != nullptr ? static_cast<uint16_t>(std::atoi(port)) : 0;
}

void BM_WholeFetchOf10MB(benchmark::State& state) {
  qm::platform::FtpConnection connection;
  if (BenchPort() == 0 || !connection.Connect("127.0.0.1", BenchPort(), "qm", "secret")) {
    state.SkipWithError("no server (QM_FTP_BENCH_PORT)");
    return;
  }
  const std::string local = (std::filesystem::temp_directory_path() / "qm-bench-ten.bin").string();
  for (auto _ : state)
    if (!connection.Download("ten.bin", local)) state.SkipWithError("the fetch failed");
  std::filesystem::remove(local);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10 * 1024 * 1024);
}
BENCHMARK(BM_WholeFetchOf10MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// CPU time per 3 KB step of a stepwise fetch of the 10 MB file.
void BM_StepOf3KB(benchmark::State& state) {
  qm::platform::FtpConnection connection;
  if (BenchPort() == 0 || !connection.Connect("127.0.0.1", BenchPort(), "qm", "secret")) {
    state.SkipWithError("no server (QM_FTP_BENCH_PORT)");
    return;
  }
  std::array<char, 3072> buffer;
  std::size_t got = 0;
  bool running = connection.StartDownload("ten.bin");
  for (auto _ : state) {
    if (!running) {
      state.PauseTiming();
      connection.EndDownload();
      running = connection.StartDownload("ten.bin");
      state.ResumeTiming();
    }
    const auto step = connection.Step(buffer, got, 20);
    running = step == qm::platform::FtpStep::Data || step == qm::platform::FtpStep::NoDataYet;
  }
  connection.EndDownload();
}
BENCHMARK(BM_StepOf3KB)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
