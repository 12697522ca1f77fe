// Fog, ambient light and renormalisation.
#include "engine3d/scene_settings.h"

#include <string>

#include "display/display_state.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/scene_renderer.h"
#include "platform/display/raster_state.h"

namespace qm {

SceneSettings Scene;

namespace {

// Every setter stores its value even when there is no device yet, so ApplySceneFog and
// ApplySceneLighting can send it once a device exists.
platform::Device3D* Device() { return TheDisplay.device; }

void SendFogMode(platform::Device3D& device) {
  // A table fog flag of exactly 1 selects table fog; any other value falls back to per-vertex fog,
  // both with linear fall-off.
  const uint32_t state =
      DeviceCaps.tableFogFlag == 1 ? platform::kRenderFogTableMode : platform::kRenderFogVertexMode;
  device.SetRenderState(state, platform::kFogLinear);
}

}  // namespace

void ResetSceneSettings() {
  Scene = SceneSettings{};
  Engine3DMarks.normalizationOn = 1;
  Renderer.ambientLevel = 0.5;
  Renderer.ambientColour = 0xFFFFFF;
  // Marking the cached fog switch unknown makes the renderer send its own value at the next
  // object, since the device is switched off here behind its back.
  Renderer.cache.fogEnable = -1;
  if (Device() != nullptr) Device()->SetRenderState(platform::kRenderFogEnable, 0);
}

int32_t FogOn() {
  // The renderer's cache no longer knows what the device's fog switch holds.
  Renderer.cache.fogEnable = -1;
  if (platform::Device3D* device = Device()) {
    SendFogMode(*device);
    device->SetRenderState(platform::kRenderFogEnd, platform::FloatBits(Scene.fogDistance));
    device->SetRenderState(platform::kRenderFogEnable, 1);
    device->SetRenderState(platform::kRenderFogColor, Scene.fogColour);
  }
  Scene.fogEnabled = 1;
  return 1;
}

int32_t FogOff() {
  Renderer.cache.fogEnable = -1;
  if (platform::Device3D* device = Device()) device->SetRenderState(platform::kRenderFogEnable, 0);
  Scene.fogEnabled = 0;
  return 1;
}

int32_t SetFogDistance(int32_t distance) {
  // The whole-number distance becomes the float fog end, e.g. 500 gives 500.0f.
  Scene.fogDistance = static_cast<float>(distance);
  if (platform::Device3D* device = Device()) {
    device->SetRenderState(platform::kRenderFogEnd, platform::FloatBits(Scene.fogDistance));
  }
  return 1;
}

int32_t SetFogColour(int32_t colour) {
  Scene.fogColour = static_cast<uint32_t>(colour);
  if (platform::Device3D* device = Device())
    device->SetRenderState(platform::kRenderFogColor, Scene.fogColour);
  return 1;
}

int32_t SetAmbientLight(int32_t percent) {
  // The percentage becomes a fraction: 30 gives 0.3, so ApplySceneLighting sets diffuse 0.7 and
  // ambient 0.3.
  Renderer.ambientLevel = percent / 100.0;
  ApplySceneLighting();
  return 1;
}

int32_t SetAmbientColour(int32_t colour) {
  Renderer.ambientColour = static_cast<uint32_t>(colour);
  if (platform::Device3D* device = Device())
    device->SetRenderState(platform::kRenderAmbient, Renderer.ambientColour);
  return 1;
}

void SetNormalization(int32_t flag) {
  // Any non-zero flag is stored as 1; no device state is sent here.
  Engine3DMarks.normalizationOn = static_cast<uint8_t>(flag != 0 ? 1 : 0);
}

void ApplySceneFog(platform::Device3D& device) {
  // The fog switch itself is not sent here; only the mode, end and colour are refreshed while fog
  // is on.
  if (Scene.fogEnabled != 1) return;
  SendFogMode(device);
  device.SetRenderState(platform::kRenderFogEnd, platform::FloatBits(Scene.fogDistance));
  device.SetRenderState(platform::kRenderFogColor, Scene.fogColour);
}

std::string FileExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // "a.b.png" gives "png", ".hidden" gives an empty string, and "name." also gives an empty string
  // because nothing follows the dot.
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace qm
