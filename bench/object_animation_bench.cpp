// UpdateObjectAnimations for 100 looping objects of 30 animated limbs each (keys at frames 0, 10
// and 20 stored from the limbs' poses), per display frame: the frames advanced, every limb's
// rotation slerped and position lerped, the poses given to the models.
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
#include "engine3d/mesh_records.h"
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

// Runs command `id` of the 3D engine's families with integer operands.
void Run(int32_t id, std::vector<int32_t> args) {
  // Operand n goes in words[n + 1], and words[0] is left empty. Every row with a matching id in
  // the object, limb and animation families is run, not just the first one found.
  std::vector<ValueCell> cells(args.size());
  std::vector<DecodedWord> words(args.size() + 1);
  for (std::size_t n = 0; n < args.size(); ++n) cells[n].i = args[n], words[n + 1].cell = &cells[n];
  for (const CommandFamily* family : {&kObjectCommandFamily, &kLimbCommandFamily, &kAnimationCommandFamily}) {
    for (const CommandRegistration& row : family->rows) {
      if (row.id == id) row.handler(words.data());
    }
  }
}

// Takes the object number and limb as integers, then x, y and z as floats in cells 2 to 4. Only
// the limb family is searched.
void RunFloat(int32_t id, int32_t number, int32_t limb, float x, float y, float z) {
  ValueCell cells[5];
  cells[0].i = number, cells[1].i = limb, cells[2].f = x, cells[3].f = y, cells[4].f = z;
  DecodedWord words[6] = {};
  for (int n = 0; n < 5; ++n) words[n + 1].cell = &cells[n];
  for (const CommandRegistration& row : kLimbCommandFamily.rows) {
    if (row.id == id) row.handler(words);
  }
}

void UpdateObjectAnimationsBench(benchmark::State& state) {
  platform::Surface* target = nullptr;
  platform::Device3D* device = nullptr;
  platform::Surface::Create({64, 64, platform::PixelFormat::X8R8G8B8, platform::kCaps3DDevice}, target);
  platform::Device3D::Create(platform::kDeviceRgb, target, device);
  // The device is set on the display before the tables are made and initialised, and it is cleared
  // at the end.
  TheDisplay.device = device;
  InstallEngineModelHost();
  CreateEngineTables();
  InitGameData();
  InitEngine3DData();
  InitCameraForScene();
  const int32_t mesh = NewMesh();
  MakeBoxMesh(mesh, 1, 1, 1);
  // Mesh number 1 is mapped to the new box, so the third operand 1 of each add-limb command refers
  // to it.
  MeshNumberMap.Set(1, mesh);
  constexpr int32_t kObjects = 100, kLimbs = 30;
  // For each object: a cube, then 30 limbs, then a key at frame 0 from the rest pose. Limbs are
  // then turned 90 on y for the key at 10, and offset by (1, 2, 3) for the key at 20, before
  // looping starts.
  for (int32_t number = 1; number <= kObjects; ++number) {
    Run(kCmdMakeObjectCube, {number, 0});
    for (int32_t limb = 1; limb <= kLimbs; ++limb) Run(kCmdAddLimb, {number, limb, 1});
    Run(kCmdSetObjectKeyframe, {number, 0});
    for (int32_t limb = 1; limb <= kLimbs; ++limb) RunFloat(kCmdRotateLimb, number, limb, 0, 90, 0);
    Run(kCmdSetObjectKeyframe, {number, 10});
    for (int32_t limb = 1; limb <= kLimbs; ++limb) RunFloat(kCmdOffsetLimb, number, limb, 1, 2, 3);
    Run(kCmdSetObjectKeyframe, {number, 20});
    Run(kCmdLoopObjectL, {number});
  }
  for (auto _ : state) UpdateObjectAnimations();
  // Reports the 3,000 limbs animated per call, 100 objects times 30 limbs.
  state.counters["limbs"] = kObjects * kLimbs;
  FreePlayingObjectList();
  // Frees the playing list first, then every slot up to the table's capacity, whether used or not.
  for (int32_t i = 0; i < ObjectTable.Capacity(); ++i) FreeObjectResources(i);
  TheDisplay.device = nullptr;
}
BENCHMARK(UpdateObjectAnimationsBench)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
