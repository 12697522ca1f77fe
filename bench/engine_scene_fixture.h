// The 3D engine's benches draw into one fixture: a display of one size and depth with a device,
// the engine's tables, a scene started with its default light and an empty static world.
#pragma once
#include <cstdint>

#include "display/display_entity.h"
#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/images.h"
#include "display/number_maps.h"
#include "engine3d/backdrop.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/lights.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_records.h"
#include "engine3d/scene_renderer.h"
#include "engine3d/scene_settings.h"
#include "engine3d/shared_textures.h"
#include "engine3d/static_world.h"
#include "models/model_host.h"
#include "models/object_model.h"
#include "platform/display/device3d.h"
#include "platform/display/surface.h"

namespace qm::bench {

using platform::PixelFormat;

// A display of one size and depth with a device, the tables and a scene started.
class Scene {
 public:
  // Order matters here. The z-buffer is attached to the target before the device is made on it,
  // and the device, back buffer and size are stored in TheDisplay before any engine setup below
  // runs.
  Scene(int width, int height, PixelFormat format) {
    platform::Surface::Create({width, height, format, platform::kCaps3DDevice}, target_);
    platform::CreateZBuffer(width, height, 16, zBuffer_);
    target_->AddAttachedSurface(zBuffer_);
    platform::Device3D::Create(platform::kDeviceRgb, target_, device_);
    device_->SetViewport({0, 0, width, height, 0, 1});
    TheDisplay.device = device_;
    TheDisplay.backBuffer = target_;
    TheDisplay.displayWidth = width, TheDisplay.displayHeight = height;
    // The count is zeroed, then each default format is stored in the next slot while the count
    // rises.
    DeviceCaps.textureFormatCount = 0;
    for (const auto& desc : platform::Device3DConfig::DefaultTextureFormats())
      DeviceCaps.textureFormats[static_cast<std::size_t>(DeviceCaps.textureFormatCount++)] = desc;
    DeviceCaps.textureFilterMode = 1;
    DeviceCaps.fogCapabilityFlag = 1;
    InstallEngineModelHost();
    CreateEngineTables();
    InitGameData();
    InitEngine3DData();
    ResetRendererForRun();
    ResetSceneSettings();
    ResetCameraRange();
    InitCameraForScene();
    InitStaticWorld();
    // Autocam is switched off after the camera's scene set-up, so nothing moves the camera on its
    // own.
    Camera.autocamOn = 0;
    CreateDefaultLight();
    ApplyDeviceSceneDefaults();
  }
  // Every slot up to each table's capacity is freed, used or not. TheDisplay's pointers are
  // cleared before the device is released, and the device before the surfaces it was made on.
  ~Scene() {
    CloseStaticWorld();
    for (int32_t i = 0; i < ImageTable.Capacity(); ++i) DeleteImage(i);
    for (int32_t i = 0; i < ObjectTable.Capacity(); ++i) FreeObjectResources(i);
    for (int32_t i = 0; i < MeshTable.Capacity(); ++i) FreeMeshArrays(i);
    ClearTextureList();
    FreeEngine3DTables();
    FreeEngineTables();
    ClearNumberMaps();
    SetModelHost(nullptr);
    TheDisplay.device = nullptr;
    TheDisplay.backBuffer = nullptr;
    device_->Release();
    zBuffer_->Release();
    target_->Release();
  }
  // A copy would release the same device and surfaces a second time.
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The caller's callable builds the mesh, which becomes the object's model and is then deleted.
  // The position goes into both the display entity and limb 0's matrix, with no rotation and unit
  // scale.
  template <typename Make>
  int32_t Object(Make&& make, float x, float y, float z, int32_t texture) {
    const int32_t mesh = NewMesh();
    make(mesh);
    const int32_t index = NewObject();
    MakeObjectModel(index, mesh, texture);
    InitObjectRecord(index, false);
    DeleteMesh(mesh);
    ObjectRecord& object = ObjectTable[index];
    object.limbCount = 1;
    DisplayEntity& entity = DisplayEntityTable[object.displayEntity];
    entity.position[0] = x, entity.position[1] = y, entity.position[2] = z;
    object.model->SetLimbMatrixFromEuler(0, {x, y, z}, {0, 0, 0}, {1, 1, 1}, 0);
    return index;
  }
  // Only the z-buffer is cleared, to depth 1.0; the backdrop is drawn before the scene.
  void Frame() {
    device_->Clear({}, platform::kClearZBuffer, 0, 1.0f, 0);
    RenderBackdrop();
    Render3DScene();
  }
  platform::Device3D& Device() { return *device_; }

 private:
  platform::Surface* target_ = nullptr;
  platform::Surface* zBuffer_ = nullptr;
  platform::Device3D* device_ = nullptr;
};

// A 64 x 64 image of red and blue gradients, the textures of the benches' objects.
inline int32_t GradientImage() {
  const int32_t image = NewImageRecord();
  CreateImageSurface(image, 64, 64);
  platform::Surface& picture = *ImageTable[image].surface;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      picture.SetPixelAt(x, y,
                         platform::PackRgb(picture.Format(),
                                           {static_cast<uint8_t>(x * 4), 128, static_cast<uint8_t>(y * 4)}));
  return image;
}

}  // namespace qm::bench
