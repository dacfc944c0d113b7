// The camera's screen conversions against positions worked out by hand: a camera on the -y axis
// looking at the origin with a 90-degree field of view over 800 x 600, with and without roll and
// with a viewport origin.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/camera.h"

namespace {

class Review2Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::CCamera& c = RZ::GetCamera();
    c.SetViewport(800, 600, 0, 0, true);
    c.SetNear(1.0f);
    c.SetFov(1.5707963f);  // tan(fov / 2) = 1: x scale 1, z scale 4/3
  }
  void TearDown() override { RZ::GetCamera().SetViewport(800, 600, 0, 0, true); }
};

struct ScreenCase {
  const char* what;
  float roll;
  int originX, originY;
  float sx, sy;  // where the world point (2, 0, 1.5) is seen
};

TEST_F(Review2Camera, WorldPointsLandWhereTheViewBasisPutsThem) {
  // Forward (0, 1, 0), up (0, 0, 1), right (1, 0, 0); the point is 10 ahead, 2 right, 1.5 up.
  // x = (2 / 10 + 1) x 400; y = 300 - (1.5 x 4/3 / 10) x 300. A quarter roll makes up (-1, 0, 0)
  // and right (0, 0, 1): 1.5 right and 2 down.
  const ScreenCase cases[] = {
      {"no roll", 0.0f, 0, 0, 480.0f, 240.0f},
      {"quarter roll", 1.5707963f, 0, 0, 460.0f, 380.0f},
      {"viewport origin", 0.0f, 100, 50, 580.0f, 290.0f},
  };
  for (const ScreenCase& k : cases) {
    SCOPED_TRACE(k.what);
    RZ::CCamera& c = RZ::GetCamera();
    c.SetViewport(800, 600, k.originX, k.originY, false);
    c.SetLookAt(CVector3(0.0f, -10.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f), k.roll);
    EXPECT_NEAR(c.m_XScale, 1.0f, 1e-5f);
    EXPECT_NEAR(c.m_ZScale, 4.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(c.m_NearHalfWidth, 1.0f, 1e-5f);
    EXPECT_NEAR(c.m_NearHalfHeight, 0.75f, 1e-5f);
    CVector2 s;
    ASSERT_TRUE(c.WorldToScreen(CVector3(2.0f, 0.0f, 1.5f), s));
    EXPECT_NEAR(s.x, k.sx, 1e-3f);
    EXPECT_NEAR(s.y, k.sy, 1e-3f);
    // Back from viewport-relative pixels at the point's depth.
    CVector3 w;
    c.ScreenToWorld(CVector2(k.sx - static_cast<float>(k.originX), k.sy - static_cast<float>(k.originY)), w, 10.0f);
    EXPECT_NEAR(w.x, 2.0f, 1e-4f);
    EXPECT_NEAR(w.y, 0.0f, 1e-4f);
    EXPECT_NEAR(w.z, 1.5f, 1e-4f);
    // At depth 0 the point stays on the near plane, one unit ahead of the eye.
    c.ScreenToWorld(CVector2(k.sx - static_cast<float>(k.originX), k.sy - static_cast<float>(k.originY)), w, 0.0f);
    EXPECT_NEAR(w.x, 0.2f, 1e-4f);
    EXPECT_NEAR(w.y, -9.0f, 1e-4f);
    EXPECT_NEAR(w.z, 0.15f, 1e-4f);
  }
}

TEST_F(Review2Camera, PointsNearerThanTheNearPlaneHaveNoScreenPosition) {
  RZ::CCamera& c = RZ::GetCamera();
  c.SetLookAt(CVector3(0.0f, -10.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f), 0.0f);
  const struct {
    float y;
    bool seen;
  } cases[] = {{-9.5f, false}, {-9.0f, true}, {-10.0f, false}, {-20.0f, false}, {0.0f, true}};
  for (const auto& k : cases) {
    CVector2 s(-7.0f, -7.0f);
    EXPECT_EQ(c.WorldToScreen(CVector3(0.0f, k.y, 0.0f), s), k.seen) << k.y;
    if (!k.seen) {
      EXPECT_EQ(s.x, -7.0f);
      EXPECT_EQ(s.y, -7.0f);
    } else {
      EXPECT_NEAR(s.x, 400.0f, 1e-3f);
      EXPECT_NEAR(s.y, 300.0f, 1e-3f);
    }
  }
}

}  // namespace
