// Memory blocks: each accessor per call beside a plain assignment in the same loop (the
// interpreter's cost of a command), COPY MEMBLOCK of 16 MB overlapping and not, the screen at
// 640x480x32 as a block and back, and a mesh of 10,000 vertices as a block and back. per_pass is
// the time of one loop pass (loop included).
#include <string>

#include "bench/basic_program_timing.h"

namespace qm::bench {
namespace {

constexpr int64_t kAccessPasses = 1000000;

// A loop of kAccessPasses passes around `body`, over a 16-byte block 1.
void TimeAccess(benchmark::State& state, const std::string& body) {
  TimeProgramPasses(state, {"make memblock 1, 16\nn = " + std::to_string(kAccessPasses) +
                                "\nfor i = 1 to n\n" + body + "\nnext i\nend\n",
                            kAccessPasses});
}

void BM_PlainAssignment(benchmark::State& state) { TimeAccess(state, "x = i"); }
void BM_MemblockByte(benchmark::State& state) { TimeAccess(state, "x = memblock byte(1, 9)"); }
void BM_WriteMemblockByte(benchmark::State& state) { TimeAccess(state, "write memblock byte 1, 9, 200"); }
void BM_MemblockDword(benchmark::State& state) { TimeAccess(state, "x = memblock dword(1, 12)"); }
void BM_WriteMemblockDword(benchmark::State& state) { TimeAccess(state, "write memblock dword 1, 12, i"); }
void BM_WriteMemblockFloat(benchmark::State& state) { TimeAccess(state, "write memblock float 1, 4, 1.5"); }
BENCHMARK(BM_PlainAssignment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemblockByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMemblockByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemblockDword)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMemblockDword)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMemblockFloat)->Unit(benchmark::kMillisecond);

// Many passes: the first one also maps the two fresh blocks in, a page fault per page.
constexpr int64_t kCopyPasses = 100;

void TimeCopy(benchmark::State& state, const std::string& copy) {
  TimeProgramPasses(state, {"make memblock 1, 16777216\nmake memblock 2, 16777216\nfor i = 1 to " +
                                std::to_string(kCopyPasses) + "\n" + copy + "\nnext i\nend\n",
                            kCopyPasses});
}

void BM_CopyMemblock16MB(benchmark::State& state) { TimeCopy(state, "copy memblock 1, 2, 0, 0, 16777216"); }
void BM_CopyMemblock16MBOverlapping(benchmark::State& state) {
  TimeCopy(state, "copy memblock 1, 1, 0, 1, 16777215");
}
BENCHMARK(BM_CopyMemblock16MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyMemblock16MBOverlapping)->Unit(benchmark::kMillisecond);

constexpr int64_t kScreenPasses = 200;

void TimeScreen(benchmark::State& state, const std::string& body) {
  TimeProgramPasses(state, {"make memblock from bitmap 1, 0\nfor i = 1 to " + std::to_string(kScreenPasses) +
                                "\n" + body + "\nnext i\nend\n",
                            kScreenPasses, 32});
}

void BM_MemblockFromScreen32(benchmark::State& state) { TimeScreen(state, "make memblock from bitmap 1, 0"); }
void BM_ScreenFromMemblock32(benchmark::State& state) { TimeScreen(state, "make bitmap from memblock 0, 1"); }
BENCHMARK(BM_MemblockFromScreen32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenFromMemblock32)->Unit(benchmark::kMillisecond);

// The mesh: 10,000 vertices and normals, 3,333 triangles, made once from a block (the loop that
// writes its faces is spread over the passes).
constexpr int64_t kMeshPasses = 1000;

void TimeMesh(benchmark::State& state, const std::string& body) {
  TimeProgramPasses(state,
                    {"v = 10000\nf = 3333\nmake memblock 1, 32 + 24 * v + 8 * v + 28 * f\n"
                     "write memblock dword 1, 0, v\nwrite memblock dword 1, 8, v\n"
                     "write memblock dword 1, 16, f\nwrite memblock dword 1, 24, 7 * f\n"
                     "at = 32 + 24 * v\nfor i = 0 to f - 1\nwrite memblock dword 1, at, 3\n"
                     "for c = 0 to 2\nwrite memblock dword 1, at + 4 + c * 8, i * 3 + c\n"
                     "write memblock dword 1, at + 8 + c * 8, i * 3 + c\nnext c\nat = at + 28\nnext i\n"
                     "make mesh from memblock 1, 1\nfor i = 1 to " +
                         std::to_string(kMeshPasses) + "\n" + body + "\nnext i\nend\n",
                     kMeshPasses});
}

void BM_MemblockFromMesh10k(benchmark::State& state) { TimeMesh(state, "make memblock from mesh 2, 1"); }
void BM_MeshFromMemblock10k(benchmark::State& state) { TimeMesh(state, "make mesh from memblock 2, 1"); }
void BM_ChangeMeshFromMemblock10k(benchmark::State& state) {
  TimeMesh(state, "change mesh from memblock 1, 1");
}
BENCHMARK(BM_MemblockFromMesh10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshFromMemblock10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeMeshFromMemblock10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::bench

BENCHMARK_MAIN();
