// Terrain matrices: what SHIFT MATRIX, UPDATE MATRIX and the drawing of a matrix cost on the
// software device. A grid of xs x zs tiles (range 0 and 1) is scrolled by one column and copied
// into its model (the vertex buffers made again), its heights all set and copied, drawn solid at
// 640 x 480 from the camera MAKE MATRIX places over it, and asked for ground heights. Last, a
// whole frame of the engine: a 100 x 50 matrix, 100 spheres and fog, drawn by the scene renderer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "display/display_entity.h"
#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/number_maps.h"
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
#include "models/model_host.h"
#include "models/object_model.h"
#include "platform/display/device3d.h"
#include "platform/display/raster_state.h"
#include "platform/display/surface.h"

namespace qm {
namespace {

class BenchHost : public ModelHost {
 public:
  platform::Device3D* Device() override { return device; }
  void AddPolygonsDrawn(int32_t count) override { polygons += count; }
  platform::Device3D* device = nullptr;
  int64_t polygons = 0;
};

// A grid, its model and a 640 x 480 device looking over it as MAKE MATRIX places the camera.
class Terrain {
 public:
  Terrain(int32_t xs, int32_t zs) : shape_{static_cast<float>(xs) * 10, static_cast<float>(zs) * 10, xs, zs} {
    platform::Surface::Create({640, 480, platform::PixelFormat::R5G6B5, platform::kCaps3DDevice}, target_);
    platform::CreateZBuffer(640, 480, 16, zBuffer_);
    target_->AddAttachedSurface(zBuffer_);
    platform::Device3D::Create(platform::kDeviceRgb, target_, host_.device);
    SetModelHost(&host_);
    maths::Matrix4 view, projection;
    const float height = shape_.width / 50;
    maths::BuildViewMatrix(view, {shape_.width / 2, height, shape_.depth / 2},
                           {shape_.width / 2, height, shape_.depth / 2 + 100}, {0, 1, 0});
    maths::BuildProjectionMatrix(projection, 1.0814433f, 0.75f, 1.0f, 3000.0f);
    host_.device->SetTransform(platform::kTransformView, view);
    host_.device->SetTransform(platform::kTransformProjection, projection);
    host_.device->SetViewport({0, 0, 640, 480, 0, 1});
    MakeMatrixMesh(mesh_, shape_);
    RandomGenerator random(3);
    RandomizeMatrixHeights(mesh_, shape_, 20, random);
    model_.AddUserFrame(0, GeometryOf(mesh_), 0);
  }
  ~Terrain() {
    model_.Clear();
    SetModelHost(nullptr);
    std::free(mesh_.vertices), std::free(mesh_.normals), std::free(mesh_.faces);
    std::free(mesh_.textureCoordinates);
    host_.device->Release();
    target_->Release();
    zBuffer_->Release();
  }
  void Update() { model_.ChangeLimbMesh(0, GeometryOf(mesh_)); }
  void Draw() {
    host_.device->BeginScene();
    model_.RenderModel(*host_.device, -1);
    host_.device->EndScene();
  }
  MeshRecord& Mesh() { return mesh_; }
  const MatrixShape& Shape() const { return shape_; }
  int64_t Polygons() const { return host_.polygons; }

 private:
  MatrixShape shape_;
  MeshRecord mesh_{};
  ObjectModel model_;
  BenchHost host_;
  platform::Surface* target_ = nullptr;
  platform::Surface* zBuffer_ = nullptr;
};

// SHIFT MATRIX LEFT n: one column scrolled, then the whole grid copied into the model.
void ShiftAndUpdate(benchmark::State& state) {
  Terrain terrain(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    ShiftMatrixGridLeft(terrain.Mesh(), terrain.Shape());
    terrain.Update();
  }
}
BENCHMARK(ShiftAndUpdate)->Args({100, 50})->Args({64, 64})->Unit(benchmark::kMillisecond);

// The scroll alone (SHIFT MATRIX LEFT n, 0).
void ShiftOnly(benchmark::State& state) {
  Terrain terrain(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) ShiftMatrixGridLeft(terrain.Mesh(), terrain.Shape());
}
BENCHMARK(ShiftOnly)->Args({100, 50})->Unit(benchmark::kMicrosecond);

// Every point's height set (SET MATRIX HEIGHT over the grid), then UPDATE MATRIX.
void SetHeightsAndUpdate(benchmark::State& state) {
  Terrain terrain(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  float wave = 0;
  for (auto _ : state) {
    wave += 0.5f;
    for (int32_t px = 0; px <= terrain.Shape().xs; ++px) {
      for (int32_t pz = 0; pz <= terrain.Shape().zs; ++pz) {
        SetMatrixPointHeight(terrain.Mesh(), terrain.Shape(), px, pz, wave + static_cast<float>(px % 7));
      }
    }
    terrain.Update();
  }
}
BENCHMARK(SetHeightsAndUpdate)->Args({64, 64})->Unit(benchmark::kMillisecond);

// One frame of the matrix drawn solid, lit and Z-tested at 640 x 480.
void DrawMatrix(benchmark::State& state) {
  Terrain terrain(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) terrain.Draw();
  state.counters["triangles"] =
      static_cast<double>(terrain.Polygons() / 3) / static_cast<double>(state.iterations());
}
BENCHMARK(DrawMatrix)->Args({64, 64})->Args({100, 50})->Unit(benchmark::kMillisecond);

// GET GROUND HEIGHT over the grid.
void GroundHeight(benchmark::State& state) {
  Terrain terrain(64, 64);
  float x = 0, sum = 0;
  for (auto _ : state) {
    x = x > 630 ? 0 : x + 3.7f;
    sum += GetMatrixGroundHeight(terrain.Mesh(), terrain.Shape(), x, 640 - x);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(GroundHeight);

// The engine's frame: RenderBackdrop and Render3DScene over a 100 x 50 matrix (10,000 triangles)
// with random heights, 100 spheres of 224 triangles standing on it and linear fog, at 640 x 480.
void TerrainFrame(benchmark::State& state) {
  platform::Surface *target = nullptr, *zBuffer = nullptr;
  platform::Device3D* device = nullptr;
  platform::Surface::Create({640, 480, platform::PixelFormat::R5G6B5, platform::kCaps3DDevice}, target);
  platform::CreateZBuffer(640, 480, 16, zBuffer);
  target->AddAttachedSurface(zBuffer);
  platform::Device3D::Create(platform::kDeviceRgb, target, device);
  device->SetViewport({0, 0, 640, 480, 0, 1});
  TheDisplay.device = device;
  TheDisplay.displayWidth = 640, TheDisplay.displayHeight = 480;
  DeviceCaps.fogCapabilityFlag = 1;
  InstallEngineModelHost();
  CreateEngineTables();
  InitGameData();
  InitEngine3DData();
  ResetRendererForRun();
  ResetSceneSettings();
  ResetCameraRange();
  InitCameraForScene();
  CreateDefaultLight();

  const int32_t matrix = MakeMatrix(1, {1000, 1000, 100, 50});
  DisplayEntityTable[ObjectTable[matrix].displayEntity].wireframe = 0;
  RandomGenerator random(5);
  RandomizeMatrixHeights(*MatrixMesh(ObjectTable[matrix]), ReadMatrixShape(ObjectTable[matrix]), 10, random);
  UpdateMatrixMesh(matrix, 0);
  for (int32_t i = 0; i < 100; ++i) {
    const int32_t mesh = NewMesh();
    MakeSphereMesh(mesh, 20);
    const int32_t index = NewObject();
    EnsureObjectModel(index, mesh);
    InitObjectRecord(index, false);
    DeleteMesh(mesh);
    const float x = static_cast<float>(i % 10) * 90 + 50, z = static_cast<float>(i / 10) * 90 + 520;
    float* position = DisplayEntityTable[ObjectTable[index].displayEntity].position;
    position[0] = x, position[1] = 15, position[2] = z;
    ObjectTable[index].model->SetLimbMatrixFromEuler(0, {x, 15, z}, {}, {1, 1, 1}, 0);
  }
  SetFogDistance(1500);
  FogOn();
  for (auto _ : state) {
    RenderBackdrop();
    Render3DScene();
  }
  state.counters["triangles"] = Engine3DMarks.polygonsDrawn / 3;

  for (int32_t i = 0; i < ObjectTable.Capacity(); ++i) FreeObjectResources(i);
  for (int32_t i = 0; i < MeshTable.Capacity(); ++i) FreeMeshArrays(i);
  FreeEngine3DTables();
  FreeEngineTables();
  ClearNumberMaps();
  SetModelHost(nullptr);
  TheDisplay.device = nullptr;
  device->Release();
  target->Release();
  zBuffer->Release();
}
BENCHMARK(TerrainFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
