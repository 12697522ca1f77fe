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

// MAKE LIGHT's record: a white point light at the origin facing +Z with range 3000, shown, under
// `number`. False when no record or no device light could be had; the number then stays free and
// no record is left taken.
bool CreateLight(int32_t number);
// The light disabled on the device and its record freed (its number is the caller's to unmap).
void DeleteLightRecord(int32_t lightIndex);

// The direction from `from` toward the target `inout` holds, divided by the sum of its absolute
// components; false, `inout` unchanged, when the two points meet (no direction).
bool DirectionFromPoints(const float from[3], float inout[3]);

}  // namespace qm
