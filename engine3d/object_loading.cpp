// Object loading and building over the models' .x reader and geometry collection.
#include "engine3d/object_loading.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "display/number_maps.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_records.h"
#include "models/object_model.h"
#include "models/x_animation_file.h"
#include "models/x_model_reader.h"
#include "runtime/error_codes.h"
#include "runtime/file_helpers.h"
#include "runtime/packed_files.h"

namespace qm {
namespace {

std::string gModelFolder;

// ModelFolder holds the folder while a load runs and is empty on every way out.
class ModelFolderScope {
 public:
  explicit ModelFolderScope(std::string_view name) { gModelFolder = ModelFolderOf(name); }
  ~ModelFolderScope() { gModelFolder.clear(); }
  ModelFolderScope(const ModelFolderScope&) = delete;
  ModelFolderScope& operator=(const ModelFolderScope&) = delete;
};

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

const std::string& ModelFolder() { return gModelFolder; }

std::string ModelFolderOf(std::string_view name) {
  // From the second-to-last character back to the second: a separator that ends the name, or
  // a leading one alone, names no folder.
  for (std::size_t at = name.size() >= 2 ? name.size() - 2 : 0; at >= 1; --at) {
    if (IsSeparator(name[at])) return LowerCase(name.substr(0, at + 1));
  }
  return {};
}

std::string ModelFileExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < 1) return {};
  return std::string(name.substr(dot + 1));
}

int32_t LoadObjectFile(int32_t objectIndex, const std::string& name) {
  ModelFolderScope folder(name);
  const std::string extension = LowerCase(ModelFileExtension(name));
  if (extension == "3ds") return kLoadNeedsConverter;
  if (extension != "x") return kLoadWrongExtension;
  if (!FileExists(name)) return kLoadFileMissing;
  return LoadObjectModelFromX(objectIndex, ResolveMediaPath(name, "dat"));
}

int32_t LoadObjectModelFromX(int32_t objectIndex, const std::string& path) {
  ObjectRecord& object = ObjectTable[objectIndex];
  if (object.model == nullptr) {
    auto* model = new ObjectModel();
    if (LoadModelFromXFile(*model, path) != kModelOk) {
      model->Clear();
      delete model;
      return kLoadFailed;
    }
    object.model = model;
  }
  return object.model->limbCount;
}

namespace {

// The object's frame count as the append joins at it: truncated, 0 when no integer holds it.
int32_t JoinFrame(const ObjectRecord& object) {
  const float count = object.frameCount;
  if (!(std::fabs(count) < 2147483648.0f)) return 0;
  return static_cast<int32_t>(count);
}

}  // namespace

bool AppendObjectAnimationFile(int32_t objectIndex, const std::string& name, int32_t start) {
  ObjectRecord& object = ObjectTable[objectIndex];
  if (object.model == nullptr || object.model->animationSets == nullptr) return false;
  return AppendModelFromXFile(*object.model, ResolveMediaPath(name, "dat"), start, JoinFrame(object));
}

bool AppendObjectAnimationFiles(int32_t objectIndex, const std::string& modelFile,
                                const std::string& animationFile, int32_t start) {
  ObjectRecord& object = ObjectTable[objectIndex];
  if (object.model == nullptr) return false;
  return AppendModelAnimation(*object.model, ResolveMediaPath(modelFile, "dat"),
                              ResolveMediaPath(animationFile, "dat"), start, JoinFrame(object));
}

bool AddLimbMesh(int32_t objectIndex, int32_t limb, int32_t meshIndex) {
  ObjectModel* model = ObjectTable[objectIndex].model;
  return model != nullptr && model->AddUserFrame(limb, GeometryOf(MeshTable[meshIndex]), 0) == kModelOk;
}

bool ChangeLimbMeshRecord(int32_t objectIndex, int32_t limb, int32_t meshIndex) {
  ObjectModel* model = ObjectTable[objectIndex].model;
  return model != nullptr && model->TryChangeLimbMesh(limb, GeometryOf(MeshTable[meshIndex])) == kModelOk;
}

namespace {

// The collected geometry into the mesh's arrays: per vertex its position, normal and texture
// coordinates; per three indices of a group a face of three (vertex, normal) pairs, numbered
// from the group's first vertex in the whole list.
void FillMeshFromGeometry(MeshRecord& mesh, const CollectedGeometry& g) {
  for (std::size_t i = 0; i < g.vertices.size(); ++i) {
    const platform::Vertex& v = g.vertices[i];
    mesh.vertices[i * 3] = v.x, mesh.vertices[i * 3 + 1] = v.y, mesh.vertices[i * 3 + 2] = v.z;
    mesh.normals[i * 3] = v.nx, mesh.normals[i * 3 + 1] = v.ny, mesh.normals[i * 3 + 2] = v.nz;
    mesh.textureCoordinates[i * 2] = v.u, mesh.textureCoordinates[i * 2 + 1] = v.v;
  }
  int32_t* words = mesh.faces;
  int32_t faces = 0;
  std::size_t index = 0;
  int64_t base = 0;
  for (std::size_t group = 0; group < g.groupIndexCounts.size(); ++group) {
    const auto count = static_cast<std::size_t>(g.groupIndexCounts[group]);
    for (std::size_t k = 0; k + 3 <= count && index + 3 <= g.indices.size(); k += 3, index += 3) {
      *words++ = 3;
      for (std::size_t corner = 0; corner < 3; ++corner) {
        const auto vertex = static_cast<int32_t>(base + g.indices[index + corner]);
        *words++ = vertex;
        *words++ = vertex;
      }
      ++faces;
    }
    index += count % 3;
    base += g.groupVertexCounts[group];
  }
  mesh.faceCount = faces;
}

}  // namespace

int32_t MakeMeshFromObject(int32_t objectIndex, int32_t limbFilter, int32_t textureFilter) {
  const ObjectModel* model = ObjectTable[objectIndex].model;
  if (model == nullptr) return -1;
  Matrix4 placement;
  maths::MakeIdentityMatrix(placement);
  CollectedGeometry g;
  model->CollectModelGeometry(placement, g, limbFilter, textureFilter);
  if (g.vertices.size() > static_cast<std::size_t>(INT32_MAX / 3) ||
      g.indices.size() / 3 > static_cast<std::size_t>(INT32_MAX / 7))
    return -1;
  const auto vertices = static_cast<int32_t>(g.vertices.size());
  const auto triangles = static_cast<int32_t>(g.indices.size() / 3);
  const int32_t mesh = NewMesh();
  if (mesh == kNoRecord) return -1;
  if (!AllocateMeshArrays(MeshTable[mesh], vertices, vertices, triangles, triangles * 7)) {
    DeleteMesh(mesh);
    return -1;
  }
  FillMeshFromGeometry(MeshTable[mesh], g);
  // The mesh must make a model: tried on an object that is deleted again.
  const int32_t test = NewObject();
  const bool made = test != kNoRecord && EnsureObjectModel(test, mesh) == 1;
  if (test != kNoRecord) DeleteObjectRecord(test);
  if (!made) {
    DeleteMesh(mesh);
    return -1;
  }
  return mesh;
}

namespace {

constexpr RuntimeErrorCode kErrorMeshLoadFailed = 7002;
constexpr RuntimeErrorCode kErrorModelUnreadable = 7018;
constexpr RuntimeErrorCode kErrorModelExtension = 7101;

// The largest whole frame among the last keys of the first animation set's animations.
float FrameCountOf(const ObjectModel& model) {
  float last = 0;
  if (model.animationSets == nullptr) return 0;
  for (const AnimationRecord* a = model.animationSets->firstAnimation; a != nullptr; a = a->next) {
    if (!a->rotationKeys.empty()) last = std::fmax(last, a->rotationKeys.back().time);
    if (!a->scaleKeys.empty()) last = std::fmax(last, a->scaleKeys.back().time);
    if (!a->positionKeys.empty()) last = std::fmax(last, a->positionKeys.back().time);
  }
  return std::trunc(last);
}

// The loaded object's limbs, animation and collision settings. Loaded limbs keep their place in
// the hierarchy (not linkable); their offsets come from their frames' matrices.
void SetUpLoadedObject(int32_t index, int32_t limbCount) {
  ObjectRecord& object = ObjectTable[index];
  object.limbCount = limbCount;
  object.frameCount = FrameCountOf(*object.model);
  object.endFrame = object.frameCount;
  // Transition buffers: four floats per limb each (a quaternion, or a vector and a spare).
  for (float*& buffer : object.transitionBuffers) {
    std::free(buffer);
    buffer = static_cast<float*>(std::calloc(static_cast<std::size_t>(limbCount) * 4, sizeof(float)));
  }
  for (int32_t limb = 0; limb < limbCount; ++limb) {
    if (!ResetObjectLimb(object, limb)) break;
    Matrix4 matrix;
    maths::MakeIdentityMatrix(matrix);
    object.model->GetLimbMatrix(limb, matrix);
    LimbRecord& entry = object.limbs[limb];
    for (int axis = 0; axis < 3; ++axis) {
      entry.offset[axis] = matrix[12 + axis];
      entry.angle[axis] = 0;
      entry.scale[axis] = 1.0f;
    }
    entry.linkable = 0;
  }
  object.ownBoxOn = 1;
  object.ownBoxFixed = 0;
  object.ownBoxFixedByte = 0;
  object.collisionShapeType = kShapeFittedBoxes;
  Engine3DMarks.objectsMoved = 1;
}

RuntimeErrorCode LoadObjectError(int32_t result) {
  if (result == kLoadFileMissing) return kWarningFileMissing;
  if (result == kLoadWrongExtension) return kErrorModelExtension;
  return kErrorModelUnreadable;
}

}  // namespace

int32_t LoadObjectAsNumber(int32_t number, const std::string& name) {
  if (const int32_t old = ObjectNumberMap.Find(number)) DestroyObject(old, number);
  const int32_t index = NewObject();
  if (index == kNoRecord) return 0;  // the table's own error is pending
  const int32_t result = LoadObjectFile(index, name);
  if (result <= 0) {
    DeleteObjectRecord(index);
    return LoadObjectError(result);
  }
  ObjectNumberMap.Set(number, index);
  ObjectTable[index].userNumber = number;
  InitObjectRecord(index, true);
  SetUpLoadedObject(index, result);
  return 0;
}

void FreeMeshNumber(int32_t number) {
  if (const int32_t old = MeshNumberMap.Find(number)) {
    DeleteMesh(old);
    MeshNumberMap.Set(number, 0);
  }
}

int32_t LoadMeshAsNumber(int32_t number, const std::string& name) {
  FreeMeshNumber(number);
  const int32_t temporary = NewObject();
  if (temporary == kNoRecord) return 0;
  const int32_t result = LoadObjectFile(temporary, name);
  if (result > 0) {
    // An object that yields no mesh leaves the number free.
    const int32_t mesh = MakeMeshFromObject(temporary, -1, -1);
    if (mesh > 0) MeshNumberMap.Set(number, mesh);
  }
  DeleteObjectRecord(temporary);
  if (result > 0) return 0;
  return result == kLoadWrongExtension ? kErrorModelExtension : kErrorMeshLoadFailed;
}

}  // namespace qm
