// The limb commands: adding limbs from meshes one after another, linking them into a hierarchy,
// placing, turning, scaling, hiding and re-meshing them. Each checks the object (7006, 7008), then
// its limb and mesh numbers, before it changes anything; all mark ObjectsMoved.
#include <cstdint>

#include "display/number_maps.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_numbers.h"
#include "engine3d/object_records.h"
#include "models/object_model.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

constexpr int32_t kHighestMeshNumber = 65534;

// Raises `error` and answers false when `failed`.
bool Check(bool failed, RuntimeErrorCode error) {
  if (failed) RaiseRuntimeError(error);
  return !failed;
}

// The limb's matrix from its offset, angles and scale in the object's rotation order, then the
// object's bounds.
void RebuildLimb(ObjectRecord& object, int32_t limb) {
  const LimbRecord& entry = object.limbs[limb];
  if (object.model != nullptr) {
    object.model->SetLimbMatrixFromEuler(limb, {entry.offset[0], entry.offset[1], entry.offset[2]},
                                         {entry.angle[0], entry.angle[1], entry.angle[2]},
                                         {entry.scale[0], entry.scale[1], entry.scale[2]},
                                         object.rotationOrder);
  }
  RefreshObjectBounds(object);
  Engine3DMarks.objectsMoved = 1;
}

// ADD LIMB: mesh 0..65534 (7001), an existing mesh unless 0 (7003), limb 1 up to below the
// capacity (7022), not made yet (7024), and after the limb before it (7026).
Pc CmdAddLimb(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t limb = in.Int();
  const int32_t mesh = in.Int();
  const int32_t index = ExistingObject(number);
  if (index == 0 || !Check(mesh < 0 || mesh > kHighestMeshNumber, kErrorMeshNumber)) return in.Next();
  const int32_t meshIndex = mesh == 0 ? 0 : MeshNumberMap.Find(mesh);
  if (!Check(mesh != 0 && meshIndex == 0, kErrorMeshMissing)) return in.Next();
  ObjectRecord& object = ObjectTable[index];
  if (!Check(limb < 1 || limb >= object.limbCapacity || object.limbs == nullptr, kErrorAddLimbNumber) ||
      !Check(object.limbs[limb].exists == 1, kErrorLimbExists) ||
      !Check(limb != 1 && object.limbs[limb - 1].exists != 1, kErrorLimbBeforeMissing)) {
    return in.Next();
  }
  if (!ResetObjectLimb(object, limb)) return in.Next();
  // The model keeps its own copy of the geometry; a limb it cannot build stays without a mesh.
  if (object.model != nullptr && MeshTable.IsTaken(meshIndex))
    object.model->AddUserFrame(limb, GeometryOf(MeshTable[meshIndex]), 0);
  object.limbCount += 1;
  RefreshObjectBounds(object);
  object.collisionShapeType = kShapeFittedBoxes;
  Engine3DMarks.objectsMoved = 1;
  return in.Next();
}

// LINK LIMB: both limbs exist, differ (7021), and the limb was not linked before (7027).
Pc CmdLinkLimb(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t limb = in.Int();
  const int32_t parent = in.Int();
  int32_t index = 0;
  if (!CheckObjectLimb(number, limb, index, false) || !CheckObjectLimb(number, parent, index, false) ||
      !Check(limb == parent, kErrorLimbNumber)) {
    return in.Next();
  }
  ObjectRecord& object = ObjectTable[index];
  if (!Check(object.limbs[limb].linkable != 1, kErrorLimbLinked)) return in.Next();
  const bool linked = object.model == nullptr || object.model->LinkLimb(limb, parent) == kModelOk;
  if (Check(!linked, kErrorLinkFailed)) {
    object.limbs[limb].linkable = 0;
    RefreshObjectBounds(object);
    Engine3DMarks.objectsMoved = 1;
  }
  return in.Next();
}

Pc CmdOffsetLimb(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t limb = in.Int();
  const float x = in.Float(), y = in.Float(), z = in.Float();
  int32_t index = 0;
  if (CheckObjectLimb(number, limb, index, false)) {
    LimbRecord& entry = ObjectTable[index].limbs[limb];
    entry.offset[0] = x, entry.offset[1] = y, entry.offset[2] = z;
    RebuildLimb(ObjectTable[index], limb);
  }
  return in.Next();
}

Pc CmdRotateLimb(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t limb = in.Int();
  const float angles[3] = {in.Float(), in.Float(), in.Float()};
  int32_t index = 0;
  if (!CheckObjectLimb(number, limb, index, false)) return in.Next();
  for (const float angle : angles) {
    if (!Check(!(angle >= 0 && angle <= 360), kErrorAngleRange)) return in.Next();
  }
  LimbRecord& entry = ObjectTable[index].limbs[limb];
  for (int axis = 0; axis < 3; ++axis) entry.angle[axis] = angles[axis];
  RebuildLimb(ObjectTable[index], limb);
  return in.Next();
}

Pc CmdScaleLimb(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t limb = in.Int();
  const int32_t percent[3] = {in.Int(), in.Int(), in.Int()};
  int32_t index = 0;
  if (CheckObjectLimb(number, limb, index, false)) {
    LimbRecord& entry = ObjectTable[index].limbs[limb];
    for (int axis = 0; axis < 3; ++axis) entry.scale[axis] = static_cast<float>(percent[axis]) / 100.0f;
    RebuildLimb(ObjectTable[index], limb);
  }
  return in.Next();
}

template <int32_t visible>
Pc SetLimbVisible(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t limb = in.Int();
  int32_t index = 0;
  if (CheckObjectLimb(number, limb, index, false)) {
    ObjectRecord& object = ObjectTable[index];
    object.limbs[limb].visible = visible;
    if (object.model != nullptr) object.model->SetLimbVisible(limb, visible);
    Engine3DMarks.objectsMoved = 1;
  }
  return in.Next();
}

// CHANGE MESH: limb range (7021), mesh number (7001) and mesh (7003), then the limb (7023).
Pc CmdChangeMesh(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const int32_t limb = in.Int();
  const int32_t mesh = in.Int();
  int32_t index = 0;
  StopFlag = RefreshAfterDrawing;
  if (!CheckObjectLimb(number, limb, index, true)) return in.Next();
  const int32_t meshIndex = ExistingMesh(mesh);
  if (meshIndex == 0) return in.Next();
  ObjectRecord& object = ObjectTable[index];
  if (!Check(object.limbs[limb].exists != 1, kErrorLimbMissing)) return in.Next();
  if (object.model != nullptr) object.model->TryChangeLimbMesh(limb, GeometryOf(MeshTable[meshIndex]));
  RefreshObjectBounds(object);
  Engine3DMarks.objectsMoved = 1;
  return in.Next();
}

constexpr CommandRegistration kLimbCommands[] = {
    {kCmdAddLimb, CmdAddLimb},         {kCmdLinkLimb, CmdLinkLimb},     {kCmdOffsetLimb, CmdOffsetLimb},
    {kCmdRotateLimb, CmdRotateLimb},   {kCmdScaleLimb, CmdScaleLimb},   {kCmdHideLimb, SetLimbVisible<0>},
    {kCmdShowLimb, SetLimbVisible<1>}, {kCmdChangeMesh, CmdChangeMesh},
};

}  // namespace

constinit const CommandFamily kLimbCommandFamily{kLimbCommands};

}  // namespace qm
