// The object floor's services as the renderer uses them: engine start starts the posing worker
// (unless QIM_SINGLE_THREAD=1), frames presented through the frame bracket pose and draw list 1
// on both threads and reset the shadow slots, and engine stop joins the worker and lets go of
// everything.
#include "engine/objects/object_services.h"

#include <gtest/gtest.h>

#include "engine/objects/anim_batch.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/list_node.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "object_fixture.h"
#include "tests/engine/render/device_fixture.h"
#include "tests/support/engine_services.h"
#include "tests/support/temp_dir.h"

namespace {

using RZ::Object;

// Runs the engine from start to stop with the object floor's services, once with the worker forced
// on and once with the environment choosing. m_Services is a member, so it is built before SetUp
// and destroyed after TearDown, and every EngineStart here falls within its lifetime.
class ObjectServicesTest : public qimtest::CreateDeviceFixture {
 protected:
  void TearDown() override {
    // Takes back the forced choice, which would otherwise carry over into the test where
    // QIM_SINGLE_THREAD has to decide.
    RZ::testing::ForceAnimWorker(-1);
    RZ::ClearFrameLayers();
    RZ::testing::SetFrameClock(0, 0);
    CreateDeviceFixture::TearDown();
  }
  qimtest::ScopedEngineServices m_Services{RZ::ObjectFloorServices()};
};

TEST_F(ObjectServicesTest, EngineStartRunsTheWorkerAndFramesPoseOnBothThreads) {
  RZ::testing::ForceAnimWorker(1);
  ASSERT_TRUE(RZ::EngineStart(800, 600, nullptr, true, true));
  EXPECT_TRUE(RZ::IsAnimWorkerRunning());
  EXPECT_GT(RZ::DynamicShadowSlotCount(), 0);
  {
    // This block closes before EngineStop, so the actors, then the animation, then the mesh are
    // let go before the node pool is expected to be empty.
    auto mesh = objtest::MakeSkinnedMesh("actor", 30, 6001);
    objtest::AnimationPtr walk = objtest::SyntheticAnimation(30, 12, 51);
    RZ::GetCamera().SetLookAt(CVector3(0.0f, -10.0f, 1.0f), CVector3(0.0f, 0.0f, 1.0f), 0.0f);
    std::vector<objtest::ObjectPtr> actors;
    for (int i = 0; i < 5; ++i) {
      objtest::ObjectPtr o = objtest::NewObject();
      o->SetMesh(mesh.Get());
      o->SetCastsShadow(true);
      o->SetPosition(CVector3(static_cast<float>(i) - 2.0f, 3.0f, 0.0f), 0.0f, 1.0f);
      o->GetAnimController()->Play(walk.get());
      actors.push_back(std::move(o));
    }
    for (int frame = 0; frame < 30; ++frame) {
      // Zeroed each frame, so the 5 expected below is one draw per actor in this frame and not a
      // running total.
      RZ::testing::MeshDrawCounts() = {};
      for (auto& o : actors) o->Submit(true);
      ASSERT_TRUE(RZ::BeginFrame());
      ASSERT_TRUE(RZ::EndFrame());
      RZ::PresentFrame();
      EXPECT_EQ(RZ::testing::MeshDrawCounts().draws, 5);
      for (auto& o : actors) {
        EXPECT_NE(o->m_State & RZ::kStatePoseApplied, 0u);
        // Only the maker's reference is left: the one the draw list took in Submit is given back
        // within the frame.
        EXPECT_EQ(o->RefCount(), 1);
      }
    }
  }
  ASSERT_TRUE(RZ::EngineStop());
  EXPECT_FALSE(RZ::IsAnimWorkerRunning());
  EXPECT_EQ(RZ::DynamicShadowSlotCount(), 0);
  EXPECT_EQ(RZ::testing::ListNodeBlockCount(), 0) << "engine stop frees the node pool";
}

TEST_F(ObjectServicesTest, QimSingleThreadKeepsTheWorkerOff) {
  // Has to be set before EngineStart, which is where the worker is started or left out.
  qimtest::ScopedEnv single("QIM_SINGLE_THREAD", "1");
  ASSERT_TRUE(RZ::EngineStart(800, 600, nullptr, true, true));
  EXPECT_FALSE(RZ::IsAnimWorkerRunning());
  ASSERT_TRUE(RZ::EngineStop());
}

}  // namespace
