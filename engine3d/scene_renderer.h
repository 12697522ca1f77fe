// The scene renderer: once a frame it culls every 3D object by its bounding sphere, lets the
// models enter their textures into the frame's batches, sorts them by depth and draws the opaque
// objects texture by texture, then the ghosts far to near, the objects without Z-depth near to far
// after a Z clear, and last the objects locked to the screen under the view of the scene's start.
// The backdrop is drawn first, in its own step of the frame. Every render state goes through a
// cache, so an object whose settings equal the previous one's sends none.
#pragma once
#include <cstdint>

#include "platform/display/device3d.h"

namespace qm {

// The last value sent to the device of each state the renderer switches per object (-1: unknown,
// sent at the next use).
struct RenderStateCache {
  int32_t depthTest = -1, depthWrite = -1;
  int32_t blendMode = -1;    // 0 none, 1 ghost, 2 colour key, 3 both
  int32_t ghostSelect = -1;  // 1 = the second pair of ghost blend factors
  int32_t fill = -1, cull = -1, filter = -1, fogEnable = -1, normalise = -1, address = -1;
};

struct RendererState {
  uint8_t sceneBegun = 0;
  uint8_t backdropOpenedScene = 0;
  int32_t materialPass = 1;  // 1 scene, 2 unlit, 3 no ambient
  // The program's ambient light: the scene material is diffuse 1 - level and ambient level. Both
  // survive a display reset (the new device is given them).
  double ambientLevel = 0.5;
  uint32_t ambientColour = 0xFFFFFF;
  int32_t mipFilterMode = 2;  // last SET MIPMAP MODE: 0 none, 1 point, 2 linear
  RenderStateCache cache;
};

extern RendererState Renderer;

// The renderer back to a run's start (the backdrop off and not made).
void ResetRendererForRun();
// The scene material from the ambient level (diffuse 1 - a, ambient a) and the ambient colour,
// given to the device.
void ApplySceneLighting();
// A device was made (display set-up or reset): the ambient colour and scene material of the
// program's level, linear mip filtering, and the cache set to the states the set-up sent.
void ApplyDeviceSceneDefaults();
// The cache as the device set-up leaves the states: depth test and write on, no blending, solid,
// counter-clockwise culling, filtering on, renormalisation on, address mode wrap.
void ResetRenderStateCache();
// Stage 0 gets the surface of texture record `textureIndex` (0: none).
void SetCurrentTexture(int32_t textureIndex);
// SET MIPMAP MODE: nothing when the mode is the current one or the device has no mip filtering;
// else stored, and modes 0-2 sent (none, point, linear). 1.
int32_t SetMipmapMode(int32_t mode);

// The frame steps. Nothing is drawn while the application is inactive.
void RenderBackdrop();
void Render3DScene();
// The screen position of an object's centre (its entity's position through the camera), and
// whether it lies in front of the camera inside the view.
bool ObjectScreenPosition(int32_t entityIndex, int32_t& x, int32_t& y);

// The render target filled with the colour 0x00RRGGBB within the camera view (the viewport) only.
void ClearViewportColour(uint32_t colour);
// CLEAR CAMERA VIEW: the same, queued for the start of the next frame.
void ClearCameraView(uint32_t colour);

}  // namespace qm
