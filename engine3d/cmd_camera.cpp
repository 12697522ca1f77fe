// The camera commands: placing and turning it by position, target, Euler angles or about its own
// axes, following a point, its range, field of view, rotation order and viewport, and the camera
// angle queries. Angles are degrees; the camera keeps radians.
#include <cmath>
#include <cstdint>

#include "display/display_state.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/maths/angles.h"
#include "engine3d/object_numbers.h"
#include "engine3d/scene_renderer.h"
#include "engine3d/static_collision.h"
#include "engine3d/static_world.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kErrorCameraAngle = 7019;
constexpr RuntimeErrorCode kErrorValueRange = 110;
constexpr RuntimeErrorCode kErrorCameraNear = 7912;
constexpr RuntimeErrorCode kErrorCameraView = 1010;

maths::Vector3 Plus(const maths::Vector3& a, const maths::Vector3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// An angle operand in 0..360 (360 allowed), else 7019.
bool CheckAngle(float degrees) {
  if (degrees >= 0 && degrees <= 360) return true;
  RaiseRuntimeError(kErrorCameraAngle);
  return false;
}

Pc CmdPositionCamera(Pc at) {
  Operands in(at);
  const maths::Vector3 to{in.Float(), in.Float(), in.Float()};
  StopFlag = RefreshAfterDrawing;
  // The target moves along, so the view keeps its direction.
  Camera.target =
      Plus(Camera.target, {to.x - Camera.position.x, to.y - Camera.position.y, to.z - Camera.position.z});
  Camera.position = to;
  RebuildCameraView();
  return in.Next();
}

Pc CmdPointCamera(Pc at) {
  Operands in(at);
  Camera.target = {in.Float(), in.Float(), in.Float()};
  StopFlag = RefreshAfterDrawing;
  Camera.viewMode = 0;
  ApplyCameraLookAt();
  const maths::EulerAngles angles = maths::PointAtPosition(Camera.position, Camera.target);
  Camera.angles = {angles.x, angles.y, 0};
  return in.Next();
}

// ROTATE CAMERA and its one-axis forms: `axis` 0-2, or -1 for all three.
Pc RotateCamera(Pc at, int axis) {
  Operands in(at);
  float degrees[3] = {0, 0, 0};
  const int count = axis < 0 ? 3 : 1;
  for (int i = 0; i < count; ++i) degrees[i] = in.Float();
  StopFlag = RefreshAfterDrawing;
  for (int i = 0; i < count; ++i) {
    if (!CheckAngle(degrees[i])) return in.Next();
  }
  float* angles[3] = {&Camera.angles.x, &Camera.angles.y, &Camera.angles.z};
  for (int i = 0; i < count; ++i) *angles[axis < 0 ? i : axis] = degrees[i] * maths::kDegreesToRadiansSingle;
  Camera.viewMode = 1;
  ApplyCameraAngles();
  return in.Next();
}

Pc CmdRotateCamera(Pc at) { return RotateCamera(at, -1); }
Pc CmdXRotateCamera(Pc at) { return RotateCamera(at, 0); }
Pc CmdYRotateCamera(Pc at) { return RotateCamera(at, 1); }
Pc CmdZRotateCamera(Pc at) { return RotateCamera(at, 2); }

Pc CmdMoveCamera(Pc at) {
  Operands in(at);
  const float distance = in.Float();
  StopFlag = RefreshAfterDrawing;
  maths::Matrix4 rotation;
  if (Camera.viewMode == 2) {
    maths::InvertAffineMatrix(rotation, Camera.rotationMatrix);
  } else {
    maths::RotationMatrixFromAngles(rotation, Camera.angles.x, Camera.angles.y, Camera.angles.z);
  }
  maths::Vector3 step;
  if (maths::TransformPointByMatrix(step, {0, 0, distance}, rotation) == maths::kHelperOk) {
    Camera.position = Plus(Camera.position, step);
    Camera.target = Plus(Camera.target, step);
  }
  RebuildCameraView();
  return in.Next();
}

// TURN, PITCH and ROLL CAMERA: a turn about the camera's own axis (`axis` 0 x, 1 y, 2 z), the
// angle wrapped, its sign by `sign`.
template <int axis, int sign>
Pc TurnCamera(Pc at) {
  Operands in(at);
  const float value = in.Float();
  StopFlag = RefreshAfterDrawing;
  float angles[3] = {0, 0, 0};
  angles[axis] = maths::WrapAngle(sign > 0 ? value : 0 - value);
  TurnPitchRollMatrix(Camera.rotationMatrix, angles[0], angles[1], angles[2]);
  Camera.viewMode = 2;
  ApplyCameraRotationMatrix();
  return in.Next();
}

Pc CmdSetCameraToObjectOrientation(Pc at) {
  Operands in(at);
  const int32_t index = ExistingObject(in.Int());
  if (index == 0) return in.Next();
  const ObjectRecord& object = ObjectTable[index];
  if (object.rotationMode == 1) {
    for (std::size_t i = 0; i < 16; ++i) Camera.rotationMatrix[i] = object.freeRotation[i];
    Camera.viewMode = 2;
    ApplyCameraRotationMatrix();
  } else {
    Camera.angles = {object.angle[0] * maths::kDegreesToRadiansSingle,
                     object.angle[1] * maths::kDegreesToRadiansSingle,
                     object.angle[2] * maths::kDegreesToRadiansSingle};
    Camera.viewMode = 1;
    ApplyCameraAngles();
  }
  return in.Next();
}

// The camera closes 1/smooth of the way to its place behind (x, z) at `angle`, at `height`, and
// two thirds of the turn toward the point. Without a static world nothing corrects the place.
// SET CAMERA TO FOLLOW's collision of width c with the static world: the line of sight from the
// followed point (raised by c) to the wanted place ends at the last free point; then a box of
// half-sizes 2c, c, 2c moved from the last free place to the wanted one is pushed back out of the
// collision boxes. Both results stay for GET STATIC COLLISION X/Y/Z. Whether the place was moved.
bool KeepCameraOutOfStatic(maths::Vector3& wanted, const maths::Vector3& followed, float c) {
  bool corrected = false;
  wanted.y += c;
  const float from[3] = {followed.x, followed.y + c, followed.z}, to[3] = {wanted.x, wanted.y, wanted.z};
  if (TestStaticLineOfSight(StaticWorldObject, from, to, c, 1.0f, StaticQueries.collision) > 0) {
    wanted = {StaticQueries.collision[0], StaticQueries.collision[1], StaticQueries.collision[2]};
    Camera.followFreePosition = wanted;
    corrected = true;
  }
  const maths::Vector3& free = Camera.followFreePosition;
  const float half[3] = {2 * c, c, 2 * c};
  const float oldMin[3] = {free.x - half[0], free.y - half[1], free.z - half[2]},
              oldMax[3] = {free.x + half[0], free.y + half[1], free.z + half[2]},
              newMin[3] = {wanted.x - half[0], wanted.y - half[1], wanted.z - half[2]},
              newMax[3] = {wanted.x + half[0], wanted.y + half[1], wanted.z + half[2]};
  if (TestStaticCollision(StaticWorldObject, oldMin, oldMax, newMin, newMax, StaticQueries.collision) > 0) {
    wanted.x -= StaticQueries.collision[0];
    wanted.y -= StaticQueries.collision[1];
    wanted.z -= StaticQueries.collision[2];
    corrected = true;
  }
  return corrected;
}

Pc CmdSetCameraToFollow(Pc at) {
  Operands in(at);
  const float x = in.Float(), y = in.Float(), z = in.Float(), angle = in.Float(), distance = in.Float(),
              height = in.Float();
  float smooth = in.Float();
  const int32_t collision = in.Int();
  // A smooth value of 0 would put the camera at no finite place: it counts as 1.
  if (smooth == 0) smooth = 1;
  const float a = angle * maths::kDegreesToRadiansSingle;
  maths::Vector3 wanted{x - std::sin(a) * distance, height, z - std::cos(a) * distance};
  const bool corrected =
      collision > 0 && KeepCameraOutOfStatic(wanted, {x, y, z}, static_cast<float>(collision));
  const maths::Vector3 d{wanted.x - Camera.position.x, wanted.y - Camera.position.y,
                         wanted.z - Camera.position.z};
  const float heading = std::atan2(d.x, d.z);
  const float step = std::sqrt(d.x * d.x + d.z * d.z) / smooth;
  const maths::Vector3 placed{Camera.position.x + std::sin(heading) * step, Camera.position.y + d.y / smooth,
                              Camera.position.z + std::cos(heading) * step};
  const float target = std::atan2(x - placed.x, z - placed.z) * maths::kRadiansToDegreesSingle;
  const float current = Camera.angles.y * maths::kRadiansToDegreesSingle;
  float difference = target - current;
  if (difference < -180) difference = target + 360 - current;
  if (difference > 180) difference = target - (current + 360);
  Camera.angles.y = maths::WrapAngle(current + difference / 1.5f) * maths::kDegreesToRadiansSingle;
  Camera.position = placed;
  Camera.viewMode = 1;
  ApplyCameraAngles();
  if (!corrected) Camera.followFreePosition = wanted;
  return in.Next();
}

Pc CmdSetCameraRange(Pc at) {
  Operands in(at);
  const float nearPlane = in.Float(), farPlane = in.Float();
  StopFlag = 1;
  if (!(farPlane > 0)) {
    RaiseRuntimeError(kErrorValueRange);
  } else if (!(nearPlane >= 1) || !(nearPlane < farPlane)) {
    RaiseRuntimeError(kErrorCameraNear);
  } else {
    Camera.range[0] = nearPlane, Camera.range[1] = farPlane;
    SetCameraProjection(Camera.range[0], Camera.range[1], Camera.range[2]);
  }
  return in.Next();
}

Pc CmdSetCameraFov(Pc at) {
  Operands in(at);
  const float fieldOfView = in.Float();
  StopFlag = 1;
  if (!(fieldOfView > 0)) {
    RaiseRuntimeError(kErrorValueRange);
  } else {
    // Taken as radians, as programs have always given it.
    Camera.range[2] = fieldOfView;
    SetCameraProjection(Camera.range[0], Camera.range[1], Camera.range[2]);
  }
  return in.Next();
}

template <uint8_t order>
Pc SetCameraRotationOrder(Pc at) {
  Camera.rotationOrder = order;
  StopFlag = RefreshAfterDrawing;
  ApplyCameraAngles();
  return Operands(at).Next();
}

Pc CmdSetCameraView(Pc at) {
  Operands in(at);
  const int32_t left = in.Int(), top = in.Int(), right = in.Int(), bottom = in.Int();
  StopFlag = 1;
  if (left < 0 || left >= right || right > TheDisplay.displayWidth || top < 0 || top >= bottom ||
      bottom > TheDisplay.displayHeight) {
    RaiseRuntimeError(kErrorCameraView);
  } else {
    SetCameraViewport(left, top, right, bottom);
  }
  return in.Next();
}

// The camera view filled with the colour at the start of the next frame.
Pc CmdClearCameraView(Pc at) {
  Operands in(at);
  ClearCameraView(static_cast<uint32_t>(in.Int()));
  return in.Next();
}

template <int axis>
Pc CameraAngle(Pc at) {
  Operands in(at);
  const float angles[3] = {Camera.angles.x, Camera.angles.y, Camera.angles.z};
  in.Float() = angles[axis] * maths::kRadiansToDegreesSingle;
  return in.Next();
}

constexpr CommandRegistration kCameraCommands[] = {
    {kCmdPositionCamera, CmdPositionCamera},
    {kCmdPointCamera, CmdPointCamera},
    {kCmdRotateCamera, CmdRotateCamera},
    {kCmdXrotateCamera, CmdXRotateCamera},
    {kCmdYrotateCamera, CmdYRotateCamera},
    {kCmdZrotateCamera, CmdZRotateCamera},
    {kCmdMoveCamera, CmdMoveCamera},
    {kCmdCameraAngleX, CameraAngle<0>},
    {kCmdCameraAngleY, CameraAngle<1>},
    {kCmdCameraAngleZ, CameraAngle<2>},
    {kCmdTurnCameraLeft, TurnCamera<1, 1>},
    {kCmdTurnCameraRight, TurnCamera<1, -1>},
    {kCmdPitchCameraUp, TurnCamera<0, 1>},
    {kCmdPitchCameraDown, TurnCamera<0, -1>},
    {kCmdRollCameraLeft, TurnCamera<2, -1>},
    {kCmdRollCameraRight, TurnCamera<2, 1>},
    {kCmdSetCameraToObjectOrientation, CmdSetCameraToObjectOrientation},
    {kCmdSetCameraToFollow, CmdSetCameraToFollow},
    {kCmdSetCameraRange, CmdSetCameraRange},
    {kCmdSetCameraFov, CmdSetCameraFov},
    {kCmdSetCameraRotationXyz, SetCameraRotationOrder<0>},
    {kCmdSetCameraRotationZyx, SetCameraRotationOrder<1>},
    {kCmdSetCameraView, CmdSetCameraView},
    {kCmdClearCameraView, CmdClearCameraView},
};

}  // namespace

constinit const CommandFamily kCameraCommandFamily{kCameraCommands};

}  // namespace qm
