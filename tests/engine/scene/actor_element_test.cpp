// The actor's frame step: standing at its element's place, gliding between the element's two
// places over the animation's loop, and drawing itself only as a role-4 actor.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/objects/animation_cache.h"
#include "platform/fs/path.h"
#include "tests/engine/scene/scene_test_support.h"
#include "tests/fixtures/anm_writer.h"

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

}  // namespace
