// The plain geometry a mesh node is built from, as a mesh record holds it, and its cutting into
// pieces that one vertex buffer with 16-bit indices can draw.
#pragma once
#include <cstdint>
#include <vector>

#include "models/model_node.h"

namespace qm {

// A view of a mesh's arrays (the model copies them; it never keeps the view).
struct MeshGeometry {
  int32_t vertexCount = 0;
  const float* positions = nullptr;  // x, y, z per vertex
  int32_t normalCount = 0;
  const float* normals = nullptr;  // nx, ny, nz per normal; normal i belongs to vertex i
  int32_t faceCount = 0;
  int32_t faceWordCount = 0;  // 32-bit words in `faces`
  // Per face its corner count n, then n vertex indices, or n (vertex index, normal index) pairs
  // when `interleaved`.
  const int32_t* faces = nullptr;
  const float* textureCoordinates = nullptr;  // u, v per vertex; null: all 0
  bool interleaved = true;
};

// The triangles of the faces, each fanned around its first corner: A B C D E gives (A B C),
// (A C D), (A D E). A face with fewer than three corners, or with a corner that is not a vertex,
// is dropped; the walk stops at the end of the face words.
std::vector<uint32_t> FanTriangles(const MeshGeometry& geometry);

// The pieces of a mesh: one holding every vertex when the vertex count fits one buffer, else
// consecutive runs of triangles, each with only the vertices it uses. Normals come from the
// geometry when it has one per vertex and are computed from the triangles otherwise.
std::vector<MeshPiece> CutMeshPieces(const MeshGeometry& geometry);

}  // namespace qm
