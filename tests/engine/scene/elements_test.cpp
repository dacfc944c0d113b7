// Timeline elements: choices, setup rows, commands and shots; the reference balance of a scene's
// objects; and a scripted scene ticking without allocating.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/scene/camera_path.h"
#include "engine/scene/scene_command.h"
#include "tests/engine/scene/scene_test_support.h"

// Counts every allocation of this test program, so a test can check that a stretch of code
// allocates nothing.
namespace {
// Constant-initialised, so allocations made by static constructors before main find it ready.
// Relaxed order is enough because a test only compares two readings and orders no other memory by
// it.
std::atomic<int64_t> g_Allocations{0};
}
// The replaced allocator pairs malloc with free; an optimising build that inlines the operators
// into the standard containers takes the pair for a mismatch, which it is not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Replaces the global operator for the whole program; the library's default new[] forwards here,
// so arrays are counted too. malloc(0) may return null, which would look like a failure, so a
// zero-size request asks for one byte.
void* operator new(size_t n) {
  g_Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Must be replaced along with the throwing form, so that both count and both take their memory
// from malloc. Failure comes back as null here, since noexcept rules out bad_alloc.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  g_Allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
// All three forms end in free because each block above comes from malloc. The sized form ignores
// its size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace qimtest;
using RZ::TRef;

class Elements : public SceneTest {};

// A choice on channel 0 with n outcomes leading to plain elements 10, 11, ...
FlmScene ChoiceScene(int32_t channel, int n, const std::vector<std::string>& names, int32_t a = -1, int32_t b = -1,
                     std::vector<float> weights = {}) {
  FlmScene sc;
  sc.names = names;
  // One empty key list per name, keeping the two vectors the same length.
  sc.channelKeys.assign(names.size(), {});
  FlmElement ch = Elem(1, {{-1}}, -1, 3);
  ch.kindPart = ChoicePart(channel, static_cast<uint8_t>(n), a, b);
  std::vector<std::vector<FlmLink>> outcomes;
  // Outcome i leads to element 10 + i; PickedOutcome subtracts the same 10, so the two must change
  // together.
  for (int i = 0; i < n; ++i) outcomes.push_back({{10 + i, 0, 0}});
  // The weights are running upper bounds, not shares: n = 4 gives 0.25, 0.5, 0.75 and 1.0. The
  // last must reach 1 so that a draw at the top still finds an outcome.
  if (weights.empty())
    for (int i = 0; i < n; ++i) weights.push_back(static_cast<float>(i + 1) / static_cast<float>(n));
  ch.tail = ChoiceTail(outcomes, weights);
  sc.records = {EncodeElement(ch)};
  for (int i = 0; i < n; ++i) sc.records.push_back(EncodeElement(Elem(10 + i, {{-1}})));
  sc.records.push_back(EncodeSetObject(SetObj(50, 1)));
  return sc;
}

// Reads the choice back from where set object 0 stands after the tick. It gives -1 when the object
// stands nowhere and -9 when it is still on the choice itself (id 1), so neither passes for a real
// outcome.
int32_t PickedOutcome(RZ::CScene& s) {
  RZ::CSceneElement* at = s.GetSetObject(0)->GetCurrentElement();
  return at ? at->GetId() - 10 : -1;
}

TEST_F(Elements, ChoiceByChannelValue) {
  // Four outcomes split 0 to 1 into quarters: 0.3 lies between 0.25 and 0.5 and gives 1, 0.6 gives
  // 2. The value 1.0 must stay in the last outcome and not run on to a fifth.
  for (const auto& [value, outcome] : std::vector<std::pair<float, int>>{{0.0f, 0}, {0.3f, 1}, {0.6f, 2}, {1.0f, 3}}) {
    ScenePtr s = Load("c.flm", ChoiceScene(0, 4, {"ai_arrow"}));
    // The variable has to be set before the tick, because the choice is made when the element
    // runs.
    s->SetVariable("ai_arrow", value);
    s->Place(CVector3(), 0, nullptr);
    s->ActivateAll();
    s->Tick();
    EXPECT_EQ(PickedOutcome(*s), outcome) << value;
  }
}

// A negative channel selects a rule instead of naming a channel: -2 compares two channels, -1
// draws against the weights, and -3 gives outcome 0 in this setting.
TEST_F(Elements, ChoiceRules) {
  struct Case {
    float a, b;
    int outcome;
  };
  // The comparison has three results: a below b gives 0, equal gives 1, a above b gives 2. Here
  // 0.2 against 0.7 gives 0, and swapped they give 2.
  for (const Case& c : {Case{0.5f, 0.5f, 1}, Case{0.2f, 0.7f, 0}, Case{0.7f, 0.2f, 2}}) {
    ScenePtr s = Load("c.flm", ChoiceScene(-2, 3, {"ai_a", "ai_b"}, 0, 1));
    s->SetVariable("ai_a", c.a);
    s->SetVariable("ai_b", c.b);
    s->ActivateAll();
    s->Tick();
    EXPECT_EQ(PickedOutcome(*s), c.outcome) << c.a << " " << c.b;
  }
  {
    ScenePtr s = Load("c.flm", ChoiceScene(-3, 3, {"x"}));
    s->ActivateAll();
    s->Tick();
    EXPECT_EQ(PickedOutcome(*s), 0);
  }
  {
    // Weighted: the scene's first draw is 0.8885 -> the first weight at or above it.
    ScenePtr s = Load("c.flm", ChoiceScene(-1, 3, {"x"}, -1, -1, {0.3f, 0.89f, 1.0f}));
    s->ActivateAll();
    s->Tick();
    // 0.3 is below the draw of 0.8885 and 0.89 is above it, hence outcome 1. This relies on a new
    // scene starting from the same random state, so an extra draw made before the choice could
    // change the result.
    EXPECT_EQ(PickedOutcome(*s), 1);
  }
  {
    // "ai_no_3d_obj": a set object without a 3-D object picks the last outcome.
    ScenePtr s = Load("c.flm", ChoiceScene(0, 2, {"ai_no_3d_obj"}));
    // The variable is not set and no object is bound, yet the last of the two outcomes comes up:
    // the channel's name decides, not a stored value.
    s->ActivateAll();
    s->Tick();
    EXPECT_EQ(PickedOutcome(*s), 1);
  }
  {
    // Rule -2 named by nameless indexes reads 0 for both: equal.
    ScenePtr s = Load("c.flm", ChoiceScene(-2, 3, {"x"}, 40, 41));
    s->ActivateAll();
    s->Tick();
    EXPECT_EQ(PickedOutcome(*s), 1);
  }
}

TEST_F(Elements, ChoiceOnMeshProperties) {
  FakeObjectFactory factory;
  RZ::SetSceneObjectFactory(&factory);
  // Variance: v = 2 of m = 3 gives a = 0.5 -> outcome 2 of 4. proptype 2.7 -> 2.
  ScenePtr s = Load("c.flm", ChoiceScene(0, 4, {"ai_set_variance"}));
  TRef<FakeSceneObject> main(new FakeSceneObject);
  // The variance comes from the property text of the main object, which reaches the scene through
  // Place. With four outcomes, 0.5 lands on index 2.
  main->properties = "[variance:2][count variance:3]";
  s->Place(CVector3(), 0, main.Get());
  s->ActivateAll();
  s->Tick();
  EXPECT_EQ(PickedOutcome(*s), 2);

  ScenePtr t = Load("c.flm", ChoiceScene(-4, 4, {"x"}));
  TRef<FakeSceneObject> prop(new FakeSceneObject);
  // The fraction is cut off, not rounded: 2.7 rounded would be 3, which is also a valid outcome of
  // the four, so the test tells the two apart.
  prop->properties = "[proptype:2.7]";
  t->BindObject(4, 0, prop.Get());
  t->ActivateAll();
  t->Tick();
  EXPECT_EQ(PickedOutcome(*t), 2);
  // t was declared before prop, so prop's own reference goes first at the end of the scope.
  // Unbinding here makes the scene let go while the test still holds the object.
  t->BindObject(4, 0, nullptr);
}

TEST_F(Elements, ChoiceWithoutOutcomesKeepsItsLinks) {
  FlmScene sc;
  FlmElement ch = Elem(1, {{2, 0, 0}}, -1, 3);
  // Zero outcomes and no tail: the element falls back on its ordinary link to element 2 and gets
  // there within one tick.
  ch.kindPart = ChoicePart(0, 0);
  sc.records = {EncodeElement(ch), EncodeElement(Elem(2, {{-1}})), EncodeSetObject(SetObj(50, 1))};
  ScenePtr s = Start(sc);
  s->Tick();
  EXPECT_EQ(s->GetSetObject(0)->GetCurrentElement(), s->FindElement(2));
}

// One setup element per row, run on a prop in slot 0.
FlmScene SetupScene(const FlmSetup& setup, std::vector<std::string> names = {"ai_x"}) {
  FlmScene sc;
  sc.names = std::move(names);
  sc.channelKeys = {{}};
  FlmElement su = Elem(1, {{-1}}, -1, 4);
  su.kindPart = SetupPart(setup);
  // Records 1 to 3 become set objects 0 to 2: the prop on the setup, an idle object, and an idle
  // one of role 11. SetupFacingRaisesTheRiderFlag replaces records 1 and 3 by index, so the order
  // matters.
  sc.records = {EncodeElement(su), EncodeSetObject(SetObj(50, 1)), EncodeSetObject(SetObj(51, -1)),
                EncodeSetObject(SetObj(52, -1, 11, 6))};
  return sc;
}

TEST_F(Elements, SetupChannelOperations) {
  struct Case {
    uint16_t op;
    float start, operand, lo, hi;
  };
  // Operation 0 sets, 1 adds and 2 picks a value within a range. Adding clamps to 0..1: 0.5 + 0.7
  // ends at 1 and 0.5 - 0.9 at 0. For operation 2 an operand of 0.1 keeps the result within 0.1,
  // while 0 allows the whole range. Setting NaN stores 0.
  for (const Case& c :
       {Case{0, 0.5f, 0.25f, 0.25f, 0.25f}, Case{1, 0.5f, 0.7f, 1.0f, 1.0f}, Case{1, 0.5f, -0.9f, 0.0f, 0.0f},
        Case{2, 0.5f, 0.0f, 0.0f, 1.0f}, Case{2, 0.5f, 0.1f, 0.0f, 0.1f}, Case{0, 0.5f, std::nanf(""), 0.0f, 0.0f}}) {
    FlmSetup st;
    st.channel = 0;
    st.operation = c.op;
    st.operand = c.operand;
    ScenePtr s = Load("s.flm", SetupScene(st));
    s->SetVariable("ai_x", c.start);
    s->ActivateAll();
    s->Tick();
    const float v = s->GetVariable("ai_x");
    // Bounds instead of an exact value, since operation 2 is not predictable; equal bounds pin the
    // others. A NaN result would fail both comparisons.
    EXPECT_GE(v, c.lo) << c.op << " " << c.operand;
    EXPECT_LE(v, c.hi) << c.op << " " << c.operand;
  }
  // A channel index past the channels changes nothing.
  FlmSetup st;
  // Only channel 0 exists. The operand of 1 would show in ai_x if the index were wrapped or
  // clamped instead of ignored.
  st.channel = 9;
  st.operand = 1.0f;
  ScenePtr s = Load("s.flm", SetupScene(st));
  s->ActivateAll();
  s->Tick();
  EXPECT_FLOAT_EQ(s->GetVariable("ai_x"), 0.0f);
}

TEST_F(Elements, SetupPropertiesCarrierAndActiveFlag) {
  FakeObjectFactory factory;
  RZ::SetSceneObjectFactory(&factory);
  FlmSetup st;
  st.property1[0] = 0;  // link set object 1 to slot 0's object
  st.property1[1] = 1;
  st.property2[0] = 0;
  st.property2[1] = 200;  // past the table: ignored
  st.property2[2] = -1;
  st.carrierSwitch = 1;
  // The two masks have no bits in common, so mixing up the high and low words would be noticed.
  st.carrierHigh = 0xAAAA0000u;
  st.carrierLow = 0x0000BBBBu;
  st.setActive = 1;
  st.activeValue = 0;
  ScenePtr s = Load("s.flm", SetupScene(st));
  s->Place(CVector3(), 0, nullptr);
  s->ActivateAll();
  s->Tick();
  RZ::CPropElement* p = s->GetSetObject(0);
  // The cast holds only because the fake factory set above makes the scene's objects.
  auto* obj = static_cast<FakeSceneObject*>(p->GetObject());
  ASSERT_NE(obj, nullptr);
  auto* other = static_cast<FakeSceneObject*>(s->GetSetObject(1)->GetObject());
  ASSERT_NE(other, nullptr);
  // Exactly one link: property1 made it, and property2 with index 200 added nothing.
  EXPECT_EQ(other->links, (std::vector<RZ::ISceneObject*>{obj}));
  EXPECT_EQ(obj->carrierLow, 0x0000BBBBu);
  EXPECT_EQ(obj->carrierHigh, 0xAAAA0000u);
  // setActive says that the flag is to be written and activeValue gives its new state, here off.
  EXPECT_FALSE(p->GetFlags() & RZ::kPropActive);
  EXPECT_EQ(factory.meshes[0], "Marine.msh");  // a prop with no mesh name
}

TEST_F(Elements, SetupFacingRaisesTheRiderFlag) {
  FakeObjectFactory factory;
  RZ::SetSceneObjectFactory(&factory);
  FlmSetup face;
  // Kind 1 makes the object in the setup face a set object, here number 0; kind 0 in the previous
  // test linked instead.
  face.property1[0] = 1;
  face.property1[1] = 0;
  FlmScene sc = SetupScene(face);
  // Set object 0 becomes an idle role-0 object, so the presenter bound below is what gets faced.
  // The object running the setup is then number 2, of role 11, and that is why the rider flag goes
  // up.
  sc.records[1] = EncodeSetObject(SetObj(50, -1, 0));
  sc.records[3] = EncodeSetObject(SetObj(52, 1, 11, 6));  // the dolly rider sits in the setup
  ScenePtr s = Load("s.flm", sc);
  TRef<FakeSceneObject> presenter(new FakeSceneObject);
  s->BindObject(0, 0, presenter.Get());
  s->ActivateAll();
  s->Tick();
  EXPECT_EQ(s->GetSetObject(2)->GetFaceTarget(), presenter.Get());
  EXPECT_TRUE(s->GetFlags() & RZ::kSceneDollyRider);
  s->BindObject(0, 0, nullptr);
}

// --- commands -------------------------------------------------------------------------------

TEST_F(Elements, CommandTable) {
  FlmScene sc;
  sc.names = {"x"};
  ScenePtr s = Load("cmd.flm", sc);
  TRef<FakeSceneObject> main(new FakeSceneObject);
  TRef<FakeSceneObject> obj(new FakeSceneObject);
  s->Place(CVector3(), 0, main.Get());
  RZ::CSceneCommand rec;
  // Both a main object and a separate obj are at hand, so each check also shows which of the two a
  // command writes to.
  auto run = [&](const char* name, const char* arg = nullptr) {
    RZ::RunSceneCommand(name, arg, s.get(), obj.Get(), rec);
  };
  run("setpropindex7");
  // The index lives in the top byte of the word. The three calls that follow, with 16, no number
  // and an overflowing number, must leave the 7 in place.
  EXPECT_EQ(obj->hideWord >> 24, 7u);
  run("setpropindex16");
  run("setpropindex");
  run("setpropindex99999999999");
  EXPECT_EQ(obj->hideWord >> 24, 7u);
  run("hide_3");
  // Part numbers count from 1, so hide_3 sets bit 2, and it acts on the main object, not on obj.
  // Numbers 0 and 20 are out of range and change nothing.
  EXPECT_EQ(main->hideWord, 1u << 2);
  run("hide_0");
  run("hide_20");
  EXPECT_EQ(main->hideWord, 1u << 2);
  run("unhide_3");
  EXPECT_EQ(main->hideWord, 0u);
  run("break_5");
  EXPECT_EQ(main->hideWord, 1u << 4);
  run("prophide_2");
  // prophide acts on obj. The mask is needed because the top byte still holds the index 7 from
  // above.
  EXPECT_EQ(obj->hideWord & 0xFFFF, 1u << 1);
  run("noshadow");
  EXPECT_FALSE(obj->castsShadow);
  run("notrans");
  EXPECT_EQ(obj->stateWord & (1u << 12), 0u);
  run("unknown");
  run(nullptr);
  run("set_global_altitude", "[altitude:2.5][time:0]");
  EXPECT_FLOAT_EQ(s->GetGlobalAltitude(), 2.5f);
  // Text that cannot be parsed resets the altitude to 0; it does not keep the earlier 2.5.
  run("set_global_altitude", "garbage");
  EXPECT_FLOAT_EQ(s->GetGlobalAltitude(), 0.0f);
  // Parsing stops at the first non-digit, gives -1 without any digit, and saturates on overflow,
  // so a huge number stays out of range instead of wrapping to a small valid one.
  EXPECT_EQ(RZ::ParseCommandNumber("12x"), 12);
  EXPECT_EQ(RZ::ParseCommandNumber("x"), -1);
  EXPECT_EQ(RZ::ParseCommandNumber("99999999999"), INT32_MAX);
}

TEST_F(Elements, CommandsOnSetObjectsAndLookAt) {
  FlmScene sc;
  sc.names = {"x"};
  FlmSetup look;
  look.lookAtFlags = 1 | 2;
  look.lookAtDuration = 700;
  look.lookAtPosition[0] = 1.0f;
  FlmElement su = Elem(5, {{-1}}, -1, 4);
  su.kindPart = SetupPart(look);
  sc.records = {EncodeElement(su), EncodeElement(Elem(6, {{-1}})), EncodeSetObject(SetObj(50, -1))};
  ScenePtr s = Load("cmd.flm", sc);
  TRef<FakeSceneObject> obj(new FakeSceneObject);
  // The commands are handed only obj, yet the frame flags change on p: this binding is what
  // connects the two.
  s->BindObject(4, 0, obj.Get());
  RZ::CPropElement* p = s->GetSetObject(0);
  RZ::CSceneCommand rec;
  RZ::RunSceneCommand("above_ground", nullptr, s.get(), obj.Get(), rec);
  EXPECT_TRUE(p->GetFrameFlags() & RZ::kFrameAboveGround);
  RZ::RunSceneCommand("not_above_ground", nullptr, s.get(), obj.Get(), rec);
  EXPECT_FALSE(p->GetFrameFlags() & RZ::kFrameAboveGround);
  RZ::RunSceneCommand("use_global_altitude_on", nullptr, s.get(), obj.Get(), rec);
  EXPECT_TRUE(p->GetFrameFlags() & RZ::kFrameGlobalAltitude);
  RZ::RunSceneCommand("use_global_altitude_off", nullptr, s.get(), obj.Get(), rec);
  EXPECT_FALSE(p->GetFrameFlags() & RZ::kFrameGlobalAltitude);
  // look_at naming a plain element does nothing; naming the setup aims at its position.
  rec.lookAtElement = 6;
  RZ::RunSceneCommand("look_at", nullptr, s.get(), obj.Get(), rec);
  EXPECT_EQ(obj->lookAts, 0);
  rec.lookAtElement = 5;
  RZ::RunSceneCommand("look_at", nullptr, s.get(), obj.Get(), rec);
  EXPECT_EQ(obj->lookAts, 1);
  EXPECT_TRUE(obj->lookAtHasPosition);
  EXPECT_FLOAT_EQ(obj->lookAtPosition.x, 1.0f);
  EXPECT_EQ(obj->lookAtMs, 700);
  EXPECT_EQ(obj->lookAtMode, 1);
  s->BindObject(4, 0, nullptr);
}

TEST_F(Elements, DelayedCommandRunsTwoTicksLater) {
  FlmScene sc;
  sc.names = {"hide_3"};
  RZ::SetSceneTickTime(0);
  // Name 0, to be run with a delay of 2 ticks. It is passed below as the second, delayed command,
  // with no immediate one.
  FlmCommand c{0, -1, 2, 0, 0};
  FlmElement cm = Elem(1, {{-1}}, -1, 9);
  cm.kindPart = CommandPart(0.5f, 200.0f, 1 | 8, nullptr, &c);
  sc.records = {EncodeElement(cm), EncodeSetObject(SetObj(50, 1))};
  ScenePtr s = Load("cmd.flm", sc);
  TRef<FakeSceneObject> main(new FakeSceneObject);
  s->Place(CVector3(), 0, main.Get());
  s->ActivateAll();
  s->Tick();  // tick t: the command element runs and queues
  EXPECT_EQ(main->hideWord, 0u);
  s->Tick();
  EXPECT_EQ(main->hideWord, 0u);
  s->Tick();  // t + 2
  EXPECT_EQ(main->hideWord, 1u << 2);
  // The phase rate moved toward 0.5 over 200 ms: there after two ticks.
  EXPECT_FLOAT_EQ(s->GetPhaseRate(), 0.5f);
  s->Place(CVector3(), 0, nullptr);
}

// --- shots and camera paths -----------------------------------------------------------------

TEST_F(Elements, ShotTimedByItsCameraPath) {
  m_Dir.WriteFile("Data/Cameras/Scenes/path31", BuildCameraPath(0, 31, 31));
  // The expected counts fit a shot that ends once (ticks - 1) x 100 + tickTime exceeds 1000. From
  // 0, tick 11 gives exactly 1000 and goes on, and tick 12 ends it; from 50, tick 11 already gives
  // 1050.
  for (const auto& [tickTime, runs] : std::vector<std::pair<int, int>>{{0, 12}, {50, 11}}) {
    FlmScene sc;
    sc.names = {"zero", "path31"};
    FlmShot shot;
    shot.flags = 4 | 16;
    // An index into the scene's names, so 1 means path31.
    shot.cameraPath = 1;
    FlmElement e = Elem(1, {{-1}}, -1, 7);
    e.kindPart = ShotPart(shot, 19, nullptr);
    FlmElement prop = Elem(2, {{-1}}, -1, 7);
    prop.kindPart = ShotPart(FlmShot{}, 19, nullptr);
    sc.records = {EncodeElement(e), EncodeElement(prop), EncodeSetObject(SetObj(50, 1, 7, 8)),
                  EncodeSetObject(SetObj(51, 2, 4, 5))};
    ScenePtr s = Load("shot.flm", sc);
    auto* shotElement = static_cast<RZ::CShotElement*>(s->FindElement(1));
    ASSERT_TRUE(shotElement->HasCameraPath());
    EXPECT_EQ(shotElement->GetPathDuration(), 1000);
    EXPECT_EQ(s->GetCameraIndex(), 0);
    s->ActivateAll();
    RZ::SetSceneTickTime(tickTime);
    // A prop is not taken by a shot: it is dropped at once.
    EXPECT_EQ(s->FindElement(2)->GetInput(0), nullptr);
    int finished = 0;
    // Limited to 20 ticks so that a shot that never ends fails with 0 instead of hanging the test.
    for (int t = 1; t <= 20 && finished == 0; ++t) {
      s->Tick();
      if (s->GetSetObject(0)->GetCurrentElement() == nullptr) finished = t;
    }
    EXPECT_EQ(finished, runs) << tickTime;
  }
}

TEST(CameraPath, HeaderRules) {
  RZ::CCameraPath path;
  auto read = [&](const std::string& b) {
    // Starting from a fresh path keeps values of the previous read from satisfying the next check.
    path = RZ::CCameraPath{};
    return RZ::ReadCameraPath(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &path);
  };
  EXPECT_TRUE(read(BuildCameraPath(0, 31, 31)));
  // Keys are 1/30 s apart and the duration counts the gaps: 31 keys make 30 gaps, or 1000 ms. In
  // the same way 4 keys give 100 ms and a single key gives 0.
  EXPECT_EQ(path.duration, 1000);
  EXPECT_EQ(path.keySize, 28);
  EXPECT_TRUE(read(BuildCameraPath(3, 4, 0)));  // fewer keys than counted: the count times it
  EXPECT_EQ(path.keySize, 32);
  EXPECT_EQ(path.duration, 100);
  EXPECT_TRUE(read(BuildCameraPath(-7, 1, 0)));
  EXPECT_EQ(path.duration, 0);
  // Refused are a count of zero, a negative count, and a header cut to 15 bytes.
  EXPECT_FALSE(read(BuildCameraPath(0, 0, 0)));
  EXPECT_FALSE(read(BuildCameraPath(0, -5, 0)));
  EXPECT_FALSE(read(BuildCameraPath(0, 31, 31).substr(0, 15)));
  // The gaps would come to about 7.2e10 ms, far past 32 bits, so the duration saturates instead of
  // wrapping.
  EXPECT_TRUE(read(BuildCameraPath(0, INT32_MAX, 0)));
  EXPECT_EQ(path.duration, INT32_MAX);
}

// --- lifetimes and allocation ---------------------------------------------------------------

// A looping script: prop -> command (queues a delayed command) -> plain (ends after a tick,
// stopping the third element after a delay) -> back.
FlmScene LoopScene() {
  FlmScene sc;
  sc.names = {"hide_3", "prophide_2"};
  FlmCommand delayed{0, -1, 2, 0, 0};
  FlmCommand now{1, -1, 0, 0, 0};
  FlmElement cm = Elem(1, {{2, 0, 100}}, -1, 9);
  cm.kindPart = CommandPart(0.3f, 300.0f, 1 | 2 | 8, &now, &delayed);
  FlmElement pl = Elem(2, {{1, 0, 100}}, 1);
  pl.startStops = {3};
  // Links to itself, so it starts again after its own end at tick 4 as well as after being stopped
  // by element 2. This keeps the delayed stop in use for as long as the scene runs.
  FlmElement keep = Elem(3, {{3, 0, 50}}, 4);
  keep.stopDelay = 2;
  sc.records = {EncodeElement(cm),
                EncodeElement(pl),
                EncodeElement(keep),
                EncodeSetObject(SetObj(50, 1)),
                EncodeSetObject(SetObj(51, 3, 2, 6)),
                EncodeSetObject(SetObj(52, -1, 0, 6))};
  return sc;
}

TEST_F(Elements, ReferencesReturnToTheirCountsAfterDelete) {
  FakeObjectFactory factory;
  // Declared outside the scene's block so that these references outlive the scene and the counts
  // can still be read after its deletion.
  std::vector<TRef<RZ::ISceneObject>> made;
  RZ::SetSceneObjectFactory(&factory);
  TRef<FakeSceneObject> presenter(new FakeSceneObject);
  TRef<FakeSceneObject> main(new FakeSceneObject);
  {
    ScenePtr s = Load("loop.flm", LoopScene());
    s->BindObject(0, 0, presenter.Get());
    s->Place(CVector3(1, 2, 0), 0.5f, main.Get());
    s->ActivateAll();
    for (int i = 0; i < 50; ++i) {
      RZ::SetSceneTickTime(i % 100);
      s->Tick();
      s->UpdateFrame();
    }
    // Taken while the scene is alive, because the factory's list holds plain pointers that might
    // no longer be valid afterwards.
    for (auto* o : factory.made) made.emplace_back(o);
    EXPECT_FALSE(factory.made.empty());
    EXPECT_GT(presenter->GetRefCount(), 1);
    // Only the presenter is released by hand. The main object stays placed, so its count of 1
    // below shows that deleting the scene gives it back.
    s->BindObject(0, 0, nullptr);
  }
  EXPECT_EQ(presenter->GetRefCount(), 1);
  EXPECT_EQ(main->GetRefCount(), 1);
  for (auto& o : made) EXPECT_EQ(o->GetRefCount(), 1);
}

TEST_F(Elements, ScriptedSceneTicksWithoutAllocating) {
  FakeObjectFactory factory;
  RZ::SetSceneObjectFactory(&factory);
  ScenePtr s = Load("loop.flm", LoopScene());
  TRef<FakeSceneObject> main(new FakeSceneObject);
  s->Place(CVector3(), 0, main.Get());
  s->ActivateAll();
  // Warm-up: what the scene allocates on first use may happen here, before the counter is read.
  for (int i = 0; i < 100; ++i) s->Tick();
  const int64_t before = g_Allocations.load();
  for (int i = 0; i < 10000; ++i) {
    // Runs through 0 to 100 inclusive, so frames at both ends of a tick are covered.
    RZ::SetSceneTickTime(i % 101);
    s->Tick();
    s->UpdateFrame();
  }
  EXPECT_EQ(g_Allocations.load() - before, 0);
  // Guards against an empty success: a scene that had stalled would allocate nothing either. Both
  // loops must have gone round more than a thousand times.
  EXPECT_GT(s->FindElement(1)->GetRunCount(), 1000);
  EXPECT_GT(s->FindElement(3)->GetRunCount(), 1000);
  // 100 warm-up ticks and 10000 measured ones; UpdateFrame does not add to the count.
  EXPECT_EQ(s->GetTickCount(), 10100);
  s->Place(CVector3(), 0, nullptr);
}

}  // namespace
