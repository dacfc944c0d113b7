// Picking: the box collision, near-plane clipping and the pointer test through the camera.
#include "engine/objects/mesh_pick.h"

#include <gtest/gtest.h>

#include "engine/objects/mesh_blocks.h"
#include "engine/objects/mesh_record.h"
#include "engine/render/camera.h"

namespace {

using namespace RZ;

// Tests picking from its smallest step upwards: cutting a triangle at the near distance, testing a
// point against a projected triangle, building a box of triangles from bounds, and then the whole
// pointer test. The last stage needs a camera, so the Pick fixture sets up the global one, and its
// tests project a known world point to get the pointer position. Clipping has to come before
// projection, since a corner behind the camera has no usable screen position.
TEST(NearClip, ZeroOneTwoAndThreeCornersBehind) {
  struct Case {
    CVector3 a, b, c;
    size_t points;
  };
  // With the near distance at 1, one corner behind leaves a four-sided shape, which is returned as
  // two triangles, hence 6 points. Two behind leave one smaller triangle and three leave nothing.
  const Case cases[] = {
      {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, 3},
      {{0, 0, 0}, {1, 0, 2}, {0, 1, 2}, 6},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 2}, 3},
      {{0, 0, 0}, {1, 0, 0.5f}, {0, 1, 0.9f}, 0},
  };
  for (const Case& k : cases) {
    std::vector<CVector3> out;
    ClipTriangleToNear(k.a, k.b, k.c, 1.0f, out);
    ASSERT_EQ(out.size(), k.points);
    for (const CVector3& p : out) EXPECT_GE(p.z, 1.0f - 1e-6f);
  }
  // The new corner of one behind lies on its edge at the near distance.
  std::vector<CVector3> out;
  // The edge from z = 0 to z = 2 crosses z = 1 halfway, which puts the new corner at (1, 0, 1).
  ClipTriangleToNear({0, 0, 0}, {2, 0, 2}, {0, 2, 2}, 1.0f, out);
  EXPECT_FLOAT_EQ(out[0].x, 1.0f);
  EXPECT_FLOAT_EQ(out[0].z, 1.0f);
}

TEST(ScreenTriangle, InsideWithEitherWindingOutsideBeside) {
  const float a[2] = {0, 0}, b[2] = {10, 0}, c[2] = {0, 10};
  EXPECT_TRUE(PointInScreenTriangle(2, 2, a, b, c));
  EXPECT_TRUE(PointInScreenTriangle(2, 2, a, c, b));
  // The sloping side is the line x + y = 10, and 8 + 8 lies beyond it.
  EXPECT_FALSE(PointInScreenTriangle(8, 8, a, b, c));
  EXPECT_FALSE(PointInScreenTriangle(-1, 2, a, c, b));
}

TEST(BoxCollision, CornersAndTwelveTriangles) {
  CBoundingBox box;
  box.SetMinMax(CVector3(-1, -2, -3), CVector3(1, 2, 3));
  const auto block = BuildBoxCollision(box);
  ASSERT_EQ(block->PointCount(), 8);
  ASSERT_EQ(block->TriangleCount(), 12);
  EXPECT_EQ(block->m_Points[0].x, -1.0f);
  EXPECT_EQ(block->m_Points[7].z, 3.0f);
  // The bits of the point number choose minimum or maximum for x, y and z. In 5 the middle bit is
  // clear, so y is the minimum.
  EXPECT_EQ(block->m_Points[5].y, -2.0f);
}

class Pick : public ::testing::Test {
 protected:
  // The camera stands at y = -10 and looks along +y at height 1. It is a global object, so
  // TearDown has to put its defaults back for other tests.
  void SetUp() override {
    CCamera& c = GetCamera();
    c.SetViewport(800, 600, 0, 0, true);
    c.SetLookAt(CVector3(0, -10, 1), CVector3(0, 0, 1), 0.0f);
    c.SetWorldMatrix(CMatrix43(), false);
  }
  void TearDown() override { GetCamera().SetDefaults(); }
};

TEST_F(Pick, TheBoxUnderThePointerIsHitAndBesideItIsNot) {
  TRef<CMeshRecord> mesh = CMeshRecord::Create("pick_box");
  mesh->m_Bounds.SetMinMax(CVector3(-0.5f, -0.5f, 0), CVector3(0.5f, 0.5f, 2));
  CCamera& c = GetCamera();
  CVector2 centre;
  ASSERT_TRUE(c.WorldToScreen(CVector3(0, 0, 1), centre));
  c.m_Pointer = centre;
  float distance = 0.0f;
  EXPECT_TRUE(PickMesh(*mesh, CMatrix43(), &distance));
  // The record started without collision geometry, so the first pick built it from the bounds.
  ASSERT_NE(mesh->m_Collision, nullptr);
  const CGeometryBlock* built = mesh->m_Collision.get();
  // A hit on the box reports a huge value, not a measured distance.
  EXPECT_GT(distance, 1e30f);
  CVector2 beside;
  // This point is level with the front face but half a unit outside its edge at x = 0.5.
  ASSERT_TRUE(c.WorldToScreen(CVector3(1.0f, -0.5f, 1), beside));
  c.m_Pointer = beside;
  EXPECT_FALSE(PickMesh(*mesh, CMatrix43(), nullptr));
  EXPECT_EQ(mesh->m_Collision.get(), built);  // built once
  // Moved by the world matrix, the box is found where it now stands.
  CMatrix43 moved;
  // The box now spans x = 1 to 2. Its left side recedes from 1 / 9.5 to 1 / 10.5 of the view
  // depth, so it covers the unchanged pointer.
  moved.SetTranslation(CVector3(1.5f, 0, 0));
  EXPECT_TRUE(PickMesh(*mesh, moved, nullptr));
}

TEST_F(Pick, ATriangleBehindTheCameraIsNeverHit) {
  // The three corners are 10 units behind the camera. Projected without clipping they could turn
  // up mirrored on the screen, so a grid of 48 pointer positions is tried.
  const CVector3 points[3] = {{-5, -20, -5}, {5, -20, -5}, {0, -20, 5}};
  const uint16_t tri[3] = {0, 1, 2};
  const CCamera& c = GetCamera();
  for (float x = 0; x < 800; x += 100) {
    for (float y = 0; y < 600; y += 100) EXPECT_FALSE(PickTriangles(points, 3, tri, 1, CMatrix43(), c, x, y));
  }
  // A triangle reaching from behind the camera to in front is hit where it is in view.
  const CVector3 through[3] = {{-5, -20, 0}, {5, 0, 0}, {-5, 0, 3}};
  CVector2 s;
  ASSERT_TRUE(c.WorldToScreen(CVector3(-3, -1, 1), s));
  EXPECT_TRUE(PickTriangles(through, 3, tri, 1, CMatrix43(), c, s.x, s.y));
}

}  // namespace
