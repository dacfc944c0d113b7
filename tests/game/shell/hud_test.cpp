/*
 * Checks the HUD, the screen fader and the countdown through the draw calls they issue, without a
 * window or GL. The fixture installs a recording renderer of 1024 x 768; a test sets some state,
 * calls a draw function and reads the recorded quads and texts by their position in drawing order.
 * The pointer fade, the countdown and the game message live outside the test objects, so they are
 * reset between tests or cases. Lists must be cleared before a draw whose entries are read from
 * index 0.
 */
#include "game/shell/hud.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "capture/capture_renderer.h"
#include "tests/support/capture/recording_capture_renderer.h"
#include "engine/foundation/param_file.h"
#include "engine/foundation/text/system_settings.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/camera.h"
#include "game/shell/countdown.h"
#include "game/shell/screen_fader.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::SetCaptureRenderer(&renderer_);
    LoadSharedUiResources();
    hud_testing::ResetHud();
    // Whatever the loading and the reset recorded is dropped, so that a test's first quad has
    // index 0.
    renderer_.quads.clear();
    renderer_.text.clear();
  }
  void TearDown() override {
    // The resources are freed while the recording renderer is still installed; it is taken away
    // last.
    FreeSharedUiResources();
    hud_testing::ResetHud();
    RZ::SetCaptureRenderer(nullptr);
  }
  // The expected positions are computed from this size, so changing it breaks the numbers in the
  // tests.
  qimtest::CRecordingCaptureRenderer renderer_{1024, 768};
};

TEST_F(HudTest, APanelFrameIsNineQuadsWithItsCornerSizeKeptInsideTheFrame) {
  struct Case {
    float w, h, size;
    float expectL;
  };
  // A corner is the asked size or a third of the shorter side, whichever is less: 60 x 200 gives
  // 60 / 3 = 20 in place of 32, while 300 x 300 has room for the full 32.
  for (const Case c : {Case{60, 200, 32, 20}, Case{300, 60, 32, 20}, Case{300, 300, 32, 32}, Case{600, 600, 64, 64}}) {
    renderer_.quads.clear();
    DrawPanelFrame(CVector2(10, 20), CVector2(10 + c.w, 20 + c.h), 0.0f, c.size, 0, 128);
    ASSERT_EQ(renderer_.quads.size(), 9u);
    const RZ::CCaptureQuad& corner = renderer_.quads[0];
    EXPECT_FLOAT_EQ(corner.x1 - corner.x0, c.expectL) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(corner.y1 - corner.y0, c.expectL) << c.w << "x" << c.h;
    // The nine quads come row by row, so index 4 is the centre and index 8 the bottom right
    // corner.
    const RZ::CCaptureQuad& centre = renderer_.quads[4];
    EXPECT_FLOAT_EQ(centre.x0, 10 + c.expectL);
    EXPECT_FLOAT_EQ(centre.x1, 10 + c.w - c.expectL);
    EXPECT_FLOAT_EQ(centre.u0, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(centre.v1, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(renderer_.quads[8].x1, 10 + c.w);
    EXPECT_FLOAT_EQ(renderer_.quads[8].u1, 1.0f);
    for (const RZ::CCaptureQuad& q : renderer_.quads) {
      // The alpha argument 128 becomes the top byte 0x80 over white, the same for all nine.
      EXPECT_EQ(q.colour, 0x80FFFFFFu);
      EXPECT_EQ(q.shadingType, 6);
      EXPECT_FALSE(q.depth);
    }
  }
}

TEST_F(HudTest, EachPanelStyleDrawsItsTextureAndUnknownStylesNone) {
  const char* expected[] = {"square_button.dds",
                            "square_button_hole.dds",
                            "square_button_frame.dds",
                            "",
                            "square_button_hole_h.dds",
                            "square_button_frame_h.dds",
                            "",
                            ""};
  for (int style = 0; style < 8; ++style) {
    renderer_.quads.clear();
    // The last turn passes -1, so a negative style is tried as well as the gaps at 3 and 6. A
    // frame is still drawn for these, since quads[0] is read each time.
    DrawPanelFrame(CVector2(0, 0), CVector2(300, 300), 0.0f, 32, style == 7 ? -1 : style, 255);
    EXPECT_EQ(renderer_.NameOf(renderer_.quads[0].baseTexture), expected[style]) << style;
  }
}

TEST_F(HudTest, TheScoreBarGaugeIsClampedToItsTrack) {
  struct Case {
    float fraction;
    float gaugeLeft;
    float u0;
  };
  // The bar is laid out for a screen 800 wide and scaled to the real width, here by 1.28.
  const float ux = 1024.0f / 800.0f;
  // The right edge stays at 647 and the left one moves: 647 - 0.5 * 595 = 349.5 for a half, which
  // is 52 + 297.5. The texture start is 1 minus the fraction, and 1.5 and -0.2 count as 1 and 0.
  for (const Case c : {Case{1.5f, 52 * ux, 0.0f}, Case{-0.2f, 647 * ux, 1.0f}, Case{0.5f, (52 + 297.5f) * ux, 0.5f}}) {
    renderer_.quads.clear();
    renderer_.text.clear();
    DrawScoreBar(1234, c.fraction, true);
    ASSERT_EQ(renderer_.quads.size(), 11u);  // the panel's nine, the frame, the gauge
    const RZ::CCaptureQuad& gauge = renderer_.quads[10];
    EXPECT_EQ(renderer_.NameOf(gauge.baseTexture), "gradiant.dds");
    EXPECT_NEAR(gauge.x0, c.gaugeLeft, 1e-3) << c.fraction;
    EXPECT_NEAR(gauge.x1, 647 * ux, 1e-3);
    EXPECT_NEAR(gauge.u0, c.u0, 1e-6);
    EXPECT_FLOAT_EQ(gauge.v0, 0.5f);
    EXPECT_FLOAT_EQ(renderer_.quads[0].y0, 0.91796875f * 768);
    ASSERT_FALSE(renderer_.text.empty());
    EXPECT_EQ(renderer_.text[0].text, u"1234");
  }
  renderer_.quads.clear();
  // The last argument picks the edge: true puts the bar at y = 705 of 768, false at the top.
  DrawScoreBar(0, 0.5f, false);
  EXPECT_FLOAT_EQ(renderer_.quads[0].y0, 0.0f);
}

// The full screen maps to an area of 443 x 332.25, which keeps the 4:3 shape. The flip swaps both
// ends on both axes, so applying it twice gives the first values back.
TEST_F(HudTest, TheCameraAreaMappingAndTheUvFlip) {
  const CVector2 a = MapToCameraArea(CVector2(0, 0));
  EXPECT_FLOAT_EQ(a.x, 43.0f);
  EXPECT_FLOAT_EQ(a.y, 210.0f);
  const CVector2 b = MapToCameraArea(CVector2(1024, 768));
  EXPECT_FLOAT_EQ(b.x, 486.0f);
  EXPECT_FLOAT_EQ(b.y, 542.25f);
  RZ::CCaptureQuad q;
  q.u0 = 0.25f;
  q.v0 = 0.0f;
  q.u1 = 0.75f;
  q.v1 = 1.0f;
  FlipQuadUV(q);
  EXPECT_FLOAT_EQ(q.u0, 0.75f);
  EXPECT_FLOAT_EQ(q.v1, 0.0f);
  FlipQuadUV(q);
  EXPECT_FLOAT_EQ(q.u0, 0.25f);
  EXPECT_FLOAT_EQ(q.u1, 0.75f);
  EXPECT_FLOAT_EQ(q.v0, 0.0f);
}

TEST_F(HudTest, ThePointerFadeIsNeverInterrupted) {
  EXPECT_TRUE(IsPointerHidden());
  ShowPointer(true);
  UpdatePointerFade(0.5f);
  const float half = GetPointerFade();
  EXPECT_GT(half, 0.1f);
  EXPECT_LT(half, 0.9f);
  ShowPointer(false);  // mid fade-in: it goes on to 1 first
  // This half second completes the fade-in. The hide asked for above takes effect only with the
  // next update.
  UpdatePointerFade(0.5f);
  EXPECT_FLOAT_EQ(GetPointerFade(), 1.0f);
  UpdatePointerFade(1.0f);
  EXPECT_FLOAT_EQ(GetPointerFade(), 0.0f);
  renderer_.quads.clear();
  UpdatePointerFade(0.0f);
  DrawPointer();
  EXPECT_TRUE(renderer_.quads.empty()) << "a hidden pointer whose fade ended draws nothing";
  ShowPointer(true);
  UpdatePointerFade(1.0f);
  RZ::GetCamera().m_Pointer = CVector2(100, 50);
  DrawPointer();
  ASSERT_EQ(renderer_.quads.size(), 1u);
  EXPECT_EQ(renderer_.NameOf(renderer_.quads[0].baseTexture), "mouse_ptr.dds");
  // The left edge of the picture, not its middle, sits at the pointer's x.
  EXPECT_FLOAT_EQ(renderer_.quads[0].x0, 100.0f);
  EXPECT_EQ(renderer_.quads[0].colour >> 24, 255u);
}

TEST_F(HudTest, TheMouseHintBlinksOverSevenTenthsOfASecond) {
  DrawMouseHint(0.0f);
  DrawMouseHint(0.7f);
  DrawMouseHint(0.35f);
  ASSERT_EQ(renderer_.quads.size(), 3u);
  EXPECT_EQ(renderer_.quads[1].colour >> 24, 255u);
  const uint32_t mid = renderer_.quads[2].colour >> 24;
  EXPECT_GT(mid, 20u);
  EXPECT_LT(mid, 235u);
  EXPECT_FLOAT_EQ(renderer_.quads[0].x0, 0.04f * 1024);
  // The vertical position is scaled by the screen width too: 0.145 * 1024 = 148.48, where the
  // height would give 111.36.
  EXPECT_FLOAT_EQ(renderer_.quads[0].y1, 0.145f * 1024);
}

// ---- fader and countdown -------------------------------------------------------------------

TEST_F(HudTest, ANewFaderIsBlackAndClearThreeQuartersOfASecondLater) {
  CScreenFader fader;
  fader.Draw();
  ASSERT_EQ(renderer_.quads.size(), 1u);
  EXPECT_EQ(renderer_.quads[0].colour, 0xFF000000u);
  EXPECT_EQ(renderer_.quads[0].shadingType, 1);
  EXPECT_FLOAT_EQ(renderer_.quads[0].x1, 1024.0f);
  EXPECT_TRUE(fader.IsBusy());
  fader.Update(0.74f);
  EXPECT_FALSE(fader.IsBusy()) << "truncated value and target agree a little before the end";
  fader.Update(0.01f);
  renderer_.quads.clear();
  fader.Draw();
  EXPECT_TRUE(renderer_.quads.empty());
  // Truncation is why the two directions differ: a value of 0.6 already counts as 0, but 254.6
  // counts as 254 and has not reached 255.
  fader.Start(false);
  fader.Update(0.74f);
  EXPECT_TRUE(fader.IsBusy()) << "towards black the value stays below 255 until the end";
  fader.Update(0.01f);
  EXPECT_FALSE(fader.IsBusy());
  EXPECT_FLOAT_EQ(fader.Value(), 255.0f);
}

TEST_F(HudTest, TheCountdownGoesAfterThreeSecondsAndEndsAfterFour) {
  ResetCountdown();
  int goStep = 0, overStep = 0;
  for (int step = 1; step <= 10; ++step) {
    UpdateCountdown(0.5f);
    if (GetCountdown().go && goStep == 0) goStep = step;
    if (GetCountdown().over && overStep == 0) overStep = step;
    if (step == 6) {
      EXPECT_FALSE(GetCountdown().go) << "exactly 3.0 s";
    }
  }
  EXPECT_EQ(goStep, 7);
  EXPECT_EQ(overStep, 9);
}

TEST_F(HudTest, TheCountdownShowsEachCountInItsColour) {
  struct Case {
    float t;
    const char16_t* text;
    uint32_t colour;
  };
  // A count changes on the whole second itself: 0.99 still shows 3 and 1.0 shows 2. The GO text
  // therefore appears at exactly 3.0, where the go flag is not yet raised.
  for (const Case c : {Case{0.99f, u"3", 0xFFFF0000u}, Case{1.0f, u"2", 0xFFFF8000u}, Case{2.5f, u"1", 0xFFFFFF00u},
                       Case{3.0f, u"GO", 0xFF00FF00u}}) {
    // Updates add to the elapsed time, so without the reset each case would start from the time of
    // the one before.
    ResetCountdown();
    UpdateCountdown(c.t);
    renderer_.text.clear();
    DrawCountdown();
    ASSERT_GE(renderer_.text.size(), 2u);
    EXPECT_EQ(renderer_.text[0].op, "fit");
    EXPECT_FLOAT_EQ(renderer_.text[0].y0, 0.44f * 768);
    EXPECT_FLOAT_EQ(renderer_.text[0].y1, 0.56f * 768);
    EXPECT_EQ(renderer_.text[1].text, c.text) << c.t;  // no table: "GO" shows its key
    EXPECT_EQ(renderer_.text[1].colour, c.colour) << c.t;
  }
}

// ---- game message --------------------------------------------------------------------------

std::string Utf16File(const std::u16string& text) {
  std::string out;
  for (char16_t u : u"\uFEFF" + text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

TEST_F(HudTest, AGameMessageShowsItsSecondLineUnlessItIsOneBlank) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv config("QIM_CONFIG_HOME", dir.path().c_str());
  // The second line of TUT_L2 has the key TUT_L21. Its text here is one blank, which counts as no
  // second line.
  dir.WriteFile("Data/TextSystem/text_system.txt",
                Utf16File(u"TUT_L2\tRub the keys\r\nTUT_L21\t \r\nTUT_L3\tFirst\r\nTUT_L31\tSecond\r\n"));
  qimtest::ScopedChdir here(dir.path());
  ResetTextTable();
  RZ::CParamFile p;
  const std::string system = "COUNT_LANGUAGE 1\nDEFAULT_LANGUAGE 0\nTEXT_NAME \"text_system\"\n";
  p.SetText(system.data(), system.size());
  // The settings name the text file, so they must be applied before the table is loaded.
  ApplySystemSettings(p);
  LoadTextTable();

  SetGameMessage("TUT_L2");
  EXPECT_FALSE(IsGameMessageSecondLineShown());
  renderer_.text.clear();
  DrawGameMessage();
  // Each line shown records three entries, so the text of the first is at index 1 and that of the
  // second at index 4.
  ASSERT_EQ(renderer_.text.size(), 3u);  // one line: fit, draw, end
  EXPECT_EQ(renderer_.text[1].text, u"Rub the keys");
  EXPECT_FLOAT_EQ(renderer_.text[0].y0, 640.0f);
  EXPECT_FLOAT_EQ(renderer_.text[0].y1, 680.0f);

  SetGameMessage("TUT_L3");
  EXPECT_TRUE(IsGameMessageSecondLineShown());
  renderer_.text.clear();
  DrawGameMessage();
  ASSERT_EQ(renderer_.text.size(), 6u);
  // With two lines the first moves up from 640 to 600 and the second starts at 680.
  EXPECT_FLOAT_EQ(renderer_.text[0].y0, 600.0f);
  EXPECT_EQ(renderer_.text[4].text, u"Second");
  EXPECT_FLOAT_EQ(renderer_.text[3].y0, 680.0f);

  // A key that is not in the table is shown as it is, and it has no second line.
  SetGameMessage("NOT_THERE");
  EXPECT_EQ(std::u16string(GetGameMessageLine(0).View()), u"NOT_THERE");
  EXPECT_FALSE(IsGameMessageSecondLineShown());
  // The table and the settings outlive the test, so they are emptied for the tests that expect
  // none.
  ResetTextTable();
  ResetSystemSettings();
}

}  // namespace
