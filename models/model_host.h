// What the scene nodes of a model ask of the 3D engine that holds them: the device their vertex
// buffers are made on, the textures they set and give back, and the count of drawn indices. The
// engine installs its host at start; tests install recording ones. Main thread only.
#pragma once
#include <cstdint>
#include <string>

namespace qm::platform {
class Device3D;
}

namespace qm {

class ModelHost {
 public:
  virtual ~ModelHost() = default;
  // The device that draws the scene; null while there is none (then no vertex buffer is made).
  virtual platform::Device3D* Device() { return nullptr; }
  // True when vertex buffers are placed in system memory: every device but the hardware
  // transform-and-light one, and any device while emulation is on. Our buffers all live in
  // memory, so this is only the placement hint the buffer is described with.
  virtual bool SystemMemoryBuffers() { return true; }
  // Sets the texture of a TextureRecord on stage 0 (0: no texture).
  virtual void SetCurrentTexture(int32_t /*textureIndex*/) {}
  // Drops one use of a shared texture (all uses when forced); nothing for one not shared.
  virtual void ReleaseTexture(int32_t /*textureIndex*/, bool /*forced*/) {}
  // The shared texture of an image file (found beside the model being loaded, or relative to the
  // current folder): a TextureRecord index, or 0 when the file cannot be loaded. One use each.
  virtual int32_t SharedFileTexture(const std::string& /*name*/) { return 0; }
  // The shared solid texture of a colour 0x00RRGGBB: an index, or 0 when none can be made.
  virtual int32_t SharedColourTexture(uint32_t /*colour*/) { return 0; }
  // Each draw adds its index count to the frame's count of drawn polygons.
  virtual void AddPolygonsDrawn(int32_t /*indexCount*/) {}
};

// The host in use: a do-nothing one until SetModelHost names another (null restores it).
ModelHost& Host();
void SetModelHost(ModelHost* host);

}  // namespace qm
