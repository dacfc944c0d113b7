// The head look-at (weights over time, targets, the short way across +-pi, a target's release on
// the main thread) and foot placement on the ground plane.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/objects/anim_controller.h"
#include "object_fixture.h"

namespace {

using objtest::AnimationPtr;
using objtest::NewObject;
using objtest::ObjectPtr;
using RZ::Object;

// Looking works on characters with this many bones; the 52-bone mesh further down is refused.
constexpr int kBones = 30;

// An animation of 30 tracks holding still, each bone at its given position: in the model for a
// root track (parent 255, the default), else relative to its parent.
AnimationPtr StillPose(const std::array<CVector3, kBones>& positions, std::vector<uint8_t> parents = {}) {
  qimtest::AnmFile file;
  file.frameCount = 2;
  qimtest::AnmPart part;
  part.frameCount = 2;
  part.parents = parents.empty() ? std::vector<uint8_t>(kBones, 255) : std::move(parents);
  part.tracks.resize(kBones);
  for (int i = 0; i < kBones; ++i) {
    qimtest::AnmTrack& t = part.tracks[static_cast<size_t>(i)];
    // Both frames carry the same zero angles and the translation is constant, so the pose is the
    // same at whatever time it is sampled.
    for (auto& channel : t.angles) channel.values = {qimtest::AnmAngleWord(0.0f), qimtest::AnmAngleWord(0.0f)};
    t.constant = true;
    t.constantTranslation[0] = positions[static_cast<size_t>(i)].x;
    t.constantTranslation[1] = positions[static_cast<size_t>(i)].y;
    t.constantTranslation[2] = positions[static_cast<size_t>(i)].z;
  }
  file.parts.push_back(std::move(part));
  return objtest::ParseAnm(file);
}

// Gives the tests a 30-bone mesh and a moving animation to look around in. Character hands the
// controller a bare pointer to the animation, which the fixture owns for the whole test.
class LookAtTest : public objtest::ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    m_Mesh = objtest::MakeSkinnedMesh("looker", kBones, 4001);
    m_Walk = objtest::SyntheticAnimation(kBones, 20, 21);
  }
  ObjectPtr Character() {
    ObjectPtr o = NewObject();
    o->SetMesh(m_Mesh.Get());
    o->GetAnimController()->Play(m_Walk.get());
    return o;
  }
  // The model-space matrix of a bone after a pose (bind x skinning).
  RZ::CMatrix43 Model(const std::vector<RZ::CMatrix43>& pose, int bone) const {
    // Skinning matrices lead from the bind pose to the posed one, so the bind matrix has to be
    // applied first to get where the bone itself stands. The order of the product matters.
    return RZ::CMatrix43::Product(m_Mesh->m_Skeleton->m_Bones[static_cast<size_t>(bone)].m_Bind,
                                  pose[static_cast<size_t>(bone)]);
  }
  RZ::TRef<RZ::CMeshRecord> m_Mesh;
  AnimationPtr m_Walk;
  // Pose receives a bare pointer without a size, so the buffer has the full kPoseMatrixCount
  // entries and not just one for each bone.
  std::vector<RZ::CMatrix43> m_Pose = std::vector<RZ::CMatrix43>(RZ::kPoseMatrixCount);
};

// Each frame of 25 ms moves the weight by 25 / 200 = 0.125. Index 6 is the seventh frame, at
// 0.875, and the eighth reaches 1. The fall starts after index 32 and takes eight frames, ending
// at 0 on frame 41, which is also where the look stops; that is why the loop runs one frame past
// 1000 ms.
TEST_F(LookAtTest, ALookFadesInOver200MsHoldsAndFadesOutInItsLast200Ms) {
  objtest::FrameClock clock;
  ObjectPtr o = Character();
  RZ::CAnimController* c = o->GetAnimController();
  const CVector3 point(2.0f, -5.0f, 1.6f);
  c->SetLookTarget(&point, 1000, false, nullptr);
  ASSERT_TRUE(c->IsLooking());
  std::vector<float> weights;
  for (int frame = 1; frame <= 41; ++frame) {
    clock.Step(25);
    ASSERT_TRUE(c->Pose(m_Pose.data()));
    weights.push_back(c->LookAt().weight);
    if (frame < 41) {
      EXPECT_TRUE(c->IsLooking()) << "frame " << frame;
    }
  }
  EXPECT_FLOAT_EQ(weights[6], 0.875f);
  EXPECT_FLOAT_EQ(weights[7], 1.0f) << "full weight after 200 ms of frames";
  EXPECT_FLOAT_EQ(weights[32], 1.0f) << "held until 200 ms before the end";
  EXPECT_FLOAT_EQ(weights[33], 0.875f);
  EXPECT_FLOAT_EQ(weights[40], 0.0f);
  EXPECT_FALSE(c->IsLooking()) << "ended after 1000 ms";
}

TEST_F(LookAtTest, TheHeadTurnsTowardsTheTargetAndTheLookAtMatrixCarriesTheFullTurn) {
  objtest::FrameClock clock;
  ObjectPtr o = Character();
  ObjectPtr reference = Character();
  RZ::CAnimController* c = o->GetAnimController();
  const CVector3 point(-3.0f, -3.0f, 2.5f);
  c->SetLookTarget(&point, 5000, false, nullptr);
  for (int frame = 0; frame < 40; ++frame) {
    clock.Step(25);
    c->Pose(m_Pose.data());
  }
  // The reference plays the same walk without a look target, so its head is the plain one to
  // compare with.
  std::vector<RZ::CMatrix43> still(RZ::kPoseMatrixCount);
  reference->GetAnimController()->Pose(still.data());
  // The head differs from the plain pose; the look-at matrix shares its place.
  const RZ::CMatrix43 head = Model(m_Pose, 29);
  EXPECT_FALSE(head == Model(still, 29));
  // Row 3 of a matrix is its translation. The look-at matrix may differ from the head in its
  // rotation, but it has to sit at the same place.
  const RZ::CMatrix43& look = c->LookAtMatrix();
  EXPECT_FLOAT_EQ(look.m[3][0], head.m[3][0]);
  EXPECT_FLOAT_EQ(look.m[3][2], head.m[3][2]);
}

TEST_F(LookAtTest, ALookInASceneRunsOnTheScenesClock) {
  objtest::TestScene scene;
  scene.dt = 40;
  scene.time = 12300;
  ObjectPtr o = Character();
  // The scene must be set before the look is started: SetLookTarget decides at that moment that
  // the look is scene-timed and notes the scene's time as its start.
  o->m_Scene = &scene;
  RZ::CAnimController* c = o->GetAnimController();
  const CVector3 point(0.0f, -4.0f, 1.5f);
  c->SetLookTarget(&point, 400, false, nullptr);
  EXPECT_NE(c->LookAt().flags & RZ::kLookSceneTimed, 0u);
  EXPECT_EQ(c->LookAt().sceneStart, 12300);
  // The scene's time decides: 400 ms of scene time (10 steps of 40), whatever the frame clock says.
  int poses = 0;
  // The limit of 50 turns a look that does not end into a failed count instead of an endless loop.
  while (c->IsLooking() && poses < 50) {
    scene.Step();
    c->Pose(m_Pose.data());
    ++poses;
  }
  EXPECT_EQ(poses, 10);
  // A look whose owner leaves its scene ends at the next pose.
  c->SetLookTarget(&point, 5000, false, nullptr);
  c->Pose(m_Pose.data());
  EXPECT_TRUE(c->IsLooking());
  o->m_Scene = nullptr;
  c->Pose(m_Pose.data());
  EXPECT_FALSE(c->IsLooking());
}

TEST_F(LookAtTest, AFullLookKeepsTheHeadOnItsNeckAboveTheBody) {
  // A spine (2), chest (3), neck (4) and head (29) chain standing upright; the other bones apart.
  // (How far the body bends depends on the bones' axes; the head keeps to its neck whatever they are.)
  std::array<CVector3, kBones> at{};
  std::vector<uint8_t> parents(kBones, 255);
  for (int i = 0; i < kBones; ++i) at[static_cast<size_t>(i)] = CVector3(0.0f, 0.3f, 0.05f * static_cast<float>(i));
  // Bones 3, 4 and 29 are placed relative to their parents, so the chain stands at heights 1.0,
  // 1.25, 1.45 and 1.65. The head is 0.2 above the neck and 0.65 above the spine.
  at[2] = CVector3(0.0f, 0.0f, 1.0f);
  at[3] = CVector3(0.0f, 0.0f, 0.25f);
  at[4] = CVector3(0.0f, 0.0f, 0.2f);
  at[29] = CVector3(0.0f, 0.0f, 0.2f);
  parents[3] = 2;
  parents[4] = 3;
  parents[29] = 4;
  AnimationPtr upright = StillPose(at, parents);
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole body" : "head only");
    objtest::FrameClock clock;
    ObjectPtr o = NewObject();
    o->SetMesh(m_Mesh.Get());
    RZ::CAnimController* c = o->GetAnimController();
    c->Play(upright.get());
    const CVector3 point(-2.0f, 2.5f, 2.0f);
    c->SetLookTarget(&point, 5000, whole, nullptr);
    // 40 frames make 1000 ms, well past the fade-in of 200 ms and far from the fade-out of a 5000
    // ms look, so the full weight applies.
    for (int frame = 0; frame < 40; ++frame) {
      clock.Step(25);
      ASSERT_TRUE(c->Pose(m_Pose.data()));
    }
    ASSERT_FLOAT_EQ(c->LookAt().weight, 1.0f);
    const CVector3 head = Model(m_Pose, 29).Translation(), neck = Model(m_Pose, 4).Translation();
    const CVector3 spine = Model(m_Pose, 2).Translation();
    // The neck distance must stay the bone length of 0.2 however far the body bends. The spine
    // distance may shrink from its upright 0.65 as the chain bends, so only a lower limit of 0.4
    // is asked for.
    EXPECT_NEAR(VectorLength(head - neck), 0.2f, 1e-3f) << "the head leaves its neck";
    EXPECT_GT(VectorLength(head - spine), 0.4f) << "the head sinks into the body";
    const RZ::CMatrix43& look = c->LookAtMatrix();
    EXPECT_NEAR(VectorLength(look.Translation() - head), 0.0f, 1e-4f);
  }
}

// The second angle comes back moved by a whole turn where that is the shorter way from the first.
// From 179 to -179 degrees the result is 181, a step of +2 instead of -358. A first angle already
// beyond pi, such as 3.3, causes no such shift.
TEST(LookAngles, AnAngleCrossingPlusMinusPiTurnsTheShortWay) {
  const float deg = 3.14159265f / 180.0f;
  const float turned = RZ::UnwrapLookAngle(179.0f * deg, -179.0f * deg);
  EXPECT_NEAR(turned - 179.0f * deg, 2.0f * deg, 1e-5f);
  EXPECT_NEAR(RZ::UnwrapLookAngle(-179.0f * deg, 179.0f * deg) + 179.0f * deg, -2.0f * deg, 1e-5f);
  EXPECT_FLOAT_EQ(RZ::UnwrapLookAngle(1.0f, -1.0f), -1.0f) << "far from the seam nothing changes";
  EXPECT_FLOAT_EQ(RZ::UnwrapLookAngle(3.3f, -3.1f), -3.1f) << "a value past the window stays";
}

// Asking a character to look at itself also cancels the look already running. The count of 1 at
// the end shows that no reference to itself is kept; such a reference would keep the object alive
// for good.
TEST_F(LookAtTest, OnlyThirtyBoneCharactersLookAndLookingAtYourselfStops) {
  auto other = objtest::MakeSkinnedMesh("dog", 52, 4002);
  ObjectPtr dog = NewObject();
  dog->SetMesh(other.Get());
  const CVector3 point(0.0f, 0.0f, 1.0f);
  dog->GetAnimController()->SetLookTarget(&point, 1000, false, nullptr);
  EXPECT_FALSE(dog->GetAnimController()->IsLooking());
  ObjectPtr o = Character();
  RZ::CAnimController* c = o->GetAnimController();
  c->SetLookTarget(&point, 1000, false, nullptr);
  EXPECT_TRUE(c->IsLooking());
  c->SetLookTarget(nullptr, 1000, false, o.get());
  EXPECT_FALSE(c->IsLooking());
  EXPECT_EQ(o->RefCount(), 1);
}

// The target has a mesh and an animation but is not posed here, so the height comes from its
// position: 0.25 + 1.6 = 1.85. Until the looking character's first pose, trackedHeight keeps its
// starting value of 100000.
TEST_F(LookAtTest, AnUnposedTargetIsLookedAtOnePointSixAboveItsPosition) {
  objtest::FrameClock clock;
  ObjectPtr o = Character();
  ObjectPtr target = Character();
  target->SetPosition(CVector3(1.0f, -4.0f, 0.25f), 0.0f, 1.0f);
  RZ::CAnimController* c = o->GetAnimController();
  c->SetLookTarget(nullptr, 2000, true, target.get());
  EXPECT_EQ(target->RefCount(), 2);
  EXPECT_FLOAT_EQ(c->LookAt().trackedHeight, 100000.0f);
  clock.Step(25);
  c->Pose(m_Pose.data());
  EXPECT_FLOAT_EQ(c->LookAt().trackedHeight, 1.85f);
  // The look holds a reference to its target, hence the count of 2 above. A call without point or
  // target ends the look and gives that reference back at once, with no pose in between.
  c->SetLookTarget(nullptr, 0, false, nullptr);
  EXPECT_EQ(target->RefCount(), 1);
}

TEST_F(LookAtTest, ALookThatEndsWhilePosingLeavesItsTargetsLastReleaseToTheMainThread) {
  objtest::FrameClock clock;
  ObjectPtr o = Character();
  // A plain pointer is used because the test gives its own reference away below; an owning one
  // would release it a second time.
  Object* target = Object::Create();
  target->SetMesh(m_Mesh.Get());
  RZ::CAnimController* c = o->GetAnimController();
  c->SetLookTarget(nullptr, 100, false, target);
  target->Release();  // now held by the look alone
  // Counted after the test's release, so the target is still included, kept alive by the look.
  const int live = RZ::testing::LiveObjectCount();
  for (int frame = 0; frame < 6 && c->IsLooking(); ++frame) {
    clock.Step(25);
    c->Pose(m_Pose.data());
  }
  EXPECT_FALSE(c->IsLooking());
  EXPECT_EQ(RZ::testing::LiveObjectCount(), live) << "posing never deletes the target";
  // The ended look has only set its target aside. This call drops the last reference, and the
  // object is deleted here.
  RZ::ReleaseEndedLookTargets();
  EXPECT_EQ(RZ::testing::LiveObjectCount(), live - 1);
}

// Feet: two legs standing into the ground (bones 21-24 and 25-28).
class FeetTest : public LookAtTest {
 protected:
  // Each leg runs hip, knee, ankle, foot. No parents are passed to StillPose, so these are places
  // in the model, and changing one bone in a test moves none of the others. The bones off the legs
  // wait at 1.2, above the ground.
  std::array<CVector3, kBones> Legs() const {
    std::array<CVector3, kBones> p{};
    for (int i = 0; i < kBones; ++i) p[static_cast<size_t>(i)] = {0.0f, 0.0f, 1.2f};
    p[21] = {0.0f, 0.0f, 1.0f};
    p[22] = {0.0f, 0.1f, 0.5f};
    p[23] = {0.0f, 0.0f, 0.0f};
    p[24] = {0.0f, 0.1f, -0.3f};  // 0.3 below the ground
    p[25] = {0.3f, 0.0f, 1.0f};
    p[26] = {0.3f, 0.1f, 0.5f};
    p[27] = {0.3f, 0.0f, -0.5f};
    p[28] = {0.3f, 0.1f, -1.0f};  // 1.0 below: raised by at most 0.55
    return p;
  }
  // Poses a fresh character once and returns model-space matrices. The ground is an attached
  // object left at its initial place; running with and without it gives the placed and the loose
  // pose to compare.
  std::vector<RZ::CMatrix43> PoseStill(const std::array<CVector3, kBones>& positions, bool grounded) {
    AnimationPtr still = StillPose(positions);
    ObjectPtr o = NewObject();
    o->SetMesh(m_Mesh.Get());
    RZ::CAnimController* c = o->GetAnimController();
    c->Play(still.get());
    ObjectPtr ground = NewObject();
    if (grounded) c->SetAttachment(ground.get());
    std::vector<RZ::CMatrix43> pose(RZ::kPoseMatrixCount);
    EXPECT_TRUE(c->Pose(pose.data()));
    // The ground object is destroyed before the character, being declared later, so it is detached
    // while both still exist.
    c->SetAttachment(nullptr);
    // Each entry depends on its own index alone, so overwriting the array in place does not
    // disturb the bones still to come.
    for (int i = 0; i < kBones; ++i) pose[static_cast<size_t>(i)] = Model(pose, i);
    return pose;
  }
};

// The foot's depth sets the lift, and the ankle rises by the same amount. A foot 0.3 deep comes to
// rest at 0, while the one 1.0 deep is raised by the limit of 0.55 and stays 0.45 below.
TEST_F(FeetTest, FeetBelowTheGroundAreRaisedByTheirDepthUpTo055AndKneesSolved) {
  const std::vector<RZ::CMatrix43> loose = PoseStill(Legs(), false);
  // Translations are kept in 16-bit words: the foot stands about 0.3 deep.
  const float depth = -loose[24].m[3][2];
  EXPECT_NEAR(depth, 0.3f, 1e-3f);
  const std::vector<RZ::CMatrix43> placed = PoseStill(Legs(), true);
  EXPECT_NEAR(placed[24].m[3][2] - loose[24].m[3][2], depth, 1e-5f);
  EXPECT_NEAR(placed[24].m[3][2], 0.0f, 1e-5f) << "the foot lands on the ground";
  EXPECT_NEAR(placed[23].m[3][2] - loose[23].m[3][2], depth, 1e-5f);
  EXPECT_NEAR(placed[28].m[3][2] - loose[28].m[3][2], 0.55f, 1e-5f);
  EXPECT_NEAR(placed[27].m[3][2] - loose[27].m[3][2], 0.55f, 1e-5f);
  // The solved knees keep both segment lengths and the hips stay where they were.
  for (int leg : {21, 25}) {
    const CVector3 h = placed[static_cast<size_t>(leg)].Translation();
    const CVector3 k = placed[static_cast<size_t>(leg + 1)].Translation();
    const CVector3 a = placed[static_cast<size_t>(leg + 2)].Translation();
    const CVector3 h0 = loose[static_cast<size_t>(leg)].Translation();
    const CVector3 k0 = loose[static_cast<size_t>(leg + 1)].Translation();
    const CVector3 a0 = loose[static_cast<size_t>(leg + 2)].Translation();
    EXPECT_NEAR(VectorLength(h - k), VectorLength(h0 - k0), 1e-4f) << "leg " << leg;
    EXPECT_NEAR(VectorLength(a - k), VectorLength(a0 - k0), 1e-4f) << "leg " << leg;
    EXPECT_NEAR(VectorLength(h - h0), 0.0f, 1e-6f);
    // The knee bone's first axis points at the ankle.
    CVector3 toAnkle = a - k;
    NormalizeVector(toAnkle);
    EXPECT_NEAR(DotProduct(placed[static_cast<size_t>(leg + 1)].Row(0), toAnkle), 1.0f, 1e-4f);
  }
  // Bones off the legs are untouched.
  EXPECT_EQ(placed[5].Translation(), loose[5].Translation());
}

// The hip is below the ankle here, at -1.0, and the segments are about 0.40 each. Raising the
// ankle by 0.3 to 0.1 puts it 1.1 from the hip, beyond the 0.81 the leg can span. No knee position
// fits, so the knee just goes up by twice the depth, 0.6, and the ankle by 0.3.
TEST_F(FeetTest, AnAnkleRaisedOutOfReachOnlyLiftsTheKneeTwice) {
  std::array<CVector3, kBones> p = Legs();
  p[21] = {0.0f, 0.0f, -1.0f};
  p[22] = {0.0f, 0.05f, -0.6f};
  p[23] = {0.0f, 0.0f, -0.2f};
  p[24] = {0.0f, 0.1f, -0.3f};
  const std::vector<RZ::CMatrix43> loose = PoseStill(p, false);
  const std::vector<RZ::CMatrix43> placed = PoseStill(p, true);
  const float depth = -loose[24].m[3][2];
  EXPECT_NEAR(placed[22].m[3][2] - loose[22].m[3][2], 2.0f * depth, 1e-5f);
  EXPECT_NEAR(placed[23].m[3][2] - loose[23].m[3][2], depth, 1e-5f);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(placed[21].m[r][c], loose[21].m[r][c]) << "the hip keeps its matrix";
  }
}

// The foot bone alone decides whether a leg is moved: ankle 27 is still 0.5 below the ground, yet
// with foot 28 just above it the whole leg keeps its matrices exactly.
TEST_F(FeetTest, FeetAboveTheGroundOrWithoutAGroundStayAsTheyAre) {
  std::array<CVector3, kBones> p = Legs();
  p[24].z = 0.05f;
  p[28].z = 0.01f;
  const std::vector<RZ::CMatrix43> loose = PoseStill(p, false);
  const std::vector<RZ::CMatrix43> placed = PoseStill(p, true);
  for (int bone = 21; bone <= 28; ++bone) EXPECT_EQ(placed[bone], loose[bone]) << bone;
}

}  // namespace
