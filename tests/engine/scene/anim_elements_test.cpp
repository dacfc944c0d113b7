// Sequences and path animations: the walk along its curve at the animation's stride, the phase
// handed on to the next walk, a walk that cannot move ending at once, a one-animation sequence
// looping until its end tick, and the channel picks.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/objects/animation.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/animation_cache.h"
#include "engine/objects/object.h"
#include "engine/objects/sequence.h"
#include "engine/scene/object_binding.h"
#include "engine/scene/scene_element.h"
#include "platform/fs/path.h"
#include "tests/engine/scene/scene_test_support.h"
#include "tests/fixtures/anm_writer.h"

namespace {

using namespace qimtest;

class AnimElements : public SceneTest {
 protected:
  AnimElements() { RZ::testing::SetAnimationFolder("Data\\Animations"); }
  ~AnimElements() override { RZ::testing::SetAnimationFolder("Data\\Animations"); }

  // A walk of 31 frames at 10 frames a second whose root travels 3.1: a stride speed of 1.0.
  void WriteWalk(const std::string& name, int frames = 31, float travel = 3.1f) {
    AnmFile file = SyntheticAnm(2, frames);
    file.parts[0].rootMotion[0] = travel;
    m_Dir.WriteFile("Data/Animations/" + name, WriteAnm(file).bytes);
    qim::fs::ClearFolderCache();
  }

  static FlmElement Walk(int32_t id, int32_t animationName, float length, std::vector<FlmLink> links) {
    FlmElement e = Elem(id, std::move(links), -1, 2);
    e.slots = 1;
    e.targetMode = 1;
    e.kindPart = AnimPart({0, 0, 0, 1, 0, 0, 2, 0, 0, length, 0, 0}, length, animationName, 0);
    return e;
  }

  static RZ::CAnimElement* AnimAt(RZ::CScene& s, int32_t id) {
    return dynamic_cast<RZ::CAnimElement*>(s.FindElement(id));
  }
};

TEST_F(AnimElements, AWalkOf296TakesThreeSecondsAndHandsOnInIts31stUpdate) {
  WriteWalk("walk.anm");
  FlmScene scene;
  scene.names = {"walk.anm"};
  scene.records = {EncodeElement(Walk(1, 0, 2.96f, {{2, 0, 0}})), EncodeElement(Walk(2, 0, 2.96f, {})),
                   EncodeSetObject(SetObj(10, 1))};
  ScenePtr s = Start(scene);
  RZ::CAnimElement* first = AnimAt(*s, 1);
  RZ::CAnimElement* second = AnimAt(*s, 2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first->GetAnimation(), nullptr);
  // The walking time rounded to tenths (30 for a stride of 1.0): speed 2.96 / (n / 10).
  const float stride = first->GetAnimation()->GetPart(0)->Speed();
  ASSERT_GT(stride, 0.0f);
  const int n = static_cast<int>(2.96f / stride * 10.0f + 0.5f);
  EXPECT_NEAR(first->GetSpeed(), 2.96f / (static_cast<float>(n) * 0.1f), 1e-5f);

  int updates = 0;
  for (int tick = 0; tick < 40 && second->GetState() != RZ::kRunning; ++tick) {
    s->Tick();
    if (second->GetState() != RZ::kRunning)
      updates = static_cast<int>(std::lround(first->GetProgress() / (first->GetSpeed() * 0.1f)));
  }
  EXPECT_EQ(second->GetState(), RZ::kRunning);
  EXPECT_EQ(updates, n);  // still walking after n updates; update n + 1 hands on
  EXPECT_GE(first->GetPreviousProgress(), 2.959f);
  // The same animation: the next walk continues its time (n tenths of a second in) without a jump.
  EXPECT_NEAR(second->GetTimeOffset(), n * 100, 1);
}

TEST_F(AnimElements, AWalkAlongTheCurveFacesAlongIt) {
  WriteWalk("walk.anm");
  FlmScene scene;
  scene.names = {"walk.anm"};
  scene.records = {EncodeElement(Walk(1, 0, 2.96f, {})), EncodeSetObject(SetObj(10, 1))};
  ScenePtr s = Start(scene);
  RZ::CAnimElement* walk = AnimAt(*s, 1);
  ASSERT_NE(walk, nullptr);
  Ticks(*s, 16);
  RZ::SetSceneTickTime(50);
  CVector3 position;
  float heading = 1.0f;
  ASSERT_TRUE(walk->GetTarget(0, position, heading, walk->GetTime()));
  // Half way along a straight curve on x, heading 0 (along +x).
  EXPECT_NEAR(
      position.x,
      0.5f * 2.96f * (walk->GetPreviousProgress() + 0.5f * (walk->GetProgress() - walk->GetPreviousProgress())) / 1.48f,
      0.05f);
  EXPECT_NEAR(position.y, 0.0f, 1e-4f);
  EXPECT_NEAR(std::fmod(heading + 6.2831853f, 6.2831853f), 0.0f, 1e-3f);
  // The hand-over place is the curve's end.
  ASSERT_TRUE(walk->GetTarget(0, position, heading, RZ::kHandOverTime));
  EXPECT_NEAR(position.x, 2.96f, 1e-4f);
}

TEST_F(AnimElements, AWalkThatCannotMoveEndsAtOnce) {
  // No animation file: speed 0, no arc-length table.
  FlmScene scene;
  scene.names = {"missing.anm"};
  scene.records = {EncodeElement(Walk(1, 0, 2.96f, {{2, 0, 0}})), EncodeElement(Elem(2, {}, -1)),
                   EncodeSetObject(SetObj(10, 1))};
  ScenePtr s = Start(scene);
  RZ::CAnimElement* walk = AnimAt(*s, 1);
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->GetSpeed(), 0.0f);
  Ticks(*s, 2);
  EXPECT_EQ(walk->GetRunCount(), 1);
  EXPECT_NE(walk->GetState(), RZ::kRunning);
  EXPECT_GE(s->FindElement(2)->GetRunCount(), 1);
}

TEST_F(AnimElements, ThePhaseGoesOnAsAFractionToADifferentAnimation) {
  WriteWalk("walk.anm");
  WriteWalk("run.anm", 21, 4.2f);
  FlmScene scene;
  scene.names = {"walk.anm", "run.anm"};
  scene.records = {EncodeElement(Walk(1, 0, 1.0f, {{2, 0, 0}})), EncodeElement(Walk(2, 1, 4.0f, {})),
                   EncodeSetObject(SetObj(10, 1))};
  ScenePtr s = Start(scene);
  RZ::CAnimElement* walk = AnimAt(*s, 1);
  RZ::CAnimElement* run = AnimAt(*s, 2);
  ASSERT_NE(run, nullptr);
  for (int tick = 0; tick < 30 && run->GetState() != RZ::kRunning; ++tick) s->Tick();
  ASSERT_EQ(run->GetState(), RZ::kRunning);
  // The walk ended 1.0 s in: 1000 ms of a 31-tick clip is 10 / 30 of it; 21 ticks of the run x
  // that fraction x 100 ms.
  const float fraction = (walk->GetPreviousProgress() * 1000.0f / walk->GetSpeed()) * 0.01f / 30.0f;
  EXPECT_NEAR(run->GetTimeOffset(), static_cast<int32_t>(21 * fraction * 100.0f), 2);
}

TEST_F(AnimElements, AOneAnimationSequenceLoopsUntilItsEndTick) {
  WriteWalk("idle.anm", 31);  // 31 frames at 10 a second: 31 ticks, advancing after 30
  FlmScene scene;
  scene.names = {"idle.anm"};
  FlmElement seq = Elem(1, {{2, 0, 0}}, 70, 1);
  seq.slots = 1;
  seq.kindPart = SequencePart(0, 0, -1);
  scene.records = {EncodeElement(seq), EncodeElement(Elem(2, {}, -1)), EncodeSetObject(SetObj(10, 1))};
  ScenePtr s = Start(scene);
  auto* sequence = dynamic_cast<RZ::CSequenceElement*>(s->FindElement(1));
  ASSERT_NE(sequence, nullptr);
  ASSERT_NE(sequence->GetAnimation(), nullptr);
  ASSERT_NE(sequence->GetSequence(), nullptr);
  EXPECT_EQ(sequence->GetSequence()->blendLength, 100);
  Ticks(*s, 60);
  EXPECT_EQ(sequence->GetState(), RZ::kRunning);  // looped once at 30, still before the end tick
  Ticks(*s, 40);
  EXPECT_NE(sequence->GetState(), RZ::kRunning);
  EXPECT_GE(s->FindElement(2)->GetRunCount(), 1);
}

TEST_F(AnimElements, AMissingSequenceFinishesAtItsFirstUpdate) {
  FlmScene scene;
  scene.names = {"nothing.seq"};
  FlmElement seq = Elem(1, {{2, 0, 0}}, -1, 1);
  seq.slots = 1;
  seq.kindPart = SequencePart(0, 0, -1);
  scene.records = {EncodeElement(seq), EncodeElement(Elem(2, {}, -1)), EncodeSetObject(SetObj(10, 1))};
  ScenePtr s = Start(scene);
  Ticks(*s, 2);
  EXPECT_EQ(s->FindElement(1)->GetRunCount(), 1);
  EXPECT_GE(s->FindElement(2)->GetRunCount(), 1);
}

TEST_F(AnimElements, ChannelPicks) {
  FlmScene scene;
  scene.names = {"nothing.seq"};
  FlmElement seq = Elem(1, {}, -1, 1);
  seq.slots = 1;
  seq.kindPart = SequencePart(0, 0, -1);
  scene.records = {EncodeElement(seq)};
  ScenePtr s = Start(scene);
  auto* sequence = dynamic_cast<RZ::CSequenceElement*>(s->FindElement(1));
  ASSERT_NE(sequence, nullptr);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(sequence->PickByChannel(4, 0.5f, 3), 2);
    const int32_t jittered = sequence->PickByChannel(4, 0.5f, 2);
    EXPECT_TRUE(jittered == 1 || jittered == 2) << jittered;
    // Mirrored inside [0, 1]: a value at the edge stays in the edge entries.
    const int32_t edge = sequence->PickByChannel(4, 0.0f, 2);
    EXPECT_TRUE(edge == 0) << edge;
    EXPECT_EQ(sequence->PickByChannel(4, 1.0f, 3), 3);
  }
  EXPECT_EQ(sequence->PickByChannel(0, 0.5f, 3), -1);
}

TEST_F(AnimElements, AnActorPlaysItsElementsAnimationOnItsController) {
  WriteWalk("idle.anm", 31);
  FlmScene scene;
  scene.names = {"idle.anm"};
  FlmElement seq = Elem(1, {}, -1, 1);
  seq.slots = 1;
  seq.kindPart = SequencePart(0, 0, -1);
  scene.records = {EncodeElement(seq), EncodeSetObject(SetObj(10, 1, 0, 6))};
  RZ::Object* presenter = RZ::Object::Create();
  presenter->GetAnimController();
  {
    ScenePtr s = Load("actor.flm", scene);
    s->BindObject(0, 0, presenter);
    s->Place(CVector3(0, 0, 0), 0.0f, nullptr);
    s->ActivateAll();
    Ticks(*s, 2);
    const RZ::CAnimation* playing = presenter->FindAnimController()->GetAnimation();
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing, s->FindElement(1)->GetAnimation());
    s->BindObject(0, 0, nullptr);
  }
  presenter->Release();
}

}  // namespace
