// The camera state, the look-at view and the projection.
#include "engine3d/camera.h"

#include <algorithm>

#include "display/display_state.h"
#include "engine3d/maths/angles.h"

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
  Camera.range[2] = maths::kDefaultFieldOfView;
}

// The look-at is applied before the projection, and the initial view is taken afterwards. It is
// read back from the device, so it is the view from the origin toward (0, 0, 100); without a
// device the computed view matrix is kept instead.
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
  Camera.followFreePosition = {};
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
  // Resetting the free rotation means a later turn about the camera's own axes builds up from the
  // identity rather than from an earlier turn.
  Camera.rotationMatrix = Identity();
  return 1;
}

int32_t ApplyCameraAngles() {
  maths::Matrix4 rx, ry, rz, rotation, translation = Identity();
  // The angles are negated because the view turns the world opposite to the camera.
  maths::BuildRotationXMatrix(rx, -Camera.angles.x);
  maths::BuildRotationYMatrix(ry, -Camera.angles.y);
  maths::BuildRotationZMatrix(rz, -Camera.angles.z);
  // Order 0 multiplies X by Y, then by Z; any other value multiplies Z by Y, then by X.
  if (Camera.rotationOrder == 0) {
    maths::MultiplyMatrices(rotation, rx, ry);
    maths::MultiplyMatrices(rotation, rotation, rz);
  } else {
    maths::MultiplyMatrices(rotation, rz, ry);
    maths::MultiplyMatrices(rotation, rotation, rx);
  }
  // The negated position goes into the fourth row. The translation is multiplied before the
  // rotation, so points are shifted by minus the position before they are turned.
  maths::At(translation, 4, 1) = -Camera.position.x;
  maths::At(translation, 4, 2) = -Camera.position.y;
  maths::At(translation, 4, 3) = -Camera.position.z;
  maths::MultiplyMatrices(Camera.viewMatrix, translation, rotation);
  if (TheDisplay.device != nullptr)
    TheDisplay.device->SetTransform(platform::kTransformView, Camera.viewMatrix);
  Camera.rotationMatrix = Identity();
  return 1;
}

int32_t ApplyCameraRotationMatrix() {
  maths::Matrix4 translation = Identity();
  maths::At(translation, 4, 1) = -Camera.position.x;
  maths::At(translation, 4, 2) = -Camera.position.y;
  maths::At(translation, 4, 3) = -Camera.position.z;
  maths::MultiplyMatrices(Camera.viewMatrix, translation, Camera.rotationMatrix);
  // The angles come back in degrees and are stored as radians, matching the other modes. For
  // example, 90 degrees becomes about 1.5708.
  const maths::EulerAngles degrees = maths::AnglesFromMatrix(Camera.rotationMatrix);
  Camera.angles = {degrees.x * maths::kDegreesToRadiansSingle, degrees.y * maths::kDegreesToRadiansSingle,
                   degrees.z * maths::kDegreesToRadiansSingle};
  if (TheDisplay.device != nullptr)
    TheDisplay.device->SetTransform(platform::kTransformView, Camera.viewMatrix);
  return 1;
}

void TurnPitchRollMatrix(maths::Matrix4& matrix, float x, float y, float z) {
  maths::Matrix4 turn;
  // Axes whose angle is exactly 0 are skipped. Each turn is multiplied on the right, so it is
  // about the matrix's own axes.
  if (x != 0) {
    maths::BuildRotationXMatrix(turn, x * maths::kDegreesToRadiansSingle);
    maths::MultiplyMatrices(matrix, matrix, turn);
  }
  if (y != 0) {
    maths::BuildRotationYMatrix(turn, y * maths::kDegreesToRadiansSingle);
    maths::MultiplyMatrices(matrix, matrix, turn);
  }
  if (z != 0) {
    maths::BuildRotationZMatrix(turn, z * maths::kDegreesToRadiansSingle);
    maths::MultiplyMatrices(matrix, matrix, turn);
  }
}

int32_t SetCameraViewport(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (TheDisplay.device == nullptr) return 0;
  // The device's viewport is read first so that its other fields survive. For example, (10, 20,
  // 330, 260) gives 320 by 240.
  platform::Viewport viewport = TheDisplay.device->GetViewport();
  viewport.x = left, viewport.y = top, viewport.width = right - left, viewport.height = bottom - top;
  Camera.viewportWidth = viewport.width, Camera.viewportHeight = viewport.height;
  TheDisplay.device->SetViewport(viewport);
  return 1;
}

void RebuildCameraView() {
  // Any mode other than 1 or 2 falls back to the look-at view.
  if (Camera.viewMode == 1) {
    ApplyCameraAngles();
  } else if (Camera.viewMode == 2) {
    ApplyCameraRotationMatrix();
  } else {
    ApplyCameraLookAt();
  }
}

int32_t SetCameraProjection(float nearPlane, float farPlane, float fieldOfView) {
  if (TheDisplay.device == nullptr) return 0;
  // A width below 1 counts as 1 so the division cannot be by zero. For example, 640 by 480 gives
  // an aspect of 0.75.
  const float width = static_cast<float>(std::max(TheDisplay.displayWidth, 1));
  const float aspect = static_cast<float>(TheDisplay.displayHeight) / width;
  maths::BuildProjectionMatrix(Camera.projectionMatrix, fieldOfView, aspect, nearPlane, farPlane);
  TheDisplay.device->SetTransform(platform::kTransformProjection, Camera.projectionMatrix);
  return 1;
}

void PlaceCameraForNewObject(float radius) {
  if (Camera.autocamOn == 0) return;
  // With radius 10 the camera goes to (0, 5, -20). With radius 0.5, -2R is -1, so min keeps -2 and
  // the camera is never nearer than 2 units.
  Camera.position = {0, radius / 2, std::min(-2 * radius, -2.0f)};
  Camera.target = {0, 0, 0};
  ApplyCameraLookAt();
}

}  // namespace qm
