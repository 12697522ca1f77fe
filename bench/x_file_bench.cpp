// The .x reader on a model of 10,000 vertices (a 100 x 100 grid: 19,602 triangles, a normal and a
// texture coordinate per vertex) in its text, binary and compressed (text in 32 KB blocks) forms:
// the file read alone, and the whole model load (the file read, then the frame and mesh nodes with
// their vertex buffers on the software device). Items are vertices; bytes are the file's.
#include <benchmark/benchmark.h>

#include <string>

#include "models/model_host.h"
#include "models/object_model.h"
#include "models/x_file.h"
#include "models/x_model_reader.h"
#include "platform/display/device3d.h"
#include "platform/display/surface.h"
#include "tests/models/x_file_fixtures.h"

namespace qm {
namespace {

// The grid is kSide by kSide vertices: 100 x 100 gives 10,000 vertices, 99 x 99 = 9,801 cells and
// two triangles per cell, so 19,602 faces.
constexpr int kSide = 100;

// Builds the model as .x text: the header, one frame holding one mesh, then its vertex list, face
// list, normals and texture coordinates, each list preceded by its count.
std::string GridModel() {
  std::string text =
      "xof 0302txt 0032\nFrame Grid {\n Mesh GridMesh {\n  " + std::to_string(kSide * kSide) + ";\n";
  // Writes each item on its own line, ending every item but the last with a comma and the last
  // with a semicolon; for a count of 3 the endings are ",\n", ",\n", ";\n".
  auto list = [&text](int count, auto item) {
    for (int i = 0; i < count; ++i) text += "  " + item(i) + (i + 1 < count ? ",\n" : ";\n");
  };
  // Vertex i lies at column i % kSide and row i / kSide; for i = 101 this gives
  // "1.500000;1.250000;". Positions reuse it with z appended, and texture coordinates use it as it
  // is.
  auto coordinate = [](int i) {
    return std::to_string(i % kSide) + ".500000;" + std::to_string(i / kSide) + ".250000;";
  };
  list(kSide * kSide, [&](int i) { return coordinate(i) + "0.000000;"; });
  const int cells = (kSide - 1) * (kSide - 1);
  // Face i is half of cell i / 2: even faces take (at, at + 1, at + kSide), odd faces take (at +
  // 1, at + kSide + 1, at + kSide). For i = 3: cell 1, x = 1, y = 0, at = 1, so "3;2,102,101;".
  auto face = [](int i) {
    const int cell = i / 2, x = cell % (kSide - 1), y = cell / (kSide - 1), at = y * kSide + x;
    return i % 2 == 0 ? "3;" + std::to_string(at) + "," + std::to_string(at + 1) + "," +
                            std::to_string(at + kSide) + ";"
                      : "3;" + std::to_string(at + 1) + "," + std::to_string(at + kSide + 1) + "," +
                            std::to_string(at + kSide) + ";";
  };
  text += "  " + std::to_string(2 * cells) + ";\n";
  list(2 * cells, face);
  text += "  MeshNormals {\n  " + std::to_string(kSide * kSide) + ";\n";
  // Every normal points along -z. The face list is written again because MeshNormals indexes its
  // normals per face.
  list(kSide * kSide, [](int) { return std::string("0.000000;0.000000;-1.000000;"); });
  text += "  " + std::to_string(2 * cells) + ";\n";
  list(2 * cells, face);
  text += "  }\n  MeshTextureCoords {\n  " + std::to_string(kSide * kSide) + ";\n";
  list(kSide * kSide, coordinate);
  text += "  }\n }\n}\n";
  return text;
}

// range(0) picks the form: 0 is the text, 1 is the binary conversion, and 2 is the text compressed
// in 32,768-byte blocks. Building and converting happen before the loop, so only parsing is timed.
void ReadGridModel(benchmark::State& state) {
  const std::string text = GridModel();
  std::string file = text;
  if (state.range(0) == 1) file = testing::XTextToBinary::Convert(text, 32);
  if (state.range(0) == 2) file = testing::CompressXFile(text, 32768);
  for (auto _ : state) {
    // A fresh XFile each iteration means its teardown is timed as well.
    XFile parsed;
    if (XFile::Parse(file, parsed) != XFileError::None) {
      state.SkipWithError("the model did not read");
      break;
    }
    benchmark::DoNotOptimize(parsed.Objects().data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
  state.SetLabel(state.range(0) == 0 ? "text" : state.range(0) == 1 ? "binary" : "compressed text");
}
BENCHMARK(ReadGridModel)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Hands the loader the software device through SetModelHost.
class DeviceHost : public ModelHost {
 public:
  platform::Device3D* Device() override { return device; }
  platform::Device3D* device = nullptr;
};

void LoadGridModel(benchmark::State& state) {
  const std::string text = GridModel();
  std::string file = text;
  if (state.range(0) == 1) file = testing::XTextToBinary::Convert(text, 32);
  if (state.range(0) == 2) file = testing::CompressXFile(text, 32768);
  platform::Surface* target = nullptr;
  // A 64 x 64 R5G6B5 render target with 3D caps for the software RGB device.
  platform::Surface::Create({64, 64, platform::PixelFormat::R5G6B5, platform::kCaps3DDevice}, target);
  DeviceHost host;
  platform::Device3D::Create(platform::kDeviceRgb, target, host.device);
  // The host is installed only while loading, and it is removed before the device is released, so
  // it never hands out a released device.
  SetModelHost(&host);
  for (auto _ : state) {
    ObjectModel model;
    if (LoadModelFromXBytes(model, file) != kModelOk) {
      state.SkipWithError("the model did not load");
      break;
    }
    benchmark::DoNotOptimize(model.Root());
  }
  SetModelHost(nullptr);
  host.device->Release();
  target->Release();
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
  state.SetLabel(state.range(0) == 0 ? "text" : state.range(0) == 1 ? "binary" : "compressed text");
}
BENCHMARK(LoadGridModel)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
