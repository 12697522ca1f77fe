// The five primitive meshes, generated in code at unit size about the origin (every axis within
// -0.5..0.5) and then scaled. Their counts are the ones programs see (triangles drawn, the mesh
// layouts of memory blocks): sphere 164 vertices and 224 triangles, cube 32 and 12, cylinder 171
// and 96, plain 4 and 2, cone 28 and 48 (with 52 normals). Where a shape needs fewer vertices, the
// rest sit unused at the origin, which moves neither the mean of the vertices nor their extent.
// Every vertex has its own normal and texture coordinates; every face is a triangle whose corners
// name vertex and normal alike, turned so that its front faces outward.
#include <cmath>
#include <numbers>
#include <vector>

#include "engine3d/engine3d_tables.h"
#include "engine3d/mesh_filling.h"
#include "engine3d/mesh_records.h"

namespace qm {
namespace {

using maths::Vector3;

class PrimitiveBuilder {
 public:
  int32_t Add(const Vector3& p, const Vector3& n, float u, float v) {
    positions_.push_back(p);
    normals_.push_back(n);
    uvs_.push_back(u), uvs_.push_back(v);
    return static_cast<int32_t>(positions_.size() - 1);
  }
  // A triangle whose front, (b - a) x (c - b), faces `outward` (by default away from the origin).
  void Triangle(int32_t a, int32_t b, int32_t c, const Vector3* outward = nullptr) {
    const Vector3 &pa = positions_[static_cast<std::size_t>(a)],
                  &pb = positions_[static_cast<std::size_t>(b)],
                  &pc = positions_[static_cast<std::size_t>(c)];
    Vector3 front;
    maths::VectorCross(front, {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z},
                       {pc.x - pb.x, pc.y - pb.y, pc.z - pb.z});
    const Vector3 away =
        outward ? *outward : Vector3{pa.x + pb.x + pc.x, pa.y + pb.y + pc.y, pa.z + pb.z + pc.z};
    if (maths::VectorDot(front, away) < 0) std::swap(b, c);
    triangles_.insert(triangles_.end(), {a, b, c});
  }
  // Into the record, padded with unused vertices (and normals) at the origin up to the counts.
  void Write(int32_t meshIndex, int32_t vertexCount, int32_t normalCount) const {
    const int32_t faces = static_cast<int32_t>(triangles_.size() / 3);
    MeshRecord& mesh = MeshTable[meshIndex];
    if (!AllocateMeshArrays(mesh, vertexCount, normalCount, faces, faces * 7)) return;
    for (std::size_t v = 0; v < positions_.size(); ++v) {
      const Vector3 &p = positions_[v], &n = normals_[v];
      mesh.vertices[v * 3] = p.x, mesh.vertices[v * 3 + 1] = p.y, mesh.vertices[v * 3 + 2] = p.z;
      mesh.normals[v * 3] = n.x, mesh.normals[v * 3 + 1] = n.y, mesh.normals[v * 3 + 2] = n.z;
      mesh.textureCoordinates[v * 2] = uvs_[v * 2], mesh.textureCoordinates[v * 2 + 1] = uvs_[v * 2 + 1];
    }
    for (int32_t n = static_cast<int32_t>(normals_.size()); n < normalCount; ++n)
      mesh.normals[n * 3 + 1] = 1.0f;
    int32_t* words = mesh.faces;
    for (std::size_t t = 0; t < triangles_.size(); t += 3) {
      *words++ = 3;
      for (std::size_t k = 0; k < 3; ++k) *words++ = triangles_[t + k], *words++ = triangles_[t + k];
    }
  }

 private:
  std::vector<Vector3> positions_, normals_;
  std::vector<float> uvs_;
  std::vector<int32_t> triangles_;
};

constexpr float kPi = std::numbers::pi_v<float>;

Vector3 Normalised(const Vector3& v) {
  const float length = maths::VectorLength(v);
  return length > 0 ? Vector3{v.x / length, v.y / length, v.z / length} : Vector3{0, 1, 0};
}

float Angle(int32_t step, int32_t steps) {
  return 2 * kPi * static_cast<float>(step) / static_cast<float>(steps);
}
float Fraction(int32_t step, int32_t steps) { return static_cast<float>(step) / static_cast<float>(steps); }

// 16 segments around Y, 8 bands from pole to pole; the poles are rings of one point.
void BuildSphere(PrimitiveBuilder& b) {
  constexpr int32_t kSegments = 16, kBands = 8, kColumns = kSegments + 1;
  for (int32_t ring = 0; ring <= kBands; ++ring) {
    const float theta = kPi * Fraction(ring, kBands);
    for (int32_t column = 0; column < kColumns; ++column) {
      const float phi = Angle(column, kSegments);
      const Vector3 p{0.5f * std::sin(theta) * std::cos(phi), 0.5f * std::cos(theta),
                      0.5f * std::sin(theta) * std::sin(phi)};
      b.Add(p, Normalised(p), Fraction(column, kSegments), Fraction(ring, kBands));
    }
  }
  for (int32_t ring = 0; ring < kBands; ++ring) {
    for (int32_t column = 0; column < kSegments; ++column) {
      const int32_t a = ring * kColumns + column, c = a + kColumns;
      if (ring != kBands - 1) b.Triangle(a, c, c + 1);  // every band but the last touches the lower ring
      if (ring != 0) b.Triangle(a, c, a + 1);           // every band but the first touches the upper ring
    }
  }
}

// One square of two triangles per side.
void BuildCube(PrimitiveBuilder& b) {
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0f, 1.0f}) {
      const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
      int32_t index[4];
      for (int k = 0; k < 4; ++k) {
        float at[3], normal[3] = {0, 0, 0};
        at[axis] = 0.5f * sign, normal[axis] = sign;
        at[(axis + 1) % 3] = corners[k][0], at[(axis + 2) % 3] = corners[k][1];
        index[k] = b.Add({at[0], at[1], at[2]}, {normal[0], normal[1], normal[2]}, corners[k][0] + 0.5f,
                         0.5f - corners[k][1]);
      }
      b.Triangle(index[0], index[1], index[2]);
      b.Triangle(index[0], index[2], index[3]);
    }
  }
}

// A closed end at height y: a centre point per segment and a rim, facing along ±Y.
void BuildCap(PrimitiveBuilder& b, int32_t segments, float y, float radius) {
  const Vector3 normal{0, y > 0 ? 1.0f : -1.0f, 0};
  std::vector<int32_t> centre, rim;
  for (int32_t s = 0; s < segments; ++s) centre.push_back(b.Add({0, y, 0}, normal, 0.5f, 0.5f));
  for (int32_t s = 0; s <= segments; ++s) {
    const float phi = Angle(s, segments);
    rim.push_back(b.Add({radius * std::cos(phi), y, radius * std::sin(phi)}, normal,
                        0.5f + 0.5f * std::cos(phi), 0.5f - 0.5f * std::sin(phi)));
  }
  for (int32_t s = 0; s < segments; ++s) {
    b.Triangle(centre[static_cast<std::size_t>(s)], rim[static_cast<std::size_t>(s)],
               rim[static_cast<std::size_t>(s + 1)], &normal);
  }
}

// 24 segments, one side band and both ends closed.
void BuildCylinder(PrimitiveBuilder& b) {
  constexpr int32_t kSegments = 24;
  std::vector<int32_t> top, bottom;
  for (int32_t s = 0; s <= kSegments; ++s) {
    const float phi = Angle(s, kSegments), x = std::cos(phi), z = std::sin(phi);
    top.push_back(b.Add({0.5f * x, 0.5f, 0.5f * z}, {x, 0, z}, Fraction(s, kSegments), 0));
    bottom.push_back(b.Add({0.5f * x, -0.5f, 0.5f * z}, {x, 0, z}, Fraction(s, kSegments), 1));
  }
  for (std::size_t s = 0; s < kSegments; ++s) {
    b.Triangle(top[s], top[s + 1], bottom[s + 1]);
    b.Triangle(top[s], bottom[s + 1], bottom[s]);
  }
  BuildCap(b, kSegments, 0.5f, 0.5f);
  BuildCap(b, kSegments, -0.5f, 0.5f);
}

// 12 segments: the apex, a ring halfway down, the base ring and the base's centre.
void BuildCone(PrimitiveBuilder& b) {
  constexpr int32_t kSegments = 12;
  const int32_t apex = b.Add({0, 0.5f, 0}, {0, 1, 0}, 0.5f, 0);
  std::vector<int32_t> middle, base;
  for (int32_t s = 0; s < kSegments; ++s) {
    const float phi = Angle(s, kSegments), x = std::cos(phi), z = std::sin(phi);
    const Vector3 slant = Normalised({x, 0.5f, z});
    middle.push_back(b.Add({0.25f * x, 0, 0.25f * z}, slant, Fraction(s, kSegments), 0.5f));
    base.push_back(b.Add({0.5f * x, -0.5f, 0.5f * z}, slant, Fraction(s, kSegments), 1));
  }
  const int32_t centre = b.Add({0, -0.5f, 0}, {0, -1, 0}, 0.5f, 0.5f);
  const Vector3 down{0, -1, 0};
  for (std::size_t s = 0; s < kSegments; ++s) {
    const std::size_t next = (s + 1) % kSegments;
    b.Triangle(apex, middle[s], middle[next]);
    b.Triangle(middle[s], middle[next], base[next]);
    b.Triangle(middle[s], base[next], base[s]);
    b.Triangle(centre, base[s], base[next], &down);
  }
}

// A square in the plane z = 0.001, facing -Z.
void BuildPlain(PrimitiveBuilder& b) {
  const Vector3 front{0, 0, -1};
  const int32_t a = b.Add({-0.5f, -0.5f, 0.001f}, front, 0, 1), c = b.Add({0.5f, -0.5f, 0.001f}, front, 1, 1),
                d = b.Add({0.5f, 0.5f, 0.001f}, front, 1, 0), e = b.Add({-0.5f, 0.5f, 0.001f}, front, 0, 0);
  b.Triangle(a, e, d, &front);
  b.Triangle(a, d, c, &front);
}

template <typename Build>
int32_t MakePrimitive(int32_t meshIndex, Build build, int32_t vertexCount, int32_t normalCount,
                      const Vector3& scale) {
  PrimitiveBuilder builder;
  build(builder);
  builder.Write(meshIndex, vertexCount, normalCount);
  ScaleMeshVertices(meshIndex, scale.x, scale.y, scale.z);
  return 1;
}

}  // namespace

int32_t MakeSphereMesh(int32_t meshIndex, float size) {
  return MakePrimitive(meshIndex, BuildSphere, 164, 164, {size, size, size});
}

int32_t MakeCubeMesh(int32_t meshIndex, float size) {
  return MakePrimitive(meshIndex, BuildCube, 32, 32, {size, size, size});
}

int32_t MakeCylinderMesh(int32_t meshIndex, float size) {
  return MakePrimitive(meshIndex, BuildCylinder, 171, 171, {size, size, size});
}

int32_t MakeConeMesh(int32_t meshIndex, float size) {
  return MakePrimitive(meshIndex, BuildCone, 28, 52, {size, size, size});
}

int32_t MakePlainMesh(int32_t meshIndex, float width, float height) {
  return MakePrimitive(meshIndex, BuildPlain, 4, 4, {width, height, 1.0f});
}

}  // namespace qm
