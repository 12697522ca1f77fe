// The scene-wide settings of the 3D world: fog, ambient light and the renormalisation of normals
// (Engine3DMarks.normalizationOn). They live for the process; every run starts (and ends) with
// the defaults. The renderer applies
// them when it draws, so they also hold for a device made again by a display reset.
#pragma once
#include <cstdint>
#include <string>

#include "platform/display/device3d.h"

namespace qm {

struct SceneSettings {
  uint8_t fogEnabled = 0;       // FOG ON is in force
  float fogDistance = 1000.0f;  // where the fog is complete (the fog end)
  uint32_t fogColour = 0;       // 0xRRGGBB
};

extern SceneSettings Scene;

// Every setting (the ambient level and colour too) back to its default: fog off at 1000 in black,
// ambient half in white, renormalisation on.
void ResetSceneSettings();

// Fog with a linear fall-off to the fog distance in the fog colour: table fog where the device
// has it, else per vertex. The fog start stays at the device's value.
int32_t FogOn();
int32_t FogOff();
int32_t SetFogDistance(int32_t distance);
int32_t SetFogColour(int32_t colour);
// The ambient level as a percentage (0-100, checked by the caller): lit objects are drawn with
// diffuse 1 - level and ambient level.
int32_t SetAmbientLight(int32_t percent);
int32_t SetAmbientColour(int32_t colour);
void SetNormalization(int32_t flag);

// The renderer's part: while fog is on, its mode, end and colour go to the device (once a frame,
// so a device made again after a display reset fogs as the program asked).
void ApplySceneFog(platform::Device3D& device);

// The text after the name's last "." when that dot is not the first character; otherwise empty.
std::string FileExtension(const std::string& name);

}  // namespace qm
