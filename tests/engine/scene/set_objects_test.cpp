// Set objects as the runtime uses them: meshes chosen by name and role, film-set equipment,
// binding and finding by role, placement and the frame step, and stepping by frame times.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundation/frame_clock.h"
#include "engine/scene/scene_stepper.h"
#include "engine/objects/animation_cache.h"
#include "tests/engine/scene/scene_test_support.h"
#include "tests/fixtures/anm_writer.h"

namespace {

using namespace qimtest;
using RZ::TRef;

// The second argument picks the fallback mesh: false gives woodenman.msh, true gives marine.msh. A
// name is kept, in lower case, only if it carries the .msh ending, so "hero" falls back while
// "Hero.MSH" becomes "hero.msh". The last name is 38 characters long and yields an empty string,
// not the fallback, so callers must expect an empty result too.
TEST(SetObjects, ActorMeshNames) {
  EXPECT_EQ(RZ::GetActorMeshName(nullptr, false), "woodenman.msh");
  EXPECT_EQ(RZ::GetActorMeshName("", true), "marine.msh");
  EXPECT_EQ(RZ::GetActorMeshName("Hero.MSH", false), "hero.msh");
  EXPECT_EQ(RZ::GetActorMeshName("hero", false), "woodenman.msh");
  EXPECT_EQ(RZ::GetActorMeshName("hero", true), "marine.msh");
  EXPECT_EQ(RZ::GetActorMeshName("a_name_that_is_much_longer_than_31.msh", true), "");
}

// The curve starts above zero, so a prop of age 0 ms already has some height. It passes full size
// by 390 ms, dips slightly under 1 around 1000 ms and is compared exactly from 2000 ms on, where
// callers may rely on a plain 1.0f.
TEST(SetObjects, ScaleInRisesWithOvershoot) {
  EXPECT_NEAR(RZ::ScaleInFactor(0), 0.109f, 0.002f);
  EXPECT_NEAR(RZ::ScaleInFactor(100), 0.509f, 0.002f);
  EXPECT_NEAR(RZ::ScaleInFactor(390), 1.146f, 0.002f);
  EXPECT_NEAR(RZ::ScaleInFactor(1000), 0.996f, 0.002f);
  EXPECT_EQ(RZ::ScaleInFactor(2000), 1.0f);
  EXPECT_EQ(RZ::ScaleInFactor(50000), 1.0f);
}

class SetObjectScene : public SceneTest {};

// The set objects are read by their position in the table, not by id: the prop with id 8 stands
// fifth, so index 4 is id 8, index 5 is id 5 and index 6 is the role-3 actor with id 6.
TEST_F(SetObjectScene, MeshesAndEquipmentOnTheFirstTick) {
  // This factory replaces the fixture's one, which makes no objects, and records each mesh name it
  // is asked for. It is declared before the scenes so that it outlives them.
  FakeObjectFactory factory;
  RZ::SetSceneObjectFactory(&factory);
  FlmScene sc;
  sc.names = {"camera_crane", "crew_weather_machine", "megaphone", "hero"};
  auto prop = [](int32_t id, int32_t mesh, int32_t role, uint32_t kind) {
    FlmSetObject s = SetObj(id, -1, role, kind);
    s.mesh = mesh;
    return EncodeSetObject(s);
  };
  sc.records = {prop(1, 0, 4, 5),  prop(2, 1, 4, 5), prop(3, 2, 4, 5), prop(4, 3, 9, 5),
                prop(8, -1, 9, 5), prop(5, 3, 4, 6), prop(6, 3, 3, 6), prop(7, -1, 7, 8)};
  for (bool crane : {false, true}) {
    // The record must start empty in each pass, or the second comparison would also see the names
    // of the first scene.
    factory.meshes.clear();
    sc.fileFlags = crane ? 16 : 0;
    ScenePtr s = Load("set.flm", sc);
    s->Tick();
    EXPECT_EQ(s->GetSetObject(0)->GetObject() != nullptr, crane);
    // The flag is set in both passes, with and without an object: it tells what the prop is, so
    // code that needs the object must still test the pointer.
    EXPECT_TRUE(s->GetSetObject(0)->GetFlags() & RZ::kPropEquipment);
    EXPECT_EQ(s->GetSetObject(1)->GetObject(), nullptr);  // the weather machine never has one
    EXPECT_TRUE(s->GetSetObject(1)->GetFlags() & RZ::kPropWeatherMachine);
    EXPECT_TRUE(s->GetSetObject(2)->GetFlags() & RZ::kPropCrew);
    EXPECT_EQ(s->GetSetObject(6)->GetObject(), nullptr);  // an actor that is no prop waits for the game
    EXPECT_EQ(s->GetDrawable(2), s->GetSetObject(2)->GetObject());
    EXPECT_EQ(s->GetDrawable(99), nullptr);
    // The list is compared in order and with exact case, so "Marine.msh" and "marine.msh" are two
    // different expectations. The crane goes to the front because its prop is first in the table.
    std::vector<std::string> want = {"megaphone", "p_horse_v00.msh", "Marine.msh", "woodenman.msh"};
    if (crane) want.insert(want.begin(), "camera_crane");
    // camera_crane and megaphone have no ".msh" ending: props get "marine.msh".
    for (auto& w : want)
      if (w == "camera_crane" || w == "megaphone") w = "marine.msh";
    want.back() = "marine.msh";  // "hero" on a role-4 actor, which counts as a prop
    EXPECT_EQ(factory.meshes, want) << crane;
  }
}

// FindItem takes a role and a running number within that role and answers with an index into the
// set object table, or -1 when the role has no such entry.
TEST_F(SetObjectScene, FindItemBindAndPlace) {
  FlmScene sc;
  sc.records = {EncodeElement(Elem(1, {{-1}, {-1}})), EncodeSetObject(SetObj(1, 1, 0, 6)),
                EncodeSetObject(SetObj(2, 1, 2, 6, 1)), EncodeSetObject(SetObj(3, -1, 11, 6))};
  sc.fileFlags = 8;  // dolly
  ScenePtr s = Load("bind.flm", sc);
  EXPECT_EQ(s->FindItem(0, 0).index, 0);
  EXPECT_EQ(s->FindItem(2, 0).index, 1);
  EXPECT_EQ(s->FindItem(2, 1).index, 2);  // past the extras of role 2: the dolly rider
  EXPECT_EQ(s->FindItem(2, 2).index, -1);
  EXPECT_EQ(s->FindItem(9, 0).index, -1);
  TRef<FakeSceneObject> presenter(new FakeSceneObject);
  TRef<FakeSceneObject> main(new FakeSceneObject);
  s->BindObject(0, 0, presenter.Get());
  s->BindObject(5, 3, presenter.Get());  // no such set object: nothing
  EXPECT_EQ(s->GetSetObject(0)->GetObject(), presenter.Get());
  EXPECT_TRUE(presenter->castsShadow);
  // ActivateAll has not run in this test, yet the set object is already in its first element once
  // an object is bound to it.
  EXPECT_EQ(s->GetSetObject(0)->GetCurrentElement(), s->FindElement(1));
  EXPECT_EQ(s->FindSetObjectByObject(presenter.Get()), s->GetSetObject(0));
  s->Place(CVector3(1, 2, 3), 0.0f, nullptr);
  // PlaceTarget changes the point in place. With the scene at (1, 2, 3) and heading 0, x becomes 1
  // + 1 and y 2 + 0, but z is replaced: the 5 is dropped, not added to the 3.
  CVector3 p(1, 0, 5);
  float h = 0.25f;
  s->PlaceTarget(p, h, false, nullptr);
  EXPECT_FLOAT_EQ(p.x, 2.0f);
  EXPECT_FLOAT_EQ(p.y, 2.0f);
  EXPECT_FLOAT_EQ(p.z, 3.0f);  // the placed height
  s->Place(CVector3(0, 0, 0), 0.0f, main.Get());
  s->SetGlobalAltitude(1.5f, 0.0f);
  // The altitude is opted into per set object, which is why this set object is passed to the next
  // PlaceTarget call.
  s->GetSetObject(0)->SetFrameFlag(RZ::kFrameGlobalAltitude, true);
  p = CVector3(0, 0, 5);
  s->PlaceTarget(p, h, false, s->GetSetObject(0));
  // The point is reset before each call because the call before has overwritten it.
  EXPECT_FLOAT_EQ(p.z, 1.5f);  // height 0 with a main object, plus the altitude
  p = CVector3(0, 0, 5);
  s->PlaceTarget(p, h, true, nullptr);
  // With the third argument true the point keeps its own height of 5, even though the scene now
  // has a main object.
  EXPECT_FLOAT_EQ(p.z, 5.0f);
  s->BindObject(0, 0, nullptr);
  EXPECT_EQ(s->GetSetObject(0)->GetObject(), nullptr);
  // One reference is left, the test's own, so unbinding made the scene give up its share.
  EXPECT_EQ(presenter->GetRefCount(), 1);
}

// The first prop checks placement from its element's target, the second only carries the command
// that sets the phase rate. Both have role 4, so the object is bound to number 0 of that role, the
// first one in the table.
TEST_F(SetObjectScene, FrameStepPlacesObjectsAndThePhase) {
  FlmScene sc;
  FlmElement e = Elem(1, {{-1}});
  e.targetMode = 1;
  e.target[0] = 2.0f;
  e.heading = 0.5f;
  FlmElement rate = Elem(2, {{-1}}, -1, 9);
  rate.kindPart = CommandPart(1.0f, 0.0f, 1, nullptr, nullptr);
  sc.records = {EncodeElement(e), EncodeElement(rate), EncodeSetObject(SetObj(1, 1, 4)),
                EncodeSetObject(SetObj(2, 2, 4))};
  ScenePtr s = Load("frame.flm", sc);
  TRef<FakeSceneObject> obj(new FakeSceneObject);
  TRef<FakeSceneObject> main(new FakeSceneObject);
  s->BindObject(4, 0, obj.Get());
  s->Place(CVector3(0, 10, 0), 0.0f, main.Get());
  s->ActivateAll();
  s->Tick();  // the command sets the phase rate to 1 at once
  s->Tick();
  // A tick is 100 ms long, so 50 puts the frame halfway between two ticks and gives the fraction
  // 0.5 used below.
  RZ::SetSceneTickTime(50);
  s->UpdateFrame();
  EXPECT_EQ(obj->positionSets, 1);
  EXPECT_FLOAT_EQ(obj->position.x, 2.0f);
  // The element's target has y 0; the 10 comes from where the scene was placed.
  EXPECT_FLOAT_EQ(obj->position.y, 10.0f);
  EXPECT_FLOAT_EQ(obj->heading, 0.5f);
  EXPECT_GT(obj->submits, 0);
  // Two ticks of 100 ms and the 50 ms into the next one make 250.
  EXPECT_EQ(s->GetFrameDelta(), 250);
  // The command set the rate in tick 1, after that tick's phase step; tick 2 stepped the phase
  // with the old rate 0 and took the new rate 1. The frame adds rate * 0.1 * fraction.
  EXPECT_FLOAT_EQ(s->GetPhaseRate(), 1.0f);
  // 1 * 0.1 * 0.5 = 0.05: so far only the frame's share counts, no whole step at the new rate.
  EXPECT_NEAR(main->phaseU, 0.05f, 1e-6f);
  s->Tick();
  s->UpdateFrame();
  // The third tick adds a whole step of 0.1, and the frame again adds 0.05 on top, without having
  // stored its earlier share.
  EXPECT_NEAR(main->phaseU, 0.15f, 1e-6f);
  s->UpdateFrame();
  EXPECT_EQ(s->GetFrameDelta(), 0);  // the second viewport's call
  // The scene is declared before both fakes, so the test's references to them end first. Unbinding
  // and placing without a main object makes the scene let go of them before that.
  s->BindObject(4, 0, nullptr);
  s->Place(CVector3(), 0, nullptr);
}

TEST_F(SetObjectScene, OnlyPropsWithASkeletonOrAutoCarrierMeshStandAtTheirTargets) {
  for (const bool follows : {true, false}) {
    FlmScene sc;
    FlmElement e = Elem(1, {{-1}});
    e.targetMode = 1;
    e.target[0] = 2.0f;
    sc.records = {EncodeElement(e), EncodeSetObject(SetObj(1, 1, 20))};
    ScenePtr s = Load("follow.flm", sc);
    TRef<FakeSceneObject> obj(new FakeSceneObject);
    // Only placement may depend on this switch. With false the position is not set even once,
    // although the element has a target.
    obj->followsTargets = follows;
    s->BindObject(20, 0, obj.Get());
    s->Place(CVector3(), 0.0f, nullptr);
    s->ActivateAll();
    s->Tick();
    s->UpdateFrame();
    EXPECT_EQ(obj->positionSets, follows ? 1 : 0) << follows;
    if (follows) {
      EXPECT_FLOAT_EQ(obj->position.x, 2.0f);
    }
    EXPECT_GT(obj->submits, 0) << follows;  // drawn either way
    s->BindObject(20, 0, nullptr);
  }
}

// The scene's age at a frame is its ticks times 100 ms plus the tick time, and the prop's height
// follows ScaleInFactor of that age. The length of matrix row 2 is the height scale; rows 0 and 1
// must stay at length 1, as the prop grows in height only.
TEST_F(SetObjectScene, PropsGrowUpOutOfTheGroundOverTheFirstTwoSeconds) {
  FlmScene sc;
  FlmElement e = Elem(1, {{-1}});
  e.targetMode = 1;
  sc.records = {EncodeElement(e), EncodeSetObject(SetObj(1, 1, 20))};
  ScenePtr s = Load("grow.flm", sc);
  TRef<FakeSceneObject> obj(new FakeSceneObject);
  s->BindObject(20, 0, obj.Get());
  s->Place(CVector3(), 0.0f, nullptr);
  s->ActivateAll();
  const auto heightScale = [&] { return VectorLength(obj->matrix.Row(2)); };
  s->Tick();  // scene age 100 ms + the tick time
  RZ::SetSceneTickTime(0);
  s->UpdateFrame();
  EXPECT_NEAR(heightScale(), RZ::ScaleInFactor(100), 1e-4f);
  EXPECT_NEAR(VectorLength(obj->matrix.Row(0)), 1.0f, 1e-5f);
  EXPECT_NEAR(VectorLength(obj->matrix.Row(1)), 1.0f, 1e-5f);
  RZ::SetSceneTickTime(90);
  s->UpdateFrame();
  EXPECT_NEAR(heightScale(), RZ::ScaleInFactor(190), 1e-4f);
  // Now 21 ticks have run and the tick time is still 90, so the age is 2190 ms, past the end of
  // the curve.
  for (int i = 0; i < 20; ++i) s->Tick();
  s->UpdateFrame();
  EXPECT_NEAR(heightScale(), 1.0f, 1e-5f);  // full size from two seconds on
  // The count is taken after the frame that reached full size, so a further matrix write can only
  // come from the next frame.
  const int sets = obj->matrixSets;
  s->UpdateFrame();
  EXPECT_EQ(obj->matrixSets, sets);  // and left alone
  // The tick time is global, not part of the scene.
  RZ::SetSceneTickTime(0);
  s->BindObject(20, 0, nullptr);
}

// Each Step plays the time given to the call before it and stores its own for the next. Whatever
// is left below a whole tick is carried over and published as the scene tick time.
TEST_F(SetObjectScene, StepperRunsOneFrameBehind) {
  FlmScene sc;
  ScenePtr s = Load("step.flm", sc);
  RZ::CSceneStepper stepper;
  stepper.Step(*s, 150);
  EXPECT_EQ(s->GetTickCount(), 0);
  stepper.Step(*s, 100);  // the 150 ms of the frame before: one tick, 50 left
  EXPECT_EQ(s->GetTickCount(), 1);
  // 50 ms left over plus the 100 ms of the call before make 150: one more tick, and 50 left again.
  stepper.Step(*s, 0);
  EXPECT_EQ(s->GetTickCount(), 2);
  EXPECT_EQ(RZ::GetSceneTickTime(), 50);
  // Reset drops the leftover 50 ms. If it stayed, the frames below would end at a tick time of 87
  // instead of 37.
  stepper.Reset();
  for (int f = 0; f < 90; ++f) stepper.Step(*s, 33);  // 3 s of 33 ms frames
  EXPECT_EQ(s->GetTickCount(), 2 + 29);               // 89 frames counted: 2937 ms
  EXPECT_EQ(RZ::GetSceneTickTime(), 37);
  RZ::CSceneStepper clocked;
  const int32_t ticks = s->GetTickCount();
  RZ::testing::SetFrameClock(7, 1000, 120);
  // The first call only stores the clock's 120 ms; the second turns them into one tick with 20 ms
  // left. Calling twice on an unchanged clock still counts as two frames.
  clocked.StepByFrameClock(*s);
  clocked.StepByFrameClock(*s);
  EXPECT_EQ(s->GetTickCount(), ticks + 1);
  EXPECT_EQ(RZ::GetSceneTickTime(), 20);
  // The frame clock is global too, so it is put back to zero for the tests that follow.
  RZ::testing::SetFrameClock(0, 0, 0);
  RZ::CSceneStepper exact;
  exact.Step(*s, 100);
  exact.Step(*s, 0);
  // A tick needs more than 100 ms, so the tick time can be 100 itself and a frame's fraction can
  // reach 1.
  EXPECT_EQ(RZ::GetSceneTickTime(), 100);  // exactly 100 waits for the next frame
}

TEST_F(SetObjectScene, ATrailerShowsItsPropsOnTheGroundOnlyWhileTheMainObjectShowsAPart) {
  const struct {
    bool trailer;
    bool main;
    // Only bits 16 to 23 count, and a set bit there means that a part is shown, whatever the word
    // is called. 0x00800005 passes through bit 23 alone; its low bits play no part.
    uint32_t mainHideWord;
    bool drawn;
    float height;
  } cases[] = {
      {false, true, 0, true, 7.0f},            // not a trailer: left as placed
      {true, true, 0, false, 7.0f},            // no part shown: not drawn
      {true, true, 0x00010000u, true, 0.0f},   // a part shown: drawn on the ground
      {true, true, 0x00800005u, true, 0.0f},   // any of bits 16..23
      {true, true, 0x01000000u, false, 7.0f},  // the prop index is not a part
      {true, false, 0, true, 7.0f},            // without a main object the rule is off
  };
  for (const auto& c : cases) {
    FlmScene sc;
    sc.names = {"film_trailer_b"};
    // The name is in the table in every case; only a label pointing at it makes the scene a
    // trailer.
    if (c.trailer) sc.label = 0;
    sc.records = {EncodeSetObject(SetObj(1, -1, 20))};
    ScenePtr s = Load("trailer.flm", sc);
    EXPECT_EQ((s->GetOptions() & RZ::kOptionTrailer) != 0, c.trailer);
    TRef<FakeSceneObject> obj(new FakeSceneObject);
    TRef<FakeSceneObject> main(new FakeSceneObject);
    main->hideWord = c.mainHideWord;
    s->BindObject(20, 0, obj.Get());
    s->Place(CVector3(), 0.0f, c.main ? main.Get() : nullptr);
    s->ActivateAll();
    // A prop that is still growing or waiting for its placement would have its matrix written by
    // the frame, which would hide whether the trailer rule moved it.
    s->GetSetObject(0)->SetFlag(RZ::kPropScaleIn | RZ::kPropPlacementPending, false);
    // Height 7 is far from the ground, so a moved prop differs clearly from one left alone; x
    // shows that only the height changes.
    obj->matrix.SetTranslation(CVector3(1.0f, 2.0f, 7.0f));
    s->Tick();
    s->UpdateFrame();
    EXPECT_EQ(obj->submits > 0, c.drawn) << c.trailer << " " << std::hex << c.mainHideWord;
    EXPECT_FLOAT_EQ(obj->matrix.Translation().z, c.height) << c.trailer << " " << std::hex << c.mainHideWord;
    EXPECT_FLOAT_EQ(obj->matrix.Translation().x, 1.0f);
    s->BindObject(20, 0, nullptr);
    s->Place(CVector3(), 0.0f, nullptr);
  }
}

// The platform has no element of its own: its position comes from the dolly, (3, 4) in both dolly
// cases, and its yaw from the dolly's 0.5 or the rider's 1.0.
TEST_F(SetObjectScene, TheDollyPlatformRidesWithTheDollyTurnedAsTheRiderWhileOneRides) {
  FakeObjectFactory factory;
  RZ::SetSceneObjectFactory(&factory);
  const struct {
    bool dollyFilm;
    bool riding;
    bool platform;
    float yaw;
  } cases[] = {{true, false, true, 0.5f}, {true, true, true, 1.0f}, {false, false, false, 0.0f}};
  for (const auto& c : cases) {
    // The made objects are looked up by index below, so those of the pass before must not shift
    // them.
    factory.made.clear();
    FlmScene sc;
    sc.fileFlags = c.dollyFilm ? 1u << 3 : 0;
    sc.names = {"camera_dolly", "camera_dolly_platform"};
    FlmElement track = Elem(1, {{-1}});
    track.targetMode = 1;
    track.target[0] = 3.0f;
    track.target[1] = 4.0f;
    track.heading = 0.5f;
    FlmElement stand = Elem(2, {{-1}});
    stand.targetMode = 1;
    stand.heading = 1.0f;
    FlmSetObject dolly = SetObj(10, 1, 20, 5);
    dolly.mesh = 0;
    FlmSetObject platform = SetObj(11, -1, 21, 5);
    platform.mesh = 1;
    sc.records = {EncodeElement(track), EncodeElement(stand), EncodeSetObject(dolly), EncodeSetObject(platform),
                  EncodeSetObject(SetObj(12, 2, 11, 6))};
    ScenePtr s = Load("platform.flm", sc);
    TRef<FakeSceneObject> rider(new FakeSceneObject);
    s->BindObject(11, 0, rider.Get());
    s->Place(CVector3(), 0.0f, nullptr);
    s->ActivateAll();
    s->Tick();
    // The rider is bound and stands in its element in every case, so it is this flag alone, not
    // the rider's presence, that switches the yaw.
    s->SetSceneFlag(RZ::kSceneDollyRider, c.riding);
    s->UpdateFrame();
    s->UpdateFrame();  // the platform, before the rider in the table, takes the rider's last yaw
    EXPECT_EQ(s->GetSetObject(1)->GetObject() != nullptr, c.platform);
    if (c.platform) {
      ASSERT_EQ(factory.made.size(), 2u);
      // Objects are made in table order: 0 is the dolly, 1 the platform.
      const FakeSceneObject* made = factory.made[1];
      EXPECT_FLOAT_EQ(made->position.x, 3.0f) << c.riding;
      EXPECT_FLOAT_EQ(made->position.y, 4.0f) << c.riding;
      EXPECT_FLOAT_EQ(made->heading, c.yaw) << c.riding;
      EXPECT_FLOAT_EQ(made->scale, 1.0f);
    } else {
      // Starting from 7 proves that the call writes the yaw even when there is no dolly.
      float yaw = 7.0f;
      const CVector3 none = s->GetDollyPlace(&yaw);  // no dolly shown: the origin
      EXPECT_FLOAT_EQ(none.x, 0.0f);
      EXPECT_FLOAT_EQ(none.y, 0.0f);
      EXPECT_FLOAT_EQ(yaw, 0.0f);
    }
    s->BindObject(11, 0, nullptr);
  }
}

TEST_F(SetObjectScene, AMainObjectProxyPlaysItsElementsAnimationOnTheBorrowedMainObject) {
  RZ::testing::SetAnimationFolder("Data\\Animations");
  m_Dir.WriteFile("Data/Animations/wave.anm", WriteAnm(SyntheticAnm(2, 11)).bytes);
  // Folder contents are cached, so a file written just now is found only after the cache is
  // cleared.
  qim::fs::ClearFolderCache();
  FlmScene sc;
  sc.names = {"wave.anm"};
  FlmElement wave = Elem(1, {}, -1, 1);
  // The element has no links, so its one slot, where the proxy stands, is set by hand.
  wave.slots = 1;
  wave.targetMode = 1;
  wave.kindPart = SequencePart(0, 0, -1);
  sc.records = {EncodeElement(wave), EncodeSetObject(SetObj(10, 1, 15, 5))};
  ScenePtr s = Load("proxyprop.flm", sc);
  TRef<FakeSceneObject> main(new FakeSceneObject);
  s->Place(CVector3(), 0.0f, main.Get());
  s->ActivateAll();
  // Counted after Place, so that a difference later on could only come from the loan during the
  // tick.
  const int refs = main->GetRefCount();
  s->Tick();
  ASSERT_NE(s->FindElement(1)->GetAnimation(), nullptr);
  ASSERT_EQ(main->plays.size(), 1u);
  EXPECT_EQ(main->plays[0], s->FindElement(1)->GetAnimation());
  EXPECT_EQ(main->controllerAsks, 1);
  EXPECT_EQ(s->GetSetObject(0)->GetObject(), nullptr);  // given back after the tick
  EXPECT_EQ(main->GetRefCount(), refs);
  s->UpdateFrame();
  EXPECT_EQ(main->submits, 0);  // a prop proxy has no object of its own to draw
  s->Place(CVector3(), 0.0f, nullptr);
}

}  // namespace
