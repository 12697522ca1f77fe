// The 3D device's drawing from arbitrary bytes: vertex buffers, indices, transforms, lights,
// material and render states are made from the input and drawn into a small target whose viewport
// leaves a border around it. The border holds a canary value that no draw may change; ASan
// watches everything beyond the surfaces. Textures come from the input too: every texture format
// (DXT blocks and palette indices included) at 1x1 to 64x64, mip chains full or short, palettes or
// none, colour keys, and random texture stage states. Every input is a few dozen triangles on a small
// viewport, so each run takes bounded time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/display/device3d.h"
#include "platform/display/palette.h"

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

constexpr uint32_t kStates[] = {kRenderZEnable,        kRenderFillMode,           kRenderZWriteEnable,
                                kRenderSrcBlend,       kRenderDestBlend,          kRenderCullMode,
                                kRenderZFunc,          kRenderAlphaBlendEnable,   kRenderFogEnable,
                                kRenderFogColor,       kRenderFogTableMode,       kRenderFogStart,
                                kRenderFogEnd,         kRenderFogDensity,         kRenderLighting,
                                kRenderAmbient,        kRenderFogVertexMode,      kRenderNormalizeNormals,
                                kRenderColorKeyEnable, kRenderTexturePerspective, kRenderShadeMode};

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

// Every format a texture surface takes: the display formats, DXT1-5, the alpha formats and 8-bit
// indices into a palette.
constexpr PixelFormat kTextureFormats[] = {
    PixelFormat::R5G6B5, PixelFormat::X1R5G5B5, PixelFormat::R8G8B8,   PixelFormat::X8R8G8B8,
    PixelFormat::Dxt1,   PixelFormat::Dxt2,     PixelFormat::Dxt3,     PixelFormat::Dxt4,
    PixelFormat::Dxt5,   PixelFormat::A1R5G5B5, PixelFormat::A4R4G4B4, PixelFormat::A8R8G8B8,
    PixelFormat::P8};

// Fills a level's bytes from the input: the rows of pixels, or the blocks of a compressed level.
void FillLevel(Bytes& in, Surface& level) {
  LockedRect locked;
  if (level.Lock(nullptr, kLockWriteOnly, locked) != DisplayResult::Ok) return;
  if (IsCompressed(locked.format)) {
    for (std::size_t i = 0; i < locked.linearSize; ++i) locked.bits[i] = in.Byte();
  } else {
    const int rowBytes = locked.width * BytesPerPixel(locked.format);
    for (int y = 0; y < locked.height; ++y) {
      uint8_t* row = locked.bits + static_cast<std::ptrdiff_t>(y) * locked.pitch;
      for (int x = 0; x < rowBytes; ++x) row[x] = in.Byte();
    }
  }
  level.Unlock();
}

// A texture of 1x1 to 64x64 texels in any texture format from the input, maybe a mip chain (which
// may be shorter than a full one), a palette (or none), a colour key.
Surface* TextureFrom(Bytes& in) {
  SurfaceDesc desc{1 + in.Byte() % 64, 1 + in.Byte() % 64,
                   kTextureFormats[in.Byte() % std::size(kTextureFormats)], kCapsTexture};
  if (in.Byte() & 1) {
    desc.caps |= kCapsMipMap;
    desc.mipLevels = 1 + in.Byte() % 8;
  }
  Surface* texture = nullptr;
  if (Surface::Create(desc, texture) != DisplayResult::Ok) return nullptr;
  Surface* level = texture;
  level->AddRef();
  while (level) {
    FillLevel(in, *level);
    Surface* next = nullptr;
    if (level->GetAttachedSurface(kCapsMipMap, next) != DisplayResult::Ok) next = nullptr;
    level->Release();
    level = next;
  }
  if (desc.format == PixelFormat::P8 && (in.Byte() & 1)) {
    std::array<Rgb, 256> entries{};
    for (Rgb& entry : entries) entry = {in.Byte(), in.Byte(), in.Byte()};
    Palette* palette = CreatePalette(entries);
    texture->SetPalette(palette);
    palette->Release();  // the surface holds it
  }
  if (in.Byte() & 1) texture->SetColorKey({in.Long(), in.Long()});
  return texture;
}

// The texture stage states stage 0 samples with (and some it ignores), any value or a small one.
constexpr uint32_t kStageStates[] = {kStageColorOp,     kStageColorArg1,   kStageColorArg2,
                                     kStageAlphaOp,     kStageAlphaArg1,   kStageAlphaArg2,
                                     kStageAddressBoth, kStageAddressU,    kStageAddressV,
                                     kStageMagFilterId, kStageMinFilterId, kStageMipFilterId};

void SetTextureStates(Bytes& in, Device3D& device) {
  for (int states = in.Byte() % 8; states > 0; --states) {
    const int stage = in.Byte() % 4 == 0 ? 1 : 0;  // stage 1 is stored and never drawn
    const uint32_t type = kStageStates[in.Byte() % std::size(kStageStates)];
    device.SetTextureStageState(stage, type, in.Byte() & 1 ? in.Long() : in.Byte() % 6);
  }
  device.SetRenderState(kRenderColorKeyEnable, in.Byte() & 1);
}

void Draw(Bytes& in, Device3D& device) {
  if (in.Byte() & 1) {
    Surface* texture = TextureFrom(in);
    device.SetTexture(in.Byte() % 8 == 0 ? 1 : 0, texture);
    if (texture) texture->Release();  // the device holds it
  }
  if (in.Byte() & 1) SetTextureStates(in, device);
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
