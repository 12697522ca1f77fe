// Replay of one frame's draw requests onto a 640x480 back buffer at 16 and 32 bits: 32,000 DOTs,
// 1,000 full-width LINEs, 200 CIRCLEs of radius 200, 1,000 TEXTs of 40 characters, 10,000 32x32
// BOXes, and 10 CLSs (the whole screen, which is one full-size filled box each). Each
// iteration queues the frame's requests and replays them; the queue's records are reused.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "display/draw_request_queue.h"
#include "display/engine_tables.h"
#include "display/text_state.h"
#include "platform/display/surface.h"

namespace qm {
namespace {

// Each workload names one kind of draw request; QueueFrame decides how many of it make up a frame
// and where they go.
enum class Workload { Dots, Lines, Circles, Texts, Boxes, Clears };

// Positions come only from the loop index, so every call queues the same frame. That lets the
// timed loop replay identical work each iteration.
void QueueFrame(Workload workload) {
  switch (workload) {
    case Workload::Dots:
      // Walks rows left to right, so the 32,000 dots fill 50 whole rows. For example, i = 641
      // gives (1, 1).
      for (int32_t i = 0; i < 32000; ++i) QueueDot(i % 640, (i / 640) % 480);
      break;
    case Workload::Lines:
      // Every line spans the full width. It starts on row i % 480 and ends on row (i * 7) % 480;
      // for example, i = 100 runs from (0, 100) to (639, 220).
      for (int32_t i = 0; i < 1000; ++i) QueueLine(0, i % 480, 639, (i * 7) % 480);
      break;
    case Workload::Circles:
      // One circle repeated 200 times, reaching x 120..520 and y 40..440, so it lies wholly inside
      // 640 x 480.
      for (int32_t i = 0; i < 200; ++i) QueueEllipse(320, 240, 200.0f, 200.0f);
      break;
    case Workload::Texts: {
      const std::string text(40, 'W');
      // Start points stay within x 0..399 and y 0..459.
      for (int32_t i = 0; i < 1000; ++i) QueueTextRequest(kDrawText, (i * 13) % 400, (i * 11) % 460, text);
      break;
    }
    case Workload::Boxes:
      for (int32_t i = 0; i < 10000; ++i) {
        // The moduli 608 and 448 keep each 32 x 32 box inside the surface, since the far corner is
        // at most (638, 478). For example, i = 20 gives x = 740 % 608 = 132 and y = 460 % 448 =
        // 12.
        const int32_t x = (i * 37) % 608, y = (i * 23) % 448;
        QueueBox(x, y, x + 31, y + 31);
      }
      break;
    case Workload::Clears:
      for (int32_t i = 0; i < 10; ++i) QueueClearScreen();
      break;
  }
}

void ReplayFrame(benchmark::State& state, Workload workload, platform::PixelFormat format) {
  // The engine tables are built only when the queue's table does not yet exist, so later
  // benchmarks in the same process reuse them.
  if (!DrawRequestQueue.Exists()) CreateEngineTables();
  platform::SurfaceDesc desc;
  desc.width = 640;
  desc.height = 480;
  desc.format = format;
  platform::Surface* backBuffer = nullptr;
  // On failure there is no surface to release, so the function returns right after skipping.
  if (platform::Surface::Create(desc, backBuffer) != platform::DisplayResult::Ok) {
    state.SkipWithError("no surface");
    return;
  }
  // Makes the new surface the one that replay draws onto.
  SetScreenSurfaces(backBuffer, false);
  ResetDrawQueueForRun();
  ResetTextStateForRun();
  QueueFrame(workload);  // the table grows to its size once, outside the timing
  // The warm-up frame is replayed untimed as well, so the first timed replay is not the first
  // replay ever.
  ProcessDrawRequests();
  for (auto _ : state) {
    // Only ProcessDrawRequests is timed; queuing the requests falls in the paused span.
    state.PauseTiming();
    QueueFrame(workload);
    state.ResumeTiming();
    ProcessDrawRequests();
  }
  // The surface is detached from the screen before it is released.
  SetScreenSurfaces(nullptr, false);
  backBuffer->Release();
}

// Each wrapper fixes one workload and depth: R5G6B5 is 16 bits, X8R8G8B8 is 32.
void BM_Dots16(benchmark::State& s) { ReplayFrame(s, Workload::Dots, platform::PixelFormat::R5G6B5); }
void BM_Dots32(benchmark::State& s) { ReplayFrame(s, Workload::Dots, platform::PixelFormat::X8R8G8B8); }
void BM_Lines16(benchmark::State& s) { ReplayFrame(s, Workload::Lines, platform::PixelFormat::R5G6B5); }
void BM_Lines32(benchmark::State& s) { ReplayFrame(s, Workload::Lines, platform::PixelFormat::X8R8G8B8); }
void BM_Circles16(benchmark::State& s) { ReplayFrame(s, Workload::Circles, platform::PixelFormat::R5G6B5); }
void BM_Circles32(benchmark::State& s) { ReplayFrame(s, Workload::Circles, platform::PixelFormat::X8R8G8B8); }
void BM_Texts16(benchmark::State& s) { ReplayFrame(s, Workload::Texts, platform::PixelFormat::R5G6B5); }
void BM_Texts32(benchmark::State& s) { ReplayFrame(s, Workload::Texts, platform::PixelFormat::X8R8G8B8); }
void BM_Boxes16(benchmark::State& s) { ReplayFrame(s, Workload::Boxes, platform::PixelFormat::R5G6B5); }
void BM_Boxes32(benchmark::State& s) { ReplayFrame(s, Workload::Boxes, platform::PixelFormat::X8R8G8B8); }
void BM_Clears16(benchmark::State& s) { ReplayFrame(s, Workload::Clears, platform::PixelFormat::R5G6B5); }
void BM_Clears32(benchmark::State& s) { ReplayFrame(s, Workload::Clears, platform::PixelFormat::X8R8G8B8); }

BENCHMARK(BM_Dots16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dots32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lines16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lines32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Circles16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Circles32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Texts16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Texts32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Boxes16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Boxes32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Clears16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Clears32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
