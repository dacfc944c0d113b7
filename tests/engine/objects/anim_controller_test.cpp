// CAnimController: playing, cross-fades, layers over complementary bone masks, time wrapping,
// random parts, tracked points, the pose-slice limit and the animated-object list.
#include "engine/objects/anim_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/objects/anim_sample.h"
#include "engine/objects/anim_variant_set.h"
#include "engine/objects/animation_cache.h"
#include "engine/render/device.h"
#include "object_fixture.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

using objtest::AnimationPtr;
using objtest::MakeSkinnedMesh;
using objtest::NewObject;
using objtest::ObjectPtr;

// Matches the bone count of the shared hero mesh and the track count of most clips, because a
// controller drops an animation whose track count differs from its skeleton's.
constexpr int kBones = 30;

// Gives each test one 30-bone mesh and helpers that compare poses matrix by matrix. Tests mostly
// build a second, plain object to get the expected pose, so they check the controller against
// itself in a simpler state and not against stored numbers.
class ControllerTest : public objtest::ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    m_Mesh = MakeSkinnedMesh("hero", kBones, 3001);
  }
  ObjectPtr Character() {
    ObjectPtr o = NewObject();
    o->SetMesh(m_Mesh.Get());
    return o;
  }
  // The pose of a controller, as a copy of its 30 skinning matrices.
  static std::vector<RZ::CMatrix43> PoseOf(RZ::CAnimController* c) {
    // The buffer must hold a full slice of kPoseMatrixCount matrices, even though just the first
    // 30 are compared. The check is an EXPECT because gtest's ASSERT macros need a function that
    // returns void.
    std::vector<RZ::CMatrix43> out(RZ::kPoseMatrixCount);
    EXPECT_TRUE(c->Pose(out.data()));
    out.resize(kBones);
    return out;
  }
  // Compares one bone's whole 4x3 matrix and names the bone, row and column on a mismatch, so a
  // failure shows whether rotation or translation (row 3) is off.
  static void ExpectNear(const std::vector<RZ::CMatrix43>& a, const std::vector<RZ::CMatrix43>& b, int bone,
                         float tolerance = 2e-5f) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(a[static_cast<size_t>(bone)].m[r][c], b[static_cast<size_t>(bone)].m[r][c], tolerance)
            << "bone " << bone << " [" << r << "][" << c << "]";
      }
    }
  }
  // Returns a bool instead of recording failures itself, so the layer test can attach its own
  // message about which source the bone should have come from.
  static bool Same(const RZ::CMatrix43& a, const RZ::CMatrix43& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) {
        if (std::fabs(a.m[r][c] - b.m[r][c]) > tolerance) return false;
      }
    }
    return true;
  }
  // Keeps the mesh alive for the whole test; SetMesh is given the bare pointer.
  RZ::TRef<RZ::CMeshRecord> m_Mesh;
};

TEST_F(ControllerTest, PlayingTheCurrentAnimationAgainChangesNothing) {
  AnimationPtr walk = objtest::SyntheticAnimation(kBones, 20, 1);
  ObjectPtr o = Character();
  RZ::CAnimController* c = o->GetAnimController();
  EXPECT_TRUE(c->Play(walk.get()));
  c->SetTime(700);
  // A second Play of the current clip returns false and leaves the time at 700. Code may therefore
  // call Play each frame without restarting the clip.
  EXPECT_FALSE(c->Play(walk.get()));
  EXPECT_EQ(c->Time(), 700);
  // The two references are the test's own pointer and the controller's. Playing null gives the
  // controller's back, which leaves 1.
  EXPECT_EQ(walk->GetRefCount(), 2);
  EXPECT_TRUE(c->Play(nullptr));
  EXPECT_EQ(walk->GetRefCount(), 1);
}

TEST_F(ControllerTest, AnAnimationOfAnotherTrackCountThanTheSkeletonIsDropped) {
  AnimationPtr small = objtest::SyntheticAnimation(29, 10, 2);
  ObjectPtr o = Character();
  RZ::CAnimController* c = o->GetAnimController();
  // Play still returns true here, since it reports a change and not that the clip was kept. With
  // 29 tracks against 30 bones the controller ends up holding nothing, takes no reference, and
  // Pose then has nothing to write.
  EXPECT_TRUE(c->Play(small.get()));
  EXPECT_EQ(c->GetAnimation(), nullptr);
  EXPECT_EQ(small->GetRefCount(), 1);
  std::vector<RZ::CMatrix43> out(RZ::kPoseMatrixCount);
  EXPECT_FALSE(c->Pose(out.data()));
}

TEST_F(ControllerTest, SetTimeWrapsByTheRemainderOfTheLength) {
  AnimationPtr walk = objtest::SyntheticAnimation(kBones, 11, 3);  // 1000 ms long
  ObjectPtr o = Character();
  RZ::CAnimController* c = o->GetAnimController();
  c->Play(walk.get());
  // Frames are 100 ms apart, so 11 frames span 10 gaps, or 1000 ms, and 2500 leaves a remainder of
  // 500.
  c->SetTime(2500);
  EXPECT_EQ(c->Time(), 500);
  // The exact length wraps to 0 and does not stay on the last frame. PreviousTime then gives the
  // wrapped time from before this call, 500, not the 2500 that was passed in.
  c->SetTime(1000);
  EXPECT_EQ(c->Time(), 0);
  EXPECT_EQ(c->PreviousTime(), 500);
}

// The fade moves on with each Pose call, by the frame's milliseconds over 200, and not with
// SetTime. The blend's source stays frozen while its target follows the controller's time.
TEST_F(ControllerTest, ACrossFadeStartsAtTheFrozenSourceAndEndsAtTheNewPoseAfter200Ms) {
  AnimationPtr a = objtest::SyntheticAnimation(kBones, 20, 4);
  AnimationPtr b = objtest::SyntheticAnimation(kBones, 20, 40);
  objtest::FrameClock clock;
  ObjectPtr o = Character();
  RZ::CAnimController* c = o->GetAnimController();
  c->Play(a.get());
  c->SetTime(0);
  ASSERT_TRUE(c->Play(b.get()));
  EXPECT_TRUE(c->IsBlending());
  // Moves only the target side of the blend: b is sampled at 350 ms, while the source stays at the
  // record taken from a.
  c->SetTime(350);

  // References: the source is a's record after time 0 (its frame 1, 100 ms); the target is b at
  // the controller's time.
  ObjectPtr refA = Character();
  refA->GetAnimController()->Play(a.get());
  refA->GetAnimController()->SetTime(100);
  const std::vector<RZ::CMatrix43> source = PoseOf(refA->GetAnimController());
  ObjectPtr refB = Character();
  refB->GetAnimController()->Play(b.get());
  refB->GetAnimController()->SetTime(350);
  const std::vector<RZ::CMatrix43> target = PoseOf(refB->GetAnimController());

  // One step sets the frame time to 50 ms, and each Pose call below then adds 50 / 200 = 0.25 to
  // the weight.
  clock.Step(50);
  // The first pose uses weight 0 and only then advances it, so it must equal the source alone.
  const std::vector<RZ::CMatrix43> first = PoseOf(c);
  for (int bone : {0, 5, 17, 29}) ExpectNear(first, source, bone);
  std::vector<RZ::CMatrix43> pose;
  for (int i = 0; i < 4; ++i) pose = PoseOf(c);  // weights 0.25, 0.5, 0.75, 1
  EXPECT_FALSE(c->IsBlending());
  for (int bone : {0, 5, 17, 29}) ExpectNear(pose, target, bone);
  // The two holders left are the test's pointer and refA's controller, which still plays a. A
  // third would mean that the finished blend had kept its source.
  EXPECT_EQ(a->GetRefCount(), 2) << "the blend's hold on the source was dropped";
}

TEST_F(ControllerTest, AnAnimationStartedInASceneIsNotCrossFadedByTheScene) {
  AnimationPtr a = objtest::SyntheticAnimation(kBones, 20, 14);
  AnimationPtr b = objtest::SyntheticAnimation(kBones, 20, 15);
  // Declared before the object, so it is destroyed after it and the object's m_Scene pointer
  // cannot outlive the scene.
  objtest::TestScene scene;
  ObjectPtr o = Character();
  RZ::CAnimController* c = o->GetAnimController();
  // Set before Play, because the controller notes at the start of an animation whether its object
  // was in a scene.
  o->m_Scene = &scene;
  c->Play(a.get());
  EXPECT_NE(c->m_Flags & RZ::kCtlSceneStart, 0u);
  c->Play(b.get());
  EXPECT_FALSE(c->IsBlending());
  // Out of the scene the same switch cross-fades, and the blend runs on the frame clock.
  o->m_Scene = nullptr;
  // Restarting a outside the scene clears the flag. Only the next switch, from a to b, is checked
  // for a blend, as by then both clips were started outside the scene.
  c->Play(a.get());
  EXPECT_EQ(c->m_Flags & RZ::kCtlSceneStart, 0u);
  c->Play(b.get());
  EXPECT_TRUE(c->IsBlending());
}

TEST_F(ControllerTest, AnimationsOfDifferentTrackCountsSwitchWithoutACrossFade) {
  AnimationPtr a = objtest::SyntheticAnimation(kBones, 20, 5);
  // With 31 tracks this clip matches neither a nor the 30-bone skeleton. The test checks only that
  // no blend was set up, not which animation the controller holds afterwards.
  AnimationPtr b = objtest::SyntheticAnimation(31, 20, 6);
  ObjectPtr o = Character();
  RZ::CAnimController* c = o->GetAnimController();
  c->Play(a.get());
  c->Play(b.get());
  EXPECT_FALSE(c->IsBlending());
}

TEST_F(ControllerTest, ALayeredPairTakesRootAndLegsFromTheLayerAndTheRestFromTheMain) {
  qimtest::AnmFile fa = qimtest::SyntheticAnm(kBones, 10, 7);
  qimtest::AnmFile fb = qimtest::SyntheticAnm(kBones, 10, 70);
  // Roots everywhere: the skinning matrices then show each track's own sample.
  for (auto* f : {&fa, &fb}) std::fill(f->parts[0].parents.begin(), f->parts[0].parents.end(), 255);
  AnimationPtr a = objtest::ParseAnm(fa);
  AnimationPtr b = objtest::ParseAnm(fb);
  // Poses one clip alone on a fresh object at the same 250 ms, which gives the expected matrices
  // for each side of the pair.
  auto poseOf = [&](RZ::CAnimation* anim) {
    ObjectPtr r = Character();
    r->GetAnimController()->Play(anim);
    r->GetAnimController()->SetTime(250);
    return PoseOf(r->GetAnimController());
  };
  const std::vector<RZ::CMatrix43> poseA = poseOf(a.get());
  const std::vector<RZ::CMatrix43> poseB = poseOf(b.get());

  ObjectPtr o = Character();
  RZ::CAnimController* main = o->GetAnimController();
  main->Play(a.get());
  // Masks 1 and 2 are complements, so every bone has exactly one source: the main controller takes
  // mask 2 and its layer takes mask 1.
  main->SetMaskIndex(2);
  main->SetTime(250);
  RZ::CAnimController* layer = main->GetSecondLayer();
  layer->SetMaskIndex(1);
  layer->Play(b.get());
  layer->SetTime(250);
  // Only the main controller is posed; it brings in its second layer itself.
  const std::vector<RZ::CMatrix43> pose = PoseOf(main);
  const uint8_t* legs = RZ::BoneMask(1);
  for (int bone = 0; bone < kBones; ++bone) {
    // Mask 1 holds track 0 and tracks 21 to 28, so 9 of the 30 bones must match b's pose and the
    // other 21 must match a's.
    const bool fromLayer = legs[bone] != 0;
    EXPECT_TRUE(Same(pose[static_cast<size_t>(bone)], (fromLayer ? poseB : poseA)[static_cast<size_t>(bone)]))
        << "bone " << bone << (fromLayer ? " should come from the layer" : " should come from the main");
  }
}

// Masks come in pairs (1 with 2, 3 with 4 and so on) that split the tracks between two layers. A
// track set in both masks of a pair, or in neither, would be posed twice or not at all.
TEST(BoneMasks, PairsAreComplementaryAndHoldTheirTracks) {
  for (int pair = 1; pair < RZ::kBoneMaskCount; pair += 2) {
    for (int t = 0; t < 256; ++t) EXPECT_NE(RZ::BoneMask(pair)[t], RZ::BoneMask(pair + 1)[t]) << pair << " " << t;
  }
  for (int t = 0; t < 256; ++t) EXPECT_EQ(RZ::BoneMask(0)[t], 1);
  const int legs[] = {0, 21, 22, 23, 24, 25, 26, 27, 28};
  int count = 0;
  for (int t = 0; t < 256; ++t) count += RZ::BoneMask(1)[t];
  // The total of 9, together with the nine tracks checked below, proves that mask 1 holds these
  // tracks and no others.
  EXPECT_EQ(count, 9);
  for (int t : legs) EXPECT_EQ(RZ::BoneMask(1)[t], 1);
  // Checks only that these tracks are in mask 3; unlike for mask 1, others may be set too.
  for (int t : {20, 21, 23, 24, 25, 26, 29, 31, 32, 33}) EXPECT_EQ(RZ::BoneMask(3)[t], 1);
  EXPECT_EQ(RZ::BoneMask(5)[20], 0);
  EXPECT_EQ(RZ::BoneMask(5)[21], 0);
  EXPECT_EQ(RZ::BoneMask(5)[23], 1);
  // Compares the two addresses, so an index out of range must give the very table of mask 0 and
  // not just an equal copy.
  EXPECT_EQ(RZ::BoneMask(9), RZ::BoneMask(0)) << "an unknown mask is all tracks";
}

TEST_F(ControllerTest, RandomPartsArePickedByRunningSumsOfTheirWeights) {
  qimtest::AnmFile file = qimtest::SyntheticAnm(kBones, 5, 8);
  file.flags = 1;  // random parts
  file.parts[0].weight = 40.0f;
  // Copies part 0 with its tracks, so the two parts differ only in weight: 40 against 60.
  file.parts.push_back(file.parts[0]);
  file.parts[1].weight = 60.0f;
  file.partTransforms.resize(1);
  AnimationPtr anim = objtest::ParseAnm(file);
  ASSERT_EQ(anim->PartCount(), 2);
  // Heaviest first: 60 then 40.
  EXPECT_EQ(RZ::PickRandomPart(*anim, 59.9f), 0);
  EXPECT_EQ(RZ::PickRandomPart(*anim, 60.0f), 1);
  EXPECT_EQ(RZ::PickRandomPart(*anim, 99.9f), 1);
  EXPECT_EQ(RZ::PickRandomPart(*anim, 100.0f), -1);
  // Wrapping the time draws a part; both parts show up over many wraps.
  ObjectPtr o = Character();
  RZ::CAnimController* c = o->GetAnimController();
  c->Play(anim.get());
  bool seen[2] = {false, false};
  for (int i = 0; i < 200; ++i) {
    // Five frames last 400 ms, so 350 is inside the clip and going back to 0 counts as a wrap,
    // which draws a part. If the draws are independent, the chance that the part of weight 40
    // never comes up in 200 of them is 0.6 to the power 200, about 1e-44.
    c->SetTime(350);
    c->SetTime(0);
    seen[c->GetPartIndex()] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(ControllerTest, PosingA30BoneCharacterWritesItsTrackedPointsInTheWorld) {
  AnimationPtr walk = objtest::SyntheticAnimation(kBones, 10, 9);
  ObjectPtr o = Character();
  o->SetPosition(CVector3(5.0f, 0.0f, 0.0f), 0.0f, 1.0f);
  RZ::CAnimController* c = o->GetAnimController();
  c->Play(walk.get());
  // Tracked points are written by Pose, so after Play alone they are not yet valid. Code that
  // reads them must pose first.
  EXPECT_FALSE(c->TrackedPointsValid());
  const std::vector<RZ::CMatrix43> pose = PoseOf(c);
  EXPECT_TRUE(c->TrackedPointsValid());
  // Point 0 is the root bone's model position (bind x skin) moved to the object's place.
  RZ::CMatrix43 root = RZ::CMatrix43::Product(m_Mesh->m_Skeleton->m_Bones[0].m_Bind, pose[0]);
  // Row 3 of the matrix is the translation. The object stands at x = 5, so x is shifted by 5,
  // while z is compared unshifted because the object's z is 0.
  EXPECT_NEAR(c->TrackedPoint(0).x, root.m[3][0] + 5.0f, 1e-5f);
  EXPECT_NEAR(c->TrackedPoint(0).z, root.m[3][2], 1e-5f);
  // Bone 29, the last of the 30, feeds point 1.
  RZ::CMatrix43 head = RZ::CMatrix43::Product(m_Mesh->m_Skeleton->m_Bones[29].m_Bind, pose[29]);
  EXPECT_NEAR(c->TrackedPoint(1).z, head.m[3][2], 1e-5f);
  EXPECT_EQ(c->TrackedPoint(2), CVector3(0.0f, 0.0f, 0.0f)) << "point 2 is never written";
}

TEST_F(ControllerTest, ASkeletonLargerThanThePoseSliceIsNeverPosed) {
  auto big = MakeSkinnedMesh("giant", 70, 3002);
  AnimationPtr anim = objtest::SyntheticAnimation(70, 5, 10);
  ObjectPtr o = NewObject();
  o->SetMesh(big.Get());
  RZ::CAnimController* c = o->GetAnimController();
  c->Play(anim.get());
  // 70 tracks match 70 bones, so the controller accepts the clip. The refusal below therefore
  // comes from the size limit in Pose and not from a missing animation.
  ASSERT_EQ(c->GetAnimation(), anim.get());
  // Two slices side by side: posing into the first must leave the second untouched.
  std::vector<RZ::CMatrix43> slices(2 * RZ::kPoseMatrixCount);
  EXPECT_FALSE(c->Pose(slices.data()));
  // The loop covers both slices, so it also proves that the refused call wrote nothing into its
  // own slice, not even the bones that would have fitted.
  for (const RZ::CMatrix43& m : slices) EXPECT_EQ(m, RZ::CMatrix43());
}

// Two ways of sampling must agree: SampleAnimPart with a plain request, and the part's own
// GetFramePair followed by SampleFrames.
TEST_F(ControllerTest, SamplingWithoutASourceMatchesThePartsOwnFrameSampler) {
  AnimationPtr walk = objtest::SyntheticAnimation(kBones, 12, 11);
  RZ::CAnimPart* part = walk->GetPart(0);
  part->PrepareKeys();
  std::vector<RZ::CMatrix43> mine(kBones), theirs(kBones);
  // With 100 ms frames, 0 is an exact frame, 130 lies 0.3 of the way from frame 1 to 2, 575 lies
  // 0.75 of the way from 5 to 6, and 1100 is the very end of the 12-frame clip.
  for (int32_t t : {0, 130, 575, 1100}) {
    RZ::CAnimSampleRequest request;
    request.time = t;
    request.output = mine.data();
    RZ::SampleAnimPart(*part, request);
    const RZ::CFramePair pair = part->GetFramePair(t);
    part->SampleFrames(pair.a, pair.b, pair.fraction, theirs.data());
    for (int bone = 0; bone < kBones; ++bone) ExpectNear(mine, theirs, bone, 1e-6f);
  }
}

TEST_F(ControllerTest, TheLocatorCarrierSamplesItsAnimationsLocatorNamedAsThePivot) {
  qimtest::AnmFile file = qimtest::SyntheticAnm(kBones, 3, 12);
  file.frameCount = 3;
  // Builds a locator with six words per frame: x, y and z scaled by 10, then three fixed words.
  // All three frames are alike, so the sampled place does not depend on the carrier's time, and x
  // alone tells the two locators apart.
  auto locator = [](uint8_t flags1, float x) {
    qimtest::AnmLocator l;
    l.name = "hand_ca_1";
    l.flags1 = flags1;
    for (int f = 0; f < 3; ++f) {
      for (uint16_t w : {qimtest::AnmScaledWord(x, 10.0f), qimtest::AnmScaledWord(0.0f, 10.0f),
                         qimtest::AnmScaledWord(1.0f, 10.0f), uint16_t{32767}, uint16_t{32767}, uint16_t{32767}}) {
        l.records.push_back(w);
      }
    }
    return l;
  };
  file.locators.push_back(locator(0x40, 1.0f));    // asks for a variant (flag bit 12)
  // The variant number starts at bit 2 of flags1. Both locators share one name, so the name cannot
  // decide between them and the variant has to.
  file.locators.push_back(locator(2 << 2, 3.0f));  // variant 2
  AnimationPtr anim = objtest::ParseAnm(file);
  ASSERT_EQ(anim->LocatorCount(), 2);

  auto prop = objtest::MakeMesh("cup");
  // Only pivot 1 gets a name, which leaves pivot 0 for the unnamed case below, while index 7 is
  // past the end.
  prop->m_Pivots.resize(2);
  std::snprintf(prop->m_Pivots[1].m_Name, sizeof prop->m_Pivots[1].m_Name, "hand_ca_1");
  ObjectPtr carrier = Character();
  carrier->GetAnimController()->Play(anim.get());
  ObjectPtr cup = NewObject();
  cup->SetMesh(prop.Get());
  RZ::LinkObjects(carrier.get(), cup.get(), nullptr);
  RZ::SetCurrentObject(cup.get());
  RZ::CMatrix43 out;
  // The 5 is the bit tested in the carrier's mask and the 1 is the pivot whose name is looked up
  // among the locators. The cup's hide word holds no prop index yet, so the first locator, with x
  // = 1, is used.
  EXPECT_EQ(RZ::FindLocatorCarrier(cup->m_Incoming, out, false, 5, 1, prop.Get()), carrier.get());
  EXPECT_NEAR(out.m[3][0], 1.0f, 1e-3f);
  EXPECT_NEAR(out.m[3][2], 1.0f, 1e-3f);
  cup->m_HideWord = 2u << 24;  // prop index 2 picks the variant
  EXPECT_EQ(RZ::FindLocatorCarrier(cup->m_Incoming, out, false, 5, 1, prop.Get()), carrier.get());
  EXPECT_NEAR(out.m[3][0], 3.0f, 1e-3f);
  // Clears bit 5 alone. The carrier is then skipped when the third argument is false but still
  // found when it is true, so that argument bypasses the mask.
  carrier->m_CarrierMask &= ~(uint64_t{1} << 5);
  EXPECT_EQ(RZ::FindLocatorCarrier(cup->m_Incoming, out, false, 5, 1, prop.Get()), nullptr);
  EXPECT_EQ(RZ::FindLocatorCarrier(cup->m_Incoming, out, true, 5, 1, prop.Get()), carrier.get());
  EXPECT_EQ(RZ::FindLocatorCarrier(cup->m_Incoming, out, true, 5, 0, prop.Get()), nullptr) << "pivot 0 is unnamed";
  EXPECT_EQ(RZ::FindLocatorCarrier(cup->m_Incoming, out, true, 5, 7, prop.Get()), nullptr) << "no such pivot";
  // Without links only an object that carries locators itself is asked.
  RZ::SetCurrentObject(carrier.get());
  // With no links the current object is the only candidate, and it is refused until
  // kObjLocatorCarrier is set, although its animation does have the locator.
  EXPECT_EQ(RZ::FindLocatorCarrier(nullptr, out, true, 0, 1, prop.Get()), nullptr);
  carrier->SetFlag(RZ::kObjLocatorCarrier, true);
  EXPECT_EQ(RZ::FindLocatorCarrier(nullptr, out, true, 0, 1, prop.Get()), carrier.get());
  // The current object is state outside this test, so it is cleared before the objects go away;
  // otherwise it would be left pointing at a released one.
  RZ::SetCurrentObject(nullptr);
  RZ::UnlinkObjects(carrier.get(), cup.get(), nullptr);
}

TEST_F(ControllerTest, ACharacterIsHitThroughSpheresAroundItsTrackedPoints) {
  AnimationPtr walk = objtest::SyntheticAnimation(kBones, 10, 13);
  ObjectPtr o = Character();
  o->GetAnimController()->Play(walk.get());
  std::vector<RZ::CMatrix43> pose(RZ::kPoseMatrixCount);
  // The hit spheres sit on the tracked points, so the character must be posed before WorldToScreen
  // and HitTest can use them.
  ASSERT_TRUE(o->GetAnimController()->Pose(pose.data()));
  RZ::CCamera& camera = RZ::GetCamera();
  CVector2 head;
  ASSERT_TRUE(camera.WorldToScreen(o->GetAnimController()->TrackedPoint(1), head));
  camera.m_Pointer = head;
  float distance = 0.0f;
  EXPECT_TRUE(o->HitTest(&distance));
  // 300 pixels to the side is a miss, but distance is still filled in. It is compared with 300
  // squared, 90000, and has to be smaller because the nearest miss is nearer than the head's
  // centre.
  camera.m_Pointer = CVector2(head.x + 300.0f, head.y);
  EXPECT_FALSE(o->HitTest(&distance));
  EXPECT_GT(distance, 0.0f);
  EXPECT_LT(distance, 300.0f * 300.0f) << "the nearest miss is kept";
  camera.m_Pointer = CVector2(0.0f, 0.0f);
}

TEST_F(ControllerTest, ARecentlyDrawnCharacterIsSeenWhereItsRootWasPosed) {
  AnimationPtr walk = objtest::SyntheticAnimation(kBones, 10, 16);
  ObjectPtr o = Character();
  o->SetPosition(CVector3(0.0f, 2.0f, 0.0f), 0.0f, 1.0f);
  o->GetAnimController()->Play(walk.get());
  // The first argument is the frame number, which Submit stores as the last drawn frame. The
  // visibility check below compares it with the current frame.
  RZ::testing::SetFrameClock(100, 0, 16);
  o->Submit(false);  // drawn at once: posed, tracked points written, drawn in frame 100
  ASSERT_TRUE(o->GetAnimController()->TrackedPointsValid());
  EXPECT_EQ(o->m_LastDrawnFrame, 100);
  // The object moved out of view since: its root where it was posed still counts.
  o->SetPosition(CVector3(0.0f, -40.0f, 0.0f), 0.0f, 1.0f);
  // Frame 101 directly follows the drawn frame 100, so the posed root still counts. At 102 the gap
  // is two frames and only the bounds at y = -40 decide.
  RZ::testing::SetFrameClock(101, 0, 16);
  EXPECT_TRUE(RZ::IsObjectVisible(o->GetBounds(), o.get()));
  o->SetFlag(RZ::kObjVisibilityByBounds, true);
  EXPECT_FALSE(RZ::IsObjectVisible(o->GetBounds(), o.get())) << "flag 0x40: the bounds alone";
  o->SetFlag(RZ::kObjVisibilityByBounds, false);
  RZ::testing::SetFrameClock(102, 0, 16);
  EXPECT_FALSE(RZ::IsObjectVisible(o->GetBounds(), o.get())) << "not drawn last frame: the bounds again";
  RZ::testing::SetFrameClock(0, 0, 0);
}

// Objects whose mesh plays random animations of its own: "aa_<mesh>_vNN.anm" files.
// The animation cache keeps recent animations by name for the whole process, so this fixture's
// variants have names no other test uses.
class MeshAnimationTest : public ControllerTest {
 protected:
  // The order matters: the files are written first, then the folder cache is cleared so that the
  // scan sees them, and the index is filled before any object takes the mesh. The flag on the mesh
  // is needed as well, since without it no variant set is made.
  void SetUp() override {
    ControllerTest::SetUp();
    RZ::testing::SetAnimationFolder(RZ::kAnimationFolder);
    for (int i = 0; i < 2; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "Data/Animations/AutoAnimated/aa_whirl_v%02d.anm", i);
      m_Dir.WriteFile(name, qimtest::WriteAnm(qimtest::SyntheticAnm(kBones, 3, 60 + i)).bytes);
    }
    qim::fs::ClearFolderCache();
    RZ::GetAutoAnimatedIndex().ScanVersioned("Data\\Animations\\AutoAnimated\\", ".anm", false);
    m_Fan = MakeSkinnedMesh("whirl", kBones, 3004);
    m_Fan->m_Flags |= RZ::kMeshRandomAnimations;
  }
  void TearDown() override {
    // The list holds references to objects, and those objects use the mesh, so it is emptied
    // before the mesh is let go.
    RZ::ReleaseAnimatedObjects();
    m_Fan.Reset();
    RZ::GetAutoAnimatedIndex().Clear();
    ControllerTest::TearDown();
  }
  qimtest::TempDir m_Dir;
  // Declared after m_Dir because it is built from its path. Members are destroyed in reverse
  // order, so the old working folder is restored before the temporary one goes.
  qimtest::ScopedChdir m_Chdir{m_Dir.path()};
  RZ::TRef<RZ::CMeshRecord> m_Fan;
};

TEST_F(MeshAnimationTest, AMeshWithVariantsAnimatesItselfUntilOnlyTheListHoldsIt) {
  objtest::FrameClock clock;
  const int live = RZ::testing::LiveObjectCount();
  RZ::Object* fan = RZ::Object::Create();
  // SetMesh alone does all the work checked below: it creates the variant set, starts one of the
  // variants and enters the object in the animated list.
  fan->SetMesh(m_Fan.Get());
  ASSERT_TRUE(m_Fan->m_VariantSet);
  EXPECT_EQ(m_Fan->m_VariantSet->VariantCount(), 2);
  EXPECT_TRUE(fan->HasFlag(RZ::kObjMeshAnimationStarted));
  RZ::CAnimController* c = fan->FindAnimController();
  ASSERT_NE(c, nullptr);
  RZ::CAnimation* first = c->GetAnimation();
  EXPECT_TRUE(first == m_Fan->m_VariantSet->Variant(0) || first == m_Fan->m_VariantSet->Variant(1));
  EXPECT_EQ(RZ::AnimatedObjectCount(), 1);
  // One reference is the test's, from Create, and the other is the list's.
  EXPECT_EQ(fan->RefCount(), 2);
  EXPECT_FALSE(c->Play(nullptr)) << "a mesh's own animation cannot be stopped";

  // The frame tick advances it by the frame's milliseconds; the 200 ms clip wraps.
  clock.Step(50);
  RZ::UpdateAnimatedObjects();
  EXPECT_EQ(c->Time(), 50);
  // Three more steps of 50 ms bring the time to 200, the full length of the three-frame clip, so
  // it wraps to 0. A clip must still be set after the wrap, but it need not be the first one.
  for (int i = 0; i < 3; ++i) {
    clock.Step(50);
    RZ::UpdateAnimatedObjects();
  }
  EXPECT_EQ(c->Time(), 0) << "wrapped";
  ASSERT_NE(c->GetAnimation(), nullptr);
  // Drawing starts nothing twice.
  fan->StartMeshAnimation();
  EXPECT_EQ(RZ::AnimatedObjectCount(), 1);

  fan->Release();
  EXPECT_EQ(RZ::testing::LiveObjectCount(), live + 1) << "the list still holds it";
  // The tick finds that the list's reference is the last one and drops it, which frees the object.
  // Until a tick runs, a released object of this kind stays alive.
  RZ::UpdateAnimatedObjects();
  EXPECT_EQ(RZ::AnimatedObjectCount(), 0);
  EXPECT_EQ(RZ::testing::LiveObjectCount(), live);
}

}  // namespace
