// Meshes as memory blocks in the mesh layout (runtime/memblock_layouts.h), for the memory-block
// commands and, through the 3D engine's services, the net messages that carry meshes. Each
// conversion raises its own errors and answers true when done.
#pragma once
#include <cstdint>

namespace qm {

struct Memblock;

// Mesh `mesh`'s counts and arrays into `block`, replacing what it held: 7003 when the mesh does not
// exist, 5104 when the block cannot be had.
bool MakeMemblockFromMesh(Memblock& block, int32_t mesh);
// The block's mesh as mesh `mesh`: 5105 when the block does not hold a whole mesh whose faces lie
// inside its arrays, 101 when no record or arrays can be had. A mesh of that number is replaced
// only once the new one is made, so a refused block loses nothing.
bool MakeMeshFromMemblock(const Memblock& block, int32_t mesh);
// The block's arrays copied over existing mesh `mesh`'s in place, the mesh keeping its counts:
// 5105 when the block does not hold a whole mesh, when a count of the block's exceeds the mesh's,
// or when the mesh's faces would then reach outside its arrays.
bool ChangeMeshFromMemblock(const Memblock& block, int32_t mesh);

}  // namespace qm
