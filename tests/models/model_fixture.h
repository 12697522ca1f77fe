// A small device for the model tests (a 64x64 target drawn by the software rasteriser) and a host
// that records what the scene nodes ask of the engine: the world transform each mesh is drawn
// with, the textures set and given back, the polygons counted.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "models/model_host.h"
#include "models/object_model.h"
#include "platform/display/device3d.h"
#include "platform/display/surface.h"

namespace qm {

class RecordingHost : public ModelHost {
 public:
  platform::Device3D* Device() override { return device; }
  void SetCurrentTexture(int32_t texture) override {
    texturesSet.push_back(texture);
    if (device != nullptr) drawWorlds.push_back(device->GetTransform(platform::kTransformWorld));
  }
  void ReleaseTexture(int32_t texture, bool) override { ++released[texture]; }
  void AddPolygonsDrawn(int32_t count) override { polygons += count; }

  platform::Device3D* device = nullptr;
  std::vector<int32_t> texturesSet;
  std::vector<Matrix4> drawWorlds;  // the world transform at each SetCurrentTexture
  std::map<int32_t, int> released;
  int32_t polygons = 0;
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using platform::DisplayResult;
    ASSERT_EQ(platform::Surface::Create({64, 64, platform::PixelFormat::X8R8G8B8, platform::kCaps3DDevice},
                                        target_),
              DisplayResult::Ok);
    ASSERT_EQ(platform::Device3D::Create(platform::kDeviceRgb, target_, device_), DisplayResult::Ok);
    host_.device = device_;
    SetModelHost(&host_);
  }
  void TearDown() override {
    SetModelHost(nullptr);
    platform::ClearInjectedDeviceErrors();
    if (device_ != nullptr) device_->Release();
    if (target_ != nullptr) target_->Release();
  }

  RecordingHost host_;
  platform::Surface* target_ = nullptr;
  platform::Device3D* device_ = nullptr;
};

// Plain arrays of a mesh: positions, per-vertex normals, interleaved faces.
struct MeshArrays {
  std::vector<float> positions, normals, uvs;
  std::vector<int32_t> faces;
  int32_t faceCount = 0;

  // Adds a vertex and answers its index.
  int32_t Vertex(float x, float y, float z) {
    positions.insert(positions.end(), {x, y, z});
    normals.insert(normals.end(), {0, 0, -1});
    uvs.insert(uvs.end(), {0, 0});
    return static_cast<int32_t>(positions.size() / 3) - 1;
  }
  // A face of corners, each corner's normal index the vertex index.
  void Face(const std::vector<int32_t>& corners) {
    faces.push_back(static_cast<int32_t>(corners.size()));
    for (int32_t c : corners) faces.insert(faces.end(), {c, c});
    ++faceCount;
  }
  MeshGeometry Geometry() const {
    MeshGeometry g;
    g.vertexCount = static_cast<int32_t>(positions.size() / 3);
    g.positions = positions.data();
    g.normalCount = g.vertexCount;
    g.normals = normals.data();
    g.faceCount = faceCount;
    g.faceWordCount = static_cast<int32_t>(faces.size());
    g.faces = faces.data();
    g.textureCoordinates = uvs.data();
    return g;
  }
};

// The eight corners of a cube of side `side` about the origin with its twelve triangles.
inline MeshArrays CubeArrays(float side) {
  MeshArrays cube;
  const float h = side / 2;
  for (int i = 0; i < 8; ++i) cube.Vertex(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
  for (auto q : std::vector<std::array<int32_t, 4>>{
           {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}})
    cube.Face({q[0], q[1], q[2], q[3]});
  return cube;
}

inline Vector3 Apply(const Matrix4& m, const Vector3& p) {
  Vector3 out;
  maths::TransformPointByMatrix(out, p, m);
  return out;
}

}  // namespace qm
