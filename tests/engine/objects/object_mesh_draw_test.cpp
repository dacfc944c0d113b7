// Objects drawn and picked through the mesh drawing paths: a character of two part meshes with an
// animation controller, drawn by its own Draw (each part mesh handed to the drawing paths with
// the object's state), posed, outlined, and picked under the pointer.
#include "engine/objects/object_mesh_draw.h"

#include <gtest/gtest.h>

#include "engine/objects/anim_controller.h"
#include "engine/objects/animation.h"
#include "engine/objects/group_paths.h"
#include "engine/objects/mesh_draw.h"
#include "engine/objects/mesh_draw_state.h"
#include "engine/objects/object.h"
#include "engine/objects/shadow_raster.h"
#include "engine/objects/shadows.h"
#include "engine/render/camera.h"
#include "tests/engine/objects/character_scene.h"
#include "tests/engine/render/frame_fixture.h"

namespace {

using namespace RZ;

class ObjectMeshDraw : public qimtest::RecordingRendererTest {
 protected:
  void SetUp() override {
    qimtest::RecordingRendererTest::SetUp();
    character_ = chartest::MakeCharacter();
    object_ = Object::Create();
    object_->AddPart(character_.body.Get(), false);
    object_->AddPart(character_.head.Get(), false);
    object_->SetPosition(CVector3(1.0f, 0.0f, 0.0f), 0.0f, 1.0f);
    animation_ = ParseAnimation(reinterpret_cast<const uint8_t*>(character_.animationBytes.data()),
                                character_.animationBytes.size(), "chr_bend");
    ASSERT_NE(animation_, nullptr);
    RZ::testing::GroupPathCounts() = {};
    GetCamera().SetLookAt(CVector3(1.0f, -8.0f, 1.2f), CVector3(1.0f, 0.0f, 1.2f), 0.0f);
  }
  void TearDown() override {
    RZ::testing::SetMeshDrawObserver(nullptr, nullptr);
    if (object_ != nullptr) object_->Release();
    if (animation_ != nullptr) animation_->Release();
    character_ = {};
    GetCamera().SetDefaults();
    qimtest::RecordingRendererTest::TearDown();
  }

  chartest::CCharacter character_;
  Object* object_ = nullptr;
  CAnimation* animation_ = nullptr;
};

TEST_F(ObjectMeshDraw, APosedOutlinedCharacterIsSkinnedAndOutlinedThroughItsParts) {
  ASSERT_TRUE(object_->GetAnimController()->Play(animation_));
  object_->GetAnimController()->SetTime(200);
  object_->SetOutlined(true);
  object_->Draw();
  const auto& counts = RZ::testing::GroupPathCounts();
  // Both parts' skinned groups; the head's visor waits for list 4 only when not outlined.
  EXPECT_GE(counts.skinned, 2);
  EXPECT_EQ(counts.queuedTransparent, 0);
  EXPECT_EQ(counts.outlines, 2);  // one shell per part: the visor has none
  // Without a controller the parts draw their bind pose as static groups.
  Object* still = Object::Create();
  still->AddPart(character_.body.Get(), false);
  RZ::testing::GroupPathCounts() = {};
  still->Draw();
  EXPECT_EQ(RZ::testing::GroupPathCounts().skinned, 0);
  EXPECT_GE(RZ::testing::GroupPathCounts().statics, 1);
  still->Release();
}

TEST_F(ObjectMeshDraw, PickingTheCharacterUnderThePointerHitsAndBesideItMisses) {
  CCamera& c = GetCamera();
  CVector2 on;
  ASSERT_TRUE(c.WorldToScreen(CVector3(1.0f, 0.0f, 1.0f), on));
  c.m_Pointer = on;
  // As the object's hit test does: its placement becomes the world matrix, then its first part
  // mesh is picked.
  c.SetWorldMatrix(object_->World(), false);
  float distance = 0.0f;
  EXPECT_TRUE(PickObjectMesh(object_->GetPartMesh(0), &distance));
  CVector2 beside;
  ASSERT_TRUE(c.WorldToScreen(CVector3(1.8f, 0.0f, 1.0f), beside));
  c.m_Pointer = beside;
  EXPECT_FALSE(PickObjectMesh(object_->GetPartMesh(0), &distance));
}

TEST_F(ObjectMeshDraw, AShadowSlotIsFilledFromTheLargestPartAndFreedForAnEmptyCaster) {
  CShadowSlot slot;
  slot.flags = kSlotInUse;
  std::vector<uint8_t> coverage(kCoverageBytes);
  ComputeObjectShadow(&slot, true, object_, nullptr, coverage.data(), nullptr);
  EXPECT_EQ(slot.flags & kSlotFree, 0u);
  // The body stands at x = 1 (0.7 .. 1.3) and leans its shadow along the light.
  EXPECT_LT(slot.rect[0], 0.71f);
  EXPECT_NEAR(slot.rect[2], 1.3f, 1e-4f);
  int shaded = 0;
  for (uint8_t v : coverage) shaded += v < 255 ? 1 : 0;
  EXPECT_GT(shaded, kCoverageBytes / 4);
  // An object without parts casts nothing: the slot is free again.
  Object* empty = Object::Create();
  CShadowSlot other;
  other.flags = kSlotInUse;
  ComputeObjectShadow(&other, true, empty, nullptr, coverage.data(), nullptr);
  EXPECT_NE(other.flags & kSlotFree, 0u);
  empty->Release();
}

}  // namespace
