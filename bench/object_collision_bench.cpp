// OBJECT COLLISION(i, 0) for every one of 1,000 own-box cubes, per display frame: each query tests
// its object against all the others (about a million box pairs a frame). The cubes stand on a
// 40 x 25 grid, close enough that each touches its neighbours. Argument 0: boxes that turn with
// their objects (the separating-axis test); 1: boxes kept axis-aligned (the min/max test).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/number_maps.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/object_animation.h"
#include "engine3d/object_records.h"
#include "engine3d/scene_renderer.h"
#include "models/model_host.h"
#include "platform/display/device3d.h"
#include "platform/display/surface.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"

namespace qm {
namespace {

// Runs command `id` of the object families with the operands given as cells.
void Run(int32_t id, std::vector<ValueCell>& cells) {
  std::vector<DecodedWord> words(cells.size() + 1);
  for (std::size_t n = 0; n < cells.size(); ++n) words[n + 1].cell = &cells[n];
  for (const CommandFamily* family :
       {&kObjectCommandFamily, &kObjectTransformFamily, &kObjectCollisionFamily}) {
    for (const CommandRegistration& row : family->rows) {
      if (row.id == id) row.handler(words.data());
    }
  }
}

ValueCell Int(int32_t value) {
  ValueCell cell;
  cell.i = value;
  return cell;
}
ValueCell Float(float value) {
  ValueCell cell;
  cell.f = value;
  return cell;
}

void ObjectCollisionPerFrame(benchmark::State& state) {
  platform::Surface* target = nullptr;
  platform::Device3D* device = nullptr;
  platform::Surface::Create({64, 64, platform::PixelFormat::X8R8G8B8, platform::kCaps3DDevice}, target);
  platform::Device3D::Create(platform::kDeviceRgb, target, device);
  TheDisplay.device = device;
  InstallEngineModelHost();
  CreateEngineTables();
  InitGameData();
  InitEngine3DData();
  InitCameraForScene();
  ResetEngine3DMarksForRun();
  constexpr int32_t kObjects = 1000, kRow = 40;
  const bool axisAligned = state.range(0) == 1;
  for (int32_t number = 1; number <= kObjects; ++number) {
    std::vector<ValueCell> make = {Int(number), Float(1.0f)};
    Run(kCmdMakeObjectCube, make);
    std::vector<ValueCell> place = {Int(number), Float(static_cast<float>((number - 1) % kRow) * 0.95f),
                                    Float(0), Float(static_cast<float>((number - 1) / kRow) * 0.95f)};
    Run(kCmdPositionObject, place);
    std::vector<ValueCell> turn = {Int(number), Float(static_cast<float>(number % 90))};
    Run(kCmdYrotateObject, turn);
    std::vector<ValueCell> box = {Int(number), Float(-0.5f), Float(-0.5f), Float(-0.5f),
                                  Float(0.5f), Float(0.5f),  Float(0.5f),  Int(axisAligned ? 0 : 1)};
    Run(kCmdMakeObjectCollisionBox, box);
  }
  int64_t hits = 0;
  for (auto _ : state) {
    for (int32_t number = 1; number <= kObjects; ++number) {
      std::vector<ValueCell> query = {Int(0), Int(number), Int(0)};
      Run(kCmdObjectCollision, query);
      hits += query[0].i != 0 ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["objects"] = kObjects;
  FreePlayingObjectList();
  for (int32_t i = 0; i < ObjectTable.Capacity(); ++i) FreeObjectResources(i);
  TheDisplay.device = nullptr;
  device->Release();
  target->Release();
}
BENCHMARK(ObjectCollisionPerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
