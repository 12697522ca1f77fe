// The 3D device shell: the list of devices a program can choose from, device creation on a render
// target, capabilities, texture and Z-buffer formats, the viewport, stored render and texture-stage
// states, transforms and the material, scenes, and Clear of the target and Z buffer within the
// viewport, lights and vertex buffers, and indexed triangle lists drawn at once into the target by
// our software rasteriser (raster_*.h): transform, per-vertex lighting and fog, clipping, culling,
// Z, Gouraud shading, blending.
//
// The only real device is our software rasteriser, listed honestly as the RGB device without any
// hardware capability. Tests configure other device lists (with hardware flags) to reach the
// display set-up's other paths, and make creation fail by injection.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/display/raster_state.h"
#include "platform/display/surface.h"

namespace qm::platform {

// Device GUIDs by name.
inline constexpr const char* kDeviceTnLHal = "IID_IDirect3DTnLHalDevice";
inline constexpr const char* kDeviceHal = "IID_IDirect3DHALDevice";
inline constexpr const char* kDeviceRgb = "IID_IDirect3DRGBDevice";
inline constexpr const char* kDeviceMmx = "IID_IDirect3DMMXDevice";

// Device capability flags.
enum DeviceCaps : uint32_t {
  kDevCapsDrawPrimTlVertex = 0x00000400,
  kDevCapsHwRasterization = 0x00080000,
  kDevCapsHwTransformAndLight = 0x00010000,
};
// Bit-depth flags of render targets and Z buffers.
enum BitDepthFlags : uint32_t { kDepth32 = 0x100, kDepth24 = 0x200, kDepth16 = 0x400 };

struct DeviceDesc {
  std::string guid, name, description;
  uint32_t devCaps = 0;
  uint32_t renderBitDepths = kDepth16 | kDepth24 | kDepth32;
  uint32_t zBufferBitDepths = kDepth16 | kDepth32;
  uint32_t srcBlendCaps = 0, destBlendCaps = 0;
  uint32_t textureFilterCaps = 0, rasterCaps = 0, textureAddressCaps = 0;
  int maxTextureWidth = 2048, maxTextureHeight = 2048;
};

struct TextureFormatDesc {
  std::string name;
  int bitsPerPixel = 0;  // 0 for compressed formats
  uint32_t red = 0, green = 0, blue = 0, alpha = 0;
  std::string fourCC;
};

// Texture filter capability bits.
enum FilterCapBits : uint32_t {
  kFilterNearest = 0x1,
  kFilterLinear = 0x2,
  kFilterMipNearest = 0x4,
  kFilterMipLinear = 0x8,
  kFilterMinPoint = 0x100,
  kFilterMinLinear = 0x200,
  kFilterMagPoint = 0x1000000,
  kFilterMagLinear = 0x2000000,
  kFilterMipPoint = 0x10000,
  kFilterMipLinearOnly = 0x20000,
};
// Raster capability bits: fog computed per vertex; colour-keyed drawing that blends.
inline constexpr uint32_t kRasterCapsFogVertex = 0x80;
inline constexpr uint32_t kRasterCapsColorKeyBlend = 0x400000;
// The blend factors the rasteriser draws, as source and destination capability bits: ZERO, ONE,
// SRCCOLOR, INVSRCCOLOR, SRCALPHA, INVSRCALPHA, DESTCOLOR, INVDESTCOLOR.
inline constexpr uint32_t kDrawnBlendCaps = 0x33F;

struct Device3DConfig {
  std::vector<DeviceDesc> devices = {SoftwareDevice()};
  std::vector<TextureFormatDesc> textureFormats = DefaultTextureFormats();
  std::vector<int> zBufferDepths = {16, 32};

  static DeviceDesc SoftwareDevice();
  // A software device without fog, blending, mipmaps or linear filtering, for the fallbacks the
  // system takes on weak devices. It draws what it reports: fog and blend states are ignored.
  static DeviceDesc WeakSoftwareDevice();
  static std::vector<TextureFormatDesc> DefaultTextureFormats();
};
Device3DConfig& Device3DConfiguration();
void ResetDevice3DConfiguration();

struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
  float minZ = 0, maxZ = 1;
  friend bool operator==(const Viewport&, const Viewport&) = default;
};

using Matrix = std::array<float, 16>;
enum TransformType { kTransformWorld = 1, kTransformView = 2, kTransformProjection = 3 };

struct ColourValue {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const ColourValue&, const ColourValue&) = default;
};
struct Material {
  ColourValue diffuse, ambient, specular, emissive;
  float power = 0;
  friend bool operator==(const Material&, const Material&) = default;
};

enum ClearFlags : uint32_t { kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4 };

// The one vertex layout: position, normal and one pair of texture coordinates (FVF 0x112).
struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};
inline constexpr uint32_t kFvfVertex = 0x112;
// Vertex buffers hold at most this many vertices (indices are 16 bits).
inline constexpr int kMaxVertexBufferVertices = 0xFFFF;

struct VertexBufferDesc {
  uint32_t caps = 0;  // placement flags: accepted and ignored (all memory is system memory)
  uint32_t fvf = kFvfVertex;
  int vertexCount = 0;
};

enum PrimitiveType : uint32_t {
  kPointList = 1,
  kLineList = 2,
  kLineStrip = 3,
  kTriangleList = 4,
  kTriangleStrip = 5,
  kTriangleFan = 6
};

class Device3D;

// Vertices in memory. Written between Lock and Unlock; after Optimize the buffer is read-only
// (Lock fails), the order the model code keeps: build, lock, write, unlock, optimise.
class VertexBuffer {
 public:
  DisplayResult Lock(uint32_t flags, Vertex*& out);
  DisplayResult Unlock();
  DisplayResult Optimize(Device3D* device);
  void AddRef() { ++references_; }
  int Release();
  int VertexCount() const { return static_cast<int>(vertices_.size()); }
  bool IsLocked() const { return locked_; }
  bool IsOptimized() const { return optimized_; }
  const Vertex* Vertices() const { return vertices_.data(); }

 private:
  friend class Device3D;
  explicit VertexBuffer(int count) : vertices_(static_cast<std::size_t>(count), Vertex{}) {}
  ~VertexBuffer() = default;
  std::vector<Vertex> vertices_;
  int references_ = 1;
  bool locked_ = false;
  bool optimized_ = false;
};

enum LightType : uint32_t { kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3 };

struct Vector3f {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vector3f&, const Vector3f&) = default;
};

struct Light {
  uint32_t type = kLightDirectional;
  ColourValue diffuse, specular, ambient;
  Vector3f position, direction;
  float range = 0, falloff = 0;
  float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0, phi = 0;  // spot cones, full angles in radians: inner and outer
  friend bool operator==(const Light&, const Light&) = default;
};

// Device calls tests can make fail (the result given, a number of times), as a lost surface at
// BeginScene or a device that refuses a light or a vertex buffer.
enum class DeviceOp { BeginScene, SetLight, LightEnable, CreateVertexBuffer, Count };
void InjectDeviceError(DeviceOp op, DisplayResult result, int count);
void ClearInjectedDeviceErrors();
// For the device: the injected result of `op`, or Ok when none is waiting (uses one up).
DisplayResult TakeDeviceError(DeviceOp op);

class Device3D {
 public:
  // A device of an enumerated GUID drawing into `target` (a surface with kCaps3DDevice), using the
  // Z buffer attached to it, if any. The failure injected for SurfaceOp::Create applies here too.
  static DisplayResult Create(const std::string& guid, Surface* target, Device3D*& out);
  void AddRef() { ++references_; }
  int Release();

  const DeviceDesc& GetCaps() const { return desc_; }
  Surface* RenderTarget() const { return target_; }

  // Refused unless the viewport lies inside the render target and 0 <= minZ <= maxZ <= 1.
  DisplayResult SetViewport(const Viewport& viewport);
  const Viewport& GetViewport() const { return viewport_; }

  void SetRenderState(uint32_t state, uint32_t value) {
    ++calls_.renderStates;
    renderStates_[state] = value;
  }
  // A state never set has its default: LIGHTING on, CULLMODE CCW, ZFUNC LESSEQUAL, ZENABLE on when
  // a Z buffer is attached, FOGEND 1.0, ... (raster_state.h); an unknown state reads 0.
  uint32_t GetRenderState(uint32_t state) const;
  void SetTextureStageState(int stage, uint32_t type, uint32_t value) {
    ++calls_.stageStates;
    stageStates_[{stage, type}] = value;
  }
  uint32_t GetTextureStageState(int stage, uint32_t type) const;
  void SetTransform(TransformType type, const Matrix& matrix) { transforms_[type] = matrix; }
  Matrix GetTransform(TransformType type) const;
  void SetMaterial(const Material& material) {
    ++calls_.materials;
    material_ = material;
  }
  const Material& GetMaterial() const { return material_; }

  // Scenes do not nest; EndScene without BeginScene is refused.
  DisplayResult BeginScene();
  DisplayResult EndScene();
  bool InScene() const { return inScene_; }

  // Fills the rectangles (none: the whole viewport), each cut to the viewport: the target with the
  // 0xAARRGGBB colour in its format, the Z buffer with z (0 to 1) scaled to its depth.
  DisplayResult Clear(const std::vector<Rect>& rects, uint32_t flags, uint32_t argb, float z,
                      uint32_t stencil);

  // Lights at any index, any number of them. SetLight refuses a light it cannot draw: an unknown
  // type, a value that is not finite, a zero direction (directional and spot lights), a range that
  // is not above 0 (point and spot lights). LightEnable of an index never set makes it a white
  // directional light along +Z first.
  DisplayResult SetLight(uint32_t index, const Light& light);
  DisplayResult GetLight(uint32_t index, Light& out) const;
  DisplayResult LightEnable(uint32_t index, bool enable);
  bool LightEnabled(uint32_t index) const;

  DisplayResult CreateVertexBuffer(const VertexBufferDesc& desc, VertexBuffer*& out);
  // Draws triangles of `indices` (each an index into the buffer's vertices from `startVertex`,
  // below `vertexCount`) into the render target at once, inside a scene. Only triangle lists are
  // drawn. The whole draw is refused, nothing read and no pixel touched, when the buffer is locked,
  // a range lies outside the buffer, or any index is `vertexCount` or more. Triangles with a vertex
  // that is not finite draw nothing.
  DisplayResult DrawIndexedPrimitiveVB(PrimitiveType type, VertexBuffer* buffer, int startVertex,
                                       int vertexCount, const uint16_t* indices, int indexCount,
                                       uint32_t flags);

  // The texture of stage 0 (held by a reference until replaced; null draws white). Only stage 0
  // is drawn; other stages are refused. Textures of every surface format are sampled (point or
  // bilinear within a level, none, the nearest or two levels mixed between the levels of a mip
  // chain) with the stage's address modes, modulating the lit colour, their alpha the source alpha
  // of blending; a texel within the texture's source colour key kills its pixel (no colour, no Z)
  // while COLORKEYENABLE is on (under bilinear filtering the nearest texel decides). A texture
  // that cannot be sampled (lost, locked, palettised without a palette) draws as none.
  DisplayResult SetTexture(int stage, Surface* texture);
  Surface* GetTexture(int stage) const { return stage == 0 ? texture_ : nullptr; }

  // The calls made so far, counted for the tests and benches of the code that drives the device.
  struct CallCounts {
    uint64_t renderStates = 0, stageStates = 0, materials = 0, textures = 0;
    uint64_t clears = 0, zClears = 0, beginScenes = 0, draws = 0;
  };
  const CallCounts& Calls() const { return calls_; }
  void ResetCalls() { calls_ = CallCounts{}; }
  // While `log` is set, every accepted draw appends the world transform it is drawn under.
  void RecordDrawTransforms(std::vector<Matrix>* log) { drawLog_ = log; }
  // While off, accepted draws are counted (and recorded) but set no pixel: what remains of a frame
  // is the cost of the code that drives the device.
  void SetRasterising(bool on) { rasterising_ = on; }

  DisplayResult EvictManagedTextures() { return DisplayResult::Ok; }
  DisplayResult PreLoad(Surface*) { return DisplayResult::Ok; }

 private:
  Device3D() = default;
  ~Device3D();
  bool ReadTextureStates(PixelState& state);

  int references_ = 1;
  DeviceDesc desc_;
  Surface* target_ = nullptr;
  Surface* zBuffer_ = nullptr;
  Viewport viewport_;
  std::map<uint32_t, uint32_t> renderStates_;
  std::map<std::pair<int, uint32_t>, uint32_t> stageStates_;
  std::map<int, Matrix> transforms_;
  Material material_;
  bool inScene_ = false;
  struct LightSlot {
    Light light;
    bool enabled = false;
  };
  std::map<uint32_t, LightSlot> lights_;
  Surface* texture_ = nullptr;
  // Scratch of the draws, grown to the largest draw and kept: no allocation per triangle.
  RasterScratch scratch_;
  CallCounts calls_;
  std::vector<Matrix>* drawLog_ = nullptr;
  bool rasterising_ = true;
};

// A Z buffer surface of 16 or 32 bits to attach to a render target.
DisplayResult CreateZBuffer(int width, int height, int depth, Surface*& out);

}  // namespace qm::platform
