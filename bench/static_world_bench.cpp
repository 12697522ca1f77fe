// The static world: the visibility pass over 5,000 groups with 50 occluders in view, the batched
// drawing of 200 groups (its locks, batches and draws per frame, without pixels so that only the
// static world's own work counts), and the engine's standard frame at 640 x 480 in 16 and 32 bits:
// a 100 x 50 terrain matrix, 100 textured spheres, 10 ghosted cubes, the backdrop, a static world
// of 200 groups, 5 lights and fog, drawn by RenderBackdrop and Render3DScene.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "display/display_entity.h"
#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/images.h"
#include "display/number_maps.h"
#include "engine3d/backdrop.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/lights.h"
#include "engine3d/matrices.h"
#include "engine3d/matrix_grid.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_records.h"
#include "engine3d/scene_renderer.h"
#include "engine3d/scene_settings.h"
#include "engine3d/shared_textures.h"
#include "engine3d/static_render.h"
#include "engine3d/static_world.h"
#include "engine3d/static_world_groups.h"
#include "engine_scene_fixture.h"
#include "models/model_host.h"
#include "models/object_model.h"
#include "platform/display/device3d.h"
#include "platform/display/surface.h"

namespace qm {
namespace {

using bench::GradientImage;
using bench::Scene;
using platform::PixelFormat;

// An axis-aligned box of 8 corners and 6 quads around (x, y, z).
struct BoxMesh {
  std::vector<float> positions, normals, uvs;
  std::vector<int32_t> faces;
  BoxMesh(float x, float y, float z, float hx, float hy, float hz) {
    for (int c = 0; c < 8; ++c) {
      positions.insert(positions.end(),
                       {x + ((c & 4) ? hx : -hx), y + ((c & 2) ? hy : -hy), z + ((c & 1) ? hz : -hz)});
      normals.insert(normals.end(), {0, 0, -1});
      uvs.insert(uvs.end(), {static_cast<float>(c & 1), static_cast<float>((c >> 1) & 1)});
    }
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& quad : quads) {
      faces.push_back(4);
      for (const int c : quad) faces.insert(faces.end(), {c, c});
    }
  }
  MeshGeometry Geometry() const {
    MeshGeometry g;
    g.vertexCount = g.normalCount = 8;
    g.positions = positions.data();
    g.normals = normals.data();
    g.faceCount = 6;
    g.faceWordCount = static_cast<int32_t>(faces.size());
    g.faces = faces.data();
    g.textureCoordinates = uvs.data();
    return g;
  }
};

// `count` boxes of side 4 in rows before the camera, cycling through the textures, at z = 200.
void AddStaticBoxes(int count, const std::vector<int32_t>& textures) {
  for (int i = 0; i < count; ++i) {
    const BoxMesh box(static_cast<float>(i % 20 - 10) * 8, static_cast<float>(i / 20 % 10 - 5) * 6,
                      200 + static_cast<float>(i / 200) * 30, 2, 2, 2);
    AddObjectToStaticWorld(StaticWorldObject, textures[static_cast<std::size_t>(i) % textures.size()],
                           box.Geometry(), {});
  }
}

// 5,000 groups in a field ahead, 50 wall occluders among them.
void PrepareVisibility(benchmark::State& state) {
  Scene scene(640, 480, PixelFormat::R5G6B5);
  StaticGroupFlags wall;
  wall.occluder = true;
  for (int i = 0; i < 50; ++i) {
    const BoxMesh box(static_cast<float>(i % 10 - 5) * 60, 0, 100 + static_cast<float>(i / 10) * 150, 25, 40,
                      2);
    AddObjectToStaticWorld(StaticWorldObject, 0, box.Geometry(), wall);
  }
  for (int i = 0; i < 4950; ++i) {
    const BoxMesh box(static_cast<float>(i % 50 - 25) * 12, static_cast<float>(i / 50 % 5 - 2) * 10,
                      60 + static_cast<float>(i / 250) * 40, 2, 2, 2);
    AddObjectToStaticWorld(StaticWorldObject, 0, box.Geometry(), {});
  }
  int32_t visible = 0;
  for (auto _ : state) visible = PrepareStaticRender();
  state.counters["visible"] = visible;
}
BENCHMARK(PrepareVisibility)->Unit(benchmark::kMicrosecond);

// 200 static boxes over 4 textures drawn without pixels: the copies into the locked buffer and the
// batches.
void RenderBatches(benchmark::State& state) {
  Scene scene(640, 480, PixelFormat::R5G6B5);
  scene.Device().SetRasterising(false);
  std::vector<int32_t> textures;
  for (uint32_t t = 0; t < 4; ++t) textures.push_back(GetSharedColourTexture(0x808080u + t * 0x100000u));
  AddStaticBoxes(200, textures);
  scene.Device().ResetCalls();
  uint64_t locks = 0, batches = 0;
  for (auto _ : state) {
    scene.Device().BeginScene();
    RenderStaticWorld();
    scene.Device().EndScene();
    locks += StaticWorldObject.locksThisFrame;
    batches += StaticWorldObject.batchesThisFrame;
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["locks/frame"] = static_cast<double>(locks) / frames;
  state.counters["batches/frame"] = static_cast<double>(batches) / frames;
  state.counters["draws/frame"] = static_cast<double>(scene.Device().Calls().draws) / frames;
}
BENCHMARK(RenderBatches)->Unit(benchmark::kMicrosecond);

// The standard frame, with pixels; without the static world (0) or with it (1).
void StandardFrame(benchmark::State& state) {
  const PixelFormat format = state.range(0) == 16 ? PixelFormat::R5G6B5 : PixelFormat::X8R8G8B8;
  Scene scene(640, 480, format);
  SwitchBackdropOn();
  const int32_t matrix = MakeMatrix(1, {1000, 1000, 100, 50});
  DisplayEntityTable[ObjectTable[matrix].displayEntity].wireframe = 0;
  RandomGenerator random(5);
  RandomizeMatrixHeights(*MatrixMesh(ObjectTable[matrix]), ReadMatrixShape(ObjectTable[matrix]), 10, random);
  UpdateMatrixMesh(matrix, 0);
  const int32_t image = GradientImage();
  for (int i = 0; i < 100; ++i) {
    const int32_t texture = GetImageTextureCached(image, true);
    const float x = static_cast<float>(i % 10) * 90 + 50, z = static_cast<float>(i / 10) * 90 + 520;
    scene.Object([](int32_t mesh) { MakeSphereMesh(mesh, 20); }, x, 15, z, texture);
  }
  for (int i = 0; i < 10; ++i) {
    const int32_t cube =
        scene.Object([](int32_t mesh) { MakeCubeMesh(mesh, 8); }, 500 + static_cast<float>(i - 5) * 12, 20,
                     120, GetSharedColourTexture(0x80FF80));
    DisplayEntityTable[ObjectTable[cube].displayEntity].ghost = 1;
  }
  const int32_t wallTexture = GetImageTextureCached(image, false);
  for (int i = 0; i < (state.range(1) == 1 ? 200 : 0); ++i) {
    const BoxMesh box(static_cast<float>(i % 20) * 50, 10 + static_cast<float>(i / 20 % 2) * 10,
                      200 + static_cast<float>(i / 40) * 160, 4, 4, 4);
    AddObjectToStaticWorld(StaticWorldObject, wallTexture, box.Geometry(), {});
  }
  for (int32_t number = 1; number <= 4; ++number) {
    CreateLight(number);
    LightRecord& light = LightTable[LightNumberMap.Find(number)];
    light.position[0] = static_cast<float>(number) * 200, light.position[1] = 40, light.position[2] = 600;
    light.range = 400;
    ApplyLight(LightNumberMap.Find(number));
  }
  Camera.position = {500, 60, 0};
  Camera.target = {500, 20, 500};
  ApplyCameraLookAt();
  SetFogDistance(1500);
  FogOn();
  scene.Frame();
  for (auto _ : state) scene.Frame();
  state.counters["triangles"] = Engine3DMarks.polygonsDrawn / 3;
}
BENCHMARK(StandardFrame)
    ->ArgsProduct({{16, 32}, {0, 1}})
    ->ArgNames({"bits", "static"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
