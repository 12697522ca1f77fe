// RenderModel of one mesh of 10,000 vertices (a 100 x 100 grid, 19,602 triangles) on the software
// device, per call: the frame walk, the world transform saved and set, the indexed draw into a
// 640 x 480 target. Two views: the grid small in the distance, and filling most of the screen.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "models/model_host.h"
#include "models/object_model.h"
#include "platform/display/device3d.h"
#include "platform/display/surface.h"

namespace qm {
namespace {

// Gives the model code the device to draw on and totals the polygon counts the model reports.
// RenderGrid reads the total after the loop.
class BenchHost : public ModelHost {
 public:
  platform::Device3D* Device() override { return device; }
  void AddPolygonsDrawn(int32_t count) override { polygons += count; }
  platform::Device3D* device = nullptr;
  int64_t polygons = 0;
};

void RenderGrid(benchmark::State& state) {
  platform::Surface* target = nullptr;
  platform::Surface* zBuffer = nullptr;
  // The 16-bit z buffer is attached to the 640 x 480 target before the device is created from that
  // target.
  platform::Surface::Create({640, 480, platform::PixelFormat::R5G6B5, platform::kCaps3DDevice}, target);
  platform::CreateZBuffer(640, 480, 16, zBuffer);
  target->AddAttachedSurface(zBuffer);
  BenchHost host;
  platform::Device3D::Create(platform::kDeviceRgb, target, host.device);
  // The model code reaches the device and the polygon count through this host. It is reset to
  // nullptr in teardown, before the host leaves scope.
  SetModelHost(&host);
  maths::Matrix4 view, projection;
  // The camera sits at height 50 and at minus the benchmark argument on z, looking at the origin
  // with y up. An argument of 400 shows the grid small; 80 lets it fill most of the screen.
  maths::BuildViewMatrix(view, {0, 50, -static_cast<float>(state.range(0))}, {0, 0, 0}, {0, 1, 0});
  maths::BuildProjectionMatrix(projection, 1.0814433f, 0.75f, 1.0f, 3000.0f);
  host.device->SetTransform(platform::kTransformView, view);
  host.device->SetTransform(platform::kTransformProjection, projection);
  host.device->SetViewport({0, 0, 640, 480, 0, 1});

  constexpr int32_t kSide = 100;
  std::vector<float> positions, normals, uvs;
  std::vector<int32_t> faces;
  // The 100 x 100 vertices lie on the y = 0 plane, with x and z from -50 to 49. Their texture
  // coordinates run from 0 to 0.99.
  for (int32_t z = 0; z < kSide; ++z) {
    for (int32_t x = 0; x < kSide; ++x) {
      positions.insert(positions.end(),
                       {static_cast<float>(x - kSide / 2), 0, static_cast<float>(z - kSide / 2)});
      normals.insert(normals.end(), {0, 1, 0});
      uvs.insert(uvs.end(), {static_cast<float>(x) / kSide, static_cast<float>(z) / kSide});
    }
  }
  for (int32_t z = 0; z + 1 < kSide; ++z) {
    for (int32_t x = 0; x + 1 < kSide; ++x) {
      // Corners of the cell at (x, z). For cell (0, 0), a = 0, b = 1, c = 101 and d = 100, giving
      // triangles (0, 100, 101) and (0, 101, 1).
      const int32_t a = z * kSide + x, b = a + 1, c = a + kSide + 1, d = a + kSide;
      for (const auto& t : {std::array<int32_t, 3>{a, d, c}, std::array<int32_t, 3>{a, c, b}}) {
        faces.push_back(3);
        // Each face is a count of 3 followed by each corner twice, once as position index and once
        // as normal index. That makes 7 words per face, so 99 * 99 * 2 = 19,602 faces take 137,214
        // words.
        for (int32_t corner : t) faces.insert(faces.end(), {corner, corner});
      }
    }
  }
  MeshGeometry grid;
  grid.vertexCount = kSide * kSide;
  grid.positions = positions.data();
  grid.normalCount = grid.vertexCount;
  grid.normals = normals.data();
  grid.faceCount = static_cast<int32_t>(faces.size() / 7);
  grid.faceWordCount = static_cast<int32_t>(faces.size());
  grid.faces = faces.data();
  grid.textureCoordinates = uvs.data();
  ObjectModel model;
  if (model.AddUserFrame(0, grid, 0) != kModelOk) state.SkipWithError("no model");

  for (auto _ : state) {
    host.device->BeginScene();
    model.RenderModel(*host.device, -1);
    host.device->EndScene();
  }
  state.counters["triangles"] =
      static_cast<double>(host.polygons / 3) / static_cast<double>(state.iterations());
  // Teardown clears the model and unsets the host before the device is released, then frees the
  // target and the z buffer.
  model.Clear();
  SetModelHost(nullptr);
  host.device->Release();
  target->Release();
  zBuffer->Release();
}

BENCHMARK(RenderGrid)->Arg(400)->Arg(80)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
BENCHMARK_MAIN();
