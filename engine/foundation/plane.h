// Planes, and the intersection of two circles in a plane.
#pragma once

#include "engine/foundation/vector.h"

namespace RZ {

// The plane of points p with normal . p + d = 0; the normal is of unit length.
struct CPlane {
  CVector3 normal{0.0f, 0.0f, 1.0f};
  float d = 0.0f;

  // Through A, B and C: normal = normalised (B - A) x (C - A), d = -(normal . A). Three points
  // on one line give a zero normal.
  void FromPoints(const CVector3& a, const CVector3& b, const CVector3& c);
  // Signed distance of p from the plane.
  float Distance(const CVector3& p) const { return DotProduct(normal, p) + d; }
};

// Circles of radius a about the origin and of radius b about (c, 0, 0), in the plane z = 0.
struct CCircleIntersection {
  bool found = false;
  CVector3 first{0.0f, 0.0f, 0.0f};
  CVector3 second{0.0f, 0.0f, 0.0f};
  float c = 0.0f;
  float a = 0.0f;
  float b = 0.0f;

  // Sets found and the two points (x, +h, 0) and (x, -h, 0) when the circles meet; clears found
  // when they do not (a + b < c, c = 0, or one circle inside the other).
  void Solve();
};

}  // namespace RZ
