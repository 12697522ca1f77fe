// Lights on the device.
#include "engine3d/lights.h"

#include <cmath>
#include <cstring>

#include "display/display_state.h"
#include "display/engine_error_log.h"
#include "display/number_maps.h"
#include "engine3d/engine3d_tables.h"

namespace qm {
namespace {

using platform::DisplayResult;

// The device's light before the record is sent: a white directional light, enabled.
int32_t InitLightOnDevice(int32_t index) {
  // Returns 0 with no log entry when there is no device; both device calls use the record index as
  // the light slot.
  platform::Device3D* device = TheDisplay.device;
  if (device == nullptr) return 0;
  platform::Light light;
  light.type = platform::kLightDirectional;
  light.diffuse = {1, 1, 1, 0};
  light.direction = {0.2f, -0.7f, 0.1f};
  if (device->SetLight(static_cast<uint32_t>(index), light) != DisplayResult::Ok) {
    LogEngineError("Failed to set Light Object Properties");
    return 0;
  }
  if (device->LightEnable(static_cast<uint32_t>(index), true) != DisplayResult::Ok) {
    LogEngineError("Failed to enable Light Object");
    return 0;
  }
  return 1;
}

// Turns a LightRecord into the device's light; fields that do not apply to the record's type stay
// as a default platform::Light has them.
platform::Light DeviceLight(const LightRecord& record) {
  platform::Light light;
  light.type = static_cast<uint32_t>(record.lightType);
  light.diffuse = {record.colour[0], record.colour[1], record.colour[2], 0};
  light.range = record.range;
  light.attenuation0 = 1.0f;
  // Quadratic attenuation of 9 / range², so range 3000 gives 0.000001; a zero range leaves it 0
  // instead of dividing by zero.
  light.attenuation2 = record.range != 0 ? 9.0f / (record.range * record.range) : 0.0f;
  // Point and spot lights get a position and a falloff of 1; a directional light gets neither.
  if (record.lightType != platform::kLightDirectional) {
    light.position = {record.position[0], record.position[1], record.position[2]};
    light.falloff = 1.0f;
  }
  // Only a point light goes without a direction.
  if (record.lightType != platform::kLightPoint) {
    light.direction = {record.direction[0], record.direction[1], record.direction[2]};
  }
  // The comma operator sets both cone angles, and only for a spot light.
  if (record.lightType == platform::kLightSpot) light.theta = record.spotInner, light.phi = record.spotOuter;
  return light;
}

}  // namespace

int32_t ApplyLight(int32_t index) {
  platform::Device3D* device = TheDisplay.device;
  // Fails with no log entry when there is no device or the index is not a taken record.
  if (device == nullptr || !LightTable.IsTaken(index)) return 0;
  LightRecord& record = LightTable[index];
  const uint32_t slot = static_cast<uint32_t>(index);
  // A refused SetLight returns before the enable state is touched, so enabledOnDevice keeps its
  // value.
  if (device->SetLight(slot, DeviceLight(record)) != DisplayResult::Ok) {
    LogEngineError("Failed to set Light Object Properties");
    return 0;
  }
  // enabledOnDevice mirrors what the device was last told, so LightEnable is called only when on
  // and the mirror differ; the mirror changes only after the device accepts.
  if (record.on == 1 && record.enabledOnDevice == 0) {
    if (device->LightEnable(slot, true) != DisplayResult::Ok) {
      LogEngineError("Failed to enable Light Object");
      return 0;
    }
    record.enabledOnDevice = 1;
  } else if (record.on == 0 && record.enabledOnDevice == 1) {
    if (device->LightEnable(slot, false) != DisplayResult::Ok) {
      LogEngineError("Failed to disable Light Object");
      return 0;
    }
    record.enabledOnDevice = 0;
  }
  return 1;
}

int32_t CreateDefaultLight() {
  const int32_t index = NewLight();
  if (index == kNoRecord || InitLightOnDevice(index) == 0) {
    LogEngineError("Failed to create a Light Object");
    return 0;
  }
  LightRecord& light = LightTable[index];
  light.inUse = 1;
  light.on = 1;
  light.enabledOnDevice = 1;
  light.lightType = platform::kLightDirectional;
  const float direction[3] = {0.2f, -0.7f, 0.1f};
  std::memcpy(light.direction, direction, sizeof(direction));
  light.colour[0] = light.colour[1] = light.colour[2] = 1.0f;
  light.range = 3000.0f;
  // Light number 0 maps to whatever index NewLight returned.
  LightNumberMap.Set(0, index);
  return ApplyLight(index);
}

bool CreateLight(int32_t number) {
  const int32_t index = NewLight();
  if (index == kNoRecord) return false;
  if (InitLightOnDevice(index) == 0) {
    // The record goes back to the table, so a failed creation leaves nothing taken and the number
    // unmapped.
    LightTable.Release(index);
    return false;
  }
  LightRecord& light = LightTable[index];
  light.inUse = 1;
  light.on = 1;
  light.enabledOnDevice = 1;
  light.lightType = platform::kLightPoint;
  light.direction[2] = 1.0f;
  light.colour[0] = light.colour[1] = light.colour[2] = 1.0f;
  light.range = 3000.0f;
  LightNumberMap.Set(number, index);
  ApplyLight(index);
  return true;
}

void DeleteLightRecord(int32_t index) {
  if (!LightTable.IsTaken(index)) return;
  LightRecord& light = LightTable[index];
  platform::Device3D* device = TheDisplay.device;
  // Only a light the device was told to enable is disabled; with no device, the mirror is left as
  // it was.
  if (light.enabledOnDevice == 1 && device != nullptr) {
    device->LightEnable(static_cast<uint32_t>(index), false);
    light.enabledOnDevice = 0;
  }
  light.inUse = 0;
  LightTable.Release(index);
}

bool DirectionFromPoints(const float from[3], float inout[3]) {
  const float d[3] = {inout[0] - from[0], inout[1] - from[1], inout[2] - from[2]};
  // The divisor is the sum of the absolute components, not the Euclidean length: from (0, 0, 0)
  // toward (3, -1, 0) the result is (0.75, -0.25, 0).
  const float sum = std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]);
  // !(sum > 0) also catches NaN; together with the finiteness test, every failure returns before
  // inout is written.
  if (!(sum > 0) || !std::isfinite(sum)) return false;
  for (int axis = 0; axis < 3; ++axis) inout[axis] = d[axis] / sum;
  return true;
}

void ReapplyAllLights() {
  // Walks every slot up to the table's capacity and acts only on those that are taken and marked
  // in use.
  for (int32_t i = 0; i < LightTable.Capacity(); ++i) {
    if (!LightTable.IsTaken(i) || LightTable[i].inUse != 1) continue;
    // InitLightOnDevice enables the slot, so the mirror is set to 1 to match; ApplyLight then
    // disables each light whose on word is 0.
    InitLightOnDevice(i);
    LightTable[i].enabledOnDevice = 1;
    ApplyLight(i);
  }
}

}  // namespace qm
