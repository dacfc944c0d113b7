/*
 * Drives the renderer's one shared camera and checks its axes, matrices, frustum planes and
 * conversions between world and screen. The first suite runs on a recording device, so the
 * transforms the camera sends can be read back and counted. The second suite needs no device and
 * compares the conversions with positions worked out by hand, and a last group checks free helper
 * functions. Because the camera outlives each test, both suites put its 800 x 600 viewport back on
 * tear-down.
 */
#include "engine/render/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/render/frame_fixture.h"

namespace {

using qim::d3d9::CallKind;

class CameraTest : public qimtest::RecordingRendererTest {
 protected:
  // These tests send transforms but draw no geometry, so the pools are left out.
  bool MakePools() const override { return false; }
  void TearDown() override {
    // Turning the mirror off sends a view to the device, so it has to happen before the base class
    // tears down.
    if (RZ::IsMirrorView()) RZ::SetMirrorView(false);
    RZ::GetCamera().SetViewport(800, 600, 0, 0, true);
    qimtest::RecordingRendererTest::TearDown();
  }
  RZ::CCamera& cam = RZ::GetCamera();
};

void ExpectNear(const CVector3& a, const CVector3& b, float tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST_F(CameraTest, LookingStraightDownIsNudgedAndStaysFinite) {
  // The eye is straight above the target, so forward is parallel to world up and their cross
  // product has no length. Without the nudge, normalising it would give axes that are not finite.
  cam.SetLookAt(CVector3(3, 4, 10), CVector3(3, 4, 0), 0.0f);
  EXPECT_LT(cam.m_Forward.x, 0.0f);  // x was not positive: nudged by -0.001
  EXPECT_NEAR(cam.m_Forward.z, -1.0f, 1e-6f);
  for (const CVector3& v : {cam.m_Forward, cam.m_Up, cam.m_Right}) {
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_NEAR(VectorLength(v), 1.0f, 1e-5f);
  }
  CVector2 s;
  // The nudge must stay too small to see: the target still lands within a hundredth of a pixel of
  // the centre.
  ASSERT_TRUE(cam.WorldToScreen(CVector3(3, 4, 0), s));
  EXPECT_NEAR(s.x, 400.0f, 0.01f);
  EXPECT_NEAR(s.y, 300.0f, 0.01f);
}

TEST_F(CameraTest, NearIsAtLeastAHundredth) {
  // With a near distance of 0 the projection would have _33 = -1 and _43 = 0, and every point
  // would get depth 1. The copy has to hold the raised value as well.
  cam.SetNear(0.0f);
  EXPECT_FLOAT_EQ(cam.m_Near, 0.01f);
  EXPECT_FLOAT_EQ(cam.m_NearCopy, 0.01f);
  cam.SetNear(2.0f);
  EXPECT_FLOAT_EQ(cam.m_Near, 2.0f);
}

TEST_F(CameraTest, ScreenCentreAtDepthTenLiesOnTheForwardAxis) {
  cam.SetLookAt(CVector3(1, -20, 5), CVector3(4, 2, 1), 0.0f);
  CVector3 p;
  // The depth is measured along the forward axis, and (400, 300) is the centre of 800 x 600, so
  // the result is the eye plus ten forward vectors.
  cam.ScreenToWorld(CVector2(400, 300), p, 10.0f);
  ExpectNear(p, cam.m_Eye + cam.m_Forward * 10.0f, 1e-4f, "centre");
  CVector3 n;
  // A depth of 0 would give the eye itself for every pixel; it is raised to the near distance
  // instead.
  cam.ScreenToWorld(CVector2(400, 300), n, 0.0f);
  ExpectNear(n, cam.m_Eye + cam.m_Forward * cam.m_Near, 1e-5f, "near");
}

TEST_F(CameraTest, APointBehindTheCameraHasNoScreenPosition) {
  cam.SetLookAt(CVector3(0, -10, 0), CVector3(0, 0, 0), 0.0f);
  // The -7 values are markers: a failed conversion must leave the output untouched, which the
  // check after both failures confirms.
  CVector2 out(-7.0f, -7.0f);
  EXPECT_FALSE(cam.WorldToScreen(CVector3(0, -20, 0), out));
  EXPECT_FALSE(cam.WorldToScreen(CVector3(0, -9.5f, 0), out));  // in front but nearer than near
  EXPECT_EQ(out.x, -7.0f);
  EXPECT_TRUE(cam.WorldToScreen(CVector3(0, 0, 0), out));
  EXPECT_NEAR(out.x, 400.0f, 1e-3f);
  EXPECT_NEAR(out.y, 300.0f, 1e-3f);
  // World up is screen up, the camera's right is screen right.
  EXPECT_TRUE(cam.WorldToScreen(CVector3(1, 0, 1), out));
  EXPECT_GT(out.x, 400.0f);
  EXPECT_LT(out.y, 300.0f);
}

TEST_F(CameraTest, ScreenRoundTripAndTheViewportOriginAsymmetry) {
  // A tilted and rolled view brings all three axes into both conversions, so a sign or axis error
  // in one of them does not cancel out. The points include two opposite screen corners.
  cam.SetLookAt(CVector3(5, -12, 6), CVector3(0, 0, 1), 0.3f);
  const CVector2 points[] = {{0, 0}, {799, 599}, {123.5f, 456.25f}};
  for (const CVector2& s : points) {
    CVector3 w;
    cam.ScreenToWorld(s, w, 7.0f);
    CVector2 back;
    ASSERT_TRUE(cam.WorldToScreen(w, back));
    EXPECT_NEAR(back.x, s.x, 2e-3f);
    EXPECT_NEAR(back.y, s.y, 2e-3f);
  }
  // Inside a viewport whose origin is not 0, the way back adds the origin.
  cam.SetViewport(400, 300, 100, 50, false);
  CVector3 w;
  // ScreenToWorld takes pixels relative to the viewport, while WorldToScreen returns pixels of the
  // whole screen: (10, 20) comes back as (10 + 100, 20 + 50). Callers that chain the two must
  // subtract the origin.
  cam.ScreenToWorld(CVector2(10, 20), w, 5.0f);
  CVector2 back;
  ASSERT_TRUE(cam.WorldToScreen(w, back));
  EXPECT_NEAR(back.x, 110.0f, 2e-3f);
  EXPECT_NEAR(back.y, 70.0f, 2e-3f);
}

TEST_F(CameraTest, TheProjectionSentUsesTheEngineFarPlane) {
  cam.SetDefaults();
  EXPECT_FLOAT_EQ(cam.m_Far, 1300.0f);  // SetDefaults' 2000 is replaced when the view is sent
  D3DMATRIX proj{};
  ASSERT_EQ(dev_->GetTransform(D3DTS_PROJECTION, &proj), D3D_OK);
  // _33 = zf / (zn - zf) and _43 = zn zf / (zn - zf).
  const float zn = proj._43 / proj._33;
  // Since 1 + _33 equals zn / (zn - zf), this quotient reduces to zf. That sum is only about
  // -0.0008 here, so rounding is magnified, which is why the far plane gets a tolerance of 0.5.
  const float zf = proj._33 * zn / (1.0f + proj._33);
  EXPECT_NEAR(zn, 1.0f, 1e-4f);
  EXPECT_NEAR(zf, 1300.0f, 0.5f);
  // Vertical field of view from the horizontal 80 degrees at 4:3.
  const float yscale = proj._22;
  // The field of view is horizontal, so _11 is 1 / tan(40 degrees), about 1.19, and _22 is 4/3 of
  // that, about 1.59.
  EXPECT_NEAR(yscale, 4.0f / 3.0f / std::tan(1.3962634f / 2.0f), 1e-4f);
  EXPECT_NEAR(proj._11, 1.0f / std::tan(1.3962634f / 2.0f), 1e-4f);
}

TEST_F(CameraTest, RollTurnsUpAboutForward) {
  cam.SetLookAt(CVector3(0, -10, 0), CVector3(0, 0, 0), 0.0f);
  ExpectNear(cam.m_Up, CVector3(0, 0, 1), 1e-6f, "no roll");
  ExpectNear(cam.m_Right, CVector3(1, 0, 0), 1e-6f, "no roll");
  // A positive quarter roll carries up to the old left and right to the old up, and both stay
  // perpendicular to forward.
  cam.SetLookAt(CVector3(0, -10, 0), CVector3(0, 0, 0), 1.5707964f);
  ExpectNear(cam.m_Up, CVector3(-1, 0, 0), 1e-6f, "quarter roll");
  ExpectNear(cam.m_Right, CVector3(0, 0, 1), 1e-6f, "quarter roll");
  EXPECT_NEAR(DotProduct(cam.m_Up, cam.m_Forward), 0.0f, 1e-6f);
}

TEST_F(CameraTest, FrustumPlanesFaceInwardTogether) {
  cam.SetLookAt(CVector3(0, -10, 2), CVector3(0, 0, 0), 0.0f);
  const CVector3 inside = cam.m_Eye + cam.m_Forward * 20.0f;
  // Which side counts as positive is left open: the sign comes from the first plane at a point 20
  // units ahead, and the other planes must agree with it. Culling code relies on that agreement.
  const float s = cam.m_Frustum[0].Distance(inside) > 0.0f ? 1.0f : -1.0f;
  for (int i = 0; i < 4; ++i) EXPECT_GT(s * cam.m_Frustum[i].Distance(inside), 0.0f) << i;
  // At depth 20 a shift of 1000 is far outside the view, so this point fails plane 3 on the right
  // but still passes plane 2 on the left. The high point below fails plane 0 in the same way.
  const CVector3 farRight = inside + cam.m_Right * 1000.0f;
  EXPECT_LT(s * cam.m_Frustum[3].Distance(farRight), 0.0f);
  EXPECT_GT(s * cam.m_Frustum[2].Distance(farRight), 0.0f);
  const CVector3 high = inside + cam.m_Up * 1000.0f;
  EXPECT_LT(s * cam.m_Frustum[0].Distance(high), 0.0f);
}

TEST_F(CameraTest, SavedParametersComeBack) {
  cam.SetFov(1.0f);
  cam.SetNear(0.5f);
  cam.SetLookAt(CVector3(1, 2, 3), CVector3(4, 5, 6), 0.25f);
  RZ::CCameraParams saved;
  cam.SaveParams(saved);
  // The defaults overwrite the values in between, so the checks can pass only if RestoreParams
  // really brings them back. Eye and target are compared with zero tolerance.
  cam.SetDefaults();
  cam.RestoreParams(saved);
  EXPECT_FLOAT_EQ(cam.m_Fov, 1.0f);
  EXPECT_FLOAT_EQ(cam.m_Near, 0.5f);
  EXPECT_FLOAT_EQ(cam.m_Roll, 0.25f);
  ExpectNear(cam.m_Eye, CVector3(1, 2, 3), 0, "eye");
  ExpectNear(cam.m_Target, CVector3(4, 5, 6), 0, "target");
}

TEST_F(CameraTest, TheIdentityConstantIsSentOnceRunning) {
  // Forgets the last world transform first, or an identity left from earlier could suppress the
  // first send counted here.
  RZ::ForgetWorldTransform();
  cam.SetWorldMatrix(RZ::IdentityMatrix43(), true);
  cam.SetWorldMatrix(RZ::IdentityMatrix43(), true);
  RZ::CMatrix43 moved = RZ::SetTranslationMatrix(CVector3(1, 2, 3));
  cam.SetWorldMatrix(moved, true);
  cam.SetWorldMatrix(moved, true);
  cam.SetWorldMatrix(RZ::IdentityMatrix43(), true);
  size_t worlds = 0;
  for (const auto& c : Calls(CallKind::kSetTransform)) worlds += c.a == D3DTS_WORLD;
  // Of five calls, only the second identity in a row is skipped. The moved matrix goes out both
  // times although it is unchanged, and the last identity goes out because another matrix came
  // before it.
  EXPECT_EQ(worlds, 4u);
  D3DMATRIX w{};
  dev_->GetTransform(D3DTS_WORLD, &w);
  EXPECT_EQ(w._41, 0.0f);
  EXPECT_EQ(w._44, 1.0f);
}

TEST_F(CameraTest, MirrorViewReflectsTheGroundAndFlipsTheCull) {
  cam.SetLookAt(CVector3(0, -10, 5), CVector3(0, 0, 0), 0.0f);
  // Taken as a copy, because switching the mirror rewrites the camera's own view matrix.
  const RZ::CMatrix44 view = cam.m_View;
  EXPECT_EQ(RZ::DefaultCullMode(), D3DCULL_CW);
  RZ::SetMirrorView(true);
  EXPECT_TRUE(RZ::IsMirrorView());
  EXPECT_EQ(RZ::DefaultCullMode(), D3DCULL_CCW);
  // Points are row vectors, so row 2 holds what world z contributes. Negating it reflects the
  // scene in the plane z = 0 and leaves the x row alone. A reflection reverses the winding of
  // triangles, so the cull mode has to flip with it.
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(cam.m_View.m[2][c], -view.m[2][c]);
    EXPECT_FLOAT_EQ(cam.m_View.m[0][c], view.m[0][c]);
  }
  D3DMATRIX sent{};
  dev_->GetTransform(D3DTS_VIEW, &sent);
  EXPECT_FLOAT_EQ(sent._31, -view.m[2][0]);
  RZ::SetMirrorView(false);
  EXPECT_EQ(RZ::DefaultCullMode(), D3DCULL_CW);
  for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(cam.m_View.m[2][c], view.m[2][c]);
}

TEST(CameraHelpers, GroundIntersectionAndWrapToUnit) {
  float x = 0, y = 0;
  // The line drops 5 units of height from the first point to the second, so it reaches z = 0 at
  // twice that step: (2 x 4, 2 x 8).
  RZ::IntersectGroundPlane(x, y, CVector3(0, 0, 10), CVector3(4, 8, 5));
  EXPECT_FLOAT_EQ(x, 8.0f);
  EXPECT_FLOAT_EQ(y, 16.0f);
  EXPECT_FLOAT_EQ(RZ::WrapToUnit(2.25f), 0.25f);
  // Negative values wrap upwards, -0.25 to 0.75, and a whole negative number gives 0, not 1.
  EXPECT_FLOAT_EQ(RZ::WrapToUnit(-0.25f), 0.75f);
  EXPECT_FLOAT_EQ(RZ::WrapToUnit(-3.0f), 0.0f);
  RZ::CMatrix43 m;
  m.m[3][0] = 2;
  // Scaling by columns also scales the translation row: the x offset of 2 becomes 6. Scaling by
  // rows would leave it at 2.
  RZ::ScaleMatrixColumns(m, 3, 4, 5);
  EXPECT_FLOAT_EQ(m.m[0][0], 3);
  EXPECT_FLOAT_EQ(m.m[2][2], 5);
  EXPECT_FLOAT_EQ(m.m[3][0], 6);
}

// The camera's screen conversions against positions worked out by hand: a camera on the -y axis
// looking at the origin with a 90-degree field of view over 800 x 600, with and without roll and
// with a viewport origin.

class CameraScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::CCamera& c = RZ::GetCamera();
    c.SetViewport(800, 600, 0, 0, true);
    c.SetNear(1.0f);
    c.SetFov(1.5707963f);  // tan(fov / 2) = 1: x scale 1, z scale 4/3
  }
  void TearDown() override { RZ::GetCamera().SetViewport(800, 600, 0, 0, true); }
};

// The expected pixels are whole-screen positions, so they include the viewport origin.
struct ScreenCase {
  const char* what;
  float roll;
  int originX, originY;
  float sx, sy;  // where the world point (2, 0, 1.5) is seen
};

TEST_F(CameraScreenTest, WorldPointsLandWhereTheViewBasisPutsThem) {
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
    // At near distance 1 the half width is 1 x tan(45 degrees) = 1, and the 4:3 shape makes the
    // half height 3/4 of it.
    EXPECT_NEAR(c.m_NearHalfWidth, 1.0f, 1e-5f);
    EXPECT_NEAR(c.m_NearHalfHeight, 0.75f, 1e-5f);
    CVector2 s;
    // For the quarter roll, x is (1.5 / 10 + 1) x 400 = 460 and y is 300 + (2 x 4/3 / 10) x 300 =
    // 380. The shifted viewport only adds (100, 50) to the first case.
    ASSERT_TRUE(c.WorldToScreen(CVector3(2.0f, 0.0f, 1.5f), s));
    EXPECT_NEAR(s.x, k.sx, 1e-3f);
    EXPECT_NEAR(s.y, k.sy, 1e-3f);
    // Back from viewport-relative pixels at the point's depth.
    CVector3 w;
    // The origin is taken off because ScreenToWorld expects viewport-relative pixels; the same
    // world point must come back in all three cases.
    c.ScreenToWorld(CVector2(k.sx - static_cast<float>(k.originX), k.sy - static_cast<float>(k.originY)), w, 10.0f);
    EXPECT_NEAR(w.x, 2.0f, 1e-4f);
    EXPECT_NEAR(w.y, 0.0f, 1e-4f);
    EXPECT_NEAR(w.z, 1.5f, 1e-4f);
    // At depth 0 the point stays on the near plane, one unit ahead of the eye.
    c.ScreenToWorld(CVector2(k.sx - static_cast<float>(k.originX), k.sy - static_cast<float>(k.originY)), w, 0.0f);
    // The near plane is a tenth of the way to the point, so the offsets shrink from 2 and 1.5 to
    // 0.2 and 0.15, and y is -10 + 1.
    EXPECT_NEAR(w.x, 0.2f, 1e-4f);
    EXPECT_NEAR(w.y, -9.0f, 1e-4f);
    EXPECT_NEAR(w.z, 0.15f, 1e-4f);
  }
}

TEST_F(CameraScreenTest, PointsNearerThanTheNearPlaneHaveNoScreenPosition) {
  RZ::CCamera& c = RZ::GetCamera();
  c.SetLookAt(CVector3(0.0f, -10.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f), 0.0f);
  const struct {
    float y;
    // The eye is at y = -10 and near is 1, so -9 lies exactly on the near plane and still counts
    // as seen. At -10 the distance is 0, which must be refused before the perspective divide.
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
