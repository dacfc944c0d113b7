// The sample films, loaded through the scene runtime as the game driver loads them (presenter
// bound to the role-0 slot, placed at the origin, every set object activated) and ticked
// headless: each keeps running, its props move, and the channel handshakes answer the game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/objects/animation_cache.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "platform/fs/path.h"
#include "tests/engine/scene/fake_scene_object.h"

namespace {

struct SceneDeleter {
  void operator()(RZ::CScene* s) const {
    if (s != nullptr) s->Delete();
  }
};
using ScenePtr = std::unique_ptr<RZ::CScene, SceneDeleter>;

class SampleScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(m_old, sizeof m_old), nullptr);
    ASSERT_EQ(chdir(QIM_SAMPLE_DATA_DIR), 0);
    qim::fs::ClearFolderCache();
    RZ::InitAnimations();  // the films' clips come from Data\Animations
    RZ::SetSceneObjectFactory(&m_factory);
    m_presenter = RZ::TRef<RZ::ISceneObject>(new qimtest::FakeSceneObject);
  }
  void TearDown() override {
    m_scene.reset();
    RZ::SetSceneObjectFactory(nullptr);
    RZ::SetSceneTickTime(0);
    RZ::ShutdownAnimations();
    ASSERT_EQ(chdir(m_old), 0);
    qim::fs::ClearFolderCache();
  }
  // As the game driver: load, bind the presenter, place, activate everything, one tick.
  RZ::CScene& Start(const char* name) {
    m_scene.reset(RZ::LoadScene(name));
    EXPECT_NE(m_scene, nullptr) << name;
    m_scene->BindObject(0, 0, m_presenter.Get());
    m_scene->Place(CVector3(0, 0, 0), 0.0f, nullptr);
    m_scene->ActivateAll();
    m_scene->Tick();
    return *m_scene;
  }
  // Ticks until the channel reaches the value (at most `limit` ticks); the ticks it took, or -1.
  int TicksUntil(const char* channel, float value, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      if (std::fabs(m_scene->GetVariable(channel) - value) < 1e-6f) return i;
      m_scene->Tick();
    }
    return -1;
  }

  char m_old[4096];
  qimtest::FakeObjectFactory m_factory;
  RZ::TRef<RZ::ISceneObject> m_presenter;
  ScenePtr m_scene;
};

TEST_F(SampleScenes, EveryGameFilmHasThePresenterSlotAndKeepsRunning) {
  for (const char* name : {"ai_donothing.flm", "YellowVsRed.flm", "CleanScreen.flm", "RunningMan.flm", "BubbleMaze.flm",
                           "asteroid.flm", "soap_bubble.flm", "Memory.flm", "Taquin.flm", "baballe.flm"}) {
    SCOPED_TRACE(name);
    RZ::CScene& s = Start(name);
    ASSERT_GE(s.GetSetObjectCount(), 1);
    EXPECT_EQ(s.GetSetObject(0)->GetObject(), m_presenter.Get());
    for (int i = 0; i < 300; ++i) s.Tick();  // half a minute of film
    // The presenter is still held by an element: the film has not run dry.
    EXPECT_NE(s.GetSetObject(0)->GetCurrentElement(), nullptr) << name;
  }
}

TEST_F(SampleScenes, MissingFilmsFallBackToTheStandingPresenter) {
  RZ::CScene& s = Start("NoSuchGame.flm");
  ASSERT_EQ(s.GetSetObjectCount(), 1);
  EXPECT_EQ(s.GetSetObject(0)->GetObject(), m_presenter.Get());
}

TEST_F(SampleScenes, YellowVsRedCyclesThroughTheFourHeartPairs) {
  Start("YellowVsRed.flm");
  for (float v : {0.101f, 0.201f, 0.301f, 0.401f, 0.0f}) {
    EXPECT_GE(TicksUntil("ai_state", v), 0) << v;
    EXPECT_EQ(static_cast<int>(m_scene->GetVariable("ai_state") * 10), static_cast<int>(v * 10));
  }
}

TEST_F(SampleScenes, TaquinAsksForAMoveAndPressesTheArrowTheGameAnswers) {
  Start("Taquin.flm");
  for (float arrow : {0.3f, 1.0f, 0.6f, 0.0f}) {
    ASSERT_GE(TicksUntil("ai_next_move", 1.0f), 0);
    m_scene->SetVariable("ai_next_move", 0.0f);  // the game moves and answers
    m_scene->SetVariable("ai_arrow", arrow);
    m_scene->Tick();
    EXPECT_FLOAT_EQ(m_scene->GetVariable("ai_next_move"), 0.0f);
  }
  EXPECT_GE(TicksUntil("ai_next_move", 1.0f), 0);  // and asks again
}

TEST_F(SampleScenes, SoapBubbleTouchesTheGiftWhereverTheGameSaysItIs) {
  Start("soap_bubble.flm");
  for (float pos : {0.0f, 0.3f, 0.6f, 1.0f}) {
    m_scene->SetVariable("ai_pos", pos);
    ASSERT_GE(TicksUntil("ai_touched", 1.0f), 0) << pos;
    m_scene->SetVariable("ai_touched", 0.0f);  // the game reads and resets it
  }
}

TEST_F(SampleScenes, BubbleMazeSwatsTheDemoBubbleAndLowersTheTouch) {
  Start("BubbleMaze.flm");
  for (float side : {1.0f, 0.0f}) {
    m_scene->SetVariable("ai_touch", 1.0f);
    m_scene->SetVariable("ai_pos", side);
    EXPECT_GE(TicksUntil("ai_touch", 0.0f), 0) << side;
  }
}

TEST_F(SampleScenes, MemoryShowsThreeFruitsWithExactValuesAndHidesThem) {
  Start("Memory.flm");
  ASSERT_GE(TicksUntil("ai_is_displaying", 1.0f), 0);
  m_scene->Tick();
  for (const char* c : {"ai_fruit0", "ai_fruit1", "ai_fruit2"}) {
    const float v = m_scene->GetVariable(c);
    EXPECT_TRUE(v == 0.0f || v == 0.3f || v == 0.6f || v == 1.0f) << c << " " << v;
  }
  for (const char* c : {"ai_fruit_0_vis", "ai_fruit_1_vis", "ai_fruit_2_vis"}) EXPECT_EQ(m_scene->GetVariable(c), 1.0f);
  ASSERT_GE(TicksUntil("ai_is_displaying", 0.0f), 0);
  for (const char* c : {"ai_fruit_0_vis", "ai_fruit_1_vis", "ai_fruit_2_vis"}) EXPECT_EQ(m_scene->GetVariable(c), 0.0f);
}

TEST_F(SampleScenes, AsteroidMeteorsAndTheBaballeBallMove) {
  for (const auto& [name, props] : {std::pair{"asteroid.flm", 4}, std::pair{"baballe.flm", 1}}) {
    SCOPED_TRACE(name);
    RZ::CScene& s = Start(name);
    ASSERT_EQ(s.GetSetObjectCount(), props + 1);
    std::vector<CVector3> first;
    for (int i = 1; i <= props; ++i) {
      ASSERT_NE(s.GetSetObject(i)->GetObject(), nullptr) << i;  // drawn by the game at set objects 1..n
      first.push_back(s.GetSetObject(i)->GetObject()->GetPosition());
    }
    for (int t = 0; t < 15; ++t) s.Tick();
    for (int i = 1; i <= props; ++i) {
      const CVector3 p = s.GetSetObject(i)->GetObject()->GetPosition();
      EXPECT_GT(std::fabs(p.y - first[static_cast<size_t>(i - 1)].y), 0.5f) << "set object " << i;
    }
  }
}

}  // namespace
