// The group drawing paths on a recording device: skinning, the path chosen per group and object,
// levels of detail and quadrants, texture animation, transparent primitives and sub-object
// visibility.
#include "engine/objects/group_paths.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/objects/mesh_drawing.h"
#include "engine/objects/transparent_primitive.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/vertex_layouts.h"
#include "tests/engine/objects/mesh_draw_fixture.h"
#include "tests/engine/render/frame_fixture.h"

namespace {

using namespace RZ;
using meshdraw::MeshOf;
using meshdraw::StripGroup;

// The bones only translate, each along its own axis, and the point is the origin, so the result is
// the weighted sum of the translations and shows which bones took part. Weights 0.5 and 0.25 on
// bones 0 and 1 give 0.5 x (1, 0, 0) + 0.25 x (0, 2, 0) = (0.5, 0.5, 0).
TEST(Skinning, WeightsPickTheirBonesAndStopAtTheFirstZero) {
  CMatrix43 bones[3];
  bones[0].SetTranslation(CVector3(1, 0, 0));
  bones[1].SetTranslation(CVector3(0, 2, 0));
  bones[2].SetTranslation(CVector3(0, 0, 4));
  const CVector3 p(0, 0, 0);
  struct Case {
    CSkinRecord skin;
    int k;
    CVector3 expected;
  };
  const Case cases[] = {
      // w1 = 0: b0 alone, its weight not applied, whatever the influence code.
      {{{0.5f, 0, 0, 0}, {0, 1, 2, 0}}, 3, {1, 0, 0}},
      // Two bones, weighted, not normalised.
      {{{0.5f, 0.25f, 0, 0}, {0, 1, 2, 0}}, 1, {0.5f, 0.5f, 0}},
      // k = 3 with a zero w2 ends at two bones (w3 is not read).
      {{{0.5f, 0.5f, 0, 1}, {0, 1, 2, 2}}, 3, {0.5f, 1, 0}},
      // Three bones.
      {{{0.5f, 0.25f, 0.25f, 0}, {0, 1, 2, 0}}, 2, {0.5f, 0.5f, 1}},
      // An index past the bone count takes bone 0.
      {{{1.0f, 0, 0, 0}, {9, 0, 0, 0}}, 0, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const CVector3 q = SkinPosition(p, c.skin, c.k, bones, 3);
    EXPECT_FLOAT_EQ(q.x, c.expected.x);
    EXPECT_FLOAT_EQ(q.y, c.expected.y);
    EXPECT_FLOAT_EQ(q.z, c.expected.z);
  }
  // A normal takes the bone's rotation but not its translation: the quarter turn carries x onto
  // the y axis, and the offset of 5 must not show up. The sign of y is left open, so the test does
  // not depend on the sense of rotation.
  CMatrix43 turn;
  turn.SetRotationZ(1.5707964f);
  turn.SetTranslation(CVector3(5, 5, 5));
  const CSkinRecord s{{1, 0, 0, 0}, {0, 0, 0, 0}};
  const CVector3 n = SkinNormal(CVector3(1, 0, 0), s, &turn, 1);
  EXPECT_NEAR(n.x, 0.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(n.y), 1.0f, 1e-6f);
  EXPECT_NEAR(n.z, 0.0f, 1e-6f);
}

// The expected values fit (|d| - 0.9) / 0.1, held at 0 from below, with d the dot product of the
// two unit vectors. d = -1 gives 1, d = 0.866 gives 0, and d = 0.95 gives 0.5.
TEST(Sheen, FacingGivesOneAndASlantBeyondCosNinetyHundredthsGivesZero) {
  const CVector3 forward(0, 1, 0);
  EXPECT_NEAR(SheenCoordinate(CVector3(0, -1, 0), forward), 1.0f, 1e-5f);
  EXPECT_EQ(SheenCoordinate(CVector3(0.5f, 0.8660254f, 0), forward), 0.0f);
  EXPECT_NEAR(SheenCoordinate(CVector3(0, 0.95f, 0.3122499f), forward), 0.5f, 1e-5f);
}

TEST(AnimatedCoords, RotationByZeroMirrorsFormatsZeroAndFourButNotSeven) {
  float u = 0, v = 0;
  AnimateCoords(0.25f, 0.1f, 0.0f, 0.0f, true, kVertexLitTex1, u, v);
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.9f);
  AnimateCoords(0.25f, 0.1f, 0.0f, 0.0f, true, kVertexLitTex2, u, v);
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.1f);
  // Without rotation the offsets are simply added, and the result is not wrapped back into 0..1:
  // 0.1 - 0.25 stays -0.15.
  AnimateCoords(0.25f, 0.1f, 0.5f, -0.25f, false, kVertexLitTex1, u, v);
  EXPECT_FLOAT_EQ(u, 0.75f);
  EXPECT_FLOAT_EQ(v, -0.15f);
}

// Hide numbers count from 1 and mask bits from 0, so number n is hidden by bit n - 1. The last
// argument tells whether the drawing is mirrored; a mirrored-only sub-mesh needs it to be true
// even when no hide bit is set.
TEST(SubMeshVisibility, HideNumberFourFollowsHideBitThree) {
  CSubMesh sub;
  sub.m_Hide = 4;
  EXPECT_TRUE(IsSubMeshShown(sub, 0, false));
  EXPECT_FALSE(IsSubMeshShown(sub, 1u << 3, false));
  EXPECT_TRUE(IsSubMeshShown(sub, 1u << 2, false));
  sub.m_Flags |= kSubMeshMirroredOnly;
  EXPECT_FALSE(IsSubMeshShown(sub, 0, false));
  EXPECT_TRUE(IsSubMeshShown(sub, 0, true));
}

// Prepares a two-bone pose, bone 0 at identity and bone 1 lifted by 1 in z, but does not install
// it: a test that needs the state calls SetMeshDrawState itself, and the others draw without one.
class GroupPaths : public qimtest::RecordingRendererTest {
 protected:
  void SetUp() override {
    qimtest::RecordingRendererTest::SetUp();
    // The path counters outlive a single test, so they are cleared here; the tests compare
    // absolute counts.
    RZ::testing::GroupPathCounts() = {};
    bones_[1].SetTranslation(CVector3(0, 0, 1));
    state_.bones = bones_;
    state_.boneCount = 2;
    state_.poseApplied = true;
  }
  void TearDown() override {
    // The installed state points into this fixture, so the pointer has to go before the fixture
    // does. Primitives still waiting are released before the base class tears down its side.
    SetMeshDrawState(nullptr);
    CPrimitiveTransparent::ReleasePending();
    qimtest::RecordingRendererTest::TearDown();
  }
  std::vector<qim::d3d9::RecordedCall> Draws() { return Calls(qim::d3d9::CallKind::kDrawIndexedPrimitive); }
  // The dynamic ring's vertices of the last draw (stride bytes each).
  template <class V>
  std::vector<V> LastDynamicVertices() {
    const auto d = Draws();
    if (d.empty()) return {};
    // In a recorded indexed draw, b is the base vertex and d the number of vertices, both scaled
    // here by the size of V. V must therefore be the layout the path wrote, as the bytes are
    // copied over without conversion.
    const auto bytes = Contents(GetDynamicVertexBuffer(), d.back().b * sizeof(V), d.back().d * sizeof(V));
    std::vector<V> out(bytes.size() / sizeof(V));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(V));
    return out;
  }

  CMatrix43 bones_[2];
  CMeshDrawState state_;
};

// A strip of 4 has 10 vertices and 8 triangles. The last vertex stands at z = 1 in the bind pose
// and follows bone 1, which gives 2. With poseApplied off, the same skinned mesh goes down the
// static path instead.
TEST_F(GroupPaths, APosedSkinnedGroupIsSkinnedOnTheCpuAndAFailedPoseDrawsTheBindPose) {
  TRef<CMeshRecord> mesh = MeshOf({StripGroup(4, 1.0f, true, 2.0f)});
  SetMeshDrawState(&state_);
  DrawMeshRecord(mesh.Get());
  EXPECT_EQ(RZ::testing::GroupPathCounts().skinned, 1);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].f, 8u);
  const std::vector<Vertex0> v = LastDynamicVertices<Vertex0>();
  ASSERT_EQ(v.size(), 10u);
  EXPECT_EQ(v[0].z, 0.0f);  // bone 0: identity
  EXPECT_EQ(v[9].z, 2.0f);  // bone 1 lifts by 1
  state_.poseApplied = false;
  DrawMeshRecord(mesh.Get());
  EXPECT_EQ(RZ::testing::GroupPathCounts().statics, 1);
}

// One group is skinned and the other is not, yet each switch claims both, hence the counts of 2.
// The outline switch is a flag of the mesh, the toon switch a flag of the object being drawn.
TEST_F(GroupPaths, OutlineAndToonSwitchesChooseTheirPaths) {
  TRef<CMeshRecord> mesh = MeshOf({StripGroup(2, 1.0f, true), StripGroup(2, 1.0f, false)});
  SetMeshDrawState(&state_);
  mesh->m_Flags |= kMeshOutlinePass;
  DrawMeshRecord(mesh.Get());
  EXPECT_EQ(RZ::testing::GroupPathCounts().outlines, 2);
  mesh->m_Flags &= ~kMeshOutlinePass;
  state_.objectFlags |= kDrawObjToon;
  DrawMeshRecord(mesh.Get());
  EXPECT_EQ(RZ::testing::GroupPathCounts().toon, 2);
  EXPECT_EQ(mesh->m_Materials[0].m_ShadingType, 6);
}

// The push distance is taken from the alpha byte of the outline colour times the outline scale.
// Alpha 0 gives no distance at all, but the shell is still drawn, in its colour.
TEST_F(GroupPaths, OutlineShellWithAlphaZeroLiesOnTheSurfaceAndThicknessPushesItOut) {
  TRef<CMeshRecord> mesh = MeshOf({StripGroup(2, 1.0f, false)});
  state_.outlineColor = 0x00FF0000u;
  state_.outlineScale = 10.0f;
  SetMeshDrawState(&state_);
  mesh->m_Flags |= kMeshOutlinePass;
  DrawMeshRecord(mesh.Get());
  std::vector<Vertex4> v = LastDynamicVertices<Vertex4>();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].y, 0.0f);
  EXPECT_EQ(v[0].color, 0x00FF0000u);
  state_.outlineColor = 0xFFFF0000u;
  DrawMeshRecord(mesh.Get());
  v = LastDynamicVertices<Vertex4>();
  ASSERT_EQ(v.size(), 6u);
  // Outward along the smooth normal (-y) by 255 x 10 x 0.00039215686 = 1.
  EXPECT_NEAR(v[0].y, -1.0f, 1e-5f);
  // A set thickness replaces the distance derived from alpha and is not added to it: the vertex
  // lands at -0.25 and not at -1.25, although alpha is still 255.
  state_.outlineThickness = 0.25f;
  DrawMeshRecord(mesh.Get());
  v = LastDynamicVertices<Vertex4>();
  EXPECT_NEAR(v[0].y, -0.25f, 1e-5f);
}

TEST_F(GroupPaths, LevelsOfDetailAndQuadrantsChooseTheTriangleList) {
  CMeshPart part = StripGroup(4, 1.0f, false);
  const uint16_t one[3] = {0, 1, 2};
  part.m_HasLod = true;
  part.m_Lod[0].m_Triangles = CMeshTriangleList::Get(6, -1, ShareKey::kNone, 1, one);
  CGroupDrawContext ctx;
  ctx.state = &state_;
  CGroupDrawInfo info;
  GetGroupDrawInfo(part, ctx, info);
  EXPECT_EQ(info.primitiveCount, 8);
  // Detail 0 is the full list of 8 triangles, and detail n reads m_Lod[n - 1], so level 1 finds
  // the single triangle stored above in entry 0.
  state_.objectFlags = 1u << kDrawObjDetailShift;
  GetGroupDrawInfo(part, ctx, info);
  EXPECT_EQ(info.primitiveCount, 1);
  // A level without a list draws nothing.
  state_.objectFlags = 2u << kDrawObjDetailShift;
  GetGroupDrawInfo(part, ctx, info);
  EXPECT_EQ(info.primitiveCount, 0);
  EXPECT_EQ(info.triangles, nullptr);
  // Quadrant lists at level 0.
  part.SortQuadrants(CVector3(2, 0, 0.5f), 2.0f);
  ASSERT_TRUE(part.HasQuadrantLists());
  // Quadrant numbers count from 1 as well, so 2 selects list 1. The plain assignment also puts the
  // detail level back to 0.
  state_.objectFlags = 2u << kDrawObjQuadrantShift;
  GetGroupDrawInfo(part, ctx, info);
  EXPECT_EQ(info.triangles, part.m_QuadrantLists[1].Get());
}

// An offset in u is enough to leave the static path, even with no draw state installed. It is
// added to each vertex without wrapping, so the far end of the strip goes from 1 to 1.5.
TEST_F(GroupPaths, ScrolledGroupsDrawMovedCoordinates) {
  CMeshPart part = StripGroup(2, 1.0f, false);
  part.m_UOffset = 0.5f;
  TRef<CMeshRecord> mesh = MeshOf({std::move(part)});
  DrawMeshRecord(mesh.Get());
  EXPECT_EQ(RZ::testing::GroupPathCounts().animated, 1);
  const std::vector<Vertex0> v = LastDynamicVertices<Vertex0>();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].u, 0.5f);
  EXPECT_FLOAT_EQ(v[5].u, 1.5f);
}

// A blend order sets the queue depth to 4 - order and displaces the object's own depth, so the 7
// set below appears in none of the three. Drawing the mesh only queues the groups; nothing reaches
// the device until the lists are rendered.
TEST_F(GroupPaths, SortedTransparentGroupsWaitInListFourAtTheirBlendOrderDepth) {
  std::vector<CMeshPart> groups;
  for (uint32_t order : {1u, 2u, 3u}) {
    groups.push_back(StripGroup(1, 1.0f, false, 1e9f, kPartSortedTransparent | (order << kPartBlendOrderShift)));
  }
  TRef<CMeshRecord> mesh = MeshOf(std::move(groups));
  state_.depth = 7.0f;
  SetMeshDrawState(&state_);
  DrawMeshRecord(mesh.Get());
  EXPECT_EQ(RZ::testing::GroupPathCounts().queuedTransparent, 3);
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(CPrimitiveTransparent::PendingCount(), 3);
  std::vector<float> depths;
  SortDrawList(4);
  ForEachSorted(
      4, [](CDrawable* d, void* c) { static_cast<std::vector<float>*>(c)->push_back(d->GetDepth()); }, &depths);
  // Far to near: order 1 (depth 3), order 2 (depth 2), order 3 (depth 1).
  EXPECT_EQ(depths, (std::vector<float>{3.0f, 2.0f, 1.0f}));
  // The mesh is held by each primitive; the draws come in list 4.
  SetMeshDrawState(nullptr);
  RenderDrawLists(0);
  EXPECT_EQ(Draws().size(), 3u);
  EXPECT_EQ(CPrimitiveTransparent::PendingCount(), 0);
}

// Releasing without rendering must also unlink the primitives from list 4; otherwise the list
// would still lead to entries that have been given up.
TEST_F(GroupPaths, PendingPrimitivesAreReleasedAtDeviceRelease) {
  TRef<CMeshRecord> mesh = MeshOf({StripGroup(1, 1.0f, false, 1e9f, kPartSortedTransparent)});
  DrawMeshRecord(mesh.Get());
  EXPECT_EQ(CPrimitiveTransparent::PendingCount(), 1);
  CPrimitiveTransparent::ReleasePending();
  EXPECT_EQ(CPrimitiveTransparent::PendingCount(), 0);
  EXPECT_FALSE(GetDrawList(4).head != nullptr);
}

}  // namespace
