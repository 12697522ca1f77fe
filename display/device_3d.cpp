// The 3D device and its capabilities.
#include "display/device_3d.h"

#include <array>
#include <cmath>
#include <string>

#include "display/display_state.h"
#include "display/engine_error_log.h"
#include "platform/display/device3d.h"
#include "runtime/frame_services.h"

namespace qm {
namespace {

using platform::Device3D;
using platform::DeviceDesc;
using platform::DisplayResult;

// One attempt per candidate device: its status letter, "1" made and "0" failed.
struct DeviceAttempts {
  // Six status positions, one per letter index passed to Try: 2 is T&L, 3 HAL, 4 RGB and 5 MMX,
  // with '2' at index 2 when T&L is skipped and a dot wherever nothing was tried. For example,
  // T&L, HAL and RGB all failing leaves "..000.", and a failed emulation leaves "..2.00".
  std::string letters = "......";

  // The name and hardware flag go into DeviceCaps before the attempt, so after a failure they
  // describe the last device tried; only a successful creation is stored in TheDisplay.device.
  bool Try(const std::string& guid, const char* name, bool hardware, std::size_t letter) {
    DeviceCaps.deviceName = name;
    DeviceCaps.hardwareDeviceFlag = hardware ? 1 : 0;
    Device3D* device = nullptr;
    const bool made = Device3D::Create(guid, TheDisplay.backBuffer, device) == DisplayResult::Ok;
    letters[letter] = made ? '1' : '0';
    if (made) TheDisplay.device = device;
    return made;
  }
};

// Maps the back buffer's bits per pixel to the layer's render-depth flag. Any other depth gives 0,
// and FindHardwareDevice then matches no device.
uint32_t DepthFlag(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 16:
      return platform::kDepth16;
    case 24:
      return platform::kDepth24;
    case 32:
      return platform::kDepth32;
    default:
      return 0;
  }
}

// The first hardware-rasterising device that renders at the back buffer's depth, for the last
// attempt. False when the layer lists none (only the software devices can then be made).
bool FindHardwareDevice(int bitsPerPixel) {
  const uint32_t depth = DepthFlag(bitsPerPixel);
  for (const DeviceDesc& desc : platform::Device3DConfiguration().devices) {
    // A device qualifies only if it rasterises in hardware and its render depths include the back
    // buffer's depth; the first listed match wins.
    if ((desc.devCaps & platform::kDevCapsHwRasterization) && depth != 0 && (desc.renderBitDepths & depth)) {
      // Kept for the final attempt in ChooseDevice and for the error text that names it.
      DeviceCaps.enumeratedDeviceGuid = desc.guid;
      DeviceCaps.enumeratedDeviceName = desc.name;
      return true;
    }
  }
  return false;
}

// Tries the devices in the order the switches ask for. Emulation: the software devices RGB and
// then MMX. Otherwise the T&L HAL (unless T&L is disabled), the HAL and then RGB. Last, the
// enumerated hardware device.
bool ChooseDevice(DeviceAttempts& attempts, bool hardwareListed) {
  if (TheDisplay.emulationModeFlag == 1) {
    // In emulation T&L is never tried, so its position shows '2' rather than a dot.
    attempts.letters[2] = '2';
    if (attempts.Try(platform::kDeviceRgb, "RGB", false, 4)) return true;
    if (attempts.Try(platform::kDeviceMmx, "MMX", false, 5)) return true;
  } else {
    bool made = false;
    if (TheDisplay.tnlEnabledFlag == 1) {
      made = attempts.Try(platform::kDeviceTnLHal, "T&L", true, 2);
    } else {
      attempts.letters[2] = '2';
    }
    // When T&L is disabled or fails, HAL is tried next, then the RGB software device.
    if (made) return true;
    if (attempts.Try(platform::kDeviceHal, "HAL", true, 3)) return true;
    if (attempts.Try(platform::kDeviceRgb, "RGB", false, 4)) return true;
  }
  // The enumerated device is a last resort and is only tried when FindHardwareDevice found one; it
  // has no letter of its own.
  if (!hardwareListed) return false;
  Device3D* device = nullptr;
  DeviceCaps.deviceName = "OTHER";
  DeviceCaps.hardwareDeviceFlag = 1;
  // On failure TheDisplay.device stays null, because CreateDirect3DDevice cleared it before
  // choosing.
  if (Device3D::Create(DeviceCaps.enumeratedDeviceGuid, TheDisplay.backBuffer, device) != DisplayResult::Ok)
    return false;
  TheDisplay.device = device;
  return true;
}

// Mode is the number kept in DeviceCaps; the two caps bits are tested against the device's source
// and destination blend caps; source and destination are the blend factors used later.
struct BlendPair {
  int32_t mode;
  uint32_t sourceCap, destinationCap;
  uint32_t source, destination;
};

// In the order they are tested: a later pair the device supports replaces an earlier one.
constexpr std::array<BlendPair, 9> kGhostBlendPairs = {{
    {9, kBlendCapsZero, kBlendCapsInvSrcColor, kBlendZero, kBlendInvSrcColor},
    {8, kBlendCapsInvDestColor, kBlendCapsInvSrcColor, kBlendInvDestColor, kBlendInvSrcColor},
    {6, kBlendCapsDestColor, kBlendCapsZero, kBlendDestColor, kBlendZero},
    {5, kBlendCapsDestColor, kBlendCapsSrcColor, kBlendDestColor, kBlendSrcColor},
    {7, kBlendCapsZero, kBlendCapsSrcColor, kBlendZero, kBlendSrcColor},
    {4, kBlendCapsDestColor, kBlendCapsOne, kBlendDestColor, kBlendOne},
    {3, kBlendCapsOne, kBlendCapsOne, kBlendOne, kBlendOne},
    {2, kBlendCapsInvDestColor, kBlendCapsOne, kBlendInvDestColor, kBlendOne},
    {1, kBlendCapsOne, kBlendCapsInvSrcColor, kBlendOne, kBlendInvSrcColor},
}};

// Linear search by mode. Mode 0 matches no pair and gives null, so the caller leaves the stored
// blend factors as they were.
const BlendPair* PairOfMode(int32_t mode) {
  for (const BlendPair& pair : kGhostBlendPairs) {
    if (pair.mode == mode) return &pair;
  }
  return nullptr;
}

void ReadBlendModes(const DeviceDesc& caps) {
  // Both modes start at 0, so a device that supports no pair reports no alpha blending.
  DeviceCaps.ghostBlendMode = 0;
  DeviceCaps.altGhostBlendMode = 0;
  for (const BlendPair& pair : kGhostBlendPairs) {
    // A pair counts only when the device supports both its source and its destination factor.
    if (!(caps.srcBlendCaps & pair.sourceCap) || !(caps.destBlendCaps & pair.destinationCap)) continue;
    DeviceCaps.ghostBlendMode = pair.mode;
    // Trace: source caps {DestColor, One} and destination caps {One, SrcColor, Zero} match pairs
    // 6, 5, 4 and 3 in that order, which leaves ghost mode 3 and alt mode 5, because only modes 5
    // to 7 update the alt mode.
    if (pair.mode >= 5 && pair.mode <= 7) DeviceCaps.altGhostBlendMode = pair.mode;
  }
}

void ReadCapabilityFlags(const DeviceDesc& caps) {
  ReadBlendModes(caps);
  const uint32_t filter = caps.textureFilterCaps;
  // Anisotropic needs both magnify and minify support, and linear needs both as well; otherwise
  // point filtering (0) is used.
  if ((filter & kFilterCapsMagAnisotropic) && (filter & kFilterCapsMinAnisotropic)) {
    DeviceCaps.textureFilterMode = 2;
  } else if ((filter & kFilterCapsMagLinear) && (filter & kFilterCapsMinLinear)) {
    DeviceCaps.textureFilterMode = 1;
  } else {
    DeviceCaps.textureFilterMode = 0;
  }
  const bool fogTable = caps.rasterCaps & kRasterFogTable, fogVertex = caps.rasterCaps & kRasterFogVertex;
  DeviceCaps.fogCapabilityFlag = fogTable || fogVertex ? 1 : 0;
  // Table fog is flagged only when the device offers table fog and not vertex fog.
  DeviceCaps.tableFogFlag = fogTable && !fogVertex ? 1 : 0;
  DeviceCaps.wBufferSupported = (caps.rasterCaps & kRasterWBuffer) ? 1 : 0;
  // Either mip filter capability is enough to report mipmapping.
  DeviceCaps.mipmapSupported = (filter & (kFilterCapsMipNearest | kFilterCapsMipLinear)) ? 1 : 0;
  DeviceCaps.textureWrapSupported = (caps.textureAddressCaps & kAddressWrap) ? 1 : 0;
  DeviceCaps.textureMirrorSupported = (caps.textureAddressCaps & kAddressMirror) ? 1 : 0;
  DeviceCaps.textureClampSupported = (caps.textureAddressCaps & kAddressClamp) ? 1 : 0;
  DeviceCaps.tlVertexDrawFlag = (caps.devCaps & platform::kDevCapsDrawPrimTlVertex) ? 1 : 0;
  DeviceCaps.alphaPremultipliedFlag = 0;  // no surface format of the layer is premultiplied
}

void ListTextureFormats() {
  // Both are reset so that the formats and flag reflect only the current device's layer
  // configuration.
  DeviceCaps.textureFormatCount = 0;
  DeviceCaps.compressedTexturesSupported = 0;
  for (const platform::TextureFormatDesc& format : platform::Device3DConfiguration().textureFormats) {
    // Formats beyond kMaxTextureFormats are dropped without notice.
    if (DeviceCaps.textureFormatCount == kMaxTextureFormats) break;
    DeviceCaps.textureFormats[static_cast<std::size_t>(DeviceCaps.textureFormatCount++)] = format;
    const std::string& code = format.fourCC;
    // Compressed textures are flagged when any format code is exactly "DXT1" to "DXT5".
    if (code.size() == 4 && code.compare(0, 3, "DXT") == 0 && code[3] >= '1' && code[3] <= '5') {
      DeviceCaps.compressedTexturesSupported = 1;
    }
  }
}

platform::Matrix IdentityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// A left-handed perspective projection with the camera's default range and field of view.
platform::Matrix DefaultProjection() {
  // The field of view is in radians, as std::tan expects.
  constexpr float kNear = 1.0f, kFar = 3000.0f, kFieldOfView = 1.0814433f;
  const float aspect =
      static_cast<float>(TheDisplay.displayWidth) / static_cast<float>(TheDisplay.displayHeight);
  const float yScale = 1.0f / std::tan(kFieldOfView / 2.0f);
  // For a 640x480 display, aspect is 1.333, yScale is about 1.667 and xScale is about 1.25.
  const float xScale = yScale / aspect;
  const float q = kFar / (kFar - kNear);
  // The 1 in the third row copies z into w for the perspective divide. The third column maps z =
  // near to depth 0 and z = far (3000) to depth 1, with q = 3000/2999.
  return {xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -q * kNear, 0};
}

}  // namespace

int32_t CreateDirect3DDevice() {
  // Any previous device is released first. Because the pointer stays null until a creation
  // succeeds, every failure path leaves no device.
  if (TheDisplay.device != nullptr) TheDisplay.device->Release();
  TheDisplay.device = nullptr;
  // Device creation targets the back buffer, so without one nothing can be tried.
  if (TheDisplay.backBuffer == nullptr) {
    LogEngineError(kFailedBackBufferDesc);
    return 0;
  }
  // Cleared so that a stale enumeration from an earlier call can't be used for the last attempt or
  // named in the error.
  DeviceCaps.enumeratedDeviceGuid.clear();
  DeviceCaps.enumeratedDeviceName.clear();
  const bool hardwareListed = FindHardwareDevice(platform::BitsPerPixel(TheDisplay.backBuffer->Format()));
  DeviceAttempts attempts;
  if (!ChooseDevice(attempts, hardwareListed)) {
    if (!hardwareListed) {
      LogEngineError(std::string("[") + attempts.letters + "] " + kFailedNoHardwareDevice);
    } else {
      // The enumerated device's name is added because it was the last device tried.
      LogEngineError("[" + attempts.letters + " & " + DeviceCaps.enumeratedDeviceName + "] " +
                     kFailedDeviceSuffix);
    }
    return 0;
  }
  const DeviceDesc& caps = TheDisplay.device->GetCaps();
  if (TheDisplay.device->InScene()) TheDisplay.device->EndScene();
  // Must run before ApplyDefaultRenderStates, which reads ghostBlendMode, altGhostBlendMode,
  // textureFilterMode and wBufferSupported from DeviceCaps.
  ReadCapabilityFlags(caps);
  ListTextureFormats();
  // The viewport covers the whole display, with the full 0 to 1 depth range.
  const platform::Viewport viewport{0, 0, TheDisplay.displayWidth, TheDisplay.displayHeight, 0.0f, 1.0f};
  if (TheDisplay.device->SetViewport(viewport) != DisplayResult::Ok) {
    LogEngineError(kFailedViewport);
    return 0;
  }
  DeviceCaps.viewportWidth = viewport.width;
  DeviceCaps.viewportHeight = viewport.height;
  // A render-state failure aborts creation; ApplyDefaultMatrices can only fail with no device,
  // which can't happen here.
  if (ApplyDefaultRenderStates() == 0) return 0;
  ApplyDefaultMatrices();
  // The program's ambient light, lights and camera survive a new device.
  Services().engine3d->Device3DCreated();
  return 1;
}

// Returns 0 only when there is no device. The blend factors are resolved from the modes chosen
// when the capabilities were read.
int32_t ApplyDefaultRenderStates() {
  Device3D* device = TheDisplay.device;
  if (device == nullptr) return 0;
  // A W-buffer is used wherever the device supports one; otherwise a Z-buffer is used.
  device->SetRenderState(kStateZEnable, DeviceCaps.wBufferSupported ? kZBufferUseW : kZBufferTrue);
  device->SetRenderState(kStateZWriteEnable, 1);
  if (const BlendPair* pair = PairOfMode(DeviceCaps.ghostBlendMode)) {
    DeviceCaps.ghostBlendSource = pair->source;
    DeviceCaps.ghostBlendDestination = pair->destination;
  }
  if (const BlendPair* pair = PairOfMode(DeviceCaps.altGhostBlendMode)) {
    DeviceCaps.altGhostBlendSource = pair->source;
    DeviceCaps.altGhostBlendDestination = pair->destination;
  }
  device->SetRenderState(kStateTexturePerspective, 1);
  device->SetRenderState(kStateSpecularEnable, 0);
  device->SetRenderState(kStateShadeMode, kShadeGouraud);
  if (TheDisplay.emulationModeFlag == 1) {
    device->SetRenderState(kStateDitherEnable, 0);
    // Emulation forces point filtering, so FilteringAvailable reports 0 from then on, whatever the
    // device reported.
    DeviceCaps.textureFilterMode = 0;
  } else {
    device->SetRenderState(kStateDitherEnable, 1);
  }
  device->SetTextureStageState(0, kStageMipFilter, kMipFilterLinear);
  SetTextureFilterMode(DeviceCaps.textureFilterMode);
  device->SetRenderState(kStateFillMode, kFillSolid);
  device->SetRenderState(kStateCullMode, kCullCcw);
  device->SetRenderState(kStateNormalizeNormals, 1);
  device->SetRenderState(kStateLocalViewer, 0);
  device->SetRenderState(kStateAmbient, 0);
  device->SetTextureStageState(0, kStageAddress, kAddressModeWrap);
  // The first material is a mid grey for both diffuse and ambient light.
  platform::Material first;
  first.diffuse = {0.5f, 0.5f, 0.5f, 0.0f};
  first.ambient = {0.5f, 0.5f, 0.5f, 0.0f};
  device->SetMaterial(first);
  return 1;
}

int32_t ApplyDefaultMatrices() {
  Device3D* device = TheDisplay.device;
  if (device == nullptr) return 0;
  device->SetTransform(platform::kTransformProjection, DefaultProjection());
  device->SetTransform(platform::kTransformWorld, IdentityMatrix());
  device->SetTransform(platform::kTransformView, IdentityMatrix());
  return 1;
}

void SetTextureFilterMode(int32_t mode) {
  if (TheDisplay.device == nullptr) return;
  // Point 1, linear 2; anisotropic is 5 when magnifying and 3 when minifying.
  const uint32_t magnify = mode == 2 ? 5 : (mode == 1 ? 2 : 1);
  const uint32_t minify = mode == 2 ? 3 : (mode == 1 ? 2 : 1);
  TheDisplay.device->SetTextureStageState(0, kStageMagFilter, magnify);
  TheDisplay.device->SetTextureStageState(0, kStageMinFilter, minify);
}

// These queries read the flags kept from the last device creation, as 0 or 1.
int32_t AlphaBlendingAvailable() { return DeviceCaps.ghostBlendMode != 0 ? 1 : 0; }
int32_t FilteringAvailable() { return DeviceCaps.textureFilterMode != 0 ? 1 : 0; }
int32_t FogAvailable() { return DeviceCaps.fogCapabilityFlag == 1 ? 1 : 0; }
int32_t Blit3DAvailable() { return TheDisplay.blit3DFlag == 1 ? 1 : 0; }

}  // namespace qm
