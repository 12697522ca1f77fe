// MAKE MEMBLOCK FROM MESH, MAKE MESH FROM MEMBLOCK and CHANGE MESH FROM MEMBLOCK: a mesh as a memory
// block of eight header words (the vertex, normal, face and face-word counts, each followed by the
// offset of its array) and then the vertices, normals, face words and one texture coordinate pair
// per vertex. A block is checked against its own size before anything is read or made: the arrays
// its counts promise lie inside it, and every face's corners name vertices and normals it holds,
// so a mesh made from any block can be drawn without reading outside its arrays.
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "display/number_maps.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/memblock_meshes.h"
#include "engine3d/mesh_records.h"
#include "engine3d/object_numbers.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/memblock_layouts.h"
#include "runtime/memblocks.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// The arrays are copied as they lie in memory: floats and words are little-endian in the layout.
static_assert(std::endian::native == std::endian::little);

constexpr RuntimeErrorCode kErrorChangeMeshMissing = 7028;

uint64_t Count(int32_t count) { return count > 0 ? static_cast<uint64_t>(count) : 0; }

// The block's mesh counts when it holds a whole mesh.
std::optional<MeshLayoutHeader> BlockMesh(const Memblock& block) {
  if (block.data == nullptr) return std::nullopt;
  return CheckMeshLayout(std::span<const uint8_t>(block.data, block.size));
}

// `bytes` of `array` (none when it is absent) at `at`; the place after them.
uint8_t* PutArray(uint8_t* at, const void* array, uint64_t bytes) {
  if (array != nullptr && bytes > 0) std::memcpy(at, array, static_cast<size_t>(bytes));
  return at + bytes;
}

// `bytes` from `at` into `array`; the place after them.
const uint8_t* TakeArray(const uint8_t* at, void* array, uint64_t bytes) {
  if (array != nullptr && bytes > 0) std::memcpy(array, at, static_cast<size_t>(bytes));
  return at + bytes;
}

// The block's first `counts` of each array over the mesh's arrays (faces: the first words).
void CopyBlockArrays(const Memblock& block, const MeshLayoutHeader& counts, MeshRecord& mesh) {
  const uint8_t* at = block.data + kMeshLayoutHeaderBytes;
  at = TakeArray(at, mesh.vertices, 12 * uint64_t{counts.vertices});
  at = TakeArray(at, mesh.normals, 12 * uint64_t{counts.normals});
  at = TakeArray(at, mesh.faces, 4 * uint64_t{counts.faceWords});
  TakeArray(at, mesh.textureCoordinates, 8 * uint64_t{counts.vertices});
}

// True when the mesh's faces, with their first words replaced by the block's, still lie inside the
// mesh's arrays.
bool ChangedFacesInside(const Memblock& block, const MeshLayoutHeader& counts, const MeshRecord& mesh) {
  const MeshLayoutHeader own{
      static_cast<uint32_t>(Count(mesh.vertexCount)), static_cast<uint32_t>(Count(mesh.normalCount)),
      static_cast<uint32_t>(Count(mesh.faceCount)), static_cast<uint32_t>(Count(mesh.faceWordCount))};
  std::vector<uint8_t> words(4 * size_t{own.faceWords});
  PutArray(words.data(), mesh.faces, words.size());
  const uint8_t* blockFaces =
      block.data + kMeshLayoutHeaderBytes + 12 * uint64_t{counts.vertices} + 12 * uint64_t{counts.normals};
  if (counts.faceWords > 0) std::memcpy(words.data(), blockFaces, 4 * size_t{counts.faceWords});
  return MeshFacesInside(words.data(), own);
}

bool Refuse(RuntimeErrorCode error) {
  RaiseRuntimeError(error);
  return false;
}

}  // namespace

bool MakeMemblockFromMesh(Memblock& block, int32_t number) {
  const int32_t index = MeshNumberMap.Find(number);
  if (index == 0) return Refuse(kErrorMeshMissing);
  const MeshRecord& mesh = MeshTable[index];
  const uint64_t vertices = Count(mesh.vertexCount), normals = Count(mesh.normalCount);
  const uint64_t faceWords = Count(mesh.faceWordCount);
  if (!AllocateMemblock(block, MeshLayoutSize(vertices, normals, faceWords)))
    return Refuse(kErrorMemblockAllocation);
  // The block's size is below 2^32, so every offset fits its word.
  const uint64_t normalsAt = kMeshLayoutHeaderBytes + 12 * vertices;
  const uint64_t facesAt = normalsAt + 12 * normals, coordinatesAt = facesAt + 4 * faceWords;
  const uint64_t header[8] = {vertices,  kMeshLayoutHeaderBytes, normals,
                              normalsAt, Count(mesh.faceCount),  facesAt,
                              faceWords, coordinatesAt};
  for (int i = 0; i < 8; ++i) PutLayoutWord(block.data + 4 * i, static_cast<uint32_t>(header[i]));
  uint8_t* at = block.data + kMeshLayoutHeaderBytes;
  at = PutArray(at, mesh.vertices, 12 * vertices);
  at = PutArray(at, mesh.normals, 12 * normals);
  at = PutArray(at, mesh.faces, 4 * faceWords);
  PutArray(at, mesh.textureCoordinates, 8 * vertices);
  return true;
}

bool MakeMeshFromMemblock(const Memblock& block, int32_t number) {
  const std::optional<MeshLayoutHeader> counts = BlockMesh(block);
  if (!counts) return Refuse(kErrorMemblockRange);
  const int32_t fresh = NewMesh();
  if (fresh == kNoRecord) return false;  // 101 is pending
  // The counts fit 32-bit signed numbers: each array lies inside a block of under 2^32 bytes.
  MeshRecord& mesh = MeshTable[fresh];
  if (!AllocateMeshArrays(mesh, static_cast<int32_t>(counts->vertices), static_cast<int32_t>(counts->normals),
                          static_cast<int32_t>(counts->faces), static_cast<int32_t>(counts->faceWords))) {
    DeleteMesh(fresh);
    return Refuse(kErrorOutOfMemory);
  }
  CopyBlockArrays(block, *counts, mesh);
  if (const int32_t old = MeshNumberMap.Find(number)) DeleteMesh(old);
  MeshNumberMap.Set(number, fresh);
  return true;
}

bool ChangeMeshFromMemblock(const Memblock& block, int32_t number) {
  const int32_t index = MeshNumberMap.Find(number);
  if (index == 0) return Refuse(kErrorChangeMeshMissing);
  const std::optional<MeshLayoutHeader> counts = BlockMesh(block);
  MeshRecord& mesh = MeshTable[index];
  if (!counts || counts->vertices > Count(mesh.vertexCount) || counts->normals > Count(mesh.normalCount) ||
      counts->faceWords > Count(mesh.faceWordCount) || !ChangedFacesInside(block, *counts, mesh))
    return Refuse(kErrorMemblockRange);
  CopyBlockArrays(block, *counts, mesh);
  return true;
}

namespace {

Pc CmdMakeMemblockFromMesh(Pc at) {
  Operands in(at);
  Memblock* block = ProgramMemblock(in.Int());
  const int32_t mesh = in.Int();
  if (block != nullptr && ExistingMesh(mesh) != 0) MakeMemblockFromMesh(*block, mesh);
  return in.Next();
}

// MAKE and CHANGE MESH FROM MEMBLOCK: the mesh's number, then the block's, then `convert`.
template <bool (*convert)(const Memblock&, int32_t)>
Pc CmdMeshFromMemblock(Pc at) {
  Operands in(at);
  const int32_t mesh = in.Int();
  const int32_t number = in.Int();
  if (!CheckMeshNumber(mesh)) return in.Next();
  if (const Memblock* block = ExistingProgramMemblock(number)) convert(*block, mesh);
  return in.Next();
}

constexpr CommandRegistration kMemblockMeshCommands[] = {
    {kCmdMakeMemblockFromMesh, CmdMakeMemblockFromMesh},
    {kCmdMakeMeshFromMemblock, CmdMeshFromMemblock<MakeMeshFromMemblock>},
    {kCmdChangeMeshFromMemblock, CmdMeshFromMemblock<ChangeMeshFromMemblock>},
};

}  // namespace

constinit const CommandFamily kMemblockMeshFamily{kMemblockMeshCommands};

}  // namespace qm
