// libFuzzer target for mesh geometry from outside bytes: the input read as a memory block's mesh
// layout (eight 32-bit header words: vertex count, offset, normal count, offset, face count,
// offset, face-data word count, offset; then the vertices, normals, face words and texture
// coordinates), made into a model by replacing a limb's mesh and adding a limb, measured and drawn
// into a small target. Any counts and indices must be refused or dropped without a read outside
// the arrays, and in bounded time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "models/model_host.h"
#include "models/object_model.h"
#include "platform/display/device3d.h"
#include "platform/display/surface.h"

namespace {

using namespace qm;

class FuzzHost : public ModelHost {
 public:
  platform::Device3D* Device() override { return device; }
  platform::Device3D* device = nullptr;
};

struct Target {
  platform::Surface* surface = nullptr;
  FuzzHost host;
};

Target& MadeTarget() {
  static Target target = [] {
    Target made;
    platform::Surface::Create({32, 32, platform::PixelFormat::R5G6B5, platform::kCaps3DDevice}, made.surface);
    platform::Device3D::Create(platform::kDeviceRgb, made.surface, made.host.device);
    maths::Matrix4 view, projection;
    maths::BuildViewMatrix(view, {0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    maths::BuildProjectionMatrix(projection, 1.0f, 1.0f, 1.0f, 100.0f);
    made.host.device->SetTransform(platform::kTransformView, view);
    made.host.device->SetTransform(platform::kTransformProjection, projection);
    made.host.device->SetViewport({0, 0, 32, 32, 0, 1});
    return made;
  }();
  return target;
}

uint32_t Word(const uint8_t* data, std::size_t at) {
  uint32_t value;
  std::memcpy(&value, data + at, 4);
  return value;
}

// The arrays of the layout, copied out (aligned); false when the counts do not fit the bytes.
struct LayoutArrays {
  std::vector<float> vertices, normals, uvs;
  std::vector<int32_t> faces;
  int32_t faceCount = 0;
};

bool ReadLayout(const uint8_t* data, std::size_t size, LayoutArrays& out) {
  if (size < 32) return false;
  const uint64_t vertices = Word(data, 0), normals = Word(data, 8), words = Word(data, 24);
  const uint64_t needed = 32 + 12 * vertices + 12 * normals + 4 * words + 8 * vertices;
  if (vertices > INT32_MAX || normals > INT32_MAX || words > INT32_MAX || needed > size) return false;
  out.faceCount = static_cast<int32_t>(Word(data, 16));
  std::size_t at = 32;
  auto take = [&](auto& array, uint64_t count) {
    array.resize(static_cast<std::size_t>(count));
    if (count > 0) std::memcpy(array.data(), data + at, static_cast<std::size_t>(count) * 4);
    at += static_cast<std::size_t>(count) * 4;
  };
  take(out.vertices, vertices * 3);
  take(out.normals, normals * 3);
  take(out.faces, words);
  take(out.uvs, vertices * 2);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Target& target = MadeTarget();
  if (target.host.device == nullptr) return 0;
  LayoutArrays arrays;
  if (!ReadLayout(data, size, arrays)) return 0;
  SetModelHost(&target.host);
  MeshGeometry mesh;
  mesh.vertexCount = static_cast<int32_t>(arrays.vertices.size() / 3);
  mesh.positions = arrays.vertices.data();
  mesh.normalCount = static_cast<int32_t>(arrays.normals.size() / 3);
  mesh.normals = arrays.normals.data();
  mesh.faceCount = arrays.faceCount;
  mesh.faceWordCount = static_cast<int32_t>(arrays.faces.size());
  mesh.faces = arrays.faces.data();
  mesh.textureCoordinates = arrays.uvs.data();

  ObjectModel model;
  if (model.AddUserFrame(0, MeshGeometry{}, 0) == kModelOk) {
    model.ChangeLimbMesh(0, mesh);
    model.AddUserFrame(1, mesh, 0);
    Vector3 centre, low, high;
    float radius = 0;
    model.GetModelBoundingSphere(centre, radius);
    model.GetBounds(low, high);
    if (target.host.device->BeginScene() == platform::DisplayResult::Ok) {
      model.RenderModel(*target.host.device, -1);
      target.host.device->EndScene();
    }
  }
  model.Clear();
  SetModelHost(nullptr);
  return 0;
}
