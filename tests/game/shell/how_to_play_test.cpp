// The how-to-play pages: Esc turns one page per press outside a page turn and leaves from the last
// page; rubbing reveals NEXT on the fourth rub and hides the rub key on the fifth; the pages draw
// with empty text tables; the ground-shadow switch is back on when the tutorial ends; the
// tutorial-shown flag is raised.
#include "game/shell/how_to_play.h"

#include <gtest/gtest.h>

#include <memory>

#include "capture/capture_renderer.h"
#include "capture/keys_panel.h"
#include "capture/motion_key.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/input.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/objects/shadows.h"
#include "engine/render/shell_services.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/screen_loop.h"
#include "platform/audio/recording_audio_backend.h"
#include "platform/window/messages.h"
#include "tests/capture/capture_rig.h"
#include "tests/game/shell/shell_screen_fixture.h"
#include "tests/support/capture/recording_capture_renderer.h"

namespace {

class CFrameDriver : public RZ::CNullShellServices {
 public:
  void BeforePresent() override {
    ++frame;
    AdvanceManualClock(20'000'000);
    rig->now += 20;
    rig->camera.DeliverAt(rig->now);
    if (frame == escapeAt) ShellWindowProc(nullptr, nullptr, {WM_KEYDOWN, VK_ESCAPE, 0});
    if (frame == escapeAt + 2) ShellWindowProc(nullptr, nullptr, {WM_KEYUP, VK_ESCAPE, 0});
    if (frame == closeAt || frame > 3000) ShellWindowProc(nullptr, nullptr, {WM_DESTROY, 0, 0});
    if (frame > escapeAt + 2 && repeatEscape) escapeAt = frame + 60;
  }
  qimtest::CaptureRig* rig = nullptr;
  int32_t frame = 0;
  int32_t escapeAt = -10;
  int32_t closeAt = -10;
  bool repeatEscape = false;
};

class HowToPlayTest : public qimtest::CShellScreenTest<CFrameDriver> {
 protected:
  void SetUp() override {
    CShellScreenTest::SetUp();
    how_to_play_testing::ClearTutorialShown();
  }
  // Updates until the page turn (or the end) has finished.
  static void Settle(CHowToPlay& h) {
    for (int i = 0; i < 80; ++i) h.Update(0.02f);
  }
};

TEST_F(HowToPlayTest, BuildingTheTutorialRaisesTheShownFlag) {
  EXPECT_FALSE(IsTutorialShown());
  CHowToPlay h;
  EXPECT_TRUE(IsTutorialShown());
  EXPECT_FALSE(h.Panel().ExitKey().IsEnabled()) << "NEXT starts hidden";
}

TEST_F(HowToPlayTest, EachEscapeTurnsOnePageAndThePressOnTheLastPageEndsTheTutorial) {
  CHowToPlay h;
  Settle(h);  // the first fade in
  for (int32_t page = 0; page < CHowToPlay::kPageCount - 1; ++page) {
    ASSERT_EQ(h.Page(), page);
    h.PressEscape();
    h.Update(0.02f);
    EXPECT_TRUE(h.IsPageTurning());
    // A second press during the turn only restarts the fade.
    h.PressEscape();
    Settle(h);
    EXPECT_FALSE(h.IsPageTurning());
    EXPECT_GE(h.RubCount(), CHowToPlay::kRubsToHide);
  }
  EXPECT_EQ(h.Page(), CHowToPlay::kPageCount - 1);
  EXPECT_FALSE(h.IsFinished());
  h.PressEscape();
  h.Update(0.02f);
  EXPECT_TRUE(h.IsFinished());
  EXPECT_EQ(h.Page(), CHowToPlay::kPageCount - 1);
}

TEST_F(HowToPlayTest, TheFourthRubRevealsNextAndTheFifthHidesTheRubKey) {
  CHowToPlay h;
  RZ::CMotionKey& rub = h.Panel().PlayKey();
  for (int32_t n = 1; n <= CHowToPlay::kRubsToHide; ++n) {
    // A full key: the panel's own update of no time leaves it full, then the rub is counted.
    rub.charge.charge = 1.0f;
    h.Update(0.0f);
    EXPECT_EQ(h.RubCount(), n);
    EXPECT_EQ(h.Panel().ExitKey().IsEnabled(), n >= CHowToPlay::kRubsToNext) << n;
    EXPECT_EQ(rub.IsEnabled(), n < CHowToPlay::kRubsToHide) << n;
  }
  EXPECT_EQ(h.Page(), 0) << "rubbing alone never turns the page";
}

TEST_F(HowToPlayTest, EveryPageDrawsWithAnEmptyTextTableAndTheShadowSwitchEndsOn) {
  CHowToPlay h;
  for (int32_t page = 0; page < CHowToPlay::kPageCount; ++page) {
    EXPECT_EQ(h.LineCount(page), 0);
    h.Draw();
    EXPECT_FALSE(RZ::GroundShadowsOff()) << "the closing pass of every frame draws the ground shadows";
    h.PressEscape();
    Settle(h);
  }
  EXPECT_TRUE(h.IsFinished());
}

TEST_F(HowToPlayTest, SixEscapePressesLeaveTheLoopAndClosingTheWindowEndsItAtOnce) {
  {
    CHowToPlay h;
    driver_.escapeAt = 5;
    driver_.repeatEscape = true;
    h.Run();
    EXPECT_TRUE(h.IsFinished());
    EXPECT_EQ(h.Page(), CHowToPlay::kPageCount - 1);
  }
  CHowToPlay again;
  driver_.repeatEscape = false;
  driver_.escapeAt = -10;
  driver_.closeAt = driver_.frame + 3;
  const int32_t before = driver_.frame;
  again.Run();
  EXPECT_LT(driver_.frame - before, 60) << "the close ends the tutorial after its fade at most";
  EXPECT_EQ(again.Page(), 0);
}

}  // namespace
