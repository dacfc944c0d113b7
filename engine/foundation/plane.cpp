/*
 * Builds a plane from three points, and finds where two circles meet from their radii and centre
 * distance.
 */
#include "engine/foundation/plane.h"

#include <cmath>

namespace RZ {

void CPlane::FromPoints(const CVector3& a, const CVector3& b, const CVector3& c) {
  normal = CrossProduct(b - a, c - a);
  NormalizeVector(normal);
  d = -DotProduct(normal, a);
}

void CCircleIntersection::Solve() {
  found = false;
  if (a + b < c || c == 0.0f) return;
  float e = a * a + c * c - b * b;
  // Half the common chord, squared: a = b = 5, c = 6 give e = 36, h = 16 and the points (3, 4) and
  // (3, -4).
  float h = (4.0f * c * c * a * a - e * e) / (4.0f * c * c);
  if (!(h >= 0.0f)) return;
  float x = e / (2.0f * c);
  float root = std::sqrt(h);
  first = CVector3(x, root, 0.0f);
  second = CVector3(x, -root, 0.0f);
  found = true;
}

}  // namespace RZ
