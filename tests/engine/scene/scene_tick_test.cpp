// The scene's tick: elements running, handing over, stopping each other; tracks; the instant
// cycle guard; channels, random numbers and the weighted pick.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/scene/scene_test_support.h"

namespace {

using namespace qimtest;
using RZ::kRunning;
using RZ::kWaiting;

class SceneTick : public SceneTest {};

TEST_F(SceneTick, EndTicksZeroAndThree) {
  for (int endTick : {0, 3}) {
    FlmScene sc;
    sc.records = {EncodeElement(Elem(1, {{2, 0, 120}}, endTick)), EncodeElement(Elem(2, {{-1}})),
                  EncodeSetObject(SetObj(50, 1))};
    ScenePtr s = Start(sc);
    RZ::CSceneElement* a = s->FindElement(1);
    RZ::CSceneElement* b = s->FindElement(2);
    RZ::CPropElement* p = s->GetSetObject(0);
    int finishedIn = 0;
    for (int t = 1; t <= 6 && finishedIn == 0; ++t) {
      s->Tick();
      if (p->GetCurrentElement() == b) finishedIn = t;
    }
    EXPECT_EQ(finishedIn, endTick + 1) << endTick;
    EXPECT_EQ(a->GetState(), kWaiting);
    EXPECT_EQ(a->GetRunCount(), 1);
    EXPECT_EQ(b->GetState(), kRunning);
    EXPECT_EQ(p->GetCurrentSlot(), 0);
  }
}

TEST_F(SceneTick, TwoSlotElementWaitsForBothObjects) {
  FlmScene sc;
  sc.records = {EncodeElement(Elem(1, {{-1}, {-1}})), EncodeElement(Elem(2, {{1, 1, 0}}, 2)),
                EncodeSetObject(SetObj(50, 1)), EncodeSetObject(SetObj(51, 2))};
  ScenePtr s = Start(sc);
  RZ::CSceneElement* a = s->FindElement(1);
  s->Tick();
  s->Tick();
  EXPECT_EQ(a->GetState(), kWaiting);
  EXPECT_EQ(a->GetRunningTicks(), 0);  // restarted every tick while waiting
  EXPECT_EQ(a->GetPresence(), 2);
  s->Tick();  // element 2 hands its object to slot 1
  EXPECT_EQ(a->GetState(), kRunning);
  EXPECT_EQ(a->GetRunCount(), 1);
  EXPECT_EQ(a->GetPresence(), 0);
  EXPECT_EQ(a->GetInput(1), s->GetSetObject(1));
}

// choice -> setup -> command -> plain, all within the tick the object arrives.
TEST_F(SceneTick, InstantChainResolvesInOneTick) {
  FlmScene sc;
  sc.names = {"ai_arrow", "ai_done"};
  sc.channelKeys = {{}, {}};
  FlmElement ch = Elem(1, {{9, 0, 0}}, -1, 3);
  ch.kindPart = ChoicePart(0, 2);
  ch.tail = ChoiceTail({{{2, 0, 0}}, {{9, 0, 0}}}, {0.5f, 1.0f});
  FlmSetup setup;
  setup.channel = 1;
  setup.operation = 0;
  setup.operand = 0.75f;
  FlmElement su = Elem(2, {{3, 0, 0}}, -1, 4);
  su.kindPart = SetupPart(setup);
  FlmElement cm = Elem(3, {{4, 0, 0}}, -1, 9);
  cm.kindPart = CommandPart(0, 0, 0, nullptr, nullptr);
  sc.records = {EncodeElement(ch),
                EncodeElement(su),
                EncodeElement(cm),
                EncodeElement(Elem(4, {{-1}})),
                EncodeElement(Elem(9, {{-1}})),
                EncodeSetObject(SetObj(50, 1))};
  ScenePtr s = Start(sc);
  s->Tick();
  EXPECT_EQ(s->GetSetObject(0)->GetCurrentElement(), s->FindElement(4));
  EXPECT_FLOAT_EQ(s->GetVariable("ai_done"), 0.75f);
  EXPECT_EQ(s->FindElement(4)->GetState(), kRunning);
  for (int id : {1, 2, 3}) EXPECT_EQ(s->FindElement(id)->GetRunCount(), 1) << id;
}

// Setup elements writing one channel show the run order: last in, first out, and an element
// handed an object runs before elements pushed earlier.
TEST_F(SceneTick, ActiveListIsLastInFirstOut) {
  auto setter = [](int32_t id, float value, int32_t next) {
    FlmSetup st;
    st.channel = 0;
    st.operand = value;
    FlmElement e = Elem(id, {{next, 0, 0}}, -1, 4);
    e.kindPart = SetupPart(st);
    return EncodeElement(e);
  };
  FlmScene sc;
  sc.names = {"ai_order"};
  sc.channelKeys = {{}};
  sc.records = {setter(1, 0.2f, -1), setter(2, 0.8f, 3), setter(3, 0.9f, -1), EncodeSetObject(SetObj(50, 1)),
                EncodeSetObject(SetObj(51, 2))};
  ScenePtr s = Start(sc);
  s->Tick();
  // Element 2 runs first (later in the table), hands over to 3, which runs before 1.
  EXPECT_FLOAT_EQ(s->GetVariable("ai_order"), 0.2f);
}

struct StopCase {
  int32_t delay;
  int finishTick;  // 0: never within the test
};

TEST_F(SceneTick, StopListsAtOnceOrAfterADelay) {
  for (const StopCase& c : {StopCase{0, 2}, StopCase{2, 4}, StopCase{-1, 0}}) {
    FlmScene sc;
    FlmElement a = Elem(1, {{-1}});
    a.stopDelay = c.delay;
    FlmElement stopper = Elem(2, {{-1}});
    stopper.startStops = {1, 4};  // 4 is waiting: no effect
    sc.records = {EncodeElement(a),
                  EncodeElement(stopper),
                  EncodeElement(Elem(3, {{2, 0, 0}}, 1)),
                  EncodeElement(Elem(4, {{-1}, {-1}})),
                  EncodeSetObject(SetObj(50, 1)),
                  EncodeSetObject(SetObj(51, 3)),
                  EncodeSetObject(SetObj(52, 4))};
    ScenePtr s = Start(sc);
    int finished = 0;
    for (int t = 1; t <= 8 && finished == 0; ++t) {
      s->Tick();
      if (s->FindElement(1)->GetState() == kWaiting) finished = t;
    }
    EXPECT_EQ(finished, c.finishTick) << c.delay;
    EXPECT_EQ(s->FindElement(4)->GetState(), kWaiting);
    EXPECT_FALSE(s->FindElement(4)->GetFlags() & RZ::kElemFinishRequest);
  }
}

TEST_F(SceneTick, LinkToNoneLeavesTheObjectWithoutAnElement) {
  FlmScene sc;
  sc.records = {EncodeElement(Elem(1, {{77, 0, 0}}, 0)), EncodeSetObject(SetObj(50, 1))};
  ScenePtr s = Start(sc);
  s->Tick();
  EXPECT_EQ(s->GetSetObject(0)->GetCurrentElement(), nullptr);
  EXPECT_EQ(s->GetSetObject(0)->GetCurrentSlot(), 255);
  EXPECT_EQ(s->FindElement(1)->GetInput(0), nullptr);
}

TEST_F(SceneTick, HandOverGivesTheTargetItsPlace) {
  FlmScene sc;
  FlmElement a = Elem(1, {{2, 0, 0}}, 0);
  a.targetMode = 1;
  a.target[0] = 3.0f;
  a.heading = 0.5f;
  FlmElement fixed = Elem(3, {{-1}});
  fixed.targetMode = 1;
  fixed.target[0] = -1.0f;
  sc.records = {EncodeElement(a), EncodeElement(Elem(2, {{3, 0, 0}}, 0)), EncodeElement(fixed),
                EncodeSetObject(SetObj(50, 1))};
  ScenePtr s = Start(sc);
  s->Tick();
  const RZ::CSceneElement* b = s->FindElement(2);
  EXPECT_EQ(b->GetTargetMode(), 2);
  EXPECT_FLOAT_EQ(b->GetTargetPosition().x, 3.0f);
  EXPECT_FLOAT_EQ(b->GetTargetHeading(), 0.5f);
  // An element loaded with a target keeps it.
  EXPECT_FLOAT_EQ(s->FindElement(3)->GetTargetPosition().x, -1.0f);
  EXPECT_EQ(s->FindElement(3)->GetTargetMode(), 1);
}

TEST_F(SceneTick, InstantCycleEndsTheTick) {
  FlmScene sc;
  FlmElement ch = Elem(1, {{1, 0, 0}}, -1, 3);
  ch.kindPart = ChoicePart(-3, 1);
  ch.tail = ChoiceTail({{{1, 0, 0}}}, {1.0f});
  sc.records = {EncodeElement(ch), EncodeSetObject(SetObj(50, 1))};
  ScenePtr s = Start(sc);
  s->Tick();
  s->Tick();
  const int32_t runs = s->FindElement(1)->GetRunCount();
  EXPECT_GT(runs, 1000);
  EXPECT_LE(runs, 2 * s->GetRunBudget());
  EXPECT_EQ(s->GetTickCount(), 2);
}

// Two actors on track 0: the track is done once both reached it, and then cuts both elements.
TEST_F(SceneTick, TrackCutsWhenEveryActorReachedIt) {
  for (const char* trackName : {"walk", "dummy_extra"}) {
    FlmScene sc;
    sc.names = {trackName};
    sc.tracks = {{0, 0, 0}};
    FlmElement t1 = Elem(1, {{-1}});
    t1.trackMask = 1;
    FlmElement t2 = Elem(2, {{-1}});
    t2.trackMask = 1;
    FlmSetObject a1 = SetObj(50, 1, 2, 6);
    a1.trackMask = 1;
    FlmSetObject a2 = SetObj(51, 3, 2, 6);
    a2.trackMask = 1;
    sc.records = {EncodeElement(t1), EncodeElement(t2), EncodeElement(Elem(3, {{2, 0, 0}}, 2)), EncodeSetObject(a1),
                  EncodeSetObject(a2)};
    ScenePtr s = Start(sc);
    Ticks(*s, 3);  // a2 reaches element 2 in tick 3
    EXPECT_EQ(s->FindElement(1)->GetState(), kRunning);
    EXPECT_EQ(s->FindElement(2)->GetState(), kRunning);
    s->Tick();
    const bool cut = std::string(trackName) != "dummy_extra";
    EXPECT_EQ(s->FindElement(1)->GetState(), cut ? kWaiting : kRunning) << trackName;
    EXPECT_EQ(s->FindElement(2)->GetState(), cut ? kWaiting : kRunning) << trackName;
  }
}

// A track of a parent waits for the same-named track of its sub-scene, and cuts both.
TEST_F(SceneTick, TracksAcrossAParentAndASubScene) {
  FlmScene child;
  child.names = {"walk"};
  child.tracks = {{0, 0, 0}};
  FlmElement ct = Elem(1, {{-1}});
  ct.trackMask = 1;
  FlmSetObject ca = SetObj(60, 2, 2, 6);
  ca.trackMask = 1;
  child.records = {EncodeElement(ct), EncodeElement(Elem(2, {{1, 0, 0}}, 4)), EncodeSetObject(ca)};
  Write("child.flm", child);
  FlmScene parent;
  parent.names = {"walk", "child"};
  parent.tracks = {{0, 0, 0}};
  parent.subScenes = {1};
  FlmElement pt = Elem(1, {{-1}});
  pt.trackMask = 1;
  FlmSetObject pa = SetObj(50, 1, 2, 6);
  pa.trackMask = 1;
  parent.records = {EncodeElement(pt), EncodeSetObject(pa)};
  ScenePtr s = Start(parent, "parent.flm");
  ASSERT_EQ(s->GetChildCount(), 1);
  RZ::CScene* c = s->GetChild(0);
  Ticks(*s, 4);
  EXPECT_EQ(s->FindElement(1)->GetState(), kRunning);
  EXPECT_EQ(c->FindElement(2)->GetState(), kRunning);
  // Tick 5: the child (ticked first) lets its actor reach the track; the parent then finds the
  // track done in both scenes and cuts both.
  s->Tick();
  EXPECT_EQ(s->FindElement(1)->GetState(), kWaiting);
  EXPECT_EQ(c->FindElement(1)->GetState(), kRunning);
  s->Tick();  // the child had run this tick already: its element ends in the next
  EXPECT_EQ(c->FindElement(1)->GetState(), kWaiting);
  EXPECT_EQ(c->GetSetObject(0)->GetCurrentElement(), nullptr);
}

// --- channels and random numbers ------------------------------------------------------------

TEST_F(SceneTick, ChannelsClampAndReachChildren) {
  FlmScene child;
  child.names = {"ai_state"};
  child.channelKeys = {{}};
  Write("kid.flm", child);
  FlmScene sc;
  sc.names = {"ai_pos", "extras_leave", "kid"};
  sc.channelKeys = {{}, {}};
  sc.subScenes = {2};
  ScenePtr s = Load("chan.flm", sc);
  EXPECT_TRUE(s->SetVariable("ai_pos", 1.7f));
  EXPECT_FLOAT_EQ(s->GetVariable("ai_pos"), 1.0f);
  s->SetVariable("ai_pos", -0.2f);
  EXPECT_FLOAT_EQ(s->GetVariable("ai_pos"), 0.0f);
  s->SetVariable("ai_pos", std::nanf(""));
  EXPECT_FLOAT_EQ(s->GetVariable("ai_pos"), 0.0f);
  EXPECT_FLOAT_EQ(s->GetVariable("nope"), 0.0f);
  EXPECT_FLOAT_EQ(s->GetVariable(nullptr), 0.0f);
  EXPECT_FALSE(s->SetVariable("ai_state", 0.4f));
  EXPECT_FLOAT_EQ(s->GetChild(0)->GetVariable("ai_state"), 0.4f);
  EXPECT_FLOAT_EQ(s->GetVariable("ai_state"), 0.0f);  // children are not searched
  s->SetVariable("ai_pos", 0.6f);
  EXPECT_FLOAT_EQ(s->GetChannelValue(7), 0.6f);  // out of range reads channel 0
  EXPECT_FLOAT_EQ(s->GetChannelValue(-1), 0.6f);
  EXPECT_FLOAT_EQ(s->GetChild(0)->GetChannelValue(3), 0.4f);
}

// A child's "extras_leave" channel reads whether the parent has let its extras go: no presenter
// in an element, and no extra of the first real child in one.
TEST_F(SceneTick, ExtrasLeaveReadsTheParent) {
  FlmScene child;
  child.names = {"extras_leave"};
  child.channelKeys = {{}};
  child.records = {EncodeElement(Elem(1, {{-1}})), EncodeSetObject(SetObj(60, 1, 2, 6))};
  Write("kid.flm", child);
  FlmScene sc;
  sc.names = {"kid.flm"};
  sc.linkedChild = 0;
  sc.records = {EncodeElement(Elem(1, {{-1}}, 1)), EncodeSetObject(SetObj(50, -1, 0, 6))};
  ScenePtr s = Load("top.flm", sc);
  ASSERT_EQ(s->GetChildCount(), 1);
  RZ::CScene* c = s->GetChild(0);
  EXPECT_TRUE(s->HaveExtrasLeft());
  EXPECT_FLOAT_EQ(c->GetChannelValue(0), 1.0f);
  c->ActivateAll();  // the child's extra enters its element
  EXPECT_FALSE(s->HaveExtrasLeft());
  EXPECT_FLOAT_EQ(c->GetChannelValue(0), 0.0f);
  EXPECT_FALSE(c->HaveExtrasLeft());  // a scene with a parent never holds
}

TEST_F(SceneTick, OwnRandomRepeatsOnEveryLoad) {
  FlmScene sc;
  ScenePtr a = Load("plain.flm", sc);
  ScenePtr b = Load("plain.flm", sc);
  const float want[] = {0.8885438f, 0.2285352f, 0.5562701f, 0.3429351f};
  for (float w : want) {
    EXPECT_NEAR(a->Random(0.0f, 1.0f), w, 1e-7f);
    EXPECT_NEAR(b->Random(0.0f, 1.0f), w, 1e-7f);
  }
  ScenePtr ai = Load("ai_rand.flm", sc);
  EXPECT_TRUE(ai->IsAi());
  float r = ai->Random(2.0f, 3.0f);
  EXPECT_GE(r, 2.0f);
  EXPECT_LE(r, 3.0f);
}

TEST_F(SceneTick, WeightedPickFallsBackBelowTheLast) {
  FlmScene sc;
  ScenePtr s = Load("w.flm", sc);
  const float w[] = {0.3f, 0.6f, 0.9f};
  EXPECT_EQ(s->WeightedPick(0.1f, w, 3), 0);
  EXPECT_EQ(s->WeightedPick(0.6f, w, 3), 1);
  EXPECT_EQ(s->WeightedPick(0.7f, w, 3), 2);
  EXPECT_EQ(s->WeightedPick(0.5f, w, 1), 0);
  for (int i = 0; i < 50; ++i) {
    const int32_t pick = s->WeightedPick(0.95f, w, 3);
    EXPECT_TRUE(pick == 0 || pick == 1) << pick;
  }
  const float nan[] = {std::nanf(""), std::nanf("")};
  EXPECT_EQ(s->WeightedPick(0.5f, nan, 2), 0);
  ScenePtr ai = Load("ai_w.flm", sc);
  for (int i = 0; i < 50; ++i) EXPECT_LE(ai->WeightedPick(0.95f, w, 3), 1);
}

}  // namespace
