// CALL DLL's cost per call: a two-argument function of a loaded library (fmaxf of the C maths
// library), called through the typed call layer as the CALL DLL handler calls it: the function
// looked up by name, the kept call description found, the call made through libffi.
#include <benchmark/benchmark.h>

#include <array>

#include "platform/dll_calls.h"

namespace {

void BM_CallDllTwoArguments(benchmark::State& state) {
  qm::platform::DllModule library = qm::platform::LoadDll("libm.so.6");
  if (!library) {
    state.SkipWithError("libm.so.6 could not be loaded");
    return;
  }
  std::array<qm::platform::DllValue, 2> arguments{};
  arguments[0].kind = arguments[1].kind = qm::platform::DllValueKind::Float;
  arguments[0].real = 1.5F;
  arguments[1].real = 2.5F;
  std::string why;
  for (auto _ : state) {
    qm::platform::DllValue result;
    result.kind = qm::platform::DllValueKind::Float;
    void* function = qm::platform::FindDllFunction(library, "fmaxf");
    benchmark::DoNotOptimize(qm::platform::CallDllFunction(function, arguments, result, why));
    benchmark::DoNotOptimize(result.real);
  }
  qm::platform::ForgetDllCallDescriptions();
  qm::platform::FreeDll(library);
}
BENCHMARK(BM_CallDllTwoArguments);

}  // namespace

BENCHMARK_MAIN();
