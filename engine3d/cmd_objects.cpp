// The object and mesh commands: the seven primitive makers, DELETE OBJECT, DELETE MESH, and MAKE
// and DELETE OBJECT COLLISION BOX. Each checks its numbers first (nothing is done after an error)
// and skips all its operands on every path.
#include <cstdint>

#include "display/engine_tables.h"
#include "display/images.h"
#include "display/number_maps.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_numbers.h"
#include "engine3d/object_records.h"
#include "engine3d/shared_textures.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// MAKE OBJECT takes meshes 0 (none) to 65534.
constexpr int32_t kLastMakeObjectMesh = 65534;

// How a primitive object is made: its mesh, whether it starts with its own (turning) box, the
// collision shape with its sizes, and whether it is drawn from both sides.
struct Primitive {
  CollisionShapeType shape;
  float shapeSize[3];
  bool ownBox;
  bool bothSides;
};

// Makes object `number` from a mesh `fill` puts into a temporary record (deleted afterwards).
// The frame is shown at once with SYNC OFF; set first, so that an error's stop stands.
template <typename Fill>
void MakePrimitiveObject(int32_t number, const Primitive& primitive, Fill&& fill) {
  StopFlag = RefreshAfterDrawing;
  if (!CheckObjectNumber(number)) return;
  if (ObjectNumberMap.Find(number) != 0) {
    RaiseRuntimeError(kErrorObjectExists);
    return;
  }
  const int32_t mesh = NewMesh();
  if (mesh == kNoRecord) return;
  fill(mesh);
  const int32_t index = NewObject();
  if (index == kNoRecord) {
    DeleteMesh(mesh);
    return;
  }
  ObjectNumberMap.Set(number, index);
  ObjectTable[index].userNumber = number;
  EnsureObjectModel(index, mesh);
  const int32_t entity = InitObjectRecord(index, true);
  DeleteMesh(mesh);
  ObjectRecord& object = ObjectTable[index];
  object.limbCount = 1;
  object.ownBoxOn = primitive.ownBox ? 1 : 0;
  if (primitive.ownBox) object.ownBoxFixed = 0, object.ownBoxFixedByte = 0;
  object.collisionShapeType = primitive.shape;
  for (int axis = 0; axis < 3; ++axis) object.collisionShapeSize[axis] = primitive.shapeSize[axis];
  if (primitive.bothSides && DisplayEntityTable.IsTaken(entity)) DisplayEntityTable[entity].cull = 0;
  Engine3DMarks.objectsMoved = 1;
}

Pc CmdMakeObjectBox(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float width = in.Float(), height = in.Float(), depth = in.Float();
  MakePrimitiveObject(number, {kShapeBox, {width, height, depth}, true, false},
                      [&](int32_t mesh) { MakeBoxMesh(mesh, width, height, depth); });
  return in.Next();
}

// The primitives of one size.
template <int32_t (*make)(int32_t, float), CollisionShapeType shape, bool ownBox>
Pc SizedPrimitive(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float size = in.Float();
  // Spheres, cylinders and cones take the radius and the height; cubes the side.
  const float first = shape == kShapeCube ? size : size / 2;
  const float second = shape == kShapeCylinder || shape == kShapeCone ? size : 0;
  MakePrimitiveObject(number, {shape, {first, second, 0}, ownBox, false},
                      [&](int32_t mesh) { make(mesh, size); });
  return in.Next();
}

Pc CmdMakeObjectSphere(Pc at) { return SizedPrimitive<MakeSphereMesh, kShapeSphere, false>(at); }
Pc CmdMakeObjectCube(Pc at) { return SizedPrimitive<MakeCubeMesh, kShapeCube, true>(at); }
Pc CmdMakeObjectCylinder(Pc at) { return SizedPrimitive<MakeCylinderMesh, kShapeCylinder, false>(at); }
Pc CmdMakeObjectCone(Pc at) { return SizedPrimitive<MakeConeMesh, kShapeCone, false>(at); }

Pc CmdMakeObjectPlain(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float width = in.Float(), height = in.Float();
  MakePrimitiveObject(number, {kShapePlain, {width, height, 1.0f}, true, true},
                      [&](int32_t mesh) { MakePlainMesh(mesh, width, height); });
  return in.Next();
}

Pc CmdMakeObjectTriangle(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  float corners[9];
  for (float& value : corners) value = in.Float();
  MakePrimitiveObject(number, {kShapePolygons, {0, 0, 0}, false, true},
                      [&](int32_t mesh) { MakeTriangleMesh(mesh, corners); });
  return in.Next();
}

// MAKE OBJECT n, mesh, image: the object gets a copy of the mesh (mesh 0: no geometry) textured
// with the image (image 0: none). Checked in the order: the object number and that it is free,
// the mesh number and that it exists, the image number and that it exists.
Pc CmdMakeObject(Pc at) {
  Operands in(at);
  const int32_t number = in.Int(), meshNumber = in.Int(), imageNumber = in.Int();
  StopFlag = RefreshAfterDrawing;
  if (!CheckObjectNumber(number)) return in.Next();
  if (ObjectNumberMap.Find(number) != 0) {
    RaiseRuntimeError(kErrorObjectExists);
    return in.Next();
  }
  if (meshNumber < 0 || meshNumber > kLastMakeObjectMesh) {
    RaiseRuntimeError(kErrorMeshNumber);
    return in.Next();
  }
  const int32_t mesh = meshNumber == 0 ? 0 : MeshNumberMap.Find(meshNumber);
  if (meshNumber != 0 && mesh == 0) {
    RaiseRuntimeError(kErrorMeshMissing);
    return in.Next();
  }
  if (imageNumber < 0 || imageNumber > kLastImageNumber) {
    RaiseRuntimeError(kErrorImageNumber);
    return in.Next();
  }
  const int32_t image = imageNumber == 0 ? 0 : FindImage(imageNumber);
  if (imageNumber != 0 && image == 0) {
    RaiseRuntimeError(kErrorImageMissing);
    return in.Next();
  }
  const int32_t index = NewObject();
  if (index == kNoRecord) return in.Next();
  const int32_t texture = image == 0 ? 0 : GetImageTextureCached(image, true);
  ObjectNumberMap.Set(number, index);
  ObjectTable[index].userNumber = number;
  MakeObjectModel(index, mesh, texture);
  InitObjectRecord(index, true);
  ObjectRecord& object = ObjectTable[index];
  object.limbCount = 1;
  object.limbs[0].imageIndex = image;
  object.limbs[0].imageNumber = imageNumber;
  object.collisionShapeType = kShapeFittedBoxes;
  Engine3DMarks.objectsMoved = 1;
  return in.Next();
}

Pc CmdDeleteObject(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  StopFlag = RefreshAfterDrawing;
  if (const int32_t index = ExistingObject(number)) DestroyObject(index, number);
  return in.Next();
}

Pc CmdDeleteMesh(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  if (const int32_t index = ExistingMesh(number)) {
    DeleteMesh(index);
    MeshNumberMap.Set(number, 0);
  }
  return in.Next();
}

Pc CmdMakeObjectCollisionBox(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  float corners[6];
  for (float& value : corners) value = in.Float();
  const int32_t turning = in.Int();
  if (const int32_t index = ExistingObject(number)) {
    ObjectRecord& object = ObjectTable[index];
    object.ownBoxOn = 1;
    for (int axis = 0; axis < 3; ++axis) {
      object.ownBoxMinimum[axis] = corners[axis];
      object.ownBoxMaximum[axis] = corners[axis + 3];
      object.ownBoxCentre[axis] = corners[axis] + (corners[axis + 3] - corners[axis]) * 0.5f;
    }
    // Flag 1: the box turns with the object; any other value keeps it axis-aligned. The object is
    // tested by its own box only from now on (the library's shapes are not made for it).
    object.ownBoxFixed = turning == 1 ? 0 : 1;
    object.ownBoxFixedByte = static_cast<uint8_t>(object.ownBoxFixed);
  }
  return in.Next();
}

Pc CmdDeleteObjectCollisionBox(Pc at) {
  Operands in(at);
  if (const int32_t index = ExistingObject(in.Int())) ObjectTable[index].ownBoxOn = 0;
  return in.Next();
}

constexpr CommandRegistration kObjectCommands[] = {
    {kCmdMakeObjectBox, CmdMakeObjectBox},
    {kCmdMakeObjectSphere, CmdMakeObjectSphere},
    {kCmdMakeObjectCube, CmdMakeObjectCube},
    {kCmdMakeObjectCylinder, CmdMakeObjectCylinder},
    {kCmdMakeObjectCone, CmdMakeObjectCone},
    {kCmdMakeObjectPlain, CmdMakeObjectPlain},
    {kCmdMakeObjectTriangle, CmdMakeObjectTriangle},
    {kCmdMakeObject, CmdMakeObject},
    {kCmdDeleteObject, CmdDeleteObject},
    {kCmdDeleteMesh, CmdDeleteMesh},
    {kCmdMakeObjectCollisionBox, CmdMakeObjectCollisionBox},
    {kCmdDeleteObjectCollisionBox, CmdDeleteObjectCollisionBox},
};

}  // namespace

constinit const CommandFamily kObjectCommandFamily{kObjectCommands};

}  // namespace qm
