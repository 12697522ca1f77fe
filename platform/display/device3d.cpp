/*
 * Holds the software 3D device and its global configuration. Create looks the asked-for device up
 * by guid in that configuration and binds it to a 3D-capable RGB target and any Z buffer attached
 * to the target. The device holds a reference on each of these, dropping them when Release brings
 * its own count to zero. Render states, stage states and transforms are kept only where set, and
 * defaults answer for the rest. Per-operation counters let tests make chosen calls fail a given
 * number of times.
 */
#include "platform/display/device3d.h"

#include <algorithm>
#include <cmath>

#include "platform/display/fault_injection.h"
#include "platform/display/raster_triangles.h"
#include "platform/display/raster_vertices.h"

namespace qm::platform {
namespace {

// Read by Create when it looks up devices; ResetDevice3DConfiguration replaces it whole, device
// list included.
Device3DConfig gConfig;

// Returned for any transform never set.
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Z buffers keep their depth in the surface's pixel width: 2 bytes for 16 bits, 4 for 32.
uint32_t ZValue(const Surface& zBuffer, float z) {
  // Depth is clamped to [0,1] and scaled to the buffer's width: 0.5 becomes lround(32767.5) =
  // 32768 in 16 bits and llround(2147483647.5) = 2147483648 in 32, with double keeping the 32-bit
  // scale exact.
  double clamped = std::clamp(static_cast<double>(z), 0.0, 1.0);
  return BytesPerPixel(zBuffer.Format()) == 2 ? static_cast<uint32_t>(std::lround(clamped * 0xFFFF))
                                              : static_cast<uint32_t>(std::llround(clamped * 0xFFFFFFFF));
}

// A failure to hand out and how many more calls get it.
struct InjectedDeviceError {
  DisplayResult result = DisplayResult::Ok;
  int count = 0;
};
// One slot per DeviceOp, indexed by its value; Count sizes the array.
std::array<InjectedDeviceError, static_cast<std::size_t>(DeviceOp::Count)> gDeviceErrors;

}  // namespace

void InjectDeviceError(DeviceOp op, DisplayResult result, int count) {
  // A count of zero or below disables the slot.
  gDeviceErrors[static_cast<std::size_t>(op)] = {result, count > 0 ? count : 0};
}

void ClearInjectedDeviceErrors() { gDeviceErrors = {}; }

// Each call uses one up: a count of 2 fails the next two calls, and the third gets Ok.
DisplayResult TakeDeviceError(DeviceOp op) {
  InjectedDeviceError& injected = gDeviceErrors[static_cast<std::size_t>(op)];
  if (injected.count == 0) return DisplayResult::Ok;
  --injected.count;
  return injected.result;
}

DeviceDesc Device3DConfig::SoftwareDevice() {
  DeviceDesc d;
  d.guid = kDeviceRgb;
  d.name = "RGB Emulation";
  d.description = "Quillmoor software rasteriser";
  d.devCaps = kDevCapsDrawPrimTlVertex;  // no hardware rasterisation, no hardware transform
  // Exactly what the rasteriser draws: the blend factors of its pixel loops, vertex fog, colour
  // keys under blending, point and bilinear sampling, the nearest or two mixed mip levels.
  d.srcBlendCaps = d.destBlendCaps = kDrawnBlendCaps;
  d.textureFilterCaps = kFilterNearest | kFilterLinear | kFilterMipNearest | kFilterMipLinear |
                        kFilterMinPoint | kFilterMinLinear | kFilterMagPoint | kFilterMagLinear |
                        kFilterMipPoint | kFilterMipLinearOnly;
  d.rasterCaps = kRasterCapsFogVertex | kRasterCapsColorKeyBlend;
  d.textureAddressCaps = 0x7;  // wrap, mirror, clamp
  return d;
}

DeviceDesc Device3DConfig::WeakSoftwareDevice() {
  DeviceDesc d = SoftwareDevice();
  d.description = "Quillmoor software rasteriser (weak profile)";
  // The weak profile advertises no blending, fog or colour-key blending, and point sampling only.
  d.srcBlendCaps = d.destBlendCaps = 0;
  d.textureFilterCaps = kFilterNearest | kFilterMinPoint | kFilterMagPoint;
  d.rasterCaps = 0;
  d.textureAddressCaps = 0;  // textures repeat (WRAP) whatever is asked
  return d;
}

// Every format a texture surface can be made in (named as PixelFormatName names them).
std::vector<TextureFormatDesc> Device3DConfig::DefaultTextureFormats() {
  // Compressed entries have zero bits and masks and carry their code in the last field instead.
  return {{"X8R8G8B8", 32, 0xFF0000, 0xFF00, 0xFF, 0, ""},
          {"A8R8G8B8", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, ""},
          {"R5G6B5", 16, 0xF800, 0x07E0, 0x1F, 0, ""},
          {"X1R5G5B5", 16, 0x7C00, 0x03E0, 0x1F, 0, ""},
          {"A1R5G5B5", 16, 0x7C00, 0x03E0, 0x1F, 0x8000, ""},
          {"A4R4G4B4", 16, 0x0F00, 0xF0, 0xF, 0xF000, ""},
          {"P8", 8, 0, 0, 0, 0, ""},
          {"DXT1", 0, 0, 0, 0, 0, "DXT1"},
          {"DXT2", 0, 0, 0, 0, 0, "DXT2"},
          {"DXT3", 0, 0, 0, 0, 0, "DXT3"},
          {"DXT4", 0, 0, 0, 0, 0, "DXT4"},
          {"DXT5", 0, 0, 0, 0, 0, "DXT5"}};
}

Device3DConfig& Device3DConfiguration() { return gConfig; }
void ResetDevice3DConfiguration() { gConfig = Device3DConfig{}; }

DisplayResult CreateZBuffer(int width, int height, int depth, Surface*& out) {
  // Only 16 or 32 bits; the format is chosen so that its pixel width is 2 or 4 bytes, as ZValue
  // expects.
  if (depth != 16 && depth != 32) return DisplayResult::InvalidParams;
  SurfaceDesc desc{width, height, depth == 16 ? PixelFormat::R5G6B5 : PixelFormat::X8R8G8B8, kCapsZBuffer};
  return Surface::Create(desc, out);
}

DisplayResult Device3D::Create(const std::string& guid, Surface* target, Device3D*& out) {
  // Cleared first, so every failure leaves `out` null.
  out = nullptr;
  auto found = std::find_if(gConfig.devices.begin(), gConfig.devices.end(),
                            [&](const DeviceDesc& d) { return d.guid == guid; });
  if (found == gConfig.devices.end()) return DisplayResult::NotFound;
  if (!target || !(target->Caps() & kCaps3DDevice) || !IsRgbFormat(target->Format())) {
    return DisplayResult::InvalidCaps;
  }
  // Injected failures come after validation and before anything is allocated, so a failure leaks
  // nothing.
  if (DisplayResult injected = TakeInjectedError(SurfaceOp::Create); injected != DisplayResult::Ok) {
    return injected;
  }
  auto* device = new Device3D;
  device->desc_ = *found;
  device->target_ = target;
  // Balanced by the Release in the destructor; the Z buffer, when found, is released there too.
  target->AddRef();
  target->GetAttachedSurface(kCapsZBuffer, device->zBuffer_);
  // The first viewport covers the whole target with depth 0 to 1.
  device->viewport_ = {0, 0, target->Width(), target->Height(), 0, 1};
  out = device;
  return DisplayResult::Ok;
}

Device3D::~Device3D() {
  if (texture_) texture_->Release();
  if (zBuffer_) zBuffer_->Release();
  target_->Release();
}

int Device3D::Release() {
  int left = --references_;
  if (left == 0) delete this;
  return left;
}

DisplayResult Device3D::SetViewport(const Viewport& viewport) {
  // The negated form of the depth test also rejects a NaN minZ or maxZ, since every comparison
  // with NaN is false.
  if (viewport.width < 1 || viewport.height < 1 || viewport.x < 0 || viewport.y < 0 ||
      viewport.x + viewport.width > target_->Width() || viewport.y + viewport.height > target_->Height() ||
      !(viewport.minZ >= 0 && viewport.minZ <= viewport.maxZ && viewport.maxZ <= 1)) {
    return DisplayResult::InvalidParams;
  }
  viewport_ = viewport;
  return DisplayResult::Ok;
}

uint32_t Device3D::GetRenderState(uint32_t state) const {
  auto found = renderStates_.find(state);
  // The default depends on whether a Z buffer is attached.
  return found == renderStates_.end() ? DefaultRenderState(state, zBuffer_ != nullptr) : found->second;
}

uint32_t Device3D::GetTextureStageState(int stage, uint32_t type) const {
  auto found = stageStates_.find({stage, type});
  return found == stageStates_.end() ? DefaultStageState(stage, type) : found->second;
}

Matrix Device3D::GetTransform(TransformType type) const {
  auto found = transforms_.find(type);
  return found == transforms_.end() ? kIdentity : found->second;
}

DisplayResult Device3D::BeginScene() {
  // Counted before any check, so rejected calls are counted too.
  ++calls_.beginScenes;
  if (inScene_) return DisplayResult::InvalidParams;
  if (DisplayResult injected = TakeDeviceError(DeviceOp::BeginScene); injected != DisplayResult::Ok) {
    return injected;
  }
  // A lost target or Z buffer fails the call without entering a scene.
  if (target_->IsLost() || (zBuffer_ && zBuffer_->IsLost())) return DisplayResult::SurfaceLost;
  inScene_ = true;
  return DisplayResult::Ok;
}

DisplayResult Device3D::EndScene() {
  if (!inScene_) return DisplayResult::InvalidParams;
  inScene_ = false;
  return DisplayResult::Ok;
}

DisplayResult Device3D::Clear(const std::vector<Rect>& rects, uint32_t flags, uint32_t argb, float z,
                              uint32_t) {
  // Counters rise before validation, as in BeginScene.
  ++calls_.clears;
  if (flags & kClearZBuffer) ++calls_.zClears;
  if ((flags & kClearZBuffer) && !zBuffer_) return DisplayResult::InvalidParams;
  Rect view{viewport_.x, viewport_.y, viewport_.x + viewport_.width, viewport_.y + viewport_.height};
  // An empty list means the whole viewport.
  std::vector<Rect> areas = rects.empty() ? std::vector<Rect>{view} : rects;
  // The colour's alpha byte is dropped; red, green and blue are packed into the target's format.
  uint32_t colour = PackRgb(target_->Format(), {static_cast<uint8_t>(argb >> 16),
                                                static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb)});
  for (const Rect& area : areas) {
    // Each rectangle is clipped to the viewport; a rectangle outside it is skipped.
    Rect cut{std::max(area.left, view.left), std::max(area.top, view.top), std::min(area.right, view.right),
             std::min(area.bottom, view.bottom)};
    if (cut.Empty()) continue;
    if (flags & kClearTarget) {
      if (DisplayResult r = target_->Fill(&cut, colour); r != DisplayResult::Ok) return r;
    }
    if (flags & kClearZBuffer) {
      // The Z buffer may be smaller than the target, so the cut is clipped again: with a 320-wide
      // Z buffer, a cut ending at 400 ends at 320.
      Rect zCut{cut.left, cut.top, std::min(cut.right, zBuffer_->Width()),
                std::min(cut.bottom, zBuffer_->Height())};
      // Skipping here still leaves this rectangle's target fill in place.
      if (zCut.Empty()) continue;
      // The first failing fill ends the call; rectangles already filled stay filled.
      if (DisplayResult r = zBuffer_->Fill(&zCut, ZValue(*zBuffer_, z)); r != DisplayResult::Ok) return r;
    }
  }
  return DisplayResult::Ok;
}

}  // namespace qm::platform
