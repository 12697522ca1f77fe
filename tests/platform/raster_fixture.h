// Shared by the rasteriser tests: a device on a small target of each RGB format with a Z buffer,
// quads and triangles drawn through a vertex buffer, and colour checks in the format's precision.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/device3d.h"
#include "tests/platform/surface_fixture.h"

namespace qm::platform {

inline constexpr int kRasterWidth = 64, kRasterHeight = 48;

inline Matrix IdentityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Clip space = world space, except that z is divided by `depth` (eye depths 0..depth map to 0..1).
inline Matrix FlatProjection(float depth) {
  Matrix m = IdentityMatrix();
  m[10] = 1 / depth;
  return m;
}

// A left-handed perspective projection (w = eye z) with a near plane.
inline Matrix PerspectiveProjection(float nearPlane, float farPlane) {
  const float q = farPlane / (farPlane - nearPlane);
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q * nearPlane, 0};
}

// A quad from (x0, y0) to (x1, y1) at depth z facing -Z (towards the viewer), clockwise on screen.
inline std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float z, float normalLength = 1) {
  const float n = -normalLength;
  return {{x0, y1, z, 0, 0, n, 0, 0},
          {x1, y1, z, 0, 0, n, 1, 0},
          {x1, y0, z, 0, 0, n, 1, 1},
          {x0, y0, z, 0, 0, n, 0, 1}};
}
inline const std::vector<uint16_t> kQuadIndices = {0, 1, 2, 0, 2, 3};

inline Material MaterialOf(float diffuse, float ambient) {
  Material m;
  m.diffuse = {diffuse, diffuse, diffuse, 0};
  m.ambient = {ambient, ambient, ambient, 0};
  return m;
}

class RasterTest : public SurfaceFormats {
 protected:
  void SetUp() override {
    SurfaceFormats::SetUp();
    ResetDevice3DConfiguration();
    ClearInjectedDeviceErrors();
  }
  void TearDown() override {
    if (device_) device_->Release();
    ClearInjectedDeviceErrors();
    ResetDevice3DConfiguration();
    SurfaceFormats::TearDown();
  }

  // The device on a black target with a Z buffer of `zDepth` bits (0: none) cleared to 1, the
  // transforms identity, lighting off (white), culling as Direct3D starts.
  void MakeDevice(int zDepth = 16) {
    target_ = Make(kRasterWidth, kRasterHeight, 0, PixelFormat::Dxt5, kCapsOffscreenPlain | kCaps3DDevice);
    if (zDepth != 0) {
      ASSERT_EQ(CreateZBuffer(kRasterWidth, kRasterHeight, zDepth, zBuffer_), DisplayResult::Ok);
      target_->AddAttachedSurface(zBuffer_);
      made_.push_back(zBuffer_);
    }
    ASSERT_EQ(Device3D::Create(kDeviceRgb, target_, device_), DisplayResult::Ok);
    if (zDepth != 0) {
      ASSERT_EQ(device_->Clear({}, kClearZBuffer, 0, 1.0f, 0), DisplayResult::Ok);
    }
    device_->SetRenderState(kRenderLighting, 0);
  }

  // Releases the device and every surface made so far (before making them again in a loop).
  void DropDevice() {
    if (device_) device_->Release();
    device_ = nullptr;
    for (Surface* s : made_) s->Release();
    made_.clear();
  }

  VertexBuffer* Buffer(const std::vector<Vertex>& vertices) {
    VertexBuffer* buffer = nullptr;
    EXPECT_EQ(device_->CreateVertexBuffer({0, kFvfVertex, static_cast<int>(vertices.size())}, buffer),
              DisplayResult::Ok);
    Vertex* out = nullptr;
    EXPECT_EQ(buffer->Lock(kLockWriteOnly, out), DisplayResult::Ok);
    std::copy(vertices.begin(), vertices.end(), out);
    EXPECT_EQ(buffer->Unlock(), DisplayResult::Ok);
    return buffer;
  }

  DisplayResult Draw(const std::vector<Vertex>& vertices,
                     const std::vector<uint16_t>& indices = kQuadIndices) {
    VertexBuffer* buffer = Buffer(vertices);
    const bool opened = !device_->InScene();
    if (opened) {
      EXPECT_EQ(device_->BeginScene(), DisplayResult::Ok);
    }
    const DisplayResult result =
        device_->DrawIndexedPrimitiveVB(kTriangleList, buffer, 0, static_cast<int>(vertices.size()),
                                        indices.data(), static_cast<int>(indices.size()), 0);
    if (opened) {
      EXPECT_EQ(device_->EndScene(), DisplayResult::Ok);
    }
    buffer->Release();
    return result;
  }

  Rgb At(int x, int y) const { return UnpackPixel(Format(), target_->PixelAt(x, y)); }

  // The pixel holds `expected` as this format stores it (channels cut to their bits), within
  // `tolerance` per 8-bit channel plus one step of the format's channel.
  ::testing::AssertionResult ColourIs(int x, int y, Rgb expected, int tolerance = 1) const {
    const Rgb stored = UnpackPixel(Format(), PackRgb(Format(), expected)), got = At(x, y);
    const int step = BytesPerPixel(Format()) == 2 ? 8 : 0;
    auto near = [&](uint8_t a, uint8_t b) { return std::abs(a - b) <= tolerance + step; };
    if (near(stored.r, got.r) && near(stored.g, got.g) && near(stored.b, got.b)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << x << "," << y << ") is " << int(got.r) << "," << int(got.g) << "," << int(got.b)
           << " not " << int(expected.r) << "," << int(expected.g) << "," << int(expected.b);
  }

  Surface* target_ = nullptr;
  Surface* zBuffer_ = nullptr;
  Device3D* device_ = nullptr;
};

}  // namespace qm::platform
