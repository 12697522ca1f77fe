// From mesh arrays to mesh-node pieces.
#include "models/mesh_geometry.h"

#include <algorithm>
#include <unordered_map>

namespace qm {
namespace {

using platform::Vertex;

// SplitPieces stores each piece's vertex positions as 16-bit slots, so every piece holds at most
// this many vertices.
constexpr std::size_t kPieceVertexLimit = platform::kMaxVertexBufferVertices;

// A negative count reads as 0, so a bad count gives empty loops rather than a negative bound.
int32_t Count(int32_t count) { return std::max(count, 0); }

// The vertex `i` of the geometry, with its texture coordinates and (when there is one for every
// vertex) its normal.
Vertex VertexOf(const MeshGeometry& g, uint32_t i, bool withNormals) {
  // Value-initialised, so the normal stays zero without normals and u, v stay zero without texture
  // coordinates.
  Vertex v{};
  const std::size_t at = static_cast<std::size_t>(i);
  v.x = g.positions[at * 3], v.y = g.positions[at * 3 + 1], v.z = g.positions[at * 3 + 2];
  if (withNormals) v.nx = g.normals[at * 3], v.ny = g.normals[at * 3 + 1], v.nz = g.normals[at * 3 + 2];
  if (g.textureCoordinates != nullptr)
    v.u = g.textureCoordinates[at * 2], v.v = g.textureCoordinates[at * 2 + 1];
  return v;
}

bool HasVertexNormals(const MeshGeometry& g) {
  // Normals are used only when there is at least one per vertex: 8 vertices with 6 normals gives
  // false, and CutMeshPieces computes them instead.
  return g.normals != nullptr && Count(g.normalCount) >= Count(g.vertexCount);
}

// A piece of every vertex, the triangles as they are.
MeshPiece WholePiece(const MeshGeometry& g, const std::vector<uint32_t>& triangles, bool withNormals) {
  MeshPiece piece;
  piece.vertices.reserve(static_cast<std::size_t>(Count(g.vertexCount)));
  for (uint32_t i = 0; i < static_cast<uint32_t>(Count(g.vertexCount)); ++i) {
    piece.vertices.push_back(VertexOf(g, i, withNormals));
  }
  // FanTriangles keeps only corners below the vertex count, so every index points into this
  // piece's vertices.
  piece.indices.assign(triangles.begin(), triangles.end());
  return piece;
}

// Runs of triangles, each piece taking the vertices its triangles use, in first use.
std::vector<MeshPiece> SplitPieces(const MeshGeometry& g, const std::vector<uint32_t>& triangles,
                                   bool withNormals) {
  // One empty piece to start keeps pieces.back() valid; with no triangles that single empty piece
  // is returned.
  std::vector<MeshPiece> pieces(1);
  std::unordered_map<uint32_t, uint16_t> slots;
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    std::size_t fresh = 0;
    // A repeated new corner, as in (5, 5, 6), counts twice, so a split may come one triangle early
    // but a piece never overfills.
    for (std::size_t k = 0; k < 3; ++k) fresh += slots.count(triangles[t + k]) == 0 ? 1 : 0;
    if (pieces.back().vertices.size() + fresh > kPieceVertexLimit) {
      pieces.emplace_back();
      // The new piece forgets the old slots, so a vertex shared across the cut is copied again
      // into the new piece.
      slots.clear();
    }
    MeshPiece& piece = pieces.back();
    for (std::size_t k = 0; k < 3; ++k) {
      // The vertex gets its existing slot, or the next free one; it is copied only when it was
      // added.
      auto [slot, added] = slots.try_emplace(triangles[t + k], static_cast<uint16_t>(piece.vertices.size()));
      if (added) piece.vertices.push_back(VertexOf(g, triangles[t + k], withNormals));
      piece.indices.push_back(slot->second);
    }
  }
  return pieces;
}

}  // namespace

std::vector<uint32_t> FanTriangles(const MeshGeometry& g) {
  std::vector<uint32_t> triangles;
  if (g.faces == nullptr) return triangles;
  const int64_t words = Count(g.faceWordCount), vertices = Count(g.vertexCount);
  // Interleaved faces hold (vertex, normal) pairs, so corner k's vertex index sits at k * step and
  // the normal index is skipped.
  const int64_t step = g.interleaved ? 2 : 1;
  int64_t at = 0;
  for (int32_t face = 0; face < g.faceCount && at < words; ++face) {
    const int64_t corners = g.faces[at];
    // With 9 words, at 0 and step 2, at most 4 corners fit; a face claiming 5 ends the walk.
    if (corners < 0 || corners > (words - at - 1) / step) break;  // the face runs past the words
    const int32_t* corner = g.faces + at + 1;
    // The position moves past the face before any check, so a dropped face still skips its own
    // words.
    at += 1 + corners * step;
    if (corners < 3) continue;
    bool valid = true;
    for (int64_t k = 0; k < corners; ++k)
      valid = valid && corner[k * step] >= 0 && corner[k * step] < vertices;
    if (!valid) continue;
    for (int64_t k = 2; k < corners; ++k) {
      triangles.push_back(static_cast<uint32_t>(corner[0]));
      triangles.push_back(static_cast<uint32_t>(corner[(k - 1) * step]));
      triangles.push_back(static_cast<uint32_t>(corner[k * step]));
    }
  }
  return triangles;
}

std::vector<MeshPiece> CutMeshPieces(const MeshGeometry& g) {
  const bool withNormals = HasVertexNormals(g);
  const std::vector<uint32_t> triangles = FanTriangles(g);
  std::vector<MeshPiece> pieces;
  // Without positions, the copy's vertex count becomes 0, so WholePiece reads no arrays and takes
  // no triangles.
  if (g.positions == nullptr || Count(g.vertexCount) <= static_cast<int32_t>(kPieceVertexLimit)) {
    MeshGeometry present = g;
    if (g.positions == nullptr) present.vertexCount = 0;
    pieces.push_back(
        WholePiece(present, present.vertexCount > 0 ? triangles : std::vector<uint32_t>{}, withNormals));
  } else {
    pieces = SplitPieces(g, triangles, withNormals);
  }
  // Normals are computed per piece, so a vertex copied into two pieces takes only the triangles of
  // each piece.
  if (!withNormals) {
    for (MeshPiece& piece : pieces) ComputePieceNormals(piece);
  }
  return pieces;
}

}  // namespace qm
