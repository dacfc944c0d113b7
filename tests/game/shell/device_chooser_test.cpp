// The camera chooser on the recording renderer: at most three names in their rows, a click
// chooses, the explanation lines sit in their boxes of the 800 x 600 screen.
#include "game/shell/device_chooser.h"

#include <gtest/gtest.h>

#include <string>

#include "capture/capture_renderer.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/input.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/render/camera.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/menu_item.h"
#include "game/shell/screen_loop.h"
#include "platform/audio/recording_audio_backend.h"
#include "platform/registry/settings_store.h"
#include "tests/support/capture/recording_capture_renderer.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives each test a fresh settings folder, a recorded sound and drawing backend and a clock that
// moves only when Frame advances it. The state it resets is shared by the process, so it is reset
// both before and after a test.
class ChooserTest : public ::testing::Test {
 protected:
  ChooserTest() : config_("QIM_CONFIG_HOME", settings_.path().c_str()) {}
  void SetUp() override {
    qim::SettingsStore::ForgetLoadedStores();
    audio_testing::ResetAudio();
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    ResetKeyboardState();
    GetMouseInput() = CMouseInputState();
    hud_testing::ResetHud();
    ResetTimer();
    // The clock counts nanoseconds, so this is five seconds; it is set before InitTimer so that
    // the timer starts on manual time.
    SetManualClock(5'000'000'000);
    InitTimer();
    SetAudioBackend(&audio_);
    InitAudio();
    RZ::SetCaptureRenderer(&renderer_);
    LoadSharedUiResources();
    AcquireUiSounds();
  }
  // Undoes SetUp from the user's end: sounds and shared resources are given back while the audio
  // system and the renderer they were acquired under are still in place.
  void TearDown() override {
    ReleaseUiSounds();
    FreeSharedUiResources();
    RZ::SetCaptureRenderer(nullptr);
    audio_testing::ResetAudio();
    ResetTimer();
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    hud_testing::ResetHud();
    qim::SettingsStore::ForgetLoadedStores();
  }
  // Plays one 20 ms frame, the same length for the clock and for Step. The messages go in before
  // PollInput, so the snapshot that Step works from already holds this frame's pointer and button.
  void Frame(CCaptureChoice& screen, int32_t x, int32_t y, bool down = false, bool up = false) {
    AdvanceManualClock(20'000'000);
    ShellWindowProc(nullptr, nullptr, {WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(x, y)});
    if (down) ShellWindowProc(nullptr, nullptr, {WM_LBUTTONDOWN, 0, qim::window::MakeMouseLParam(x, y)});
    if (up) ShellWindowProc(nullptr, nullptr, {WM_LBUTTONUP, 0, qim::window::MakeMouseLParam(x, y)});
    PollInput();
    screen.Step(0.02f);
  }
  // Hovers, presses and releases in three separate frames, so that each change of the button is
  // seen by its own poll.
  void Click(CCaptureChoice& screen, int32_t x, int32_t y) {
    Frame(screen, x, y);
    Frame(screen, x, y, true);
    Frame(screen, x, y, false, true);
  }

  // Declared before config_, which takes its path in the constructor; members are built in the
  // order of declaration.
  qimtest::TempDir settings_;
  qimtest::ScopedEnv config_;
  qim::audio::RecordingAudioBackend audio_;
  qimtest::CRecordingCaptureRenderer renderer_{1024, 768};
};

const CSmallWString kA(u"Cam A"), kB(u"Cam B"), kC(u"Cam C");

TEST_F(ChooserTest, TwoCamerasShowTwoItemsAndTheEmptyThirdRowIsInert) {
  const CSmallWString* names[3] = {&kA, &kB, nullptr};
  CCaptureChoice screen(2, names);
  EXPECT_EQ(screen.Count(), 2);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(screen.Item(i)->m_Corner0.x, 256.0f) << i;
    EXPECT_FLOAT_EQ(screen.Item(i)->m_Corner1.x, 768.0f) << i;
    // Row tops are 0.1, 0.25 and 0.4 of the height: 76.8, 192 and 307.2. The empty row keeps its
    // place.
    EXPECT_NEAR(screen.Item(i)->m_Corner0.y, 768.0f * (0.1f + 0.15f * static_cast<float>(i)), 1e-3) << i;
  }
  EXPECT_EQ(std::u16string(screen.Item(1)->m_FirstText.View()), u"Cam B");
  renderer_.text.clear();
  screen.Draw();
  std::u16string fitted;
  for (const auto& t : renderer_.text)
    if (t.op == "fit") fitted += std::u16string(t.text) + u"|";
  // The fixture loads no text table, so the explanation lines are expected as their bare keys. The
  // empty row adds no string.
  EXPECT_EQ(fitted, u"Cam A|Cam B|MULTI_CAPTURE0|MULTI_CAPTURE1|");
  for (const auto& t : renderer_.text) {
    if (t.op != "fit" || t.text != u"MULTI_CAPTURE1") continue;
    EXPECT_FLOAT_EQ(t.x1, 1024.0f);
    EXPECT_FLOAT_EQ(t.y0, 465.0f * 768.0f / 600.0f);
    EXPECT_FLOAT_EQ(t.y1, 495.0f * 768.0f / 600.0f);
  }
  // The third row takes no click.
  Click(screen, 512, static_cast<int32_t>(768.0f * 0.45f));
  EXPECT_FALSE(screen.IsLeaving());
  EXPECT_EQ(screen.Chosen(), -1);
  // 0.3 of the height is y 230, between the second row's top at 192 and the third's at 307.2, so
  // the choice is index 1.
  Click(screen, 512, static_cast<int32_t>(768.0f * 0.3f));
  EXPECT_TRUE(screen.IsLeaving());
  EXPECT_EQ(screen.Chosen(), 1);
}

TEST_F(ChooserTest, FiveCamerasOfferTheFirstThreeAndEscLeavesWithoutAChoice) {
  // Five cameras are reported but the array holds three names, so the count has to be cut to three
  // before names are read.
  const CSmallWString* names[3] = {&kA, &kB, &kC};
  CCaptureChoice screen(5, names);
  EXPECT_EQ(screen.Count(), 3);
  EXPECT_EQ(std::u16string(screen.Item(2)->m_FirstText.View()), u"Cam C");
  Frame(screen, 10, 10);
  // The key goes down before the frame that polls it; the pointer stays at (10, 10), left of the
  // items that start at x 256, so only the key can make the screen leave.
  ShellWindowProc(nullptr, nullptr, {WM_KEYDOWN, VK_ESCAPE, 0});
  Frame(screen, 10, 10);
  ShellWindowProc(nullptr, nullptr, {WM_KEYUP, VK_ESCAPE, 0});
  EXPECT_TRUE(screen.IsLeaving());
  EXPECT_EQ(screen.Chosen(), -1);
  int exits = 0;
  for (const auto& c : audio_.calls)
    if (c.op == "PlaySound" && audio_.SoundAt(c.sound).path.find("snd_main_exit.wav") != std::string::npos) ++exits;
  EXPECT_EQ(exits, 1);
}

}  // namespace
