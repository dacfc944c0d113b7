// The menu item's hover, choice and blink, and the main menu's rows, choices and Esc, on the
// recording renderer with the recording audio backend.
#include "game/shell/main_menu.h"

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

class MenuTest : public ::testing::Test {
 protected:
  // config_ reads the path of settings_, so settings_ has to be declared first: members are built
  // in the order of their declaration.
  MenuTest() : config_("QIM_CONFIG_HOME", settings_.path().c_str()) {}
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
    // The manual clock is set before InitTimer so that the timer starts from a known time. In the
    // same way the audio backend and the renderer are in place before the sounds and textures the
    // tests look for are loaded.
    SetManualClock(5'000'000'000);
    InitTimer();
    SetAudioBackend(&audio_);
    InitAudio();
    RZ::SetCaptureRenderer(&renderer_);
    LoadSharedUiResources();
    AcquireUiSounds();
  }
  void TearDown() override {
    // Sounds and textures are given back while the backend and renderer are still in place. The
    // global renderer pointer is then cleared, because renderer_ is destroyed along with the
    // fixture.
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
  int Plays(const std::string& name) const {
    int n = 0;
    // Counts starts only, and matches the name anywhere in the path, so the sound folder does not
    // matter.
    for (const auto& c : audio_.calls)
      if (c.op == "PlaySound" && audio_.SoundAt(c.sound).path.find(name) != std::string::npos) ++n;
    return n;
  }
  // One poll with the cursor at (x, y) and the left button's messages of this frame.
  void Frame(int32_t x, int32_t y, bool down = false, bool up = false) {
    AdvanceManualClock(20'000'000);
    ShellWindowProc(nullptr, nullptr, {WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(x, y)});
    if (down) ShellWindowProc(nullptr, nullptr, {WM_LBUTTONDOWN, 0, qim::window::MakeMouseLParam(x, y)});
    if (up) ShellWindowProc(nullptr, nullptr, {WM_LBUTTONUP, 0, qim::window::MakeMouseLParam(x, y)});
    // The poll turns the messages sent above into this frame's input state, so it has to come
    // after them.
    PollInput();
    // The items are updated without the shell's loop here, so the test puts the pointer into the
    // camera itself.
    RZ::GetCamera().m_Pointer = CVector2(static_cast<float>(x), static_cast<float>(y));
  }

  qimtest::TempDir settings_;
  qimtest::ScopedEnv config_;
  qim::audio::RecordingAudioBackend audio_;
  // The positions the tests expect are worked out from this 1024 x 768 size.
  qimtest::CRecordingCaptureRenderer renderer_{1024, 768};
};

TEST_F(MenuTest, MovingIntoAnItemAndOutAgainSoundsTheHighlightTwiceWithTheEdgesInside) {
  CMenuItem item(100, 100, 300, 160);
  // The item is 200 wide and 60 high; the frame size follows the height, giving about 40.4.
  EXPECT_FLOAT_EQ(item.m_FrameSize, 60.0f * 0.6727273f);
  EXPECT_TRUE(item.IsHovered(CVector2(100, 160)));
  EXPECT_TRUE(item.IsHovered(CVector2(300, 100)));
  EXPECT_FALSE(item.IsHovered(CVector2(300.5f, 100)));
  // Starts outside, so that the next frame is a real move into the item.
  Frame(50, 50);
  item.Update(0.02f);
  Frame(200, 130);
  item.Update(0.02f);
  EXPECT_EQ(item.m_Hovered, 1);
  for (int i = 0; i < 10; ++i) {  // past the sound's 100 ms restart guard
    Frame(210, 130);
    item.Update(0.02f);
  }
  Frame(400, 130);
  item.Update(0.02f);
  // One sound for entering and one for leaving; the ten frames spent inside add none, although the
  // restart guard had run out by then.
  EXPECT_EQ(Plays("snd_highlit_key.wav"), 2);
  EXPECT_EQ(item.m_Selected, 0);
}

TEST_F(MenuTest, AnItemIsChosenOnTheReleaseOverItNotOnThePress) {
  struct Case {
    int32_t pressX, releaseX;
    bool chosen;
  };
  // Pressing inside and releasing at x = 400 chooses nothing, while pressing at 400 and releasing
  // inside does: where the press happened plays no part.
  for (const Case c : {Case{200, 400, false}, Case{400, 200, true}, Case{200, 200, true}}) {
    // A new item for each case, so that an earlier choice cannot carry over.
    CMenuItem item(100, 100, 300, 160);
    Frame(c.pressX, 130, true, false);
    item.Update(0.02f);
    Frame(c.releaseX, 130, false, true);
    item.Update(0.02f);
    // One more frame without a button message, so the choice is read after the release is over.
    Frame(c.releaseX, 130);
    item.Update(0.02f);
    EXPECT_EQ(item.m_Selected, c.chosen ? 1 : 0) << c.pressX << " -> " << c.releaseX;
    AdvanceManualClock(500'000'000);  // past the sounds' restart guard
  }
  // Two of the three cases choose the item, and each of those sounds once.
  EXPECT_EQ(Plays("snd_main_select.wav"), 2);
}

TEST_F(MenuTest, ABlinkingItemShowsEachTextForASecondAndItsFrameStylesFollowHoverAndValue) {
  CMenuItem item(100, 100, 300, 160);
  item.SetText(CSmallWString(u"VALUE"), "NEXT_TIME");
  item.SetBlinking(true);
  EXPECT_EQ(item.ShownText().View(), u"VALUE");
  // 51 steps of 0.02 s make 1.02 s, just past the first second.
  for (int i = 0; i < 51; ++i) item.Update(0.02f);  // the timer passes 1 s, the phase flips
  Frame(50, 50);
  item.Update(0.02f);
  // This fixture loads no text table, so the second text, given as a key, shows as the key itself.
  EXPECT_EQ(item.ShownText().View(), u"NEXT_TIME");

  renderer_.quads.clear();
  item.Draw();
  // The frame's quads start at index 0 and the hole's at index 9. The check is an ASSERT because
  // the lines below index that far.
  ASSERT_GE(renderer_.quads.size(), 18u);
  EXPECT_EQ(renderer_.NameOf(renderer_.quads[0].baseTexture), "square_button_frame.dds");
  EXPECT_EQ(renderer_.NameOf(renderer_.quads[9].baseTexture), "square_button_hole.dds");
  // The value lights up the hole, and hovering lights up the frame. The value stays 1 for the last
  // drawing, so both are lit there.
  item.m_Value = 1;
  renderer_.quads.clear();
  item.Draw();
  EXPECT_EQ(renderer_.NameOf(renderer_.quads[9].baseTexture), "square_button_hole_h.dds");
  item.m_Hovered = 1;
  renderer_.quads.clear();
  item.Draw();
  EXPECT_EQ(renderer_.NameOf(renderer_.quads[0].baseTexture), "square_button_frame_h.dds");
  EXPECT_EQ(renderer_.NameOf(renderer_.quads[9].baseTexture), "square_button_hole_h.dds");
}

TEST_F(MenuTest, TheMenuHasItsFourRows) {
  CMainMenu menu;
  ASSERT_NE(menu.Item(0), nullptr);
  ASSERT_NE(menu.Item(1), nullptr) << "the how-to-play screen";
  EXPECT_EQ(menu.Item(1)->m_FirstKey.View(), "OPT_LEARN");
  ASSERT_NE(menu.Item(2), nullptr) << "the options screen";
  EXPECT_EQ(menu.Item(2)->m_FirstKey.View(), "OPT_OPTIONS");
  ASSERT_NE(menu.Item(3), nullptr);
  // The screen is cut into nine bands of about 85.3 pixels. The first row fills the second band,
  // from 85.3 to 170.7, and the exit row starts at 7 * 85.3 = 597.3.
  const float H = 768.0f / 9.0f;
  EXPECT_FLOAT_EQ(menu.Item(0)->m_Corner0.x, 0.2f * 1024.0f);
  EXPECT_FLOAT_EQ(menu.Item(0)->m_Corner0.y, H);
  EXPECT_FLOAT_EQ(menu.Item(0)->m_Corner1.y, 2.0f * H);
  EXPECT_FLOAT_EQ(menu.Item(3)->m_Corner0.x, 0.3f * 1024.0f);
  EXPECT_FLOAT_EQ(menu.Item(3)->m_Corner1.x, 0.7f * 1024.0f);
  EXPECT_FLOAT_EQ(menu.Item(3)->m_Corner0.y, 7.0f * H);
  // Colours are ARGB: opaque green for play and opaque red for exit.
  EXPECT_EQ(menu.Item(0)->m_Colour, 0xFF00FF00u);
  EXPECT_EQ(menu.Item(3)->m_Colour, 0xFFFF0000u);
  EXPECT_EQ(menu.Item(0)->m_FirstKey.View(), "OPT_PLAY");
  EXPECT_EQ(menu.Item(3)->m_FirstKey.View(), "EXIT");

  // The caption in its corner box, scaled to the screen.
  renderer_.text.clear();
  menu.Draw();
  // Without this flag the test would pass if no caption were drawn, since the checks inside the
  // loop would not run.
  bool caption = false;
  for (const auto& t : renderer_.text)
    if (t.op == "fit" && t.text == u"Qim 1.06") {
      caption = true;
      EXPECT_FLOAT_EQ(t.x0, 9.0f);
      EXPECT_FLOAT_EQ(t.y1, 763.0f);
    }
  EXPECT_TRUE(caption);
}

TEST_F(MenuTest, EscChoosesExitOnceAndAClickChoosesPlay) {
  {
    CMainMenu menu;
    // The pointer rests on the play row (x from 204.8, y from 85.3 to 170.7), yet after Esc the
    // exit row must be the highlighted one.
    Frame(512, 130);
    ShellWindowProc(nullptr, nullptr, {WM_KEYDOWN, VK_ESCAPE, 0});
    PollInput();
    menu.Step(0.02f);
    EXPECT_EQ(menu.Choice(), CMainMenu::kChoiceExit);
    EXPECT_TRUE(menu.IsLeaving());
    EXPECT_EQ(menu.Item(3)->m_Hovered, 1);
    EXPECT_EQ(menu.Item(0)->m_Hovered, 0);
    // The key has to go up first, or the second WM_KEYDOWN would not be a new press.
    ShellWindowProc(nullptr, nullptr, {WM_KEYUP, VK_ESCAPE, 0});
    PollInput();
    menu.Step(0.02f);
    ShellWindowProc(nullptr, nullptr, {WM_KEYDOWN, VK_ESCAPE, 0});
    PollInput();
    menu.Step(0.02f);
    EXPECT_EQ(Plays("snd_main_exit.wav"), 1) << "Esc during the fade does nothing more";
  }
  {
    CMainMenu menu;
    // 40 frames are 0.8 s. The press is in frame 3 and the release in frame 4; the rest lets the
    // menu act on the click and start fading out.
    for (int i = 0; i < 40; ++i) {
      Frame(512, 130, i == 3, i == 4);
      menu.Step(0.02f);
    }
    EXPECT_EQ(menu.Choice(), CMainMenu::kChoicePlay);
    EXPECT_FALSE(menu.Fader().IsFadingIn());
  }
}

// Walks the user count through 1, 2, 1, 0, 0 and back to 1. The sounds exist while the count is
// above zero.
TEST_F(MenuTest, UiSoundsAreMadeByTheFirstUserAndDeletedByTheLast) {
  // The one user is the AcquireUiSounds call in SetUp.
  EXPECT_EQ(UiSoundUsers(), 1);
  CSound* highlight = GetHighlightSound();
  AcquireUiSounds();
  // The same pointer shows that a second user shares the sounds and does not load them again.
  EXPECT_EQ(GetHighlightSound(), highlight);
  ReleaseUiSounds();
  EXPECT_NE(GetHighlightSound(), nullptr);
  ReleaseUiSounds();
  EXPECT_EQ(GetHighlightSound(), nullptr);
  ReleaseUiSounds();  // one too many is harmless
  EXPECT_EQ(UiSoundUsers(), 0);
  // TearDown releases once, so the count is put back to the 1 it expects.
  AcquireUiSounds();  // for TearDown
}

}  // namespace
