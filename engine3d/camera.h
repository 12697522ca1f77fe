// The one camera: its state, the view it gives the device (looking from a position at a target
// point here; the angle and free-rotation modes come with the camera commands), and the
// projection. The state lives for the process; Init3DScene sets it up at every run start.
#pragma once
#include <cstdint>

#include "engine3d/maths/matrix_helpers.h"

namespace qm {

struct CameraState {
  maths::Vector3 position;
  maths::Vector3 target{0, 0, 100};
  maths::Vector3 angles;      // Euler angles in radians
  uint8_t rotationOrder = 1;  // 0 X, Y, Z; 1 Z, Y, X
  uint8_t autocamOn = 1;      // each new object moves the camera in front of it
  int32_t viewMode = 0;       // 0 look-at, 1 Euler angles, 2 free-rotation matrix
  maths::Matrix4 rotationMatrix;
  float range[3] = {1.0f, 3000.0f,
                    maths::kDefaultFieldOfView};  // near, far, vertical field of view (radians)
  maths::Matrix4 viewMatrix;
  maths::Matrix4 projectionMatrix;
  maths::Matrix4 initialViewMatrix;  // the view at scene start, for the backdrop and locked objects
  int32_t viewportWidth = 0, viewportHeight = 0;
  // SET CAMERA TO FOLLOW: the last wanted position that needed no correction (every run starts
  // afresh).
  maths::Vector3 followFreePosition;
};

extern CameraState Camera;

// The camera range back to near 1, far 3000 and the default field of view (run start and end).
void ResetCameraRange();
// The camera at scene start: at the origin looking along +Z, the default order and AUTOCAM on;
// the view and projection applied and the initial view kept.
void InitCameraForScene();
// The view from the position to the target with up +Y (kept when they meet), given to the device;
// the free rotation back to the identity. Returns 1.
int32_t ApplyCameraLookAt();
// The projection from the display's aspect (height / width) given to the device: 1, or 0 without
// a device. A degenerate range keeps the previous projection.
int32_t SetCameraProjection(float nearPlane, float farPlane, float fieldOfView);
// The view from the position and the Euler angles (mode 1), given to the device; the free
// rotation back to the identity. Returns 1.
int32_t ApplyCameraAngles();
// The view from the position and the free-rotation matrix (mode 2), given to the device; the
// angles follow the matrix. Returns 1.
int32_t ApplyCameraRotationMatrix();
// For each angle (degrees) that is not exactly 0, in the order x, y, z: matrix = matrix x the
// rotation about that axis, so the camera turns about its own axes.
void TurnPitchRollMatrix(maths::Matrix4& matrix, float x, float y, float z);
// The viewport (left, top, right, bottom in pixels) given to the device: 1, or 0 without one.
int32_t SetCameraViewport(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The view rebuilt in the current mode.
void RebuildCameraView();
// AUTOCAM: with AUTOCAM on, the camera moves in front of an object of model radius `radius` at
// the origin: to (0, R/2, min(-2R, -2)) looking at the origin.
void PlaceCameraForNewObject(float radius);

}  // namespace qm
