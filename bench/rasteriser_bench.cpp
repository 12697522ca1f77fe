// The software rasteriser on a 640 x 480 target at 16 and 32 bits with a Z buffer: one draw of
// 20,000 small lit triangles (a directional and two point lights), the frame the 3D aim is measured
// by (50,000 lit triangles textured with bilinear filtering from a mip chain, on one core), an
// untextured screen-filling quad and the fill rate of each texturing mode (items are pixels), and
// the 3D helpers per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine3d/maths/angles.h"
#include "engine3d/maths/matrix_helpers.h"
#include "platform/display/device3d.h"

namespace qm {
namespace {

using namespace platform;

constexpr int kWidth = 640, kHeight = 480;

struct Target {
  Surface* colour = nullptr;
  Surface* z = nullptr;
  Device3D* device = nullptr;

  explicit Target(int depth) {
    SurfaceDesc desc{kWidth, kHeight, FormatOfDepth(depth), kCapsOffscreenPlain | kCaps3DDevice};
    Surface::Create(desc, colour);
    CreateZBuffer(kWidth, kHeight, 16, z);
    colour->AddAttachedSurface(z);
    Device3D::Create(kDeviceRgb, colour, device);
    Matrix projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1};
    device->SetTransform(kTransformProjection, projection);
  }
  ~Target() {
    device->Release();
    z->Release();
    colour->Release();
  }
  VertexBuffer* Buffer(const std::vector<Vertex>& vertices) const {
    VertexBuffer* buffer = nullptr;
    device->CreateVertexBuffer({0, kFvfVertex, static_cast<int>(vertices.size())}, buffer);
    Vertex* out = nullptr;
    buffer->Lock(0, out);
    std::copy(vertices.begin(), vertices.end(), out);
    buffer->Unlock();
    buffer->Optimize(device);
    return buffer;
  }
};

void LightThreeWays(Device3D& device) {
  Material material;
  material.diffuse = {0.6f, 0.6f, 0.6f, 0};
  material.ambient = {0.4f, 0.4f, 0.4f, 0};
  device.SetMaterial(material);
  device.SetRenderState(kRenderAmbient, 0x404040);
  Light sun;
  sun.type = kLightDirectional;
  sun.diffuse = {1, 1, 1, 0};
  sun.direction = {0.2f, -0.7f, 0.1f};
  device.SetLight(0, sun);
  for (uint32_t i = 1; i <= 2; ++i) {
    Light lamp;
    lamp.type = kLightPoint;
    lamp.diffuse = {1, 0.5f, 0.25f, 0};
    lamp.position = {i == 1 ? -0.5f : 0.5f, 0, 10};
    lamp.range = 300;
    lamp.attenuation0 = 1;
    lamp.attenuation2 = 0.0001f;
    device.SetLight(i, lamp);
  }
  for (uint32_t i = 0; i <= 2; ++i) device.LightEnable(i, true);
}

// A grid of 100 x 100 cells (20,000 triangles) over the screen, each cell about 6 x 5 pixels.
void SmallLitTriangles(benchmark::State& state) {
  Target target(static_cast<int>(state.range(0)));
  LightThreeWays(*target.device);
  constexpr int kCells = 100;
  std::vector<Vertex> vertices;
  for (int j = 0; j <= kCells; ++j) {
    for (int i = 0; i <= kCells; ++i) {
      const float x = -1 + 2.0f * static_cast<float>(i) / kCells,
                  y = -1 + 2.0f * static_cast<float>(j) / kCells;
      vertices.push_back({x, y, 50, x * 0.3f, y * 0.3f, -1, 0, 0});
    }
  }
  std::vector<uint16_t> indices;
  auto at = [](int x, int y) { return static_cast<uint16_t>(y * (kCells + 1) + x); };
  for (int j = 0; j < kCells; ++j) {
    for (int i = 0; i < kCells; ++i) {
      indices.insert(indices.end(),
                     {at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), at(i, j + 1), at(i + 1, j), at(i, j)});
    }
  }
  VertexBuffer* buffer = target.Buffer(vertices);
  for (auto _ : state) {
    target.device->Clear({}, kClearZBuffer, 0, 1, 0);
    target.device->BeginScene();
    target.device->DrawIndexedPrimitiveVB(kTriangleList, buffer, 0, static_cast<int>(vertices.size()),
                                          indices.data(), static_cast<int>(indices.size()), 0);
    target.device->EndScene();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(indices.size() / 3));
  buffer->Release();
}
BENCHMARK(SmallLitTriangles)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// A grid of `across` x `down` cells over the screen, two triangles each, facing the viewer.
struct Grid {
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
};
Grid ScreenGrid(int across, int down, float textureRepeats) {
  Grid grid;
  for (int j = 0; j <= down; ++j) {
    for (int i = 0; i <= across; ++i) {
      const float s = static_cast<float>(i) / static_cast<float>(across),
                  t = static_cast<float>(j) / static_cast<float>(down);
      const float x = -1 + 2 * s, y = 1 - 2 * t;
      grid.vertices.push_back({x, y, 50, x * 0.3f, y * 0.3f, -1, s * textureRepeats, t * textureRepeats});
    }
  }
  auto at = [across](int x, int y) { return static_cast<uint16_t>(y * (across + 1) + x); };
  for (int j = 0; j < down; ++j) {
    for (int i = 0; i < across; ++i) {
      grid.indices.insert(grid.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                               at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return grid;
}

// A 256 x 256 texture of many colours with its full mip chain (each level averaged from the one
// above), in `format`.
Surface* MippedTexture(PixelFormat format) {
  Surface* texture = nullptr;
  Surface::Create({256, 256, format, kCapsTexture | kCapsMipMap, 9}, texture);
  Surface* level = texture;
  level->AddRef();
  while (level) {
    const int size = level->Width();
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const Rgb c{static_cast<uint8_t>(x * 255 / size), static_cast<uint8_t>(y * 255 / size),
                    static_cast<uint8_t>((x ^ y) * 255 / size)};
        level->SetPixelAt(x, y, PackRgb(format, c));
      }
    }
    Surface* next = nullptr;
    if (level->GetAttachedSurface(kCapsMipMap, next) != DisplayResult::Ok) next = nullptr;
    level->Release();
    level = next;
  }
  return texture;
}

void SetFilters(Device3D& device, uint32_t filter, uint32_t mipFilter) {
  device.SetTextureStageState(0, kStageMagFilterId, filter);
  device.SetTextureStageState(0, kStageMinFilterId, filter);
  device.SetTextureStageState(0, kStageMipFilterId, mipFilter);
}

// The 3D aim: a frame of 50,000 lit triangles (250 x 100 cells of about 2.6 x 4.8 pixels)
// textured from a 256 x 256 mip chain (repeated four times across the screen) with bilinear
// filtering and the nearest mip level, Z tested and written, on one core.
void FiftyThousandTexturedTriangles(benchmark::State& state) {
  Target target(static_cast<int>(state.range(0)));
  LightThreeWays(*target.device);
  const Grid grid = ScreenGrid(250, 100, 4);
  Surface* texture = MippedTexture(target.colour->Format());
  target.device->SetTexture(0, texture);
  SetFilters(*target.device, kFilterValueLinear, kMipFilterPoint);
  VertexBuffer* buffer = target.Buffer(grid.vertices);
  for (auto _ : state) {
    target.device->Clear({}, kClearTarget | kClearZBuffer, 0, 1, 0);
    target.device->BeginScene();
    target.device->DrawIndexedPrimitiveVB(kTriangleList, buffer, 0, static_cast<int>(grid.vertices.size()),
                                          grid.indices.data(), static_cast<int>(grid.indices.size()), 0);
    target.device->EndScene();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.indices.size() / 3));
  buffer->Release();
  target.device->SetTexture(0, nullptr);
  texture->Release();
}
BENCHMARK(FiftyThousandTexturedTriangles)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// The fill rate of one screen-filling textured quad (the 256 x 256 chain repeated four times
// across) in each mode: 0 point, 1 bilinear, 2 colour key (point, black keyed), 3 the ghost blend
// (ONE, INVSRCCOLOR), 4 fog (point). Items are pixels.
void TexturedFillByMode(benchmark::State& state) {
  Target target(static_cast<int>(state.range(0)));
  Device3D& device = *target.device;
  device.SetRenderState(kRenderLighting, 0);
  Surface* texture = MippedTexture(target.colour->Format());
  device.SetTexture(0, texture);
  const int64_t mode = state.range(1);
  SetFilters(device, mode == 1 ? kFilterValueLinear : kFilterValuePoint, kMipFilterPoint);
  if (mode == 2) {
    texture->SetColorKey({0, 0});
    device.SetRenderState(kRenderColorKeyEnable, 1);
  } else if (mode == 3) {
    device.SetRenderState(kRenderAlphaBlendEnable, 1);
    device.SetRenderState(kRenderSrcBlend, kBlendValueOne);
    device.SetRenderState(kRenderDestBlend, kBlendValueInvSrcColor);
  } else if (mode == 4) {
    device.SetRenderState(kRenderFogEnable, 1);
    device.SetRenderState(kRenderFogVertexMode, kFogLinear);
    device.SetRenderState(kRenderFogEnd, FloatBits(100));
  }
  const Grid quad = ScreenGrid(1, 1, 4);
  VertexBuffer* buffer = target.Buffer(quad.vertices);
  for (auto _ : state) {
    device.Clear({}, kClearZBuffer, 0, 1, 0);
    device.BeginScene();
    device.DrawIndexedPrimitiveVB(kTriangleList, buffer, 0, 4, quad.indices.data(), 6, 0);
    device.EndScene();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  buffer->Release();
  device.SetTexture(0, nullptr);
  texture->Release();
}
BENCHMARK(TexturedFillByMode)
    ->ArgsProduct({{16, 32}, {0, 1, 2, 3, 4}})
    ->ArgNames({"bits", "mode"})
    ->Unit(benchmark::kMillisecond);

// One screen-filling quad, Z tested and written; with fog when the second argument is 1, with a
// 64 x 64 texture sampled by point (wrapped four times across) when the third is 1.
void FullScreenFill(benchmark::State& state) {
  Target target(static_cast<int>(state.range(0)));
  target.device->SetRenderState(kRenderLighting, 0);
  if (state.range(1) == 1) {
    target.device->SetRenderState(kRenderFogEnable, 1);
    target.device->SetRenderState(kRenderFogVertexMode, kFogLinear);
    target.device->SetRenderState(kRenderFogEnd, FloatBits(100));
  }
  Surface* texture = nullptr;
  if (state.range(2) == 1) {
    Surface::Create({64, 64, PixelFormat::X8R8G8B8, kCapsTexture}, texture);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) texture->SetPixelAt(x, y, static_cast<uint32_t>(x * 4 << 16 | y * 4));
    }
    target.device->SetTexture(0, texture);
  }
  const std::vector<Vertex> quad = {{-1, 1, 50, 0, 0, -1, 0, 0},
                                    {1, 1, 50, 0, 0, -1, 4, 0},
                                    {1, -1, 50, 0, 0, -1, 4, 4},
                                    {-1, -1, 50, 0, 0, -1, 0, 4}};
  const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
  VertexBuffer* buffer = target.Buffer(quad);
  for (auto _ : state) {
    target.device->Clear({}, kClearZBuffer, 0, 1, 0);
    target.device->BeginScene();
    target.device->DrawIndexedPrimitiveVB(kTriangleList, buffer, 0, 4, indices, 6, 0);
    target.device->EndScene();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  buffer->Release();
  target.device->SetTexture(0, nullptr);
  if (texture) texture->Release();
}
BENCHMARK(FullScreenFill)
    ->Args({16, 0, 0})
    ->Args({32, 0, 0})
    ->Args({16, 1, 0})
    ->Args({32, 1, 0})
    ->Args({16, 0, 1})
    ->Args({32, 0, 1})
    ->Unit(benchmark::kMillisecond);

void HelperMultiplyMatrices(benchmark::State& state) {
  maths::Matrix4 a, b;
  maths::BuildRotationXMatrix(a, 0.3f);
  maths::BuildRotationYMatrix(b, 0.7f);
  for (auto _ : state) {
    maths::MultiplyMatrices(a, a, b);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(HelperMultiplyMatrices);

void HelperTransformPoint(benchmark::State& state) {
  maths::Matrix4 m;
  maths::RotationMatrixFromAngles(m, 0.1f, 0.2f, 0.3f);
  maths::Vector3 p{1, 2, 3};
  for (auto _ : state) {
    maths::TransformPointByMatrix(p, p, m);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(HelperTransformPoint);

void HelperInvertAffine(benchmark::State& state) {
  maths::Matrix4 m, inverse;
  maths::RotationMatrixFromAngles(m, 0.1f, 0.2f, 0.3f);
  for (auto _ : state) {
    maths::InvertAffineMatrix(inverse, m);
    benchmark::DoNotOptimize(inverse);
  }
}
BENCHMARK(HelperInvertAffine);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
