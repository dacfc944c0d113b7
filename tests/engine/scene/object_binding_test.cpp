// Scenes driving real objects through their bodies: identity, links, hide bits, carrier masks,
// made props, and every reference back where it was after the scene is deleted.
#include <gtest/gtest.h>

#include "engine/objects/object.h"
#include "engine/render/draw_list.h"
#include "engine/scene/object_binding.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/animation_cache.h"
#include "tests/engine/scene/scene_test_support.h"
#include "tests/fixtures/anm_writer.h"

namespace {

using namespace qimtest;
using RZ::CSceneObjectBody;
using RZ::Object;

class ObjectBinding : public SceneTest {};

TEST_F(ObjectBinding, OneBodyPerObject) {
  Object* o = Object::Create();
  {
    RZ::TRef<RZ::ISceneObject> a = CSceneObjectBody::Of(o);
    RZ::TRef<RZ::ISceneObject> b = CSceneObjectBody::Of(o);
    // Both handles share one body, and that body holds a single reference on the object. The count
    // is therefore 2, creation plus body, and not 3; it falls back to 1 when the last handle
    // leaves the scope.
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(CSceneObjectBody::ObjectOf(a.Get()), o);
    EXPECT_EQ(o->RefCount(), 2);
  }
  EXPECT_EQ(o->RefCount(), 1);
  o->Release();
}

TEST_F(ObjectBinding, ScriptDrivesRealObjectsAndLetsThemGo) {
  RZ::CMeshObjectFactory factory;
  RZ::SetSceneObjectFactory(&factory);
  // Taken before any object is made, so the final comparison also covers the prop that the factory
  // creates during the scene.
  const int liveBefore = RZ::testing::LiveObjectCount();
  Object* presenter = Object::Create();
  Object* main = Object::Create();
  {
    FlmScene sc;
    sc.names = {"hide_3"};
    // Name 0 is "hide_3", -1 means no argument, and the command waits with a delay of 2.
    FlmCommand hide{0, -1, 2, 0, 0};
    FlmElement cm = Elem(1, {{2, 0, 100}}, -1, 9);
    cm.kindPart = CommandPart(0, 0, 8, nullptr, &hide);
    FlmSetup st;
    st.property1[1] = 1;  // link set object 1's object to the presenter
    st.carrierSwitch = 1;
    st.carrierLow = 0x12345678u;
    st.carrierHigh = 0x9ABCDEF0u;
    FlmElement su = Elem(2, {{3, 0, 100}}, -1, 4);
    su.kindPart = SetupPart(st);
    // The elements link 1 to 2 to 3 and back to 1, so the chain has no end while the ticks below
    // run.
    sc.records = {EncodeElement(cm), EncodeElement(su), EncodeElement(Elem(3, {{1, 0, 100}}, 3)),
                  EncodeSetObject(SetObj(50, 1, 0, 6)), EncodeSetObject(SetObj(51, -1, 4, 5))};
    ScenePtr s = Load("real.flm", sc);
    s->BindObject(0, 0, presenter);
    s->Place(CVector3(), 0.0f, main);
    s->ActivateAll();
    for (int i = 0; i < 50; ++i) {
      RZ::SetSceneTickTime(i % 100);
      s->Tick();
      s->UpdateFrame();
    }
    // "hide_3" counts from 1, so it lands on bit 2. Only the low 16 bits are compared, as the word
    // holds more than hide bits.
    EXPECT_EQ(main->m_HideWord & 0xFFFF, 1u << 2);
    // The high word becomes the upper 32 bits of the mask and the low word the lower 32.
    EXPECT_EQ(presenter->m_CarrierMask, 0x9ABCDEF012345678ull);
    ASSERT_NE(s->GetSetObject(1)->GetObject(), nullptr);  // made from "Marine.msh"
    // The link comes from the prop made for set object 1, which is why it must be gone once the
    // scene has been deleted.
    EXPECT_NE(presenter->m_Incoming, nullptr);
    s->BindObject(0, 0, nullptr);
    RZ::ClearDrawLists();  // the frame's end: each list membership held a reference
  }
  // Only the creation references are left: the body, the scene and the draw lists have all let go.
  EXPECT_EQ(presenter->RefCount(), 1);
  EXPECT_EQ(main->RefCount(), 1);
  EXPECT_EQ(presenter->m_Incoming, nullptr);
  presenter->Release();
  main->Release();
  EXPECT_EQ(RZ::testing::LiveObjectCount(), liveBefore);
}

TEST_F(ObjectBinding, PassingTheNextVisibilityTestReachesTheLinkedObjectsOnlyWhenAsked) {
  // Each pass makes new objects, so a flag set in one cannot show up in the other.
  for (const bool withLinks : {false, true}) {
    Object* actor = Object::Create();
    Object* carried = Object::Create();
    Object* carrier = Object::Create();
    RZ::LinkObjects(actor, carried, nullptr);  // actor -> carried: an outgoing link
    RZ::LinkObjects(carrier, actor, nullptr);  // carrier -> actor: incoming, never reached
    {
      RZ::TRef<RZ::ISceneObject> body = CSceneObjectBody::Of(actor);
      body->PassNextVisibilityTest(withLinks);
    }
    EXPECT_TRUE(actor->HasFlag(RZ::kObjPassNextVisibility));
    EXPECT_EQ(carried->HasFlag(RZ::kObjPassNextVisibility), withLinks);
    EXPECT_FALSE(carrier->HasFlag(RZ::kObjPassNextVisibility));
    // Both links are removed with the same null tag they were made with, before the objects are
    // released.
    RZ::UnlinkObjects(actor, carried, nullptr);
    RZ::UnlinkObjects(carrier, actor, nullptr);
    actor->Release();
    carried->Release();
    carrier->Release();
  }
}

TEST_F(ObjectBinding, TheBodyReadsTheHideWordAndGivesNoControllerToAnObjectWithoutASkeleton) {
  Object* o = Object::Create();
  // Bits above the low 16 are set as well, to show that the body returns the whole word unmasked.
  o->m_HideWord = 0x00A50003u;
  {
    RZ::TRef<RZ::ISceneObject> body = CSceneObjectBody::Of(o);
    EXPECT_EQ(body->GetHideWord(), 0x00A50003u);
    body->EnsureController();  // no mesh, so no skeleton
    EXPECT_FALSE(body->HasController());
    EXPECT_EQ(body->GetPlayingAnimation(), nullptr);
    // Asking the object directly makes a controller even without a mesh; the body must then report
    // it.
    o->GetAnimController();
    body->EnsureController();
    EXPECT_TRUE(body->HasController());
  }
  o->Release();
}

TEST_F(ObjectBinding, ReplayingThePreviousThenTheCurrentAnimationLeavesTheCurrentOneBlendingIn) {
  RZ::testing::SetAnimationFolder("Data\\Animations");
  m_Dir.WriteFile("Data/Animations/a.anm", WriteAnm(SyntheticAnm(2, 11, 1)).bytes);
  m_Dir.WriteFile("Data/Animations/b.anm", WriteAnm(SyntheticAnm(2, 11, 2)).bytes);
  // Cleared after both files are written, so a folder listing cached earlier cannot hide them from
  // the loads below.
  qim::fs::ClearFolderCache();
  RZ::CAnimation* a = RZ::LoadAnimation("a.anm");
  RZ::CAnimation* b = RZ::LoadAnimation("b.anm");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  Object* o = Object::Create();
  RZ::CAnimController* controller = o->GetAnimController();
  controller->Play(b, 0);
  {
    RZ::TRef<RZ::ISceneObject> body = CSceneObjectBody::Of(o);
    EXPECT_EQ(body->GetPlayingAnimation(), b);
    body->ReplayAnimation(a);
    // The current animation has just changed to a, so going back to b is a real switch and starts
    // a new blend. Had the first replay been ignored, b would simply have gone on playing.
    body->ReplayAnimation(b);
    EXPECT_EQ(body->GetPlayingAnimation(), b);
    EXPECT_TRUE(controller->IsBlending());
  }
  // The object goes first, while the test still holds its own references on the animations its
  // controller used.
  o->Release();
  a->Release();
  b->Release();
}

}  // namespace
