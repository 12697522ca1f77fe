// Mesh records: arrays, box and triangle meshes, bounds, and primitive objects' models.
#include "engine3d/mesh_records.h"

#include <cstdlib>

#include "engine3d/engine3d_tables.h"
#include "models/model_host.h"
#include "models/object_model.h"

namespace qm {
namespace {

// Returns null for a count of zero or below, so an empty array is held as a null pointer.
// Otherwise calloc gives a zero-filled block, or null when memory runs out. The count is 64-bit so
// that callers can multiply before narrowing.
template <typename T>
T* ZeroedArray(int64_t count) {
  if (count <= 0) return nullptr;
  return static_cast<T*>(std::calloc(static_cast<std::size_t>(count), sizeof(T)));
}

// Nulls the pointer after freeing, so a later FreeArray or null check sees no array; freeing a
// null pointer does nothing.
template <typename T>
void FreeArray(T*& array) {
  std::free(array);
  array = nullptr;
}

// Record 0 never counts as a mesh here, even when it is taken and in use.
bool TakenMesh(int32_t meshIndex) {
  return meshIndex != 0 && MeshTable.IsTaken(meshIndex) && MeshTable[meshIndex].inUse == 1;
}

// Appends a face of three corners whose normal index is the vertex index.
int32_t* PutTriangle(int32_t* words, int32_t a, int32_t b, int32_t c) {
  *words++ = 3;
  // Each corner is written twice, once as the vertex index and once as the normal index, so a face
  // takes 7 words: the count 3 and three pairs.
  for (int32_t corner : {a, b, c}) *words++ = corner, *words++ = corner;
  return words;
}

}  // namespace

// Indices at or above the capacity, or negative, are ignored.
void FreeMeshArrays(int32_t meshIndex) {
  if (meshIndex < 0 || meshIndex >= MeshTable.Capacity()) return;
  MeshRecord& mesh = MeshTable[meshIndex];
  FreeArray(mesh.vertices);
  FreeArray(mesh.normals);
  FreeArray(mesh.faces);
  FreeArray(mesh.textureCoordinates);
}

// The inUse check comes before Release, so a second delete of the same index returns 0 and
// releases nothing.
int32_t DeleteMesh(int32_t meshIndex) {
  if (!MeshTable.IsTaken(meshIndex) || MeshTable[meshIndex].inUse != 1) return 0;
  FreeMeshArrays(meshIndex);
  MeshTable[meshIndex].inUse = 0;
  return MeshTable.Release(meshIndex);
}

// Old arrays are freed and counts zeroed first, so a failed call leaves the record empty rather
// than holding arrays from earlier.
bool AllocateMeshArrays(MeshRecord& mesh, int32_t vertexCount, int32_t normalCount, int32_t faceCount,
                        int32_t faceWordCount) {
  FreeArray(mesh.vertices);
  FreeArray(mesh.normals);
  FreeArray(mesh.faces);
  FreeArray(mesh.textureCoordinates);
  mesh.vertexCount = mesh.normalCount = mesh.faceCount = mesh.faceWordCount = 0;
  if (vertexCount < 0 || normalCount < 0 || faceCount < 0 || faceWordCount < 0) return false;
  // Widened to 64 bits, so three times a large vertex count cannot overflow int32. Texture
  // coordinates take two floats for each vertex.
  mesh.vertices = ZeroedArray<float>(int64_t{vertexCount} * 3);
  mesh.normals = ZeroedArray<float>(int64_t{normalCount} * 3);
  mesh.faces = ZeroedArray<int32_t>(faceWordCount);
  mesh.textureCoordinates = ZeroedArray<float>(int64_t{vertexCount} * 2);
  // A count of 0 rightly leaves a null array, so null counts as failure only where the count is
  // above zero.
  const bool made = (vertexCount == 0 || (mesh.vertices && mesh.textureCoordinates)) &&
                    (normalCount == 0 || mesh.normals) && (faceWordCount == 0 || mesh.faces);
  if (!made) {
    // With all counts 0 this call frees any arrays that were made and always succeeds, leaving the
    // record empty.
    AllocateMeshArrays(mesh, 0, 0, 0, 0);
    return false;
  }
  mesh.vertexCount = vertexCount, mesh.normalCount = normalCount;
  mesh.faceCount = faceCount, mesh.faceWordCount = faceWordCount;
  return true;
}

// The geometry shares the record's pointers, so it stays valid only while the record's arrays are
// not freed or replaced.
MeshGeometry GeometryOf(const MeshRecord& mesh) {
  MeshGeometry g;
  g.vertexCount = mesh.vertexCount;
  g.positions = mesh.vertices;
  g.normalCount = mesh.normalCount;
  g.normals = mesh.normals;
  g.faceCount = mesh.faceCount;
  g.faceWordCount = mesh.faceWordCount;
  g.faces = mesh.faces;
  g.textureCoordinates = mesh.textureCoordinates;
  g.interleaved = true;
  return g;
}

int32_t MakeBoxMesh(int32_t meshIndex, float width, float height, float depth) {
  MeshRecord& mesh = MeshTable[meshIndex];
  // 16 vertices and normals, 12 triangles, 12 × 7 = 84 face words. On allocation failure the
  // record is left empty, yet 1 is still returned.
  if (!AllocateMeshArrays(mesh, 16, 16, 12, 84)) return 1;
  // Half-extents: a width of 2 puts the corners at x = ±1.
  const float x = width / 2, y = height / 2, z = depth / 2;
  const float corners[8][3] = {{-x, -y, -z}, {-x, -y, z}, {x, -y, z}, {x, -y, -z},
                               {-x, y, -z},  {-x, y, z},  {x, y, z},  {x, y, -z}};
  const float sideNormals[4][3] = {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}};
  const float uvs[16][2] = {{0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 0}, {1, 0}, {0, 0}, {1, 0},
                            {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int v = 0; v < 16; ++v) {
    // Vertices 0–7 are the eight corners (0–3 at the bottom, 4–7 at the top). Vertices 8–15 repeat
    // them so that the bottom and top faces get their own normals.
    for (int axis = 0; axis < 3; ++axis) mesh.vertices[v * 3 + axis] = corners[v % 8][axis];
    // Side vertices get a diagonal x/z normal chosen by v % 4. Copies 8–11 get (0, -1, 0) and
    // copies 12–15 get (0, 1, 0).
    const float* normal = v < 8 ? sideNormals[v % 4] : nullptr;
    const float bottomOrTop[3] = {0, v < 12 ? -1.0f : 1.0f, 0};
    for (int axis = 0; axis < 3; ++axis)
      mesh.normals[v * 3 + axis] = normal ? normal[axis] : bottomOrTop[axis];
    mesh.textureCoordinates[v * 2] = uvs[v][0], mesh.textureCoordinates[v * 2 + 1] = uvs[v][1];
  }
  // Each side is two triangles sharing its first corner; the last four faces use the repeated
  // vertices for the bottom (8–11) and top (12–15).
  constexpr int32_t kFaces[12][3] = {{0, 4, 7},  {0, 7, 3},   {1, 5, 4},    {1, 4, 0},
                                     {2, 6, 5},  {2, 5, 1},   {3, 7, 6},    {3, 6, 2},
                                     {9, 8, 11}, {9, 11, 10}, {12, 13, 14}, {12, 14, 15}};
  // Each call advances the pointer by 7 words, so the 12 faces fill the 84 words exactly.
  int32_t* words = mesh.faces;
  for (const auto& face : kFaces) words = PutTriangle(words, face[0], face[1], face[2]);
  return 1;
}

// `corners` holds x, y, z for each of the three vertices in turn.
int32_t MakeTriangleMesh(int32_t meshIndex, const float corners[9]) {
  MeshRecord& mesh = MeshTable[meshIndex];
  if (!AllocateMeshArrays(mesh, 3, 3, 1, 7)) return 1;
  const float uvs[6] = {0, 0, 0, 1, 1, 1};
  for (int i = 0; i < 9; ++i) mesh.vertices[i] = corners[i];
  // The normals were zero-filled, so setting z alone gives (0, 0, -1) for each vertex.
  for (int v = 0; v < 3; ++v) mesh.normals[v * 3 + 2] = -1.0f;
  for (int i = 0; i < 6; ++i) mesh.textureCoordinates[i] = uvs[i];
  PutTriangle(mesh.faces, 0, 1, 2);
  return 1;
}

bool GetMeshBounds(int32_t meshIndex, float minimum[3], float maximum[3]) {
  if (!TakenMesh(meshIndex)) return false;
  const MeshRecord& mesh = MeshTable[meshIndex];
  // The outputs are zeroed before the empty check, so a mesh with no vertices reports 0 for both.
  for (int axis = 0; axis < 3; ++axis) minimum[axis] = maximum[axis] = 0;
  if (mesh.vertexCount <= 0 || mesh.vertices == nullptr) return true;
  // The first vertex seeds both extremes, so the loop starts at vertex 1.
  for (int axis = 0; axis < 3; ++axis) minimum[axis] = maximum[axis] = mesh.vertices[axis];
  for (int32_t v = 1; v < mesh.vertexCount; ++v) {
    for (int axis = 0; axis < 3; ++axis) {
      const float value = mesh.vertices[v * 3 + axis];
      if (value < minimum[axis]) minimum[axis] = value;
      if (value > maximum[axis]) maximum[axis] = value;
    }
  }
  return true;
}

int32_t EnsureObjectModel(int32_t objectIndex, int32_t meshIndex) {
  ObjectRecord& object = ObjectTable[objectIndex];
  // An existing model is kept as it is; the mesh is then not read at all.
  if (object.model != nullptr) return 1;
  object.model = new ObjectModel();
  if (object.model->AddUserFrame(0, GeometryOf(MeshTable[meshIndex]), 0) == kModelOk) return 1;
  // On failure the new model is deleted and the pointer nulled, so the object is left with no
  // model.
  delete object.model;
  object.model = nullptr;
  return 0;
}

int32_t MakeObjectModel(int32_t objectIndex, int32_t meshIndex, int32_t textureIndex) {
  ObjectRecord& object = ObjectTable[objectIndex];
  // A model the object already has is reused, and the frame is added to it.
  if (object.model == nullptr) object.model = new ObjectModel();
  // Mesh index 0 or below leaves the model without geometry and still counts as success.
  if (meshIndex <= 0) return 1;
  if (object.model->AddUserFrame(0, GeometryOf(MeshTable[meshIndex]), textureIndex) == kModelOk) return 1;
  // The texture's use is given back only when a texture was named.
  if (textureIndex > 0) Host().ReleaseTexture(textureIndex, false);
  return 0;
}

}  // namespace qm
