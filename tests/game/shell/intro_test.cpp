// The opening and closing film: the bounce, the script's timeline in both modes, the camera gate
// on skipping, and the opening and closing loops ending by themselves.
#include "game/shell/intro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "capture/capture_renderer.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/input.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/sound/audio_system.h"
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

// Every present: 20 ms more on the clock and a camera frame; a key pressed at a chosen frame.
class CFrameDriver : public RZ::CNullShellServices {
 public:
  // The manual clock (in nanoseconds) and the camera rig (in milliseconds) move by the same 20 ms,
  // so film time and camera time stay in step. The frame number goes up first, so the first
  // present is frame 1.
  void BeforePresent() override {
    ++frame;
    AdvanceManualClock(20'000'000);
    rig->now += 20;
    rig->camera.DeliverAt(rig->now);
    if (frame == keyAt) ShellWindowProc(nullptr, nullptr, {WM_KEYDOWN, 'A', 0});
    // The release follows two frames after the press, so the key is seen held for a while and is
    // not left down for later code.
    if (frame == keyAt + 2) ShellWindowProc(nullptr, nullptr, {WM_KEYUP, 'A', 0});
    // A guard against a loop that never ends: after 3000 frames, 60 s of film time, the window is
    // closed so that the test fails on its checks and does not hang.
    if (frame > 3000) ShellWindowProc(nullptr, nullptr, {WM_DESTROY, 0, 0});
  }
  // Must be set before the first present, as BeforePresent uses it without a check.
  qimtest::CaptureRig* rig = nullptr;
  int32_t frame = 0;
  // A negative default means no key: frame is at least 1 when compared, so neither -10 nor -8 can
  // match.
  int32_t keyAt = -10;
};

class IntroTest : public qimtest::CShellScreenTest<CFrameDriver> {
 protected:
  // Whether the splashes are still to be shown outlives a single CIntro, so it is set back for
  // each test, after the base fixture is ready.
  void SetUp() override {
    CShellScreenTest::SetUp();
    intro_testing::ResetSplashPending();
  }
};

TEST(BounceScaleTest, SquashesDampedAndRestsFromThreeSecondsOn) {
  EXPECT_NEAR(BounceScale(0.0f), 1.0f, 1e-5f);
  // sin(20 x + pi) at x = 0.05: sin(1 + pi) = -0.841; over (1.25)^2.
  EXPECT_NEAR(BounceScale(0.05f), 1.0f - 0.84147098f * 0.9f / 1.5625f, 1e-5f);
  // From 3 s on the scale is held at one value. A curve still swinging would give different
  // results at 3.0 and 7.5.
  EXPECT_FLOAT_EQ(BounceScale(3.0f), BounceScale(7.5f));
  // The sine never exceeds 1, so the distance from rest must stay under the damping envelope 0.9 /
  // (5x + 1)^2. At x = 1 that leaves 0.9 / 36 = 0.025.
  for (float x = 0.0f; x < 3.0f; x += 0.01f) {
    EXPECT_LE(std::fabs(BounceScale(x) - 1.0f), 0.9f / ((5.0f * x + 1.0f) * (5.0f * x + 1.0f)) + 1e-5f) << x;
  }
}

TEST_F(IntroTest, TheOpeningScriptDropsBouncesFadesAndEndsAfterFourteenPointNineSeconds) {
  CIntro intro(CIntro::kModeStart);
  struct Row {
    float t;
    float z;
    const char* text;
    int32_t alpha;
  };
  // The height falls from 80 to 0 over the first 2.4 s, with 40 at the halfway point. The alpha
  // falls over 4 s from 5.9 s on: 2 s in, 255 * 0.5 = 127.5 is cut to 127, and 3 s in, 255 * 0.25
  // = 63.75 is cut to 63.
  const Row rows[] = {
      {0.0f, 80.0f, "INTRO_M1", 255},       {1.2f, 40.0f, "INTRO_M1", 255},       {2.4f + 0.5f, 0.0f, "INTRO_M1", 255},
      {2.4f + 0.8f, 0.0f, "INTRO_M2", 255}, {5.9f + 2.0f, 0.0f, "INTRO_M3", 127}, {5.9f + 3.0f, 0.0f, "INTRO_M4", 63},
      {12.0f, 0.0f, "INTRO_M4", 0},
  };
  for (const Row& r : rows) {
    const CIntro::CScriptState s = intro.Script(r.t);
    EXPECT_NEAR(s.offset.z, r.z, 1e-4f) << r.t;
    EXPECT_STREQ(s.text, r.text) << r.t;
    EXPECT_EQ(s.screenAlpha, r.alpha) << r.t;
  }
  // The bounce takes the time since the landing at 2.4 s, not the film's own time.
  EXPECT_NEAR(intro.Script(2.4f + 0.05f).scale.z, BounceScale(0.05f), 1e-4f);
  EXPECT_TRUE(intro.BumpAllowed());
  EXPECT_FALSE(intro.EndReached());
  // EndReached reports what the last Script call found, so Script is called for its effect and its
  // result dropped. The two times lie 0.05 s on either side of 14.9 s.
  intro.Script(14.85f);
  EXPECT_FALSE(intro.EndReached());
  intro.Script(14.95f);
  EXPECT_TRUE(intro.EndReached());
}

TEST_F(IntroTest, TheClosingScriptShowsTheCreditsAndEndsAfterElevenSeconds) {
  CIntro intro(CIntro::kModeEnd);
  CIntro::CScriptState s = intro.Script(3.0f);
  EXPECT_STREQ(s.text, "INTRO_M5");
  EXPECT_EQ(s.screenAlpha, 0);
  EXPECT_FALSE(intro.InCredits());
  // The credits have begun and the screen is half covered, yet the text is still the first one; it
  // changes only later, as the 7.3 s sample shows.
  s = intro.Script(6.0f);
  EXPECT_TRUE(intro.InCredits());
  EXPECT_EQ(s.screenAlpha, 127);
  EXPECT_STREQ(s.text, "INTRO_M5");
  s = intro.Script(7.3f);
  EXPECT_STREQ(s.text, "INTRO_M6");
  EXPECT_FALSE(intro.EndReached());
  intro.Script(10.95f);
  EXPECT_FALSE(intro.EndReached());
  intro.Script(11.05f);
  EXPECT_TRUE(intro.EndReached());
}

TEST_F(IntroTest, TheClosingLoopEndsByItselfAtElevenSecondsWithoutSplashes) {
  intro_testing::ResetSplashPending();
  {
    // ShowSplashes goes by the pending flag and not by the mode, so a closing film can use up the
    // splashes here. The block ends this film before the second one is made.
    CIntro closing(CIntro::kModeEnd);
    // The splash screens belong to the first run of the opening only.
    closing.ShowSplashes();
    const int32_t splashFrames = driver_.frame;
    // 250 frames of 20 ms are exactly 5 s, so the fade has to push the count above that.
    EXPECT_GT(splashFrames, 250) << "the brand splash runs 5 s plus its fade at 20 ms a frame";
    EXPECT_FALSE(intro_testing::IsSplashPending());
    closing.Run();
    // Only the frames since the splashes count. The expected 11.75 s are about 588 frames, and the
    // upper limit of 12.2 s leaves about 22 to spare.
    const float seconds = static_cast<float>(driver_.frame - splashFrames) * 0.02f;
    EXPECT_GT(seconds, 11.0f);
    EXPECT_LT(seconds, 12.2f) << "11 s and the 0.75 s fade";
  }
  // A second opening shows no splash again.
  CIntro again(CIntro::kModeEnd);
  // No present at all may happen in the second call, so the frame number must stay exactly the
  // same.
  const int32_t before = driver_.frame;
  again.ShowSplashes();
  EXPECT_EQ(driver_.frame, before);
}

TEST_F(IntroTest, AnyKeySkipsTheFilmOnceTheCameraIsReady) {
  // No capture handle in the test: the camera counts as ready at once.
  ASSERT_TRUE(IsCameraReady());
  intro_testing::ResetSplashPending();
  CIntro opening(CIntro::kModeStart);
  // The splashes are played out before the key's frame is chosen, so that the key falls in the
  // film and not in a splash.
  opening.ShowSplashes();
  driver_.keyAt = driver_.frame + 100;  // about 2 s into the film
  const int32_t start = driver_.frame;
  opening.Run();
  // The key comes at frame 100, which leaves up to 100 frames, 2 s, for the film to fade out. The
  // whole script would need about 745.
  EXPECT_LT(driver_.frame - start, 200) << "a key skips the film once the camera is ready";
  // Shows that the key ended the loop and not the script's own end.
  EXPECT_FALSE(opening.EndReached());
}

TEST(IntroCreditsTest, TheCreditsNameTheProgramAndItsMakerOnly) {
  std::u16string line(IntroCreditsLine().Text());
  EXPECT_NE(line.find(u"Qim"), std::u16string::npos);
  EXPECT_NE(line.find(u"Brisvel"), std::u16string::npos);
  // Every digit is refused, not just four in a row, so a version number in the line would fail as
  // well.
  for (char16_t c : line) EXPECT_FALSE(c >= u'0' && c <= u'9') << "no years";
}

}  // namespace
