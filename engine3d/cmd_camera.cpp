// The camera commands that place and turn it by position, target and Euler angles, and the camera
// angle queries. Angles are degrees; the camera keeps radians.
#include <cstdint>

#include "engine3d/camera.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/maths/angles.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kErrorCameraAngle = 7019;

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
  maths::RotationMatrixFromAngles(rotation, Camera.angles.x, Camera.angles.y, Camera.angles.z);
  maths::Vector3 step;
  if (maths::TransformPointByMatrix(step, {0, 0, distance}, rotation) == maths::kHelperOk) {
    Camera.position = Plus(Camera.position, step);
    Camera.target = Plus(Camera.target, step);
  }
  RebuildCameraView();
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
    {kCmdPositionCamera, CmdPositionCamera}, {kCmdPointCamera, CmdPointCamera},
    {kCmdRotateCamera, CmdRotateCamera},     {kCmdXrotateCamera, CmdXRotateCamera},
    {kCmdYrotateCamera, CmdYRotateCamera},   {kCmdZrotateCamera, CmdZRotateCamera},
    {kCmdMoveCamera, CmdMoveCamera},         {kCmdCameraAngleX, CameraAngle<0>},
    {kCmdCameraAngleY, CameraAngle<1>},      {kCmdCameraAngleZ, CameraAngle<2>},
};

}  // namespace

constinit const CommandFamily kCameraCommandFamily{kCameraCommands};

}  // namespace qm
