/*
 * Checks the plane built from three points and the crossing points of two circles. The plane test
 * follows one object through FromPoints, first with a known plane, then with reversed winding and
 * with points on one line. The circle test fills the input fields of a fresh solver, calls Solve
 * and then reads the results, which count only when found is set.
 */
#include "engine/foundation/plane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Plane, FromPoints) {
  RZ::CPlane p;
  // The edges (1,0,0) and (0,1,0) have the cross product (0,0,1). With d = -2, the point at z = 7
  // lies 7 - 2 = 5 in front.
  p.FromPoints(CVector3(0.0f, 0.0f, 2.0f), CVector3(1.0f, 0.0f, 2.0f), CVector3(0.0f, 1.0f, 2.0f));
  EXPECT_NEAR(p.normal.z, 1.0f, 1e-6f);
  EXPECT_NEAR(p.d, -2.0f, 1e-6f);
  EXPECT_NEAR(p.Distance(CVector3(5.0f, -3.0f, 7.0f)), 5.0f, 1e-5f);
  // Reversed winding flips the normal.
  p.FromPoints(CVector3(0.0f, 0.0f, 2.0f), CVector3(0.0f, 1.0f, 2.0f), CVector3(1.0f, 0.0f, 2.0f));
  EXPECT_NEAR(p.normal.z, -1.0f, 1e-6f);
  // Collinear points give a zero normal, not NaN.
  p.FromPoints(CVector3(0.0f, 0.0f, 0.0f), CVector3(1.0f, 1.0f, 1.0f), CVector3(2.0f, 2.0f, 2.0f));
  EXPECT_EQ(p.normal, CVector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(p.d, 0.0f);
}

TEST(CircleIntersection, Table) {
  struct Case {
    float c, a, b;
    bool found;
    float x, h;
  };
  // c is the distance between the centres, a and b are the radii. For 5, 3, 4: x = (25 + 9 - 16) /
  // 10 = 1.8 and h = sqrt(9 - 3.24) = 2.4.
  const Case cases[] = {
      {2.0f, 2.0f, 2.0f, true, 1.0f, std::sqrt(3.0f)},
      {5.0f, 3.0f, 4.0f, true, 1.8f, 2.4f},
      {2.0f, 1.0f, 1.0f, true, 1.0f, 0.0f},  // touching
      {5.0f, 1.0f, 1.0f, false, 0, 0},       // too far apart
      {0.0f, 1.0f, 1.0f, false, 0, 0},       // same centre
      {1.0f, 5.0f, 1.0f, false, 0, 0},       // one inside the other
  };
  for (const Case& k : cases) {
    RZ::CCircleIntersection ci;
    // Preset to true so that Solve has to clear it itself when there is no crossing.
    ci.found = true;
    ci.c = k.c;
    ci.a = k.a;
    ci.b = k.b;
    ci.Solve();
    EXPECT_EQ(ci.found, k.found) << k.c << " " << k.a << " " << k.b;
    if (!k.found) continue;
    EXPECT_NEAR(ci.first.x, k.x, 1e-5f);
    EXPECT_NEAR(ci.first.y, k.h, 1e-5f);
    // The second point mirrors the first across the line of centres; for touching circles both
    // have height 0.
    EXPECT_NEAR(ci.second.y, -k.h, 1e-5f);
    EXPECT_EQ(ci.first.z, 0.0f);
  }
}

}  // namespace
