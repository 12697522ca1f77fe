// The scene renderer: its own cost per frame without pixels (2,000 objects over 200 textures, on a
// device that counts draws but sets no pixel), a frame of textured spheres, ghosts and the
// backdrop at 640x480 in 16 and 32 bits with and without pixels (the difference is the
// rasteriser's part, the rest the renderer's), and an image texture refreshed from its image.
#include <benchmark/benchmark.h>

#include <vector>

#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/images.h"
#include "display/number_maps.h"
#include "engine3d/backdrop.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/lights.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_records.h"
#include "engine3d/scene_renderer.h"
#include "engine3d/shared_textures.h"
#include "engine3d/texture_surfaces.h"
#include "engine_scene_fixture.h"
#include "models/model_host.h"
#include "models/object_model.h"

namespace qm {
namespace {

using bench::GradientImage;
using bench::Scene;
using platform::PixelFormat;

void RendererOverhead(benchmark::State& state) {
  Scene scene(640, 480, PixelFormat::X8R8G8B8);
  scene.Device().SetRasterising(false);
  for (int i = 0; i < 2000; ++i) {
    const int32_t texture = GetSharedColourTexture(static_cast<uint32_t>(i % 200) * 0x010101u);
    scene.Object([](int32_t mesh) { MakeCubeMesh(mesh, 2); }, static_cast<float>(i % 40 - 20) * 3,
                 static_cast<float>(i / 40 % 25 - 12) * 3, 80 + static_cast<float>(i / 1000) * 10, texture);
  }
  scene.Frame();
  scene.Device().ResetCalls();
  for (auto _ : state) scene.Frame();
  const auto& calls = scene.Device().Calls();
  const double frames = static_cast<double>(state.iterations());
  state.counters["draws/frame"] = static_cast<double>(calls.draws) / frames;
  state.counters["states/frame"] = static_cast<double>(calls.renderStates) / frames;
  state.counters["textures/frame"] = static_cast<double>(calls.textures) / frames;
}
BENCHMARK(RendererOverhead)->Unit(benchmark::kMillisecond);

// 100 textured spheres, 10 ghosted cubes and the backdrop; with pixels (1) or without (0).
void StandardFrame(benchmark::State& state) {
  const PixelFormat format = state.range(0) == 16 ? PixelFormat::R5G6B5 : PixelFormat::X8R8G8B8;
  Scene scene(640, 480, format);
  scene.Device().SetRasterising(state.range(1) == 1);
  SwitchBackdropOn();
  const int32_t image = GradientImage();
  for (int i = 0; i < 100; ++i) {
    const int32_t texture = GetImageTextureCached(image, true);
    scene.Object([](int32_t mesh) { MakeSphereMesh(mesh, 6); }, static_cast<float>(i % 10 - 5) * 8,
                 static_cast<float>(i / 10 - 5) * 6, 60, texture);
  }
  for (int i = 0; i < 10; ++i) {
    const int32_t cube = scene.Object([](int32_t mesh) { MakeCubeMesh(mesh, 8); },
                                      static_cast<float>(i - 5) * 9, 0, 40, GetSharedColourTexture(0x80FF80));
    DisplayEntityTable[ObjectTable[cube].displayEntity].ghost = 1;
  }
  scene.Frame();
  scene.Frame();
  for (auto _ : state) scene.Frame();
  state.counters["triangles"] = Engine3DMarks.polygonsDrawn / 3;
}
BENCHMARK(StandardFrame)
    ->ArgsProduct({{16, 32}, {0, 1}})
    ->ArgNames({"bits", "pixels"})
    ->Unit(benchmark::kMillisecond);

// An image's new pixels copied over its texture of the same size.
void UpdateTextureAtEqualSize(benchmark::State& state) {
  Scene scene(640, 480, PixelFormat::R5G6B5);
  const int32_t side = static_cast<int32_t>(state.range(0));
  const int32_t image = NewImageRecord();
  CreateImageSurface(image, side, side);
  platform::Surface& picture = *ImageTable[image].surface;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) picture.SetPixelAt(x, y, static_cast<uint32_t>(x * 31 + y) & 0xFFFF);
  GetImageTextureCached(image, true);
  uint32_t pixel = 0;
  for (auto _ : state) {
    picture.SetPixelAt(0, 0, ++pixel & 0xFFFF);  // the program drew into the image
    UpdateTextureFromImage(image, true, false);
  }
}
BENCHMARK(UpdateTextureAtEqualSize)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
