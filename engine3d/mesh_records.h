// Mesh records (MeshTable): their arrays, the meshes made in code (box, triangle and the five
// primitives), their bounds, and the step that gives a primitive object its model.
#pragma once
#include <cstdint>

#include "engine3d/engine3d_records.h"
#include "models/mesh_geometry.h"

namespace qm {

// Frees each of the record's arrays that is present; the counts stay. Any index below the capacity.
void FreeMeshArrays(int32_t meshIndex);
// FreeMeshArrays, then the record back to the free list: 1, or 0 when it is not in use (so a
// mesh is never deleted twice).
int32_t DeleteMesh(int32_t meshIndex);
// The record's arrays replaced by zero-filled ones of these counts (null for a count of 0); false,
// with no arrays and counts 0, when memory is exhausted or a count is negative.
bool AllocateMeshArrays(MeshRecord& mesh, int32_t vertexCount, int32_t normalCount, int32_t faceCount,
                        int32_t faceWordCount);
// The record's arrays as a mesh node reads them.
MeshGeometry GeometryOf(const MeshRecord& mesh);

// A box of width, height and depth about the origin: 16 vertices, 12 triangles. Returns 1.
int32_t MakeBoxMesh(int32_t meshIndex, float width, float height, float depth);
// One triangle facing -Z. Returns 1.
int32_t MakeTriangleMesh(int32_t meshIndex, const float corners[9]);
// The primitives of unit size, scaled by `size` (the plain by width and height). Return 1.
int32_t MakeSphereMesh(int32_t meshIndex, float size);
int32_t MakeCubeMesh(int32_t meshIndex, float size);
int32_t MakeCylinderMesh(int32_t meshIndex, float size);
int32_t MakeConeMesh(int32_t meshIndex, float size);
int32_t MakePlainMesh(int32_t meshIndex, float width, float height);

// Minimum and maximum of the vertices (all 0 without vertices): false, the outputs untouched, for
// record 0 or a record not in use.
bool GetMeshBounds(int32_t meshIndex, float minimum[3], float maximum[3]);

// An object without a model gets one whose root holds a copy of the mesh: 1, or 0 (no model) when
// it cannot be built. An object with a model keeps it: 1.
int32_t EnsureObjectModel(int32_t objectIndex, int32_t meshIndex);
// The object (without a model) gets one: with mesh record 0 an empty model (no geometry), else one
// whose root holds a copy of the mesh drawn with texture record `textureIndex` (0: none). When the
// mesh cannot be copied the object keeps an empty model and the texture's use is given back.
// Returns 1, or 0 when the mesh could not be copied.
int32_t MakeObjectModel(int32_t objectIndex, int32_t meshIndex, int32_t textureIndex);

}  // namespace qm
