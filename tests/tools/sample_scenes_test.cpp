// The sample films, loaded through the scene runtime as the game driver loads them (presenter
// bound to the role-0 slot, placed at the origin, every set object activated) and ticked
// headless: each keeps running, its props move, and the channel handshakes answer the game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/animation_cache.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "platform/fs/path.h"
#include "tests/engine/scene/fake_scene_object.h"

namespace {

// The presenter as the tests see it: where it stands and which clip it plays.
class RecordingPresenter : public qimtest::FakeSceneObject {
 public:
  void PlayAnimation(const RZ::CAnimation* a, int) override { animation = a; }
  const RZ::CAnimation* animation = nullptr;
};

// One drawn frame of the presenter: its clip and its place.
struct PresenterFrame {
  const RZ::CAnimation* animation;
  float x, y, heading;
  bool operator==(const PresenterFrame& o) const {
    return animation == o.animation && x == o.x && y == o.y && heading == o.heading;
  }
};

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
    m_presenter = RZ::TRef<RecordingPresenter>(new RecordingPresenter);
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
    m_scene->UpdateFrame();
    return *m_scene;
  }
  // One tick and one drawn frame, as the game driver steps its scene.
  void Step() {
    m_scene->Tick();
    m_scene->UpdateFrame();
  }
  PresenterFrame Frame() const {
    const CVector3 p = m_presenter->GetPosition();
    return {m_presenter->animation, p.x, p.y, m_presenter->GetYaw()};
  }
  // Plays a film for `ticks` ticks with `script` run before each (given the tick number); the
  // presenter's frames from tick `from` on.
  std::vector<PresenterFrame> Play(const char* name, int ticks, int from, const std::function<void(int)>& script) {
    m_presenter = RZ::TRef<RecordingPresenter>(new RecordingPresenter);
    Start(name);
    std::vector<PresenterFrame> frames;
    for (int t = 0; t < ticks; ++t) {
      script(t);
      Step();
      if (t >= from) frames.push_back(Frame());
    }
    return frames;
  }
  // Ticks until the channel reaches the value (at most `limit` ticks); the ticks it took, or -1.
  int TicksUntil(const char* channel, float value, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      if (std::fabs(m_scene->GetVariable(channel) - value) < 1e-6f) return i;
      Step();
    }
    return -1;
  }

  char m_old[4096];
  qimtest::FakeObjectFactory m_factory;
  RZ::TRef<RecordingPresenter> m_presenter;
  ScenePtr m_scene;
};

TEST_F(SampleScenes, EveryGameFilmHasThePresenterSlotAndKeepsRunning) {
  for (const char* name : {"ai_donothing.flm", "YellowVsRed.flm", "CleanScreen.flm", "RunningMan.flm", "BubbleMaze.flm",
                           "asteroid.flm", "soap_bubble.flm", "Memory.flm", "Taquin.flm", "baballe.flm"}) {
    SCOPED_TRACE(name);
    RZ::CScene& s = Start(name);
    ASSERT_GE(s.GetSetObjectCount(), 1);
    EXPECT_EQ(s.GetSetObject(0)->GetObject(), m_presenter.Get());
    for (int i = 0; i < 300; ++i) Step();  // half a minute of film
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

TEST_F(SampleScenes, MemoryShowsThreeExactFruitsHidesThemAndRecallsThemOneByOne) {
  Start("Memory.flm");
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ASSERT_GE(TicksUntil("ai_is_displaying", 1.0f), 0);
    Step();
    for (const char* c : {"ai_fruit0", "ai_fruit1", "ai_fruit2"}) {
      const float v = m_scene->GetVariable(c);  // the game compares exactly
      EXPECT_TRUE(v == 0.0f || v == 0.3f || v == 0.6f || v == 1.0f) << c << " " << v;
    }
    ASSERT_GE(TicksUntil("ai_is_displaying", 0.0f), 0);
    for (const char* c : {"ai_fruit_0_vis", "ai_fruit_1_vis", "ai_fruit_2_vis"})
      EXPECT_EQ(m_scene->GetVariable(c), 0.0f) << c;
    // Recalled in slot order, each slot on a tick of its own.
    int last = 0;
    for (const char* c : {"ai_fruit_0_vis", "ai_fruit_1_vis", "ai_fruit_2_vis"}) {
      const int at = TicksUntil(c, 1.0f);
      ASSERT_GT(at, 0) << c;
      last += at;
    }
    EXPECT_GT(last, 3);
  }
}

TEST_F(SampleScenes, AsteroidMeteorsAndTheBaballeBallMove) {
  for (const auto& [name, props] : {std::pair{"asteroid.flm", 4}, std::pair{"baballe.flm", 1}}) {
    SCOPED_TRACE(name);
    RZ::CScene& s = Start(name);
    ASSERT_EQ(s.GetSetObjectCount(), props + 2);  // the presenter, the props, the camera
    std::vector<CVector3> first;
    for (int i = 1; i <= props; ++i) {
      ASSERT_NE(s.GetSetObject(i)->GetObject(), nullptr) << i;  // drawn by the game at set objects 1..n
      first.push_back(s.GetSetObject(i)->GetObject()->GetPosition());
    }
    for (int t = 0; t < 15; ++t) {
      Step();
      for (int i = 1; i <= props; ++i) {  // in the air, in front of the camera
        const CVector3 p = s.GetSetObject(i)->GetObject()->GetPosition();
        EXPECT_GT(p.z, 0.5f) << "set object " << i << " tick " << t;
        EXPECT_LT(p.x, 1.0f) << "set object " << i << " tick " << t;
      }
    }
    for (int i = 1; i <= props; ++i) {
      const CVector3 p = s.GetSetObject(i)->GetObject()->GetPosition();
      EXPECT_GT(std::fabs(p.y - first[static_cast<size_t>(i - 1)].y), 0.5f) << "set object " << i;
    }
  }
}

TEST_F(SampleScenes, EveryGameFilmWalksItsCameraThroughItsShots) {
  for (const char* name : {"YellowVsRed.flm", "CleanScreen.flm", "RunningMan.flm", "BubbleMaze.flm", "asteroid.flm",
                           "soap_bubble.flm", "Memory.flm", "Taquin.flm", "baballe.flm"}) {
    SCOPED_TRACE(name);
    RZ::CScene& s = Start(name);
    const RZ::CPropElement* camera = s.GetSetObject(s.GetSetObjectCount() - 1);
    ASSERT_TRUE(camera->IsCamera());
    std::vector<const RZ::CSceneElement*> shots;
    for (int t = 0; t < 220; ++t) {
      Step();
      const RZ::CSceneElement* e = camera->GetCurrentElement();
      ASSERT_NE(e, nullptr);
      EXPECT_TRUE(e->IsShot());
      if (shots.empty() || shots.back() != e) shots.push_back(e);
    }
    // wide, close, wide, close (60 and 40 ticks)
    ASSERT_GE(shots.size(), 4u);
    EXPECT_NE(shots[0], shots[1]);
    EXPECT_EQ(shots[0], shots[2]);
  }
}

// What the games write into their films changes what the presenter does: the same film played
// twice, the second time with the game's channel written otherwise, shows him elsewhere or in
// another clip within a few seconds.
TEST_F(SampleScenes, AChannelTheGameWritesMovesThePresenter) {
  struct Case {
    const char* film;
    std::function<void(RZ::CScene&, int)> a, b;
  };
  // Taquin answers every request with an arrow: 0.3 (type 0) in one run, 1.0 (type 1) in the other.
  auto taquin = [](float arrow) {
    return [arrow](RZ::CScene& s, int) {
      if (s.GetVariable("ai_next_move") != 0.0f) {
        s.SetVariable("ai_next_move", 0.0f);
        s.SetVariable("ai_arrow", arrow);
      }
    };
  };
  // SoapBubble puts its demonstration gift at a place and takes the touch back.
  auto soap = [](float pos) {
    return [pos](RZ::CScene& s, int) {
      s.SetVariable("ai_pos", pos);
      if (s.GetVariable("ai_touched") != 0.0f) s.SetVariable("ai_touched", 0.0f);
    };
  };
  // BubblesMaze: the blue bubble passes on one side at tick 20 (or never).
  auto maze = [](bool touch, float side) {
    return [touch, side](RZ::CScene& s, int t) {
      if (touch && t == 20) {
        s.SetVariable("ai_touch", 1.0f);
        s.SetVariable("ai_pos", side);
      }
    };
  };
  const Case cases[] = {
      {"Taquin.flm", taquin(0.3f), taquin(1.0f)},        {"Taquin.flm", taquin(0.0f), taquin(0.6f)},
      {"soap_bubble.flm", soap(0.0f), soap(1.0f)},       {"soap_bubble.flm", soap(0.3f), soap(0.6f)},
      {"BubbleMaze.flm", maze(false, 0), maze(true, 1)}, {"BubbleMaze.flm", maze(true, 0), maze(true, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.film);
    const auto a = Play(c.film, 60, 20, [&](int t) { c.a(*m_scene, t); });
    const auto b = Play(c.film, 60, 20, [&](int t) { c.b(*m_scene, t); });
    ASSERT_EQ(a.size(), b.size());
    EXPECT_NE(a, b);
  }
}

// The films whose games write nothing keep the presenter acting: over a few seconds he plays more
// than one clip.
TEST_F(SampleScenes, ThePresenterActsInTheFilmsOfGamesThatWriteNothing) {
  for (const char* name :
       {"YellowVsRed.flm", "CleanScreen.flm", "RunningMan.flm", "asteroid.flm", "Memory.flm", "baballe.flm"}) {
    SCOPED_TRACE(name);
    const auto frames = Play(name, 80, 0, [](int) {});
    std::vector<const RZ::CAnimation*> clips;
    for (const PresenterFrame& f : frames)
      if (f.animation != nullptr && std::find(clips.begin(), clips.end(), f.animation) == clips.end())
        clips.push_back(f.animation);
    EXPECT_GE(clips.size(), 2u);
  }
}

}  // namespace
