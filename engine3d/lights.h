// The lights of the scene: each LightRecord sent whole to the device at its record index. Light 0
// is the default light every run starts with.
#pragma once
#include <cstdint>

namespace qm {

// Light 0 at scene start: record 0, a white directional light along (0.2, -0.7, 0.1), shown.
// 1, or 0 when the device refuses it (logged).
int32_t CreateDefaultLight();
// Sends the record to the device and enables or disables it as its on word says: 1, or 0 (logged)
// when the device refuses.
int32_t ApplyLight(int32_t lightIndex);
// After the device was made again: every light in use set up and sent again.
void ReapplyAllLights();

}  // namespace qm
