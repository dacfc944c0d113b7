// The game scene driver: the presenter it makes, the fixed 100 ms ticks one frame behind, the
// loading and unloading of the scene and the layout of the panel-state frame.
#include "game/shell/game_scene.h"

#include <gtest/gtest.h>

#include <cmath>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/foundation/frame_clock.h"
#include "engine/objects/list_node.h"
#include "engine/objects/object.h"
#include "engine/render/display_formats.h"
#include "engine/render/engine_start.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"
#include "game/shell/hud.h"
#include "game/shell/shell_services.h"
#include "tests/support/capture/recording_capture_renderer.h"
#include "tests/fixtures/flm_writer.h"
#include "tests/game/shell/outcome_film.h"
#include "tests/support/engine_services.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"
#include "platform/fs/path.h"

namespace {

class GameSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::SetCaptureRenderer(&renderer_);
    InitGameScene(nullptr);
  }
  void TearDown() override {
    FreeGameScene();
    RZ::SetCaptureRenderer(nullptr);
    RZ::testing::SetFrameClock(0, 0);
    RZ::SetSceneTickTime(0);
  }
  qimtest::CRecordingCaptureRenderer renderer_{1024, 768};
  qimtest::ScopedEngineServices services_;
};

TEST_F(GameSceneTest, ThePresenterIsOutlinedInBlackWithAControllerAndAHatOnBone29) {
  RZ::Object* presenter = GetPresenter();
  ASSERT_NE(presenter, nullptr);
  EXPECT_TRUE(presenter->HasFlag(RZ::kObjOutlined));
  EXPECT_TRUE(presenter->HasFlag(RZ::kObjProjectedTexture));
  EXPECT_EQ(presenter->m_OutlineColor.value, 0xFF000000u);
  EXPECT_FLOAT_EQ(presenter->m_OutlineWidth, 0.02f);
  EXPECT_NE(presenter->FindAnimController(), nullptr);
  EXPECT_EQ(GetGameScene(), nullptr);

  // Two parts: the body and the hat; the hat's offset undoes its place on the head bone.
  ASSERT_EQ(presenter->PartCount(), 2);
  const RZ::CObjectPart* hat = nullptr;
  for (RZ::CListNode* node = presenter->FirstPartNode(); node != nullptr; node = node->next) {
    const auto* part = static_cast<const RZ::CObjectPart*>(node->item);
    if (part->BoneIndex() == 29) hat = part;
  }
  ASSERT_NE(hat, nullptr);
  // offset x place = identity, so the offset carries the crown point (0.0363, 0, 1.6381) to 0.
  CVector3 local(0.0363f, 0.0f, 1.6381f);
  hat->offset.TransformPoint(local);
  EXPECT_NEAR(local.x, 0.0f, 1e-4f);
  EXPECT_NEAR(local.y, 0.0f, 1e-4f);
  EXPECT_NEAR(local.z, 0.0f, 1e-4f);
  // One up from the crown is one along the bone's own x axis.
  CVector3 up(0.0363f, 0.0f, 1.6381f + 1.0f);
  hat->offset.TransformPoint(up);
  EXPECT_NEAR(up.x, 1.0f, 1e-4f);
  EXPECT_NEAR(up.z, 0.0f, 1e-4f);
}

TEST_F(GameSceneTest, SetObjectOutlineIgnoresNull) {
  SetObjectOutline(nullptr);
  PutHatOnActor(nullptr);
  SUCCEED();
}

TEST_F(GameSceneTest, LoadingAMissingSceneGivesTheSubstituteBoundPlacedAndTickedOnce) {
  LoadGameScene("no_such_game_scene");
  RZ::CScene* scene = GetGameScene();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetTickCount(), 1);
  EXPECT_FALSE(GetPresenter()->HasFlag(RZ::kObjCastsShadow));
  EXPECT_EQ(game_scene_testing::GetTickAccumulator(), 0);
  EXPECT_EQ(RZ::GetSceneTickTime(), 0);
}

TEST_F(GameSceneTest, TheSceneTicksEvery100MsOneFrameBehind) {
  LoadGameScene("no_such_game_scene");
  RZ::CScene* scene = GetGameScene();
  ASSERT_NE(scene, nullptr);
  struct Case {
    int32_t accumulator, frame, ticks, tickTime;
  };
  for (const Case c :
       {Case{250, 33, 2, 50}, Case{100, 33, 0, 100}, Case{101, 0, 1, 1}, Case{0, 200, 0, 0}, Case{1000, 16, 9, 100}}) {
    game_scene_testing::SetTickAccumulator(c.accumulator);
    RZ::testing::SetFrameClock(1, 0, c.frame);
    const int32_t before = scene->GetTickCount();
    EXPECT_EQ(StepGameScene(), c.frame) << c.accumulator;
    EXPECT_EQ(scene->GetTickCount() - before, c.ticks) << c.accumulator;
    EXPECT_EQ(RZ::GetSceneTickTime(), c.tickTime) << c.accumulator;
    // This frame's time is spent by the next call.
    EXPECT_EQ(game_scene_testing::GetTickAccumulator(), c.tickTime + c.frame) << c.accumulator;
  }
  // Exactly 100 waits; the next frame's call runs the tick.
  game_scene_testing::SetTickAccumulator(100);
  RZ::testing::SetFrameClock(1, 0, 33);
  const int32_t before = scene->GetTickCount();
  StepGameScene();
  EXPECT_EQ(scene->GetTickCount(), before);
  StepGameScene();
  EXPECT_EQ(scene->GetTickCount(), before + 1);
  EXPECT_EQ(RZ::GetSceneTickTime(), 33);
}

TEST_F(GameSceneTest, LoadingNullUnloadsAndStepsNothing) {
  LoadGameScene("no_such_game_scene");
  SetGameSceneDrawHook([] {});
  LoadGameScene(nullptr);
  EXPECT_EQ(GetGameScene(), nullptr);
  RZ::testing::SetFrameClock(1, 0, 40);
  EXPECT_EQ(StepGameScene(), 0);
  EXPECT_EQ(game_scene_testing::GetTickAccumulator(), 0);
}

TEST_F(GameSceneTest, TheBoxesOfA1024By768Screen) {
  const CGameSceneBoxes b = GameSceneBoxes(1024);
  EXPECT_FLOAT_EQ(b.left0x, 38.4f);
  EXPECT_FLOAT_EQ(b.left1x, 499.2f);
  EXPECT_FLOAT_EQ(b.top, 204.8f);
  EXPECT_FLOAT_EQ(b.bottom, 550.4f);
  EXPECT_FLOAT_EQ(b.right0x, 524.8f);
  EXPECT_FLOAT_EQ(b.right1x, 985.6f);
}

int g_hookCalls = 0;

TEST_F(GameSceneTest, WithoutASceneThePanelFrameIsThePictureTheFramesAndTheMessage) {
  LoadGameScene(nullptr);
  g_hookCalls = 0;
  SetGameSceneDrawHook([] { ++g_hookCalls; });
  renderer_.quads.clear();
  DrawGameScene();
  EXPECT_EQ(g_hookCalls, 0);
  // The picture, one style-2 frame, the picture over the right box, two style-1 frames, the
  // message panel after them.
  ASSERT_GE(renderer_.quads.size(), 1u + 9u + 1u + 18u);
  const RZ::CCaptureQuad& picture = renderer_.quads[0];
  EXPECT_EQ(picture.shadingType, RZ::kShadingPicture);
  EXPECT_FLOAT_EQ(picture.x0, 0.0f);
  EXPECT_FLOAT_EQ(picture.x1, 1024.0f);
  EXPECT_FLOAT_EQ(picture.y1, 768.0f);
  EXPECT_FLOAT_EQ(picture.u0, 1.0f);  // turned half a turn
  // The left frame, grown by 2 pixels.
  EXPECT_FLOAT_EQ(renderer_.quads[1].x0, 38.4f - 2.0f);
  EXPECT_FLOAT_EQ(renderer_.quads[1].y0, 204.8f - 2.0f);
  EXPECT_FLOAT_EQ(renderer_.quads[9].x1, 499.2f + 2.0f);
  // The picture again over the right box shrunk by 10 pixels, multiplied.
  const RZ::CCaptureQuad& again = renderer_.quads[10];
  EXPECT_EQ(again.shadingType, 8);
  EXPECT_FLOAT_EQ(again.x0, 534.0f);
  EXPECT_FLOAT_EQ(again.y0, 214.0f);
  EXPECT_FLOAT_EQ(again.x1, 975.0f);
  EXPECT_FLOAT_EQ(again.y1, 540.0f);
  // The right frame from (x0 - 1, y0 - 2) to (x1 + 2, y1 + 2).
  EXPECT_FLOAT_EQ(renderer_.quads[11].x0, 524.8f - 1.0f);
  EXPECT_FLOAT_EQ(renderer_.quads[19].x1, 985.6f + 2.0f);
  EXPECT_FLOAT_EQ(renderer_.quads[19].y1, 550.4f + 2.0f);
}

TEST_F(GameSceneTest, WithASceneTheHookRunsInsideTheLeftViewport) {
  LoadGameScene("no_such_game_scene");
  g_hookCalls = 0;
  SetGameSceneDrawHook([] { ++g_hookCalls; });
  DrawGameScene();
  EXPECT_EQ(g_hookCalls, 1);
  // A new scene forgets the hook.
  LoadGameScene("no_such_game_scene");
  DrawGameScene();
  EXPECT_EQ(g_hookCalls, 1);
}

// A game writes a channel; the presenter's film takes the outcome it names: the presenter waits
// three ticks, then a choice on "outcome" sends it to x = -1 (0) or x = +1 (1).
class GameSceneFilmTest : public GameSceneTest {
 protected:
  GameSceneFilmTest() : chdir_(dir_.path()) {
    dir_.WriteFile("Data/Scene/film.flm", qimtest::OutcomeFilm(0, 1.0f));
    qim::fs::ClearFolderCache();
  }
  // Runs the film for a second of 50 ms frames, drawing each one.
  void Play() {
    RZ::testing::SetFrameClock(1, 0, 50);
    for (int frame = 0; frame < 20; ++frame) {
      StepGameScene();
      DrawGameScene();
    }
  }
  qimtest::TempDir dir_;
  qimtest::ScopedChdir chdir_;
};

TEST_F(GameSceneFilmTest, AChannelWrittenByTheGameSwitchesThePresentersOutcome) {
  for (const float outcome : {0.0f, 1.0f}) {
    LoadGameScene("film.flm");
    ASSERT_NE(GetGameScene(), nullptr);
    ASSERT_EQ(GetGameScene()->GetSetObjectCount(), 1);
    EXPECT_TRUE(GetGameScene()->SetVariable("outcome", outcome));
    Play();
    const RZ::CSceneElement* at = GetGameScene()->GetSetObject(0)->GetCurrentElement();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->GetId(), outcome == 0.0f ? 10 : 11);
    EXPECT_FLOAT_EQ(GetPresenter()->Position().x, outcome == 0.0f ? -1.0f : 1.0f);
  }
}

// The camera view's life makes and frees the presenter through the shell's services.
TEST(GameSceneLifeTest, TheCameraViewMakesAndFreesThePresenter) {
  setenv("QIM_D3D9_BACKEND", "recording", 1);
  CShellServices shell;
  {
    qimtest::ScopedEngineServices services(RZ::NullObjectServices(), shell);
    ASSERT_TRUE(RZ::EngineStart(800, 600, nullptr, true, true));
    RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
    RZ::SetCameraError(RZ::kCameraErrorNone);
    {
      RZ::CWebcamView view;
      EXPECT_NE(GetPresenter(), nullptr);
      LoadGameScene("no_such_game_scene");
      EXPECT_NE(GetGameScene(), nullptr);
      DrawGameScene();
    }
    EXPECT_EQ(GetPresenter(), nullptr);
    EXPECT_EQ(GetGameScene(), nullptr);
    RZ::SetCaptureRenderer(nullptr);
    RZ::EngineStop();
  }
  RZ::DisplayModes16().Clear();
  RZ::DisplayModes32().Clear();
  unsetenv("QIM_D3D9_BACKEND");
}

}  // namespace
