// RZ::Object: construction, placement, parts, bounds, levels of detail, visibility and
// submission, drawing through the lists, links, hide bits and sub-object overrides.
#include "engine/objects/object.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/objects/list_node.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_projector.h"
#include "mesh_test_util.h"
#include "object_fixture.h"

namespace {

using objtest::MakeMesh;
using objtest::NewObject;
using objtest::ObjectPtr;
using RZ::Object;

// Tests under this fixture start with empty draw lists and an eye at (0, -10, 1) looking along +y,
// so an object near the origin is in view. TearDown compares the live object count with the one at
// the start, so a test must drop all references, including those held by links, before its body
// ends.
class ObjectBasics : public objtest::ObjectTest {};

// An exact comparison that relies on a default-constructed matrix being the identity; a nearly
// identical matrix fails it.
bool IsIdentity(const RZ::CMatrix43& m) { return m == RZ::CMatrix43(); }

// Which list an object sits in after Submit (-1: none).
int ListOf(const Object* o) {
  // The lists are walked from 0 upwards and the first hit wins. An object left over from an
  // earlier Submit could hide the new one, which is why the tests clear the lists between
  // submissions.
  for (int list = 0; list < RZ::kDrawListCount; ++list) {
    for (RZ::CDrawable* d = RZ::GetDrawList(list).head; d != nullptr; d = d->m_NextInList) {
      if (d == o) return list;
    }
  }
  return -1;
}

TEST_F(ObjectBasics, NewObjectHasItsConstructionValuesAndSubmitsNothing) {
  ObjectPtr o = NewObject();
  EXPECT_EQ(o->m_Flags, 0x1u);
  EXPECT_EQ(o->m_State, 0x1004u);
  EXPECT_TRUE(IsIdentity(o->World()));
  EXPECT_TRUE(IsIdentity(o->InverseWorld()));
  EXPECT_EQ(o->m_Scale, 1.0f);
  EXPECT_EQ(o->GetPartMesh(0), nullptr);
  EXPECT_EQ(o->m_SceneValue, -1);
  EXPECT_EQ(o->m_LastDrawnFrame, -1);
  // All 64 bits are set at construction.
  EXPECT_EQ(o->m_CarrierMask, ~uint64_t{0});
  // With no parts there is nothing to draw, so Submit puts the object in no list and takes no
  // reference; the count stays at the maker's 1.
  o->Submit(true);
  EXPECT_EQ(ListOf(o.get()), -1);
  EXPECT_EQ(o->RefCount(), 1);
}

TEST_F(ObjectBasics, SerialNumbersCountUpAndTheChainHoldsTheNewestFirst) {
  ObjectPtr a = NewObject();
  ObjectPtr b = NewObject();
  // Holds only while nothing else creates an object between the two lines above.
  EXPECT_EQ(b->m_Serial, a->m_Serial + 1);
  EXPECT_EQ(RZ::FirstObject(), b.get());
  EXPECT_EQ(b->m_NextObject, a.get());
}

TEST_F(ObjectBasics, PlacementRebuildsTheInverseAndFloorsAxisScales) {
  ObjectPtr o = NewObject();
  o->SetPositionScale(CVector3(1.0f, 2.0f, 3.0f), 0.5f, CVector3(0.0f, -2.0f, 2.5f));
  // The single scale becomes 2.5, the largest of the three axis scales given.
  EXPECT_FLOAT_EQ(o->m_Scale, 2.5f);
  EXPECT_FLOAT_EQ(o->m_Yaw, 0.5f);
  // The floored axes: x and y of 0.001 (turned by the yaw), z of 2.5.
  EXPECT_NEAR(VectorLength(o->World().Row(0)), 0.001f, 1e-7f);
  EXPECT_NEAR(VectorLength(o->World().Row(1)), 0.001f, 1e-7f);
  EXPECT_FLOAT_EQ(o->World().m[2][2], 2.5f);
  // An axis of length 0.001 puts values near 1000 into the inverse. In the translation row, terms
  // of about 1800 have to cancel to 0, so float rounding calls for the loose 2e-3 tolerance.
  RZ::CMatrix43 product = RZ::CMatrix43::Product(o->World(), o->InverseWorld());
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 2e-3f) << r << "," << c;
  }
  o->SetPosition(CVector3(4.0f, 0.0f, 0.0f), 1.0f, 2.0f);
  // Row 0 is the object's x axis in the world, so a yaw of 1 and a uniform scale of 2 give (2 cos
  // 1, 2 sin 1).
  EXPECT_FLOAT_EQ(o->World().m[0][0], 2.0f * std::cos(1.0f));
  EXPECT_FLOAT_EQ(o->World().m[0][1], 2.0f * std::sin(1.0f));
  CVector3 p(1.0f, 0.0f, 0.0f);
  // There and back: (1, 0, 0) goes to about (5.08, 1.68, 0) in the world, and the inverse must
  // bring it home.
  o->World().TransformPoint(p);
  o->InverseWorld().TransformPoint(p);
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  RZ::CMatrix43 m;
  m.SetRotationZ(0.75f);
  // A matrix set directly carries no separate yaw, so the object works it out from the rotation.
  o->SetMatrix(m);
  EXPECT_NEAR(o->m_Yaw, 0.75f, 1e-5f);
}

TEST_F(ObjectBasics, SetMeshTakesFlagsFromTheNameAndTheProperties) {
  auto set = MakeMesh("set_kitchen");
  auto list4 = MakeMesh("prop_glass");
  list4->m_Properties = "[isdrawinlist2notlist1]";
  auto plain = MakeMesh("chair");
  ObjectPtr o = NewObject();
  o->SetMesh(set.Get());
  EXPECT_TRUE(o->HasFlag(RZ::kObjSetOrFacade));
  EXPECT_FALSE(o->HasFlag(RZ::kObjDrawInList4));
  // Replacing the mesh works the flags out afresh: the set flag of the previous mesh must not
  // linger, and the property string brings in the list 4 flag.
  o->SetMesh(list4.Get());
  EXPECT_FALSE(o->HasFlag(RZ::kObjSetOrFacade));
  EXPECT_TRUE(o->HasFlag(RZ::kObjDrawInList4));
  EXPECT_EQ(o->PartCount(), 1);
  // List 4 wins over the shadow-casting list.
  o->SetCastsShadow(true);
  o->Submit(true);
  EXPECT_EQ(ListOf(o.get()), 4);
  // Without this, the old entry in list 4 would remain beside the next submission.
  RZ::ClearDrawLists();
  o->SetMesh(plain.Get());
  o->Submit(true);
  EXPECT_EQ(ListOf(o.get()), 1);
  RZ::ClearDrawLists();
  o->SetCastsShadow(false);
  o->Submit(true);
  EXPECT_EQ(ListOf(o.get()), 0);
  RZ::ClearDrawLists();
  // A null mesh is allowed and empties the object. The reference on the chair goes with its part,
  // leaving the one held by the local pointer.
  o->SetMesh(nullptr);
  EXPECT_EQ(o->PartCount(), 0);
  EXPECT_EQ(plain->GetRefCount(), 1);
}

TEST_F(ObjectBasics, LinkedMeshNamesBecomePartsInOrderAndTheBoundsCoverAllOnceLoaded) {
  auto body = MakeMesh("body", {0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 1.0f});
  auto hat = MakeMesh("hat", {0.0f, 0.0f, 2.5f}, {0.2f, 0.2f, 0.5f}, false);
  auto shoe = MakeMesh("shoe", {1.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.1f});
  // SetMesh finds linked meshes by name, so the hat and the shoe have to exist already. The same
  // two records are expected back as parts 1 and 2, after the body.
  body->m_LinkedNames.emplace_back("hat");
  body->m_LinkedNames.emplace_back("shoe");
  ObjectPtr o = NewObject();
  o->SetMesh(body.Get());
  ASSERT_EQ(o->PartCount(), 3);
  EXPECT_EQ(o->GetPartMesh(0), body.Get());
  EXPECT_EQ(o->GetPartMesh(1), hat.Get());
  EXPECT_EQ(o->GetPartMesh(2), shoe.Get());
  EXPECT_EQ(o->GetPartMesh(3), nullptr);
  EXPECT_FALSE(o->HasFlag(RZ::kObjBoundsValid)) << "the hat has not finished loading";
  // Loading finishes without the object being told; the next GetBounds notices and builds the box
  // then.
  hat->m_Flags |= RZ::kMeshLoaded;
  const RZ::CBoundingBox& box = o->GetBounds();
  EXPECT_TRUE(o->HasFlag(RZ::kObjBoundsValid));
  // In x the body spans -0.5 to 0.5 and the shoe 0.5 to 1.5, giving -0.5 to 1.5. In z the shoe
  // reaches down to -0.1 and the hat up to 2.5 + 0.5 = 3.
  EXPECT_FLOAT_EQ(box.Min().x, -0.5f);
  EXPECT_FLOAT_EQ(box.Max().x, 1.5f);
  EXPECT_NEAR(box.Min().z, -0.1f, 1e-6f);
  EXPECT_FLOAT_EQ(box.Max().z, 3.0f);
  EXPECT_EQ(o->GetLargestPartMesh(), body.Get());
  // Removing a part closes the gap, so the shoe moves from index 2 to 1. Indices kept from before
  // a removal no longer fit.
  o->RemovePart(hat.Get());
  EXPECT_EQ(o->PartCount(), 2);
  EXPECT_EQ(o->GetPartMesh(1), shoe.Get());
  EXPECT_EQ(hat->GetRefCount(), 1);
}

TEST_F(ObjectBasics, AddPartRefusesNullMeshesAndObjectsShowingAnotherObjectsParts) {
  auto mesh = MakeMesh("box");
  ObjectPtr owner = NewObject();
  ObjectPtr viewer = NewObject();
  EXPECT_EQ(owner->AddPart(nullptr, false), -1);
  const int id = owner->AddPart(mesh.Get(), true);
  EXPECT_GE(id, 0);
  // The same mesh may be added twice and makes two parts. Part ids count up by one and, unlike
  // indices, tell the two apart.
  EXPECT_EQ(owner->AddPart(mesh.Get(), false), id + 1);
  // The viewer now reads its parts from the owner and holds a reference on it. Adding is refused
  // with -1, since the parts are not its own, but GetPartMesh(1) reaches the owner's second part.
  viewer->SetPartsSource(owner.get());
  EXPECT_EQ(viewer->AddPart(mesh.Get(), false), -1);
  EXPECT_EQ(viewer->GetPartMesh(1), mesh.Get());
  EXPECT_EQ(owner->RefCount(), 2);
  viewer->SetPartsSource(nullptr);
  EXPECT_EQ(owner->RefCount(), 1);
}

TEST_F(ObjectBasics, HideBitsOutsideOneToSixteenAreIgnored) {
  ObjectPtr o = NewObject();
  // Valid numbers count from 1, so number n sets bit n - 1: 1 gives 0x0001 and 16 gives 0x8000,
  // together 0x8001. The three numbers here fall outside the word and must leave it untouched.
  o->SetHideBit(17, true);
  o->SetHideBit(0, true);
  o->SetHideBit(-3, true);
  EXPECT_EQ(o->m_HideWord, 0u);
  o->SetHideBit(1, true);
  o->SetHideBit(16, true);
  EXPECT_EQ(o->m_HideWord, 0x8001u);
  o->SetHideBit(1, false);
  EXPECT_EQ(o->m_HideWord, 0x8000u);
}

TEST(ObjectDetail, LevelsChangeAtTheSquaredDistancesOfTheRadius) {
  // Each pair of distances lies 0.01 either side of a threshold. For radius 1.1 the level changes
  // at 5, 12, 20 and 35; the first change comes at 1.75 for radius 0.1 and at 7.5 for radius 5.
  struct Case {
    float radius, distance;
    int level;
  } cases[] = {
      {1.1f, 4.99f, 0},  {1.1f, 5.01f, 1},  {1.1f, 11.99f, 1}, {1.1f, 12.01f, 2}, {1.1f, 19.99f, 2}, {1.1f, 20.01f, 3},
      {1.1f, 34.99f, 3}, {1.1f, 35.01f, 4}, {0.1f, 1.74f, 0},  {0.1f, 1.76f, 1},  {5.0f, 7.49f, 0},  {5.0f, 7.51f, 1},
  };
  for (const Case& c : cases) {
    // The function takes the squared distance, so the caller needs no square root; passing the
    // plain distance would pick too fine a level beyond 1 unit.
    EXPECT_EQ(RZ::DetailLevelFor(c.radius, 1.2217306f, 1.0f, c.distance * c.distance), c.level)
        << "radius " << c.radius << " distance " << c.distance;
  }
  // A narrower view (half the field of view) doubles every threshold, as does a scale of 2.
  EXPECT_EQ(RZ::DetailLevelFor(1.1f, 0.6108653f, 1.0f, 9.0f * 9.0f), 0);
  // With the normal view and scale, distance 9 lies between 5 and 12 and would be level 1.
  // Doubling moves the first threshold to 10, so it is level 0.
  EXPECT_EQ(RZ::DetailLevelFor(1.1f, 1.2217306f, 2.0f, 9.0f * 9.0f), 0);
}

TEST(ObjectDetail, ViewingQuadrantsFollowTheSignsOfTheTurnedEye) {
  // Points on the axes settle the ties: y = 0 with positive x belongs to quadrant 0, and x = 0
  // with positive y belongs to quadrant 1.
  EXPECT_EQ(RZ::ViewingQuadrant(1.0f, 0.0f), 0);
  EXPECT_EQ(RZ::ViewingQuadrant(0.0f, 1.0f), 1);
  EXPECT_EQ(RZ::ViewingQuadrant(-1.0f, -1.0f), 2);
  EXPECT_EQ(RZ::ViewingQuadrant(1.0f, -1.0f), 3);
}

TEST_F(ObjectBasics, SelectDetailLevelsWritesEachPartsLevelAndTheQuadrantOfSortedObjects) {
  auto mesh = MakeMesh("tree", {0.0f, 0.0f, 0.0f}, {0.635f, 0.635f, 0.635f});  // radius 1.1
  mesh->m_Flags |= RZ::kMeshQuadrantSorted;
  // The thresholds depend on the field of view, so it is set to the value the table above was
  // checked with.
  RZ::GetCamera().SetFov(1.2217306f);
  RZ::GetCamera().SetLookAt(CVector3(0.0f, -13.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f), 0.0f);
  ObjectPtr o = NewObject();
  o->SetMesh(mesh.Get());
  EXPECT_TRUE(o->HasFlag(RZ::kObjSortedParts));
  o->SelectDetailLevels();
  const auto* part = static_cast<const RZ::CObjectPart*>(o->FirstPartNode()->item);
  // The eye is 13 away, between the thresholds 12 and 20 of radius 1.1, hence level 2.
  EXPECT_EQ(part->DetailLevel(), 2);
  // The eye at (0, -13) turned by a quarter of pi lies at x > 0, y < 0.
  EXPECT_EQ((o->m_Flags & RZ::kObjQuadrantMask) >> RZ::kObjQuadrantShift, 3u);
  // With the flag set, the level is written back to 0 and does not stay at the 2 chosen before.
  o->SetFlag(RZ::kObjNoDetailLevels, true);
  o->SelectDetailLevels();
  EXPECT_EQ(part->DetailLevel(), 0);
}

TEST_F(ObjectBasics, VisibilityDropsSpheresBehindTheNearPlaneAndKeepsThoseHoldingTheEye) {
  auto mesh = MakeMesh("ball", {0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f});
  ObjectPtr o = NewObject();
  o->SetMesh(mesh.Get());
  RZ::CCamera& camera = RZ::GetCamera();
  camera.SetLookAt(CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f), 0.0f);
  // Half the diagonal of the unit box, about 0.866. Placing the centre r + 1 behind the eye leaves
  // the whole sphere at least 1 unit behind it.
  const float r = o->GetBounds().m_Radius;
  o->SetPosition(CVector3(0.0f, 5.0f, 0.0f), 0.0f, 1.0f);
  EXPECT_TRUE(RZ::IsObjectVisible(o->GetBounds(), o.get()));
  o->SetPosition(CVector3(0.0f, -(r + 1.0f), 0.0f), 0.0f, 1.0f);
  EXPECT_FALSE(RZ::IsObjectVisible(o->GetBounds(), o.get())) << "behind the eye";
  // A sphere round the eye that reaches past the near plane is visible whatever its side planes
  // say (its centre lies behind the eye).
  o->SetPosition(CVector3(0.0f, -1.0f, 0.0f), 0.0f, 3.0f);
  // The scale counts: the radius grows from 0.866 to about 2.6, which reaches past an eye 1 unit
  // away. Unscaled, the sphere would end behind it.
  EXPECT_TRUE(RZ::IsObjectVisible(o->GetBounds(), o.get())) << "the sphere holds the eye";
  o->SetPosition(CVector3(40.0f, 5.0f, 0.0f), 0.0f, 1.0f);
  EXPECT_FALSE(RZ::IsObjectVisible(o->GetBounds(), o.get())) << "far off to the right";
  o->SetPosition(CVector3(0.0f, 5.0f, 40.0f), 0.0f, 1.0f);
  EXPECT_FALSE(RZ::IsObjectVisible(o->GetBounds(), o.get())) << "far above";
  // A pass once: the flag lets the next Submit through and is cleared by it.
  o->SetFlag(RZ::kObjPassNextVisibility, true);
  // The object still stands at (0, 5, 40), out of view, so only the flag can have put it in list
  // 0. The second Submit below, with the flag used up, is refused.
  o->Submit(true);
  EXPECT_EQ(ListOf(o.get()), 0);
  EXPECT_FALSE(o->HasFlag(RZ::kObjPassNextVisibility));
  RZ::ClearDrawLists();
  o->Submit(true);
  EXPECT_EQ(ListOf(o.get()), -1);
}

TEST_F(ObjectBasics, AnObjectOutOfViewIsSubmittedWhenTheObjectLinkedToItIsInView) {
  auto mesh = MakeMesh("cup");
  ObjectPtr carrier = NewObject();
  ObjectPtr carried = NewObject();
  carrier->SetMesh(mesh.Get());
  carried->SetMesh(mesh.Get());
  carrier->SetPosition(CVector3(0.0f, 0.0f, 1.0f), 0.0f, 1.0f);
  carried->SetPosition(CVector3(0.0f, -30.0f, 1.0f), 0.0f, 1.0f);  // behind the camera
  carried->Submit(true);
  EXPECT_EQ(ListOf(carried.get()), -1);
  // The direction matters: the carrier is the source and the carried object the target. Seen
  // through its incoming link, the carrier in view is enough to let the carried one through.
  RZ::LinkObjects(carrier.get(), carried.get(), nullptr);
  carried->Submit(true);
  EXPECT_EQ(ListOf(carried.get()), 0);
  RZ::ClearDrawLists();
  // With both ends behind the camera, the link alone lets nothing through.
  carrier->SetPosition(CVector3(0.0f, -30.0f, 1.0f), 0.0f, 1.0f);
  carried->Submit(true);
  EXPECT_EQ(ListOf(carried.get()), -1);
  // A link holds a reference on both ends, so leaving it would keep both objects alive past their
  // pointers and fail the count in TearDown.
  RZ::UnlinkObjects(carrier.get(), carried.get(), nullptr);
}

TEST_F(ObjectBasics, LinksAreMadeOncePerPairAndRemovedOnlyUnderTheirTag) {
  // Made-up addresses that serve only as tags to compare; no scene stands behind them.
  auto* tagA = reinterpret_cast<RZ::CScene*>(0x10);
  auto* tagB = reinterpret_cast<RZ::CScene*>(0x20);
  ObjectPtr a = NewObject();
  // Held by a plain pointer, so that the result of its last Release can be checked at the end.
  Object* b = Object::Create();
  // A new link returns the outgoing side, whose object is the target b; a repeated one returns the
  // incoming side kept by b.
  RZ::CObjectLink* out = RZ::LinkObjects(a.get(), b, tagA);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->object, b);
  EXPECT_EQ(RZ::LinkObjects(a.get(), b, tagA), b->m_Incoming) << "the duplicate returns the incoming link";
  // Each end holds one reference for the link besides its maker's, and the duplicate call has
  // added none.
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_EQ(b->RefCount(), 2);
  // The pair matches but the tag does not, so the link stays.
  RZ::UnlinkObjects(a.get(), b, tagB);
  EXPECT_NE(b->m_Incoming, nullptr);
  EXPECT_EQ(RZ::LinkObjects(nullptr, b, tagA), nullptr);
  // Removing by tag, then the last release destroys b, and a keeps no link to it.
  RZ::UnlinkObjectsByTag(b, tagA);
  EXPECT_EQ(a->m_Outgoing, nullptr);
  EXPECT_EQ(b->m_Incoming, nullptr);
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(b->Release(), 0);
}

TEST_F(ObjectBasics, UnlinkByTagRemovesBothDirectionsAndLeavesOtherTags) {
  auto* scene = reinterpret_cast<RZ::CScene*>(0x30);
  ObjectPtr main = NewObject();
  ObjectPtr x = NewObject();
  ObjectPtr y = NewObject();
  RZ::LinkObjects(x.get(), main.get(), scene);
  RZ::LinkObjects(main.get(), y.get(), scene);
  RZ::LinkObjects(main.get(), x.get(), nullptr);
  // Of the three links, x to main and main to y carry the scene tag and go, one incoming and one
  // outgoing. Only main to x under the null tag is left.
  RZ::UnlinkObjectsByTag(main.get(), scene);
  EXPECT_EQ(main->m_Incoming, nullptr);
  ASSERT_NE(main->m_Outgoing, nullptr);
  EXPECT_EQ(main->m_Outgoing->object, x.get());
  EXPECT_EQ(main->m_Outgoing->next, nullptr);
  EXPECT_EQ(y->RefCount(), 1);
  // Null is a tag like the others and has to be given to remove a link made under it.
  RZ::UnlinkObjects(main.get(), x.get(), nullptr);
  EXPECT_EQ(x->RefCount(), 1);
  EXPECT_EQ(main->RefCount(), 1);
}

TEST_F(ObjectBasics, CopyObjectLinksReplacesTheDestinationsOutgoingLinks) {
  auto* tag = reinterpret_cast<RZ::CScene*>(0x40);
  ObjectPtr src = NewObject();
  ObjectPtr dst = NewObject();
  ObjectPtr t1 = NewObject();
  ObjectPtr t2 = NewObject();
  ObjectPtr in = NewObject();
  RZ::LinkObjects(dst.get(), t2.get(), nullptr);
  RZ::LinkObjects(src.get(), t1.get(), tag);
  RZ::LinkObjects(in.get(), src.get(), tag);
  // The old link from dst to t2 is dropped, then both directions of src are repeated under their
  // own tags: dst to t1, and in to dst.
  RZ::CopyObjectLinks(src.get(), dst.get());
  ASSERT_NE(dst->m_Outgoing, nullptr);
  EXPECT_EQ(dst->m_Outgoing->object, t1.get());
  EXPECT_EQ(dst->m_Outgoing->tag, tag);
  EXPECT_EQ(dst->m_Outgoing->next, nullptr);
  ASSERT_NE(dst->m_Incoming, nullptr);
  EXPECT_EQ(dst->m_Incoming->object, in.get());
  EXPECT_EQ(t2->m_Incoming, nullptr);
  // Four tagged links exist by now: src to t1, in to src, dst to t1 and in to dst. Each has an end
  // among these three objects, so t1 needs no call of its own.
  for (Object* o : {src.get(), dst.get(), in.get()}) RZ::UnlinkObjectsByTag(o, tag);
  EXPECT_EQ(t1->RefCount(), 1);
  EXPECT_EQ(in->RefCount(), 1);
}

TEST_F(ObjectBasics, SubObjectOverridesKeepRealMatricesAndMarkIdentities) {
  ObjectPtr o = NewObject();
  RZ::CMatrix43 identity;
  RZ::CMatrix43 out;
  // The arguments are the matrix, the sub-object's index and the number of sub-objects, which
  // sizes the table.
  o->SetPartMatrixOverride(&identity, 1, 3);
  EXPECT_EQ(o->m_Overrides, nullptr) << "an identity needs no table";
  RZ::CMatrix43 moved = RZ::SetTranslationMatrix(CVector3(1.0f, 0.0f, 0.0f));
  o->SetPartMatrixOverride(&moved, 2, 3);
  ASSERT_NE(o->m_Overrides, nullptr);
  EXPECT_TRUE(o->GetPartMatrixOverride(2, out));
  EXPECT_EQ(out.m[3][0], 1.0f);
  EXPECT_FALSE(o->GetPartMatrixOverride(0, out)) << "never set";
  RZ::CMatrix43 almost = identity;
  // An offset of 0.001 is close enough to count as identity: the entry is only marked, and reading
  // it reports no override.
  almost.m[3][0] = 0.001f;
  o->SetPartMatrixOverride(&almost, 0, 3);
  EXPECT_EQ(o->m_Overrides->flags[0], 1) << "within the identity tolerance";
  EXPECT_FALSE(o->GetPartMatrixOverride(0, out));
  // Index 3 is one past the end of a table of 3, so nothing is stored. The null matrix on the next
  // line must be accepted as well.
  o->SetPartMatrixOverride(&moved, 3, 3);
  o->SetPartMatrixOverride(nullptr, 0, 3);
  EXPECT_FALSE(o->GetPartMatrixOverride(3, out));
  // Asking for 5 entries replaces the table of 3, and the override of sub-object 2 is lost with
  // it; callers have to set their overrides again after the count changes.
  o->SetPartMatrixOverride(&moved, 0, 5);
  EXPECT_EQ(o->m_Overrides->count, 5);
  EXPECT_FALSE(o->GetPartMatrixOverride(2, out)) << "a new count starts a new table";
}

TEST_F(ObjectBasics, DrawingThroughTheListsDrawsEveryPartOnceAndOutlinedOnesInTwoPasses) {
  auto a = MakeMesh("a");
  auto b = MakeMesh("b");
  ObjectPtr plain = NewObject();
  plain->SetMesh(a.Get());
  plain->AddPart(b.Get(), false);
  plain->Submit(true);
  // Draws what was submitted and gives back the list's references, so the object's count is 1
  // again afterwards.
  RZ::RenderDrawLists(0);
  EXPECT_EQ(RZ::testing::MeshDrawCounts().draws, 2);
  EXPECT_EQ(RZ::testing::MeshDrawCounts().outlineDraws, 0);
  EXPECT_EQ(plain->RefCount(), 1);

  RZ::testing::MeshDrawCounts() = {};
  ObjectPtr outlined = NewObject();
  outlined->SetMesh(a.Get());
  outlined->SetOutlined(true);
  outlined->SetCastsShadow(true);
  struct Seen {
    int inList1 = 0;
    int inList2 = 0;
  } seen;
  // A lambda without captures converts to a plain function pointer, so the counters travel through
  // the context argument. They live in this test body and must outlast the draws observed.
  RZ::testing::SetMeshDrawObserver(
      [](RZ::CMeshRecord*, void* c) {
        auto* s = static_cast<Seen*>(c);
        if (RZ::CurrentDrawList() == 1) ++s->inList1;
        if (RZ::CurrentDrawList() == 2) ++s->inList2;
      },
      &seen);
  outlined->Submit(true);
  RZ::RenderDrawLists(0);
  EXPECT_EQ(seen.inList1, 0) << "list 1 only casts the shadow of an outlined object";
  EXPECT_EQ(seen.inList2, 2) << "the outline pass and the normal pass";
  // Two draws reach list 2, but only the first of the pair counts as an outline draw.
  EXPECT_EQ(RZ::testing::MeshDrawCounts().outlineDraws, 1);
  EXPECT_EQ(outlined->RefCount(), 1);
  // The flag sits on the mesh, which other objects share; left set, it would turn their next draw
  // into an outline pass.
  EXPECT_EQ(a->m_Flags & RZ::kMeshOutlinePass, 0u);
}

TEST_F(ObjectBasics, HiddenObjectsDrawNothingAndShadowReceiversJoinListThree) {
  auto mesh = MakeMesh("floor");
  ObjectPtr o = NewObject();
  o->SetMesh(mesh.Get());
  o->SetFlag(RZ::kObjHidden, true);
  o->Submit(true);
  RZ::RenderDrawLists(0);
  EXPECT_EQ(RZ::testing::MeshDrawCounts().draws, 0);
  o->SetFlag(RZ::kObjHidden, false);
  o->SetFlag(RZ::kObjShadowReceiver, true);
  o->Submit(true);
  RZ::RenderDrawLists(0);
  EXPECT_EQ(RZ::testing::MeshDrawCounts().draws, 1);
  // The receiver pass has its own counter, so the normal draw above still counts as 1.
  EXPECT_EQ(RZ::testing::MeshDrawCounts().receiverDraws, 1);
  EXPECT_EQ(o->RefCount(), 1);
}

TEST_F(ObjectBasics, ObjectsDestroyedWhileListedLeaveTheListsAndMeshesGoWithTheirLastUser) {
  auto mesh = MakeMesh("vase");
  Object* o = Object::Create();
  o->SetMesh(mesh.Get());
  o->Submit(true);
  EXPECT_EQ(o->RefCount(), 2);
  o->Release();  // the list keeps it for the frame
  // The mesh is held by the local pointer and by the part of the object, which is still alive in
  // the list.
  EXPECT_EQ(mesh->GetRefCount(), 2);
  // Rendering drops the last reference and destroys the object, so o must not be touched after
  // this line. Its part lets go of the mesh.
  RZ::RenderDrawLists(0);
  EXPECT_EQ(mesh->GetRefCount(), 1);
}

TEST_F(ObjectBasics, AProjectorIsHeldOnlyByObjectsThatProjectATexture) {
  RZ::CTextureProjector* projector = RZ::CTextureProjector::Create();
  ObjectPtr o = NewObject();
  o->SetProjector(projector);
  EXPECT_EQ(projector->m_RefCount, 1) << "without flag 0x8 nothing is held";
  o->SetFlag(RZ::kObjProjectedTexture, true);
  o->SetProjector(projector);
  // Setting the projector already held must not count twice: the maker's reference and the
  // object's make 2.
  o->SetProjector(projector);
  EXPECT_EQ(projector->m_RefCount, 2);
  o->SetProjector(nullptr);
  EXPECT_EQ(projector->m_RefCount, 1);
  // Held again so that the destruction of the object has something to give back.
  o->SetProjector(projector);
  o.reset();
  EXPECT_EQ(projector->m_RefCount, 1) << "the object let go when it went";
  projector->Release();
}

TEST_F(ObjectBasics, PartTextureOverridesAreSwappedInOnlyWhileTheObjectDraws) {
  qimtest::MshFileDesc desc = qimtest::MshQuad();
  desc.textures = {"wood.dds", "metal.dds"};
  RZ::TRef<RZ::CMeshRecord> mesh = meshtest::BuildMesh("crate", desc);
  ASSERT_EQ(mesh->TextureCount(), 2);
  RZ::CTextureRecord* own0 = mesh->Texture(0);
  RZ::CTextureRecord* own1 = mesh->Texture(1);
  RZ::CTextureRecord* paint = RZ::GetTexture("paint.dds");
  ASSERT_NE(paint, nullptr);
  // Counts are compared with this starting value, since the texture comes from a shared cache.
  const int32_t paintRefs = paint->m_RefCount;
  ObjectPtr painted = NewObject();
  const int id = painted->AddPart(mesh.Get(), false);
  // Of the three calls, this one alone names an existing slot and part, so the texture gains a
  // single reference.
  painted->SetPartTexture(1, paint, id);
  painted->SetPartTexture(5, paint, id);       // no such slot
  painted->SetPartTexture(0, paint, id + 99);  // no such part
  EXPECT_EQ(paint->m_RefCount, paintRefs + 1);
  ObjectPtr plain = NewObject();
  plain->AddPart(mesh.Get(), false);

  struct Seen {
    RZ::CTextureRecord* slot0 = nullptr;
    RZ::CTextureRecord* slot1 = nullptr;
  } seen;
  RZ::testing::SetMeshDrawObserver(
      [](RZ::CMeshRecord* m, void* c) {
        auto* s = static_cast<Seen*>(c);
        s->slot0 = m->Texture(0);
        s->slot1 = m->Texture(1);
      },
      &seen);
  // Submit(false) draws at once without going through the lists, so the observer has already run
  // when the next line reads its record.
  painted->Submit(false);
  EXPECT_EQ(seen.slot0, own0);
  EXPECT_EQ(seen.slot1, paint) << "the override is in while the painted object draws";
  EXPECT_EQ(mesh->Texture(1), own1) << "and out again after";
  // The plain object shares the mesh, so an override left in place would show up here in slot 1.
  plain->Submit(false);
  EXPECT_EQ(seen.slot1, own1) << "another object of the mesh draws the mesh's own";
  RZ::testing::SetMeshDrawObserver(nullptr, nullptr);
  painted.reset();
  EXPECT_EQ(paint->m_RefCount, paintRefs);
  RZ::ReleaseTexture(paint);
}

TEST(ListNodes, NodesComeFromBlocksOf64AndFreedNodesAreReused) {
  const int blocksBefore = RZ::testing::ListNodeBlockCount();
  const int usedBefore = RZ::testing::ListNodesInUse();
  std::vector<RZ::CListNode*> nodes;
  // One node more than a block of 64 holds, so a single block cannot serve them all.
  for (int i = 0; i < 65; ++i) nodes.push_back(RZ::AllocListNode());
  EXPECT_GE(RZ::testing::ListNodeBlockCount(), blocksBefore + 1);
  EXPECT_EQ(RZ::testing::ListNodesInUse(), usedBefore + 65);
  // The 65th node opened a new block at the head of the chain: a node freed there comes back
  // before the free nodes of any older block.
  RZ::CListNode* last = nodes.back();
  RZ::FreeListNode(nodes[2]);
  RZ::FreeListNode(last);
  EXPECT_EQ(RZ::AllocListNode(), last) << "the lowest free node of the first block with one";
  // Puts a live node back in the freed place, so the loop below frees each node exactly once.
  nodes[2] = RZ::AllocListNode();
  for (RZ::CListNode* n : nodes) RZ::FreeListNode(n);
  EXPECT_EQ(RZ::testing::ListNodesInUse(), usedBefore);
  const int blocks = RZ::testing::ListNodeBlockCount();
  // Freed nodes stay with their blocks, so taking 65 again needs no new one.
  for (int i = 0; i < 65; ++i) nodes[static_cast<size_t>(i)] = RZ::AllocListNode();
  EXPECT_EQ(RZ::testing::ListNodeBlockCount(), blocks) << "blocks are kept and reused";
  for (RZ::CListNode* n : nodes) RZ::FreeListNode(n);
}

}  // namespace

namespace {

TEST_F(ObjectBasics, EngineStopKeepsTheNodesOfObjectsNobodyReleased) {
  auto mesh = MakeMesh("ring");
  // Two objects linked both ways hold each other: neither goes by a release of its maker.
  Object* a = Object::Create();
  Object* b = Object::Create();
  a->SetMesh(mesh.Get());
  b->SetMesh(mesh.Get());
  // Each link adds a reference to both ends, so with the two links and its maker each object
  // stands at 3.
  RZ::LinkObjects(a, b, nullptr);
  RZ::LinkObjects(b, a, nullptr);
  // Each object keeps its one part in a list node, so at least 2 nodes are in use and their memory
  // has to survive the call.
  EXPECT_GE(RZ::FreeListNodePool(), 2);
  // Their nodes stay valid: taking the links back releases them cleanly.
  RZ::UnlinkObjectsByTag(a, nullptr);
  // One call for a removed both links, its outgoing and its incoming one. Each object is back to
  // its maker's reference, and these releases destroy them and return their nodes.
  a->Release();
  b->Release();
  // With no node in use any more, the pool can give up its last block.
  EXPECT_EQ(RZ::FreeListNodePool(), 0);
  EXPECT_EQ(RZ::testing::ListNodeBlockCount(), 0);
}

}  // namespace
