// The input devices on the run loop's hot path: ReadInputState per call (headless, or on SDL when
// run on a display, e.g. under xvfb-run without QUILLMOOR_HEADLESS), and a SYNC ON program that
// polls a key in a two-line loop (WHILE UPKEY()=0 / ENDWHILE) until the key goes down after a
// known number of device reads, in commands per second. The loop reads the devices again after
// every 201st command, so a read stands for 201 commands.
#include <benchmark/benchmark.h>

#include <string>

#include "app/system_subsystems.h"
#include "compiler/compile.h"
#include "io/input_state.h"
#include "platform/headless/scripted_devices.h"
#include "platform/input_devices.h"
#include "platform/window.h"
#include "runtime/run_program.h"

namespace qm::bench {
namespace {

constexpr int kCommandsPerRead = 201;

void ReadInputStatePerCall(benchmark::State& state) {
  const platform::WindowBackend backend = platform::InitPlatformWindowing();
  const bool window = backend == platform::WindowBackend::Sdl2;
  if (window) platform::CreateMainWindow("Quillmoor input bench", 640, 480, nullptr);
  platform::AcquireInputDevices();
  InputReadContext context;
  for (auto _ : state) benchmark::DoNotOptimize(ReadInputState(context));
  state.SetLabel(window ? "sdl2" : "headless");
  platform::UnacquireInputDevices();
  if (window) platform::DestroyMainWindow();
}
BENCHMARK(ReadInputStatePerCall);

void UpkeyLoop(benchmark::State& state) {
  InstallSubsystems(SystemSubsystems());
  Parser parser;
  CompileOptions compile;
  compile.text = "sync on\nwhile upkey() = 0\nendwhile\n";
  const CompileOutcome compiled = Compile(parser, compile);
  if (!compiled.Compiled()) {
    state.SkipWithError(("the program does not compile: " + CompileReportText(compiled)).c_str());
    return;
  }
  const int reads = static_cast<int>(state.range(0));
  RunOptions run;
  run.program = &parser;
  for (auto _ : state) {
    platform::headless::SetScanCodeHeld(200, false);
    platform::headless::HoldScanCodeAfterReads(200, reads);
    const RunOutcome outcome = RunProgram(run);
    if (outcome.end != RunEnd::Ended) {
      state.SkipWithError(("the loop did not end: " + outcome.text).c_str());
      return;
    }
  }
  state.counters["commands/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * reads * kCommandsPerRead, benchmark::Counter::kIsRate);
}
BENCHMARK(UpkeyLoop)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::bench

BENCHMARK_MAIN();
