// The device's lights, vertex buffers and draws: what the rasteriser (raster_*.h) needs, read from
// the device's states once per draw.
#include <cmath>

#include "platform/display/device3d.h"
#include "platform/display/raster_triangles.h"
#include "platform/display/raster_vertices.h"
#include "platform/display/texture_levels.h"

namespace qm::platform {
namespace {

// All four channels, alpha included, must be finite. Drawable applies this to each of the light's
// three colours.
bool Finite(const ColourValue& c) {
  return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}
bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Zero(const Vector3f& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// A light the rasteriser can draw: no value that is not finite, a direction where one is used
// (a zero one has no meaning), a range above 0 where one is used.
bool Drawable(const Light& light) {
  // Light types are 1 to 3 (point, spot, directional), so this range test refuses 0 and anything
  // above 3.
  if (light.type < kLightPoint || light.type > kLightDirectional) return false;
  if (!Finite(light.diffuse) || !Finite(light.specular) || !Finite(light.ambient) ||
      !Finite(light.position) || !Finite(light.direction)) {
    return false;
  }
  // Every scalar is checked whether or not the light's type uses it, so a NaN falloff on a point
  // light is still refused.
  for (float value : {light.range, light.falloff, light.attenuation0, light.attenuation1, light.attenuation2,
                      light.theta, light.phi}) {
    if (!std::isfinite(value)) return false;
  }
  // Spot and directional lights need a direction. A point light's direction is not used, so a zero
  // one is accepted.
  if (light.type != kLightPoint && Zero(light.direction)) return false;
  // Point and spot lights need a range. A directional light may keep the default range of 0.
  if (light.type != kLightDirectional && !(light.range > 0)) return false;
  return true;
}

// Scales one 8-bit channel of a packed colour to 0..1. For 0x00FF8000, shift 16 gives 1.0, shift 8
// gives 128/255 ≈ 0.502 and shift 0 gives 0.
double Channel(uint32_t colour, int shift) { return static_cast<double>((colour >> shift) & 0xFF) / 255.0; }

}  // namespace

// The flags are ignored. An optimised buffer is refused before the lock test, and a second Lock
// without an Unlock is SurfaceBusy. The pointer handed out writes straight into the buffer's own
// vertices.
DisplayResult VertexBuffer::Lock(uint32_t, Vertex*& out) {
  if (optimized_) return DisplayResult::Unsupported;
  if (locked_) return DisplayResult::SurfaceBusy;
  locked_ = true;
  out = vertices_.data();
  return DisplayResult::Ok;
}

// An Unlock without a Lock is NotLocked and changes nothing.
DisplayResult VertexBuffer::Unlock() {
  if (!locked_) return DisplayResult::NotLocked;
  locked_ = false;
  return DisplayResult::Ok;
}

// Optimize only marks the buffer; the device argument is not used. It is refused while the buffer
// is locked, and a second call is Unsupported.
DisplayResult VertexBuffer::Optimize(Device3D*) {
  if (locked_) return DisplayResult::SurfaceBusy;
  if (optimized_) return DisplayResult::Unsupported;
  optimized_ = true;
  return DisplayResult::Ok;
}

// The count starts at 1 from CreateVertexBuffer. The call that brings it to 0 deletes the buffer,
// so the pointer must not be used after that.
int VertexBuffer::Release() {
  const int left = --references_;
  if (left == 0) delete this;
  return left;
}

// out is cleared first, so every failure leaves it null. Parameters are checked before an injected
// error is taken, so a bad request does not use up an injected failure.
DisplayResult Device3D::CreateVertexBuffer(const VertexBufferDesc& desc, VertexBuffer*& out) {
  out = nullptr;
  if (desc.fvf != kFvfVertex || desc.vertexCount < 1 || desc.vertexCount > kMaxVertexBufferVertices) {
    return DisplayResult::InvalidParams;
  }
  if (DisplayResult injected = TakeDeviceError(DeviceOp::CreateVertexBuffer); injected != DisplayResult::Ok) {
    return injected;
  }
  out = new VertexBuffer(desc.vertexCount);
  return DisplayResult::Ok;
}

// Unlike CreateVertexBuffer, the injected error is taken before validation, so even a refused
// light uses one up. An accepted light replaces the slot's light but keeps its enabled flag. A new
// index starts disabled.
DisplayResult Device3D::SetLight(uint32_t index, const Light& light) {
  if (DisplayResult injected = TakeDeviceError(DeviceOp::SetLight); injected != DisplayResult::Ok)
    return injected;
  if (!Drawable(light)) return DisplayResult::InvalidParams;
  lights_[index].light = light;
  return DisplayResult::Ok;
}

// Only indices set by SetLight or created by LightEnable are found; any other index is
// InvalidParams.
DisplayResult Device3D::GetLight(uint32_t index, Light& out) const {
  auto found = lights_.find(index);
  if (found == lights_.end()) return DisplayResult::InvalidParams;
  out = found->second.light;
  return DisplayResult::Ok;
}

DisplayResult Device3D::LightEnable(uint32_t index, bool enable) {
  if (DisplayResult injected = TakeDeviceError(DeviceOp::LightEnable); injected != DisplayResult::Ok) {
    return injected;
  }
  // try_emplace creates a slot only for a new index, and `made` says whether to fill in the
  // default light. Disabling an index never set therefore also creates that default light,
  // disabled.
  auto [slot, made] = lights_.try_emplace(index);
  if (made) {
    // The rest keeps Light's defaults: type directional, other colours and values zero. This
    // default passes Drawable's checks.
    slot->second.light.diffuse = {1, 1, 1, 0};
    slot->second.light.direction = {0, 0, 1};
  }
  slot->second.enabled = enable;
  return DisplayResult::Ok;
}

bool Device3D::LightEnabled(uint32_t index) const {
  auto found = lights_.find(index);
  return found != lights_.end() && found->second.enabled;
}

// Every call is counted, refused ones included. Stages other than 0 accept only null. The new
// texture is referenced before the old one is released, so setting the same texture again never
// drops it to zero references in between.
DisplayResult Device3D::SetTexture(int stage, Surface* texture) {
  ++calls_.textures;
  if (stage != 0) return texture == nullptr ? DisplayResult::Ok : DisplayResult::InvalidParams;
  if (texture) texture->AddRef();
  if (texture_) texture_->Release();
  texture_ = texture;
  return DisplayResult::Ok;
}

namespace {

// Where the draw's pixels go: the target's memory and, with a Z test, the Z buffer's, cut to the
// viewport and to both surfaces.
PixelTarget TargetOf(Surface& target, Surface* zBuffer, const Viewport& view, bool zTest) {
  // Left and top come from the viewport unchanged. Right and bottom are exclusive edges, cut to
  // the target and, when Z is tested, to a Z buffer that may be smaller. A 640-wide viewport over
  // a 512-wide Z buffer draws only columns 0 to 511.
  PixelTarget t;
  t.colour = target.Rows(0, target.Height());
  t.pitch = target.Pitch();
  t.format = target.Format();
  t.left = view.x, t.top = view.y;
  t.right = std::min(view.x + view.width, target.Width());
  t.bottom = std::min(view.y + view.height, target.Height());
  if (zTest && zBuffer) {
    t.z = zBuffer->Rows(0, zBuffer->Height());
    t.zPitch = zBuffer->Pitch();
    // Any Z format that is not 2 bytes per pixel is treated as 4 bytes.
    t.zBytes = BytesPerPixel(zBuffer->Format()) == 2 ? 2 : 4;
    t.right = std::min(t.right, zBuffer->Width());
    t.bottom = std::min(t.bottom, zBuffer->Height());
  }
  return t;
}

}  // namespace

// Stage 0's texture, filters and address modes for a draw, as far as the device reports them:
// linear filtering and mip levels only with their capabilities. False when the texture cannot be
// sampled.
bool Device3D::ReadTextureStates(PixelState& state) {
  // An address mode the device does not report (capability bit 1 << (mode - 1)) wraps.
  auto Reported = [this](uint32_t mode) {
    // Modes 1, 2 and 3 map to capability bits 0x1, 0x2 and 0x4. For example, with caps 0x3, mode 3
    // falls back to 1, and so does any mode outside 1..3.
    return mode >= 1 && mode <= 3 && (desc_.textureAddressCaps & (1u << (mode - 1))) ? mode : 1u;
  };
  const uint32_t filters = desc_.textureFilterCaps;
  // Each direction filters linearly only when the device reports that capability and the stage
  // asks for linear; otherwise it samples by point.
  state.magnifyLinear =
      (filters & kFilterMagLinear) && GetTextureStageState(0, kStageMagFilterId) == kFilterValueLinear;
  state.minifyLinear =
      (filters & kFilterMinLinear) && GetTextureStageState(0, kStageMinFilterId) == kFilterValueLinear;
  // The mip filter starts as none. It becomes point or linear only when the stage asks for it and
  // the matching kFilterMipNearest or kFilterMipLinear bit is reported.
  const uint32_t mip = GetTextureStageState(0, kStageMipFilterId);
  state.mipFilter = kMipFilterNone;
  if (mip == kMipFilterPoint && (filters & kFilterMipNearest)) state.mipFilter = kMipFilterPoint;
  if (mip == kMipFilterLinear && (filters & kFilterMipLinear)) state.mipFilter = kMipFilterLinear;
  const bool keyed = GetRenderState(kRenderColorKeyEnable) != 0;
  // Levels get the colour key only while COLORKEYENABLE is on, and a mip chain only when a mip
  // filter survived. A texture that cannot be prepared returns false, and the draw goes
  // untextured.
  if (!PrepareTextureLevels(*texture_, keyed, state.mipFilter != kMipFilterNone, state)) return false;
  // Colour keying is on for this draw exactly when the first level received a key mask.
  state.colourKey = state.levels[0].keyMask != nullptr;
  // An unset AddressBoth counts as 0 here, whatever default GetTextureStageState would give it. A
  // non-zero AddressBoth overrides the separate U and V modes.
  const uint32_t both =
      stageStates_.count({0, kStageAddressBoth}) ? GetTextureStageState(0, kStageAddressBoth) : 0;
  state.addressU = Reported(both ? both : GetTextureStageState(0, kStageAddressU));
  state.addressV = Reported(both ? both : GetTextureStageState(0, kStageAddressV));
  return true;
}

DisplayResult Device3D::DrawIndexedPrimitiveVB(PrimitiveType type, VertexBuffer* buffer, int startVertex,
                                               int vertexCount, const uint16_t* indices, int indexCount,
                                               uint32_t) {
  // Every type other than a triangle list is refused before any other check, even outside a scene.
  if (type != kTriangleList) return DisplayResult::Unsupported;
  // Comparing against VertexCount() - startVertex avoids adding the two ints. For a 100-vertex
  // buffer, start 90 with count 11 is refused. A start past the end makes the right side negative,
  // so even a count of 0 is refused.
  if (!inScene_ || buffer == nullptr || startVertex < 0 || vertexCount < 0 || indexCount < 0 ||
      (indexCount > 0 && indices == nullptr) || vertexCount > buffer->VertexCount() - startVertex) {
    return DisplayResult::InvalidParams;
  }
  if (buffer->IsLocked()) return DisplayResult::SurfaceBusy;
  // All indices are checked before anything is counted or drawn. They are relative to startVertex,
  // so one index at or above vertexCount refuses the whole draw.
  for (int i = 0; i < indexCount; ++i) {
    if (indices[i] >= vertexCount) return DisplayResult::InvalidParams;
  }
  // Surface state is checked only after the parameters, so bad parameters still report
  // InvalidParams on a lost surface.
  if (target_->IsLost() || (zBuffer_ && zBuffer_->IsLost())) return DisplayResult::SurfaceLost;
  if (target_->IsLocked()) return DisplayResult::SurfaceBusy;
  // From here the draw is accepted. It is counted and logged even when fewer than three indices,
  // or rasterising switched off, leave nothing to draw.
  ++calls_.draws;
  if (drawLog_ != nullptr) drawLog_->push_back(GetTransform(kTransformWorld));
  if (indexCount < 3 || !rasterising_) return DisplayResult::Ok;

  // World, view and projection are combined in that order, in double precision. Normals use the
  // world-view product, and lights are moved by the view alone, so lighting is done in eye space.
  const Matrix64 view = Widened(GetTransform(kTransformView));
  VertexSetup setup;
  setup.worldView = Product(Widened(GetTransform(kTransformWorld)), view);
  setup.worldViewProjection = Product(setup.worldView, Widened(GetTransform(kTransformProjection)));
  NormalMatrix(setup.worldView, setup.normalMatrix);
  setup.lighting = GetRenderState(kRenderLighting) != 0;
  setup.normalizeNormals = GetRenderState(kRenderNormalizeNormals) != 0;
  setup.material = material_;
  // AMBIENT is 0xAARRGGBB, and its alpha is ignored. For example, 0x00404040 gives 64/255 ≈ 0.251
  // in each channel.
  const uint32_t ambient = GetRenderState(kRenderAmbient);
  setup.ambient[0] = Channel(ambient, 16), setup.ambient[1] = Channel(ambient, 8),
  setup.ambient[2] = Channel(ambient, 0);
  // The light array lives in the scratch and is cleared by the next draw, so setup.lights is valid
  // only for this draw. Enabled lights are gathered in ascending index order.
  scratch_.lights.clear();
  for (const auto& [index, slot] : lights_) {
    if (slot.enabled) scratch_.lights.push_back(LightInEyeSpace(slot.light, view));
  }
  setup.lights = scratch_.lights.data();
  setup.lightCount = static_cast<int>(scratch_.lights.size());
  // The table fog mode wins when set; otherwise the vertex mode is used. Fog also needs the
  // FOGVERTEX raster capability and FOGENABLE, so a device without that capability ignores every
  // fog state.
  const uint32_t fogMode = GetRenderState(kRenderFogTableMode) != kFogNone
                               ? GetRenderState(kRenderFogTableMode)
                               : GetRenderState(kRenderFogVertexMode);
  setup.fog = (desc_.rasterCaps & kRasterCapsFogVertex) && GetRenderState(kRenderFogEnable) != 0 &&
              fogMode != kFogNone;
  setup.fogMode = fogMode;
  // Fog start, end and density are held as float bit patterns in the 32-bit render states, and
  // BitsFloat turns them back into floats.
  setup.fogStart = BitsFloat(GetRenderState(kRenderFogStart));
  setup.fogEnd = BitsFloat(GetRenderState(kRenderFogEnd));
  setup.fogDensity = BitsFloat(GetRenderState(kRenderFogDensity));

  // The scratch only grows, so repeated draws of the same size do not allocate.
  if (scratch_.vertices.size() < static_cast<std::size_t>(vertexCount)) {
    scratch_.vertices.resize(static_cast<std::size_t>(vertexCount));
  }
  // Every vertex of the range is transformed, whether any index uses it or not. The indices then
  // address this scratch array directly.
  TransformAndLight(setup, buffer->Vertices() + startVertex, vertexCount, scratch_.vertices.data());

  TriangleSetup triangles;
  triangles.viewX = static_cast<float>(viewport_.x), triangles.viewY = static_cast<float>(viewport_.y);
  triangles.viewWidth = static_cast<float>(viewport_.width);
  triangles.viewHeight = static_cast<float>(viewport_.height);
  triangles.minZ = viewport_.minZ, triangles.maxZ = viewport_.maxZ;
  triangles.cullMode = GetRenderState(kRenderCullMode);
  triangles.wireframe = GetRenderState(kRenderFillMode) == kFillModeWireframe;
  PixelState& state = triangles.state;
  // Z testing needs both an attached Z buffer and ZENABLE; without a buffer, ZENABLE is ignored.
  state.zTest = zBuffer_ != nullptr && GetRenderState(kRenderZEnable) != 0;
  state.zWrite = GetRenderState(kRenderZWriteEnable) != 0;
  state.zFunc = GetRenderState(kRenderZFunc);
  state.fog = setup.fog;
  const uint32_t fogColour = GetRenderState(kRenderFogColor);
  // Fog colour channels stay on the 0..255 scale, unlike the ambient channels, which are scaled to
  // 0..1.
  state.fogRed = static_cast<float>((fogColour >> 16) & 0xFF);
  state.fogGreen = static_cast<float>((fogColour >> 8) & 0xFF);
  state.fogBlue = static_cast<float>(fogColour & 0xFF);
  // Blending needs at least one factor bit common to the source and destination capabilities.
  // Otherwise ALPHABLENDENABLE is ignored.
  state.blend =
      (desc_.srcBlendCaps & desc_.destBlendCaps) != 0 && GetRenderState(kRenderAlphaBlendEnable) != 0;
  state.srcBlend = GetRenderState(kRenderSrcBlend);
  state.destBlend = GetRenderState(kRenderDestBlend);
  // This must run before the span choice below, because it sets state.colourKey.
  const bool textured = texture_ && ReadTextureStates(state);
  triangles.target = TargetOf(*target_, zBuffer_, viewport_, state.zTest);
  triangles.span = ChooseSpanFunction(target_->Format(), triangles.target.zBytes, state.fog, state.blend,
                                      textured, state.colourKey);

  const ClipVertex* v = scratch_.vertices.data();
  // Indices are taken three at a time, and one or two left over are ignored. Eight indices draw
  // triangles 0-2 and 3-5.
  for (int i = 0; i + 2 < indexCount; i += 3) {
    DrawTriangle(triangles, v[indices[i]], v[indices[i + 1]], v[indices[i + 2]]);
  }
  return DisplayResult::Ok;
}

}  // namespace qm::platform
