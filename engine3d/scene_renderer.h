// The scene renderer: once a frame it culls every 3D object by its bounding sphere, lets the
// models enter their textures into the frame's batches, sorts them by depth and draws the opaque
// objects texture by texture, then the ghosts far to near and the objects without Z-depth near to
// far after a Z clear. The backdrop is drawn first, in its own step of the frame.
#pragma once
#include <cstdint>

#include "platform/display/device3d.h"

namespace qm {

struct RendererState {
  uint8_t sceneBegun = 0;
  uint8_t backdropOpenedScene = 0;
  int32_t materialPass = 1;  // 1 scene, 2 unlit, 3 no ambient
  double ambientLevel = 0.5;
  uint32_t ambientColour = 0xFFFFFF;
  // The backdrop: switched on by BACKDROP ON or the first object of a run, shown from the next
  // frame, a plain colour behind the scene.
  uint8_t backdropExists = 0;
  uint8_t backdropShown = 0;
  uint8_t backdropShowPending = 0;
  uint32_t backdropColour = 128;  // 0xRRGGBB
};

extern RendererState Renderer;

// The renderer back to a run's start (the backdrop off and not made).
void ResetRendererForRun();
// The scene material from the ambient level (diffuse 1 - a, ambient a) and the ambient colour,
// given to the device.
void ApplySceneLighting();
// BACKDROP ON: the backdrop made (when it is not) and shown from the next frame.
void SwitchBackdropOn();
// The frame steps.
void RenderBackdrop();
void Render3DScene();
// The screen position of an object's centre (its entity's position through the camera), and
// whether it lies in front of the camera inside the view.
bool ObjectScreenPosition(int32_t entityIndex, int32_t& x, int32_t& y);

}  // namespace qm
