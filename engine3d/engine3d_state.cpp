// The 3D engine's state, and the host it gives the model scene nodes.
#include "engine3d/engine3d_state.h"

#include "display/display_state.h"
#include "engine3d/shared_textures.h"
#include "engine3d/texture_surfaces.h"
#include "models/model_host.h"

namespace qm {

Engine3DState Engine3DMarks;

namespace {

// The scene nodes build their buffers on the display's 3D device and count what they draw in the
// engine's frame count; their textures are the records of the texture table.
class EngineModelHost : public ModelHost {
 public:
  platform::Device3D* Device() override { return TheDisplay.device; }
  bool SystemMemoryBuffers() override {
    return DeviceCaps.deviceName != "T&L" || TheDisplay.emulationModeFlag == 1;
  }
  void SetCurrentTexture(int32_t textureIndex) override {
    if (TheDisplay.device != nullptr) TheDisplay.device->SetTexture(0, TextureSurfaceOf(textureIndex));
  }
  void ReleaseTexture(int32_t textureIndex, bool forced) override {
    qm::ReleaseTexture(textureIndex, forced);
  }
  void AddPolygonsDrawn(int32_t indexCount) override { Engine3DMarks.polygonsDrawn += indexCount; }
  // Model materials find their texture files by bare name (packed media), or beside the model.
  int32_t SharedFileTexture(const std::string& name) override { return GetSharedFileTexture(name, 0); }
  int32_t SharedColourTexture(uint32_t colour) override { return GetSharedColourTexture(colour); }
};

EngineModelHost gEngineModelHost;

}  // namespace

void InstallEngineModelHost() { SetModelHost(&gEngineModelHost); }

void ResetEngine3DMarksForRun() {
  Engine3DMarks.globalCollisionOn = 1;
  Engine3DMarks.normalizationOn = 1;
  for (float& component : Engine3DMarks.objectCollisionVector) component = 0;
}

}  // namespace qm
