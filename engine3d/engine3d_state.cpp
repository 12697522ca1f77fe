// The 3D engine's state, and the host it gives the model scene nodes.
#include "engine3d/engine3d_state.h"

#include "display/display_state.h"
#include "models/model_host.h"

namespace qm {

Engine3DState Engine3DMarks;

namespace {

// The scene nodes build their buffers on the display's 3D device and count what they draw in the
// engine's frame count. Textures are not set yet: every mesh draws untextured.
class EngineModelHost : public ModelHost {
 public:
  platform::Device3D* Device() override { return TheDisplay.device; }
  bool SystemMemoryBuffers() override {
    return DeviceCaps.deviceName != "T&L" || TheDisplay.emulationModeFlag == 1;
  }
  void SetCurrentTexture(int32_t) override {
    if (TheDisplay.device != nullptr) TheDisplay.device->SetTexture(0, nullptr);
  }
  void AddPolygonsDrawn(int32_t indexCount) override { Engine3DMarks.polygonsDrawn += indexCount; }
};

EngineModelHost gEngineModelHost;

}  // namespace

void InstallEngineModelHost() { SetModelHost(&gEngineModelHost); }

void ResetEngine3DMarksForRun() {
  Engine3DMarks.globalCollisionOn = 1;
  Engine3DMarks.normalizationOn = 1;
}

}  // namespace qm
