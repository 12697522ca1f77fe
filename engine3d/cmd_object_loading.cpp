// LOAD OBJECT, LOAD MESH, PERFORM CHECKLIST FOR OBJECT LIMBS and MAKE MESH FROM OBJECT. Each checks
// its numbers first and skips all its operands on every path. A failed load leaves no object (or
// mesh) under its number.
//
// COPY OBJECT has a handler id but no command-set line: programs cannot name it, so it has none.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "display/engine_tables.h"
#include "display/number_maps.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_loading.h"
#include "engine3d/object_numbers.h"
#include "engine3d/object_records.h"
#include "models/object_model.h"
#include "resources/command_ids.h"
#include "runtime/checklist.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kErrorMeshFromObject = 7028;

bool IsConverterFile(const std::string& name) {
  std::string extension = ModelFileExtension(name);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "3ds";
}

Pc CmdLoadObject(Pc at) {
  Operands in(at);
  const std::string name = CellText(in.String());
  const int32_t number = in.Int();
  StopFlag = RefreshAfterDrawing;
  if (!CheckObjectNumber(number)) return in.Next();
  if (IsConverterFile(name)) {
    EndRunNotInThisBuild("LOAD OBJECT");
    return in.Next();
  }
  if (const int32_t error = LoadObjectAsNumber(number, name)) RaiseRuntimeError(error);
  return in.Next();
}

Pc CmdLoadMesh(Pc at) {
  Operands in(at);
  const std::string name = CellText(in.String());
  const int32_t number = in.Int();
  if (!CheckMeshNumber(number)) return in.Next();
  if (IsConverterFile(name)) {
    EndRunNotInThisBuild("LOAD MESH");
    return in.Next();
  }
  if (const int32_t error = LoadMeshAsNumber(number, name)) RaiseRuntimeError(error);
  return in.Next();
}

Pc CmdPerformChecklistForObjectLimbs(Pc at) {
  Operands in(at);
  if (const int32_t index = ExistingObject(in.Int())) {
    ChecklistBegin(true, true);
    if (const ObjectModel* model = ObjectTable[index].model) model->ListLimbs();
    ChecklistEnd(true);
  }
  return in.Next();
}

Pc CmdMakeMeshFromObject(Pc at) {
  Operands in(at);
  const int32_t meshNumber = in.Int();
  const int32_t objectNumber = in.Int();
  if (!CheckMeshNumber(meshNumber)) return in.Next();
  const int32_t index = ExistingObject(objectNumber);
  if (index == 0) return in.Next();
  FreeMeshNumber(meshNumber);
  const int32_t mesh = MakeMeshFromObject(index, -1, -1);
  if (mesh > 0) {
    MeshNumberMap.Set(meshNumber, mesh);
  } else {
    RaiseRuntimeError(kErrorMeshFromObject);
  }
  return in.Next();
}

constexpr CommandRegistration kObjectLoadingCommands[] = {
    {kCmdLoadObject, CmdLoadObject},
    {kCmdLoadMesh, CmdLoadMesh},
    {kCmdPerformChecklistForObjectLimbs, CmdPerformChecklistForObjectLimbs},
    {kCmdMakeMeshFromObject, CmdMakeMeshFromObject},
};

}  // namespace

constinit const CommandFamily kObjectLoadingFamily{kObjectLoadingCommands};

}  // namespace qm
