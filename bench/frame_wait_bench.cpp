// The SYNC RATE frame wait on the real clock: the wall time of a frame, how far frame times spread
// around it, and the CPU time the wait keeps a core busy. A wait that sleeps shows a CPU share
// near 0; a spinning one near 100 %.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "runtime/run_loop.h"

namespace qm {
namespace {

double ClockMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
double ThreadCpuMs() { return ClockMs(CLOCK_THREAD_CPUTIME_ID); }
double WallMs() { return ClockMs(CLOCK_MONOTONIC); }

void FrameWait(benchmark::State& state) {
  ResetRunLoopState();
  SyncRateMs = static_cast<uint32_t>(state.range(0));
  SyncFrame();
  const double cpuStart = ThreadCpuMs();
  const double wallStart = WallMs();
  std::vector<double> frames;
  double last = wallStart;
  for (auto _ : state) {
    SyncFrame();
    const double now = WallMs();
    frames.push_back(now - last);
    last = now;
  }
  const double wallMs = last - wallStart;
  const double cpuMs = ThreadCpuMs() - cpuStart;
  state.counters["cpu_share_%"] = wallMs > 0 ? 100.0 * cpuMs / wallMs : 0.0;
  // The spread of the frame times: their standard deviation and the longest frame.
  double mean = 0, square = 0;
  for (double f : frames) mean += f;
  mean /= static_cast<double>(frames.size());
  for (double f : frames) square += (f - mean) * (f - mean);
  state.counters["frame_ms"] = mean;
  state.counters["spread_ms"] = std::sqrt(square / static_cast<double>(frames.size()));
  state.counters["longest_ms"] = *std::max_element(frames.begin(), frames.end());
}
BENCHMARK(FrameWait)->Arg(16)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
