// Whole runs of a small BASIC program that repeats one piece of work many times, compiled once by
// the compile entry and run headless by the run entry: the figure is the time per pass, the run's
// set-up spread over the passes.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "app/system_subsystems.h"
#include "compiler/compile.h"
#include "runtime/run_program.h"

namespace qm::bench {

struct ProgramTiming {
  ProgramTiming(std::string programSource, int64_t passCount, int32_t depth = 0)
      : source(std::move(programSource)), passes(passCount), displayDepth(depth) {}
  std::string source;
  int64_t passes = 1;             // the work's repetitions in one run
  int32_t displayDepth = 0;       // 0: the system's own choice
  std::function<void()> beforeRun;  // untimed: what each run needs in place (files, folders)
};

// Compiles and runs `source` once, untimed (what a benchmark needs made by the system itself).
inline bool RunProgramOnce(const std::string& source) {
  InstallSubsystems(SystemSubsystems());
  Parser parser;
  CompileOptions compile;
  compile.text = source;
  if (!Compile(parser, compile).Compiled()) return false;
  RunOptions run;
  run.program = &parser;
  return RunProgram(run).end == RunEnd::Ended;
}

inline void TimeProgramPasses(benchmark::State& state, const ProgramTiming& timing) {
  InstallSubsystems(SystemSubsystems());
  Parser parser;
  CompileOptions compile;
  compile.text = timing.source;
  const CompileOutcome compiled = Compile(parser, compile);
  if (!compiled.Compiled()) {
    state.SkipWithError(("the program does not compile: " + CompileReportText(compiled)).c_str());
    return;
  }
  RunOptions run;
  run.program = &parser;
  run.displayDepth = timing.displayDepth;
  for (auto _ : state) {
    if (timing.beforeRun) {
      state.PauseTiming();
      timing.beforeRun();
      state.ResumeTiming();
    }
    const RunOutcome outcome = RunProgram(run);
    if (outcome.end != RunEnd::Ended) {
      state.SkipWithError(("the program stopped: " + outcome.text).c_str());
      return;
    }
  }
  state.counters["per_pass"] = benchmark::Counter(static_cast<double>(state.iterations() * timing.passes),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace qm::bench
