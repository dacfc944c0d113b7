// The message dialog's layout, its lines from the text table, and its loop: a click on a button
// gives that button, Esc gives 0, and the volume index forced by the error beep comes back after
// 0.7 s.
#include "game/shell/message_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "capture/capture_renderer.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/input.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/shell_services.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/screen_loop.h"
#include "platform/audio/recording_audio_backend.h"
#include "platform/registry/settings_store.h"
#include "tests/support/capture/recording_capture_renderer.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives the dialog's blocking loop from inside: each present moves the clock by 20 ms and lets
// the test act at a chosen frame through step.
class CStepper : public RZ::CNullShellServices {
 public:
  void BeforePresent() override {
    ++frame;
    AdvanceManualClock(20'000'000);
    // The step is optional. It runs after the clock has moved and gets the number of the present
    // about to happen, starting at 1.
    if (step) step(frame);
    // Closes the window after 1000 frames, 20 s, so that a dialog which never returns cannot hang
    // the test.
    if (frame > 1000) ShellWindowProc(nullptr, nullptr, {WM_DESTROY, 0, 0});
  }
  int32_t frame = 0;
  std::function<void(int32_t)> step;
};

class MessageDialogTest : public ::testing::Test {
 protected:
  // settings_ is declared before config_, so its path already exists when it is used here.
  MessageDialogTest() : config_("QIM_CONFIG_HOME", settings_.path().c_str()) {}
  void SetUp() override {
    qim::SettingsStore::ForgetLoadedStores();
    audio_testing::ResetAudio();
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    // Keys and buttons another test left down would hide this test's edges.
    ResetKeyboardState();
    GetMouseInput() = CMouseInputState();
    hud_testing::ResetHud();
    ResetTimer();
    SetManualClock(5'000'000'000);
    InitTimer();
    SetAudioBackend(&audio_);
    InitAudio();
    RZ::SetCaptureRenderer(&renderer_);
    RZ::SetShellServices(&stepper_);
    LoadSharedUiResources();
  }
  void TearDown() override {
    FreeSharedUiResources();
    // The stepper and renderer are members of the fixture, so the global pointers to them are
    // cleared before they are destroyed.
    RZ::SetShellServices(nullptr);
    RZ::SetCaptureRenderer(nullptr);
    audio_testing::ResetAudio();
    ResetTimer();
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    hud_testing::ResetHud();
    qim::SettingsStore::ForgetLoadedStores();
  }
  // Press and release are sent together, so both reach the dialog in the same poll. It is static
  // so that step functions without captures can call it.
  static void Click(int32_t x, int32_t y) {
    ShellWindowProc(nullptr, nullptr, {WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(x, y)});
    ShellWindowProc(nullptr, nullptr, {WM_LBUTTONDOWN, 0, qim::window::MakeMouseLParam(x, y)});
    ShellWindowProc(nullptr, nullptr, {WM_LBUTTONUP, 0, qim::window::MakeMouseLParam(x, y)});
  }

  qimtest::TempDir settings_;
  qimtest::ScopedEnv config_;
  qim::audio::RecordingAudioBackend audio_;
  qimtest::CRecordingCaptureRenderer renderer_{1024, 768};
  CStepper stepper_;
};

TEST_F(MessageDialogTest, ButtonsAreCentredInARowAndLinesCentredInThePanel) {
  CMessageDialog dialog;
  ASSERT_EQ(dialog.ButtonCount(), 1);
  EXPECT_EQ(dialog.Button(0)->m_FirstKey.View(), "EXIT");
  EXPECT_EQ(dialog.Button(0)->m_Colour, 0xFFFF0000u);
  struct Case {
    int32_t count;
    float firstX;
  };
  // Buttons are 200 wide and start 300 apart, so n of them span 200 + 300 * (n - 1). Two span 500
  // and start at (1024 - 500) / 2 = 262; three span 800 and start at 112. Five are cut to three.
  for (const Case c : {Case{1, 412}, Case{2, 262}, Case{3, 112}, Case{5, 112}}) {
    dialog.SetButtonCount(c.count);
    const int32_t n = std::min(c.count, 3);
    ASSERT_EQ(dialog.ButtonCount(), n);
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_FLOAT_EQ(dialog.Button(i)->m_Corner0.x, c.firstX + 300.0f * i) << c.count;
      EXPECT_FLOAT_EQ(dialog.Button(i)->m_Corner1.x, c.firstX + 300.0f * i + 200.0f);
      EXPECT_FLOAT_EQ(dialog.Button(i)->m_Corner0.y, 658.0f);
      EXPECT_FLOAT_EQ(dialog.Button(i)->m_Corner1.y, 728.0f);
    }
  }
  // A negative count is raised to zero.
  dialog.SetButtonCount(-1);
  EXPECT_EQ(dialog.ButtonCount(), 0);
  // No table: no lines (an empty panel); the top of line 0 for 0, 4 and 6 lines.
  dialog.SetMessage("ERR_X");
  EXPECT_EQ(dialog.LineCount(), 0);
  EXPECT_FLOAT_EQ(dialog.LineTop(0), 396.0f);
  dialog.SetLine(CSmallWString(u"one"));
  EXPECT_FLOAT_EQ(dialog.LineTop(0), 363.0f);
  EXPECT_FLOAT_EQ(dialog.LineTop(1), 429.0f);
}

TEST_F(MessageDialogTest, AClickOnAButtonGivesItsIndexAndTheVolumeComesBackAfterSevenTenths) {
  CMessageDialog dialog;
  dialog.SetButtonCount(2);
  SetVolumeIndex(5);  // as the error beep leaves it
  int32_t volumeAt = -1;
  // The lambda holds volumeAt by reference, which is fine because Run calls it only while this
  // test body is active.
  stepper_.step = [&](int32_t frame) {
    // Keeps only the first frame on which the index is back at 2.
    if (volumeAt < 0 && GetVolumeIndex() == 2) volumeAt = frame;
    // x = 662 is the middle of the second button, which spans 562 to 762, and y = 690 lies within
    // 658 to 728. Frame 60 comes well after the volume's return.
    if (frame == 60) Click(262 + 300 + 100, 690);
  };
  EXPECT_EQ(dialog.Run(2), 1);
  // 0.7 s at 20 ms a frame is frame 35; two more frames are allowed for where the dialog starts to
  // count.
  EXPECT_GE(volumeAt, 35);
  EXPECT_LE(volumeAt, 37);
  EXPECT_GT(stepper_.frame, 60 + 30) << "the dialog fades out before it returns";
}

TEST_F(MessageDialogTest, EscAndTheWindowsCloseGiveZero) {
  {
    CMessageDialog dialog;
    dialog.SetButtonCount(3);
    stepper_.step = [](int32_t frame) {
      if (frame == 10) ShellWindowProc(nullptr, nullptr, {WM_KEYDOWN, VK_ESCAPE, 0});
      if (frame == 12) ShellWindowProc(nullptr, nullptr, {WM_KEYUP, VK_ESCAPE, 0});
    };
    // Esc gives the same value as the first button, so a caller cannot tell the two apart.
    EXPECT_EQ(dialog.Run(1), 0);
  }
  {
    CMessageDialog dialog;
    dialog.SetButtonCount(3);
    // The stepper is shared by both halves, so its count starts again to make frames 5 and 6 come
    // round.
    stepper_.frame = 0;
    stepper_.step = [](int32_t frame) {
      // 712 is the left edge of the third button, and an item's edges count as inside. On its own
      // this click would give 2.
      if (frame == 5) Click(712, 690);  // button 2 chosen first
      if (frame == 6) ShellWindowProc(nullptr, nullptr, {WM_DESTROY, 0, 0});
    };
    EXPECT_EQ(dialog.Run(1), 0) << "the quit flag wins over a choice still fading out";
    EXPECT_TRUE(IsQuitRequested());
    // The quit flag is still set from the dialog before, so this one needs no input to return.
    CMessageDialog after;
    EXPECT_EQ(after.Run(1), 0) << "the quit flag ends it at once";
  }
}

}  // namespace
