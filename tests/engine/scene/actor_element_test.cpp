// The actor's frame step: standing at its element's place, gliding between the element's two
// places over the animation's loop, and drawing itself only as a role-4 actor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/foundation/angle.h"
#include "engine/objects/animation_cache.h"
#include "platform/fs/path.h"
#include "tests/engine/scene/scene_test_support.h"
#include "tests/fixtures/anm_writer.h"
#include "tests/fixtures/sequence_writer.h"

namespace {

using namespace qimtest;
using RZ::TRef;

class ActorFrame : public SceneTest {
 protected:
  ActorFrame() { RZ::testing::SetAnimationFolder("Data\\Animations"); }
};

TEST_F(ActorFrame, AnActorStandsAtItsElementsPlaceAndOnlyRole4DrawsItself) {
  for (const int32_t role : {0, 4}) {
    FlmScene scene;
    FlmElement place = Elem(1, {{-1}});
    place.targetMode = 1;
    place.target[0] = 2.0f;
    place.target[1] = -1.0f;
    scene.records = {EncodeElement(place), EncodeSetObject(SetObj(10, 1, role, 6))};
    ScenePtr s = Load("actor.flm", scene);
    TRef<FakeSceneObject> actor(new FakeSceneObject);
    s->BindObject(role, 0, actor.Get());
    s->Place(CVector3(0, 0, 0), 0.0f, nullptr);
    s->ActivateAll();
    s->Tick();
    s->UpdateFrame();
    EXPECT_FLOAT_EQ(actor->position.x, 2.0f) << role;
    EXPECT_FLOAT_EQ(actor->position.y, -1.0f) << role;
    EXPECT_EQ(actor->submits, role == 4 ? 1 : 0) << role;
    s->BindObject(role, 0, nullptr);
  }
}

TEST_F(ActorFrame, AGlidingActorBlendsTheElementsPlacesOverTheAnimationsLoop) {
  AnmFile file = SyntheticAnm(2, 11);  // 11 ticks: a glide over 1 s
  m_Dir.WriteFile("Data/Animations/step.anm", WriteAnm(file).bytes);
  qim::fs::ClearFolderCache();
  FlmScene scene;
  scene.names = {"step.anm"};
  // A path animation from x 0 to x 4, flagged glide: the actor slides straight between the ends.
  FlmElement walk = Elem(1, {}, -1, 2);
  walk.slots = 1;
  walk.targetMode = 1;
  walk.flags34 = 1;
  walk.kindPart = AnimPart({0, 0, 0, 1, 1, 0, 3, 1, 0, 4, 0, 0}, 4.0f, 0, 1);
  scene.records = {EncodeElement(walk), EncodeSetObject(SetObj(10, 1, 4, 6))};
  ScenePtr s = Load("glide.flm", scene);
  TRef<FakeSceneObject> actor(new FakeSceneObject);
  s->BindObject(4, 0, actor.Get());
  s->Place(CVector3(0, 0, 0), 0.0f, nullptr);
  s->ActivateAll();
  RZ::CSceneElement* element = s->FindElement(1);
  ASSERT_NE(element, nullptr);
  ASSERT_NE(element->GetAnimation(), nullptr);
  Ticks(*s, 5);
  RZ::SetSceneTickTime(0);
  s->UpdateFrame();
  // u = (time mod 1100) / 1000, the start place being the element's target (the origin).
  const float u = std::min(static_cast<float>(element->GetTime() % 1100) * 0.01f / 10.0f, 1.0f);
  EXPECT_NEAR(actor->position.x, 4.0f * u, 1e-3f);
  EXPECT_NEAR(actor->position.y, 0.0f, 1e-4f);
  EXPECT_GT(u, 0.0f);
  s->BindObject(4, 0, nullptr);
}

TEST(ActorTurn, TheTurnClassIsTheNearestStepOutsideFiveDegrees) {
  constexpr float kDeg = 0.017453292f;
  const struct {
    float degrees;
    int32_t turnClass;
  } cases[] = {{30, 4}, {34, 5}, {4, -1}, {-4.9f, -1}, {-12, 2}, {5.1f, 3}, {-50, 0}, {90, 5}, {-22, 1}, {12, 3}};
  for (const auto& c : cases) EXPECT_EQ(RZ::ChooseTurnClass(c.degrees * kDeg), c.turnClass) << c.degrees;
  EXPECT_EQ(RZ::ChooseTurnClass(std::nanf("")), -1);
  EXPECT_NEAR(RZ::TurnClassAngle(0), -45 * kDeg, 1e-6f);
  EXPECT_NEAR(RZ::TurnClassAngle(3), 10 * kDeg, 1e-6f);
}

class ActorTurns : public ActorFrame {
 protected:
  // A role-2 actor standing at the origin facing +x, with a face target at `target`; frames at
  // the start and the end of every tick, as a game draws them.
  void Run(const CVector3& target, int ticks) {
    FlmScene scene;
    FlmElement stand = Elem(1, {{-1}});
    stand.targetMode = 1;
    scene.records = {EncodeElement(stand), EncodeSetObject(SetObj(10, 1, 2, 6))};
    m_Scene = Start(scene, "turn.flm");
    m_Actor = TRef<FakeSceneObject>(new FakeSceneObject);
    m_Target = TRef<FakeSceneObject>(new FakeSceneObject);
    m_Target->position = target;
    m_Scene->BindObject(2, 0, m_Actor.Get());
    m_Set = m_Scene->GetSetObject(0);
    m_Set->SetFaceTarget(m_Target.Get());
    for (int t = 0; t < ticks; ++t) {
      m_Scene->Tick();
      m_TurningTicks += m_Set->IsTurning() ? 1 : 0;
      for (const int32_t at : {0, 100}) {
        RZ::SetSceneTickTime(at);
        m_Scene->UpdateFrame();
        m_Headings.push_back(m_Actor->heading);
      }
    }
    RZ::SetSceneTickTime(0);
  }
  void TearDown() override {
    if (m_Scene) m_Scene->BindObject(2, 0, nullptr);
    m_Scene.reset();
  }
  ScenePtr m_Scene;
  TRef<FakeSceneObject> m_Actor, m_Target;
  RZ::CPropElement* m_Set = nullptr;
  int m_TurningTicks = 0;
  std::vector<float> m_Headings;
};

TEST_F(ActorTurns, AFortyFiveDegreeTurnWithoutAnimationSweepsOverSixTicksAndStops) {
  Run(CVector3(1.0f, 1.0f, 0.0f), 12);
  EXPECT_EQ(m_TurningTicks, 6);
  EXPECT_EQ(m_Set->GetTurnClass(), 5);
  EXPECT_EQ(m_Set->GetTurnLength(), 6);
  for (size_t i = 1; i < m_Headings.size(); ++i) EXPECT_GE(m_Headings[i], m_Headings[i - 1] - 1e-6f) << i;
  EXPECT_NEAR(m_Headings[1], 0.7853982f / 6.0f, 1e-4f);  // the end of the first tick of six
  EXPECT_NEAR(m_Headings.back(), 0.7853982f, 1e-4f);     // facing the target, and staying so
  EXPECT_FALSE(m_Set->IsTurning());
}

TEST_F(ActorTurns, ATargetAlmostAheadStartsNoTurnAndAFarOneTakesSeveral) {
  Run(CVector3(10.0f, 0.5f, 0.0f), 6);  // under 3 degrees aside
  EXPECT_EQ(m_TurningTicks, 0);
  EXPECT_FLOAT_EQ(m_Headings.back(), 0.0f);
  TearDown();
  m_TurningTicks = 0;
  m_Headings.clear();
  Run(CVector3(-1.0f, 0.0f, 0.0f), 40);  // right behind: 45-degree steps until it faces it
  EXPECT_NEAR(std::fabs(WrapAngle(m_Headings.back() - 3.14159265f)), 0.0f, 0.09f);
}

TEST_F(ActorFrame, ActorsOnAnEasingElementFollowAHeightChangeSmoothly) {
  FlmScene scene;
  FlmElement stand = Elem(1, {{-1}});
  stand.targetMode = 1;
  stand.flags33 = 1;  // attach: the actors' height easing
  scene.records = {EncodeElement(stand), EncodeSetObject(SetObj(10, 1, 4, 6))};
  ScenePtr s = Start(scene, "ease.flm");
  TRef<FakeSceneObject> actor(new FakeSceneObject);
  s->BindObject(4, 0, actor.Get());
  s->Tick();
  for (const int32_t at : {0, 40}) {
    RZ::SetSceneTickTime(at);
    s->UpdateFrame();
  }
  EXPECT_FLOAT_EQ(actor->position.z, 0.0f);
  s->Place(CVector3(0, 0, 1.0f), 0.0f, nullptr);  // the set is raised by a metre
  std::vector<float> heights;
  for (int32_t at = 80; at <= 80 + 40 * 30; at += 40) {  // 40 ms frames through the ticks
    RZ::SetSceneTickTime(at % 100);
    if (at % 100 < 40) s->Tick();
    s->UpdateFrame();
    heights.push_back(actor->position.z);
  }
  EXPECT_LT(heights[1], 0.5f);  // not at once
  EXPECT_GT(heights[3], 0.0f);
  for (size_t i = 1; i < heights.size(); ++i) {
    if (heights[i - 1] < 0.99f) {
      EXPECT_GE(heights[i], heights[i - 1]) << i;  // rising, then settling
    }
    EXPECT_LT(heights[i], 1.01f) << i;
  }
  EXPECT_NEAR(heights.back(), 1.0f, 1e-3f);  // there within a second
  RZ::SetSceneTickTime(0);
  s->BindObject(4, 0, nullptr);
}

TEST_F(ActorFrame, ExtrasOfRoles1And5PassTheirNextVisibilityTestAndRole5AlsoItsLinks) {
  const struct {
    int32_t role;
    int passes;
    bool withLinks;
  } cases[] = {{1, 1, false}, {5, 1, true}, {2, 0, false}, {4, 0, false}, {3, 0, false}};
  for (const auto& c : cases) {
    FlmScene scene;
    FlmElement stand = Elem(1, {{-1}});
    stand.targetMode = 1;
    scene.records = {EncodeElement(stand), EncodeSetObject(SetObj(10, 1, c.role, 6))};
    ScenePtr s = Start(scene, "extras.flm");
    TRef<FakeSceneObject> actor(new FakeSceneObject);
    s->BindObject(c.role, 0, actor.Get());
    s->Tick();
    s->UpdateFrame();
    EXPECT_EQ(actor->visibilityPasses, c.passes) << c.role;
    EXPECT_EQ(actor->visibilityWithLinks, c.withLinks) << c.role;
    s->UpdateFrame();  // again every frame: the flag lasts one test
    EXPECT_EQ(actor->visibilityPasses, 2 * c.passes) << c.role;
    s->BindObject(c.role, 0, nullptr);
  }
}

class ActorTurnBlend : public ActorFrame {
 protected:
  // A role-2 actor in a sequence whose body animation is "body.anm" and whose six turn
  // animations are "turn.anm" (11 ticks, no turn of their own: the target stays aside, so a
  // new turn starts in the tick the last one ends).
  void SetUp() override {
    m_Dir.WriteFile("Data/Animations/body.anm", WriteAnm(SyntheticAnm(2, 21)).bytes);
    m_Dir.WriteFile("Data/Animations/turn.anm", WriteAnm(SyntheticAnm(2, 11, 7)).bytes);
    m_Dir.WriteFile("Data/Animations/before.anm", WriteAnm(SyntheticAnm(2, 5, 3)).bytes);
    SequenceFile seq;
    seq.main = {{"body.anm"}};
    for (int i = 0; i < 6; ++i) seq.third.push_back({"turn.anm"});
    m_Dir.WriteFile("Data/Animations/Sequences/turning.seq", WriteSequence(seq));
    qim::fs::ClearFolderCache();
    FlmScene scene;
    scene.names = {"turning.seq"};
    FlmElement stand = Elem(1, {}, -1, 1);
    stand.slots = 1;
    stand.targetMode = 1;
    stand.kindPart = SequencePart(0, 0, -1);
    scene.records = {EncodeElement(stand), EncodeSetObject(SetObj(10, 1, 2, 6))};
    m_Scene = Start(scene, "blend.flm");
    m_Actor = TRef<FakeSceneObject>(new FakeSceneObject);
    m_Target = TRef<FakeSceneObject>(new FakeSceneObject);
    m_Before = RZ::LoadAnimation("before.anm");
    ASSERT_NE(m_Before, nullptr);
    m_Actor->playing = m_Before;  // what the body played before the scene's first tick
    m_Scene->BindObject(2, 0, m_Actor.Get());
  }
  void TearDown() override {
    m_Scene->BindObject(2, 0, nullptr);
    m_Scene.reset();
    if (m_Before != nullptr) m_Before->Release();
  }
  ScenePtr m_Scene;
  TRef<FakeSceneObject> m_Actor, m_Target;
  RZ::CAnimation* m_Before = nullptr;
};

TEST_F(ActorTurnBlend, ATurnThatStartsReplaysTheBodysPreviousThenCurrentAnimation) {
  m_Target->position = CVector3(-1.0f, 0.0f, 0.0f);  // behind: a 45-degree class turn
  m_Scene->GetSetObject(0)->SetFaceTarget(m_Target.Get());
  m_Scene->Tick();
  const RZ::CAnimation* body = m_Scene->FindElement(1)->GetAnimation();
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(m_Actor->turnPlays.size(), 1u);
  EXPECT_NE(m_Actor->turnPlays[0], body);
  ASSERT_EQ(m_Actor->replays.size(), 2u);
  EXPECT_EQ(m_Actor->replays[0], m_Before);
  EXPECT_EQ(m_Actor->replays[1], body);
  EXPECT_EQ(m_Actor->playing, body);
  // The turn ends after its animation's length (10 ticks) and, the target still aside, the next
  // starts in that same tick: the body does not blend again.
  for (int t = 0; t < 25; ++t) {
    m_Scene->Tick();
    m_Scene->UpdateFrame();
  }
  EXPECT_GE(m_Actor->turnPlays.size(), 3u);
  EXPECT_EQ(m_Actor->turnStops, static_cast<int>(m_Actor->turnPlays.size()) - 1);
  EXPECT_EQ(m_Actor->replays.size(), 2u);
}

TEST_F(ActorTurnBlend, NoReplayWithoutATurnOrWithoutAPreviousAnimation) {
  m_Scene->Tick();  // no face target
  EXPECT_TRUE(m_Actor->replays.empty());
  EXPECT_TRUE(m_Actor->turnPlays.empty());
  EXPECT_EQ(m_Actor->plays.size(), 1u);  // the element's animation, once
  m_Target->position = CVector3(-1.0f, 0.0f, 0.0f);
  m_Scene->GetSetObject(0)->SetFaceTarget(m_Target.Get());
  m_Scene->Tick();
  ASSERT_EQ(m_Actor->replays.size(), 2u);  // previous = current: a play that changes nothing
  EXPECT_EQ(m_Actor->replays[0], m_Actor->replays[1]);
}

TEST_F(ActorFrame, AMainObjectProxyShowsTheMainObjectWithoutMovingOrDrawingIt) {
  FlmScene scene;
  FlmElement stand = Elem(1, {{-1}});
  stand.targetMode = 1;
  stand.target[0] = 2.0f;
  scene.records = {EncodeElement(stand), EncodeSetObject(SetObj(10, 1, 15, 6))};
  ScenePtr s = Load("proxy.flm", scene);
  TRef<FakeSceneObject> main(new FakeSceneObject);
  s->Place(CVector3(0, 0, 0), 0.0f, main.Get());
  s->ActivateAll();
  const int refs = main->GetRefCount();
  s->Tick();
  EXPECT_EQ(main->controllerAsks, 1);  // borrowed for the tick
  EXPECT_EQ(s->GetSetObject(0)->GetObject(), nullptr);
  EXPECT_EQ(main->GetRefCount(), refs);
  s->UpdateFrame();
  EXPECT_EQ(main->positionSets, 0);
  EXPECT_EQ(main->submits, 0);
  EXPECT_EQ(s->GetSetObject(0)->GetObject(), nullptr);
  EXPECT_EQ(main->GetRefCount(), refs);
  s->Place(CVector3(), 0.0f, nullptr);
}

TEST_F(ActorFrame, ADollyRiderStandsOnTheDollyOnlyWhileItRides) {
  FakeObjectFactory factory;
  RZ::SetSceneObjectFactory(&factory);
  for (const bool riding : {false, true}) {
    factory.made.clear();
    FlmScene scene;
    scene.fileFlags = 1u << 3;  // the film has a dolly
    scene.names = {"camera_dolly"};
    FlmElement track = Elem(1, {{-1}});
    track.targetMode = 1;
    track.target[0] = 3.0f;
    track.target[1] = 4.0f;
    track.heading = 0.5f;
    FlmElement stand = Elem(2, {{-1}});
    stand.targetMode = 1;
    stand.target[0] = -1.0f;
    stand.heading = 1.0f;
    FlmSetObject dolly = SetObj(10, 1, 20, 5);
    dolly.mesh = 0;
    scene.records = {EncodeElement(track), EncodeElement(stand), EncodeSetObject(dolly),
                     EncodeSetObject(SetObj(11, 2, 11, 6))};
    ScenePtr s = Start(scene, "rider.flm");
    TRef<FakeSceneObject> rider(new FakeSceneObject);
    s->BindObject(11, 0, rider.Get());
    s->Tick();
    ASSERT_EQ(factory.made.size(), 1u);
    ASSERT_TRUE(s->GetSetObject(0)->GetFlags() & RZ::kPropDolly);
    s->SetSceneFlag(RZ::kSceneDollyRider, riding);
    s->UpdateFrame();
    float yaw = 0.0f;
    const CVector3 place = s->GetDollyPlace(&yaw);
    EXPECT_FLOAT_EQ(place.x, 3.0f);
    EXPECT_FLOAT_EQ(place.y, 4.0f);
    EXPECT_FLOAT_EQ(yaw, 0.5f);
    EXPECT_FLOAT_EQ(rider->position.x, riding ? 3.0f : -1.0f) << riding;
    EXPECT_FLOAT_EQ(rider->position.y, riding ? 4.0f : 0.0f) << riding;
    EXPECT_FLOAT_EQ(rider->heading, 1.0f) << riding;  // its own yaw either way
    s->BindObject(11, 0, nullptr);
  }
}

}  // namespace
