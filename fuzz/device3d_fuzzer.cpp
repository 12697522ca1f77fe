// The 3D device's drawing from arbitrary bytes: vertex buffers, indices, transforms, lights,
// material and render states are made from the input and drawn into a small target whose viewport
// leaves a border around it. The border holds a canary value that no draw may change; ASan
// watches everything beyond the surfaces. Textures of any RGB format and size up to 16x16, with
// colour keys and address modes, come from the input too. Every input is a few dozen triangles on a small
// viewport, so each run takes bounded time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/display/device3d.h"

namespace {

using namespace qm::platform;

constexpr int kWidth = 40, kHeight = 36, kBorder = 6;
constexpr uint32_t kCanary = 0x5A5A5A5A;

// Takes values from the input in order; zeros once it runs out.
class Bytes {
 public:
  Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t Long() { return static_cast<uint32_t>(Word() | static_cast<uint32_t>(Word()) << 16); }
  // Any float, NaN and infinities included, or (by a flag byte) a small tame one.
  float Float() {
    if (Byte() & 1) return static_cast<float>(static_cast<int8_t>(Byte())) / 16.0f;
    const uint32_t bits = Long();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  bool Empty() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

Matrix MatrixFrom(Bytes& in) {
  switch (in.Byte() % 3) {
    case 0:
      return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    case 1:  // a perspective projection with a near plane
      return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0};
    default: {
      Matrix m;
      for (float& element : m) element = in.Float();
      return m;
    }
  }
}

Light LightFrom(Bytes& in) {
  Light light;
  light.type = in.Byte() % 4;
  light.diffuse = {in.Float(), in.Float(), in.Float(), in.Float()};
  light.ambient = {in.Float(), in.Float(), in.Float(), 0};
  light.position = {in.Float(), in.Float(), in.Float()};
  light.direction = {in.Float(), in.Float(), in.Float()};
  light.range = in.Float();
  light.falloff = in.Float();
  light.attenuation0 = in.Float(), light.attenuation1 = in.Float(), light.attenuation2 = in.Float();
  light.theta = in.Float(), light.phi = in.Float();
  return light;
}

constexpr uint32_t kStates[] = {
    kRenderZEnable,      kRenderFillMode,      kRenderZWriteEnable,     kRenderSrcBlend,   kRenderDestBlend,
    kRenderCullMode,     kRenderZFunc,         kRenderAlphaBlendEnable, kRenderFogEnable,  kRenderFogColor,
    kRenderFogTableMode, kRenderFogStart,      kRenderFogEnd,           kRenderFogDensity, kRenderLighting,
    kRenderAmbient,      kRenderFogVertexMode, kRenderNormalizeNormals};

void SetUpDevice(Bytes& in, Device3D& device) {
  device.SetTransform(kTransformWorld, MatrixFrom(in));
  device.SetTransform(kTransformView, MatrixFrom(in));
  device.SetTransform(kTransformProjection, MatrixFrom(in));
  Material material;
  material.diffuse = {in.Float(), in.Float(), in.Float(), in.Float()};
  material.ambient = {in.Float(), in.Float(), in.Float(), in.Float()};
  device.SetMaterial(material);
  for (int lights = in.Byte() % 5; lights > 0; --lights) {
    const uint32_t index = in.Long();
    device.SetLight(index, LightFrom(in));
    device.LightEnable(index, in.Byte() & 1);
  }
  for (int states = in.Byte() % 12; states > 0; --states) {
    const uint32_t state = kStates[in.Byte() % std::size(kStates)];
    device.SetRenderState(state, in.Byte() & 1 ? in.Long() : in.Byte() % 12);
  }
  const float minZ = in.Float(), maxZ = in.Float();
  const Viewport inner{kBorder, kBorder, kWidth - 2 * kBorder, kHeight - 2 * kBorder, minZ, maxZ};
  // A depth range the device refuses leaves the whole target as the viewport: use 0..1 then.
  if (device.SetViewport(inner) != DisplayResult::Ok) {
    device.SetViewport({inner.x, inner.y, inner.width, inner.height, 0, 1});
  }
}

// A texture of 1x1 to 16x16 texels of any RGB format from the input, maybe with a colour key.
Surface* TextureFrom(Bytes& in) {
  const PixelFormat format = kRgbFormats[in.Byte() % kRgbFormatCount];
  const int width = 1 + in.Byte() % 16, height = 1 + in.Byte() % 16;
  Surface* texture = nullptr;
  if (Surface::Create({width, height, format, kCapsTexture}, texture) != DisplayResult::Ok) return nullptr;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) texture->SetPixelAt(x, y, in.Long() & PixelValueMask(format));
  }
  if (in.Byte() & 1) texture->SetColorKey({in.Word(), in.Word()});
  return texture;
}

void Draw(Bytes& in, Device3D& device) {
  if (in.Byte() & 1) {
    Surface* texture = TextureFrom(in);
    device.SetTexture(0, texture);
    if (texture) texture->Release();  // the device holds it
    device.SetTextureStageState(0, 12 + in.Byte() % 3, in.Byte() % 5);
    device.SetRenderState(kRenderColorKeyEnable, in.Byte() & 1);
  }
  const int count = 1 + in.Byte() % 64;
  VertexBuffer* buffer = nullptr;
  if (device.CreateVertexBuffer({0, kFvfVertex, count}, buffer) != DisplayResult::Ok) return;
  Vertex* vertices = nullptr;
  if (buffer->Lock(0, vertices) == DisplayResult::Ok) {
    for (int i = 0; i < count; ++i) {
      vertices[i] = {in.Float(), in.Float(), in.Float(), in.Float(),
                     in.Float(), in.Float(), in.Float(), in.Float()};
    }
    buffer->Unlock();
  }
  std::vector<uint16_t> indices(in.Byte() % 97);
  for (uint16_t& index : indices)
    index = in.Byte() & 0x80 ? in.Word() : static_cast<uint16_t>(in.Byte() % count);
  const int start = in.Byte() % 4;
  device.DrawIndexedPrimitiveVB(kTriangleList, buffer, start, count - start, indices.data(),
                                static_cast<int>(indices.size()), 0);
  buffer->Release();
}

bool BorderKept(const Surface& s) {
  const uint32_t canary = kCanary & PixelValueMask(s.Format());
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      const bool inside = x >= kBorder && x < kWidth - kBorder && y >= kBorder && y < kHeight - kBorder;
      if (!inside && s.PixelAt(x, y) != canary) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const PixelFormat format = kRgbFormats[in.Byte() % kRgbFormatCount];
  Surface* target = nullptr;
  if (Surface::Create({kWidth, kHeight, format, kCapsOffscreenPlain | kCaps3DDevice}, target) !=
      DisplayResult::Ok) {
    return 0;
  }
  target->Fill(nullptr, kCanary & PixelValueMask(format));
  Surface* zBuffer = nullptr;
  const int zDepth = in.Byte() % 3;
  if (zDepth != 0 && CreateZBuffer(kWidth, kHeight, zDepth == 1 ? 16 : 32, zBuffer) == DisplayResult::Ok) {
    zBuffer->Fill(nullptr, kCanary & PixelValueMask(zBuffer->Format()));
    target->AddAttachedSurface(zBuffer);
  }
  Device3D* device = nullptr;
  if (Device3D::Create(kDeviceRgb, target, device) == DisplayResult::Ok) {
    SetUpDevice(in, *device);
    device->BeginScene();
    for (int draws = 0; draws < 4 && !in.Empty(); ++draws) Draw(in, *device);
    device->EndScene();
    device->Release();
  }
  if (!BorderKept(*target) || (zBuffer && !BorderKept(*zBuffer))) std::abort();
  if (zBuffer) zBuffer->Release();
  target->Release();
  return 0;
}
