// Overlap of two oriented boxes by the separating-axis test: each box is a centre, three
// half-extents along its own axes, and the world matrix those axes come from. Single precision
// throughout; boxes that only touch count as overlapping.
#pragma once
#include <cstdint>

#include "engine3d/maths/matrix_helpers.h"

namespace qm {

// The vector operations of the tester.
void SubtractVector(maths::Vector3& from, const maths::Vector3& v);  // from -= v
maths::Vector3 DivideVector(const maths::Vector3& v, float divisor);
float VectorLengthSquared(const maths::Vector3& v);

// The fifteen candidate separating axes (the six box axes, then the nine cross products of one
// box's axes with the other's) in a fixed order; the first that separates the boxes answers 0.
// Each test is "left side <= right side" with no tolerance. `axesA` and `axesB` are unit vectors.
int32_t SeparatingAxisTest(const maths::Vector3& centreA, const maths::Vector3& halfA,
                           const maths::Vector3 axesA[3], const maths::Vector3& centreB,
                           const maths::Vector3& halfB, const maths::Vector3 axesB[3]);

// A box's three unit axes in the world: the unit X, Y and Z turned by its matrix (the matrix's
// translation taken back out) and normalised.
void BoxAxesOf(const maths::Matrix4& matrix, maths::Vector3 axes[3]);

// The process-wide tester of oriented boxes. It holds nothing; a class so that callers name the
// one operation the object collision uses.
class BoxOverlapTester {
 public:
  // 1 when the boxes overlap; each box's axes are BoxAxesOf its matrix.
  int32_t TestBoxPairOverlap(maths::Vector3 centreA, maths::Vector3 halfA, maths::Matrix4 matrixA,
                             maths::Vector3 centreB, maths::Vector3 halfB, maths::Matrix4 matrixB) const;
};

extern const BoxOverlapTester TheBoxOverlapTester;

}  // namespace qm
