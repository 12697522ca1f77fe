// The camera state, the look-at view and the projection.
#include "engine3d/camera.h"

#include <algorithm>

#include "display/display_state.h"

namespace qm {

CameraState Camera;

namespace {

maths::Matrix4 Identity() {
  maths::Matrix4 m;
  maths::MakeIdentityMatrix(m);
  return m;
}

}  // namespace

void ResetCameraRange() {
  Camera.range[0] = 1.0f;
  Camera.range[1] = 3000.0f;
  Camera.range[2] = 1.0814433f;
}

void InitCameraForScene() {
  Camera.position = {};
  Camera.target = {0, 0, 100};
  Camera.angles = {};
  Camera.rotationOrder = 1;
  Camera.autocamOn = 1;
  Camera.viewMode = 0;
  Camera.rotationMatrix = Identity();
  Camera.viewMatrix = Identity();
  Camera.projectionMatrix = Identity();
  ApplyCameraLookAt();
  SetCameraProjection(Camera.range[0], Camera.range[1], Camera.range[2]);
  Camera.initialViewMatrix = TheDisplay.device != nullptr
                                 ? TheDisplay.device->GetTransform(platform::kTransformView)
                                 : Camera.viewMatrix;
}

int32_t ApplyCameraLookAt() {
  maths::BuildViewMatrix(Camera.viewMatrix, Camera.position, Camera.target, {0, 1, 0});
  if (TheDisplay.device != nullptr)
    TheDisplay.device->SetTransform(platform::kTransformView, Camera.viewMatrix);
  Camera.rotationMatrix = Identity();
  return 1;
}

int32_t SetCameraProjection(float nearPlane, float farPlane, float fieldOfView) {
  if (TheDisplay.device == nullptr) return 0;
  const float width = static_cast<float>(std::max(TheDisplay.displayWidth, 1));
  const float aspect = static_cast<float>(TheDisplay.displayHeight) / width;
  maths::BuildProjectionMatrix(Camera.projectionMatrix, fieldOfView, aspect, nearPlane, farPlane);
  TheDisplay.device->SetTransform(platform::kTransformProjection, Camera.projectionMatrix);
  return 1;
}

void PlaceCameraForNewObject(float radius) {
  if (Camera.autocamOn == 0) return;
  Camera.position = {0, radius / 2, std::min(-2 * radius, -2.0f)};
  Camera.target = {0, 0, 0};
  ApplyCameraLookAt();
}

}  // namespace qm
