/*
 * Tests the shell's message and frame handling without a real window. Messages go straight into
 * ShellWindowProc, and the tests read their effect through PumpMessages, PollInput and the quit
 * flag, while a recording renderer keeps the quads that FrameCallback draws. Loop, input and HUD
 * state is shared by the whole process, so the fixture resets it on both sides of a test.
 */
#include "game/shell/screen_loop.h"

#include <gtest/gtest.h>

#include "capture/capture_renderer.h"
#include "tests/support/capture/recording_capture_renderer.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/input.h"
#include "engine/render/camera.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"

namespace {

class ScreenLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    hud_testing::ResetHud();
    SetTestSwitches(CTestSwitches());
    RZ::SetCaptureRenderer(&renderer_);
  }
  void TearDown() override {
    RZ::SetCaptureRenderer(nullptr);
    SetTestSwitches(CTestSwitches());
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    hud_testing::ResetHud();
  }
  qimtest::CRecordingCaptureRenderer renderer_{800, 600};
};

TEST_F(ScreenLoopTest, TheWindowsDestructionIsSeenByOnePumpAndTheQuitFlagStays) {
  EXPECT_FALSE(PumpMessages());
  ShellWindowProc(nullptr, nullptr, {WM_DESTROY, 0, 0});
  EXPECT_TRUE(IsQuitRequested());
  EXPECT_TRUE(IsWindowClosed());
  // Nested loops: the innermost pump takes the quit, every other loop ends on the flag.
  EXPECT_TRUE(PumpMessages());
  // The close is reported once only; a loop that pumps again has to look at the flag.
  EXPECT_FALSE(PumpMessages());
  EXPECT_TRUE(IsQuitRequested());
}

TEST_F(ScreenLoopTest, TheWindowProcedureFeedsKeysButtonsAndCursor) {
  ShellWindowProc(nullptr, nullptr, {WM_KEYDOWN, VK_ESCAPE, 0});
  ShellWindowProc(nullptr, nullptr, {WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(40, 30)});
  ShellWindowProc(nullptr, nullptr, {WM_LBUTTONDOWN, 0, qim::window::MakeMouseLParam(40, 30)});
  ShellWindowProc(nullptr, nullptr, {WM_LBUTTONUP, 0, qim::window::MakeMouseLParam(40, 30)});
  PollInput();
  EXPECT_TRUE(IsKeyPressed(VK_ESCAPE));
  // Press and release both came before the poll, and the press is still reported, so a quick click
  // isn't lost.
  EXPECT_EQ(GetInputSnapshot().buttons[kMouseLeft].pressed, 1);
  EXPECT_EQ(GetMouseInput().cursorX, 40);
  EXPECT_FALSE(IsQuitRequested());
}

TEST_F(ScreenLoopTest, TheFrameCallbackDrawsThePointerWhereTheCursorWasAndCountsFrames) {
  LoadSharedUiResources();
  ShowPointer(true);
  ShellWindowProc(nullptr, nullptr, {WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(120, 80)});
  FrameCallback();  // the pointer of the last frame, then the new position
  EXPECT_FLOAT_EQ(RZ::GetCamera().m_Pointer.x, 120.0f);
  EXPECT_FLOAT_EQ(RZ::GetCamera().m_Pointer.y, 80.0f);
  // Drops what the first frame drew, so the count below covers one frame.
  renderer_.quads.clear();
  UpdatePointerFade(1.0f);
  FrameCallback();
  ASSERT_EQ(renderer_.quads.size(), 1u);
  EXPECT_FLOAT_EQ(renderer_.quads[0].x0, 120.0f);
  EXPECT_EQ(PresentedFrames(), 2);
  FreeSharedUiResources();
}

TEST_F(ScreenLoopTest, AFixedStepMovesTheClockByItsStepAtEveryFrame) {
  CTestSwitches s;
  s.fixedStepMs = 25;
  s.quitAfterFrames = 3;
  SetTestSwitches(s);
  SetManualClock(0);
  InitTimer();
  const int32_t start = GetTimeMs();
  FrameCallback();
  FrameCallback();
  // Two frames of 25 ms each.
  EXPECT_EQ(GetTimeMs() - start, 50);
  EXPECT_FALSE(IsQuitRequested());
  FrameCallback();  // the third frame closes the window
  EXPECT_TRUE(IsQuitRequested());
  EXPECT_TRUE(PumpMessages());
  // TearDown doesn't touch the timer or the clock, so the test restores them itself.
  ResetTimer();
  SetClockSource(nullptr);
}

}  // namespace
