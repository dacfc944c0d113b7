/*
 * Exercises a camera driven by a text script at three levels: parsing the text into spans,
 * rendering numbered frames into a buffer of three bytes per pixel, and a capture backend that
 * puts frames into a store when pumped. The rendering and backend tests fill the script structure
 * directly, so a parser fault cannot disturb them. The backend is taken through build, list,
 * select, connect and run before pumping, and its frame times come from the numbers passed to the
 * pump.
 */
#include "capture/scripted_camera.h"

#include <gtest/gtest.h>

#include <string>

#include "capture/grid_pixels.h"
#include "capture/motion_grid.h"
#include "capture/frame_store.h"
#include "tests/fixtures/reference_grid.h"
#include "tests/fixtures/synthetic_camera.h"

namespace {

TEST(CameraScript, AScriptSetsEveryPart) {
  RZ::CCameraScript s;
  int32_t line = 0;
  std::string why;
  ASSERT_TRUE(
      RZ::ParseCameraScript("# a player\nsize 320 240\nfps 15\nbackground still 40\n"
                            "name Cam Ä\ncells 100 2000 11 3 17 9  # arm\nrect 0 50 10 20 30 40\n",
                            &s, &line, &why))
      << why;
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 240);
  EXPECT_EQ(s.fps, 15);
  EXPECT_EQ(s.grey, 40);
  EXPECT_EQ(s.name, u"Cam Ä");
  ASSERT_EQ(s.spans.size(), 2u);
  EXPECT_TRUE(s.spans[0].cells);
  // After the keyword come the start and end in milliseconds, then left, top, right and bottom, so
  // "cells 100 2000 11 3 17 9" gives x1 = 17.
  EXPECT_EQ(s.spans[0].fromMs, 100);
  EXPECT_EQ(s.spans[0].untilMs, 2000);
  EXPECT_EQ(s.spans[0].x1, 17);
  EXPECT_FALSE(s.spans[1].cells);
  EXPECT_EQ(s.spans[1].y1, 40);
}

TEST(CameraScript, ABadLineIsReportedWithItsNumber) {
  struct Case {
    const char* text;
    int32_t line;
  };
  for (const Case c : {Case{"size 320\n", 1}, Case{"\n\nfps 0\n", 3}, Case{"fps 30\nbackground plaid\n", 2},
                       Case{"cells 0 10 0 0 42 0\n", 1}, Case{"cells 10 0 0 0 1 1\n", 1},
                       Case{"cells 0 10 5 5 4 4\n", 1}, Case{"rect 0 10 a 0 1 1\n", 1}, Case{"# ok\njump 3\n", 2},
                       Case{"size 99999 10\n", 1}, Case{"background still 300\n", 1}}) {
    RZ::CCameraScript s;
    int32_t line = 0;
    std::string why;
    EXPECT_FALSE(RZ::ParseCameraScript(c.text, &s, &line, &why)) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_FALSE(why.empty());
  }
}

// The cells a script names are exactly the cells where the motion analysis sees movement (the
// grid's corner cells are a quarter of a cell and never reach its threshold, so none is used).
TEST(CameraScript, ScriptedCellsAreTheCellsThatMove) {
  for (const auto& [w, h] : {std::pair{352, 288}, std::pair{320, 240}, std::pair{176, 144}}) {
    RZ::CCameraScript s;
    s.width = w;
    s.height = h;
    s.background = RZ::CCameraScript::Background::kGradient;
    s.spans.push_back({0, 100000, true, 11, 3, 17, 9});
    s.spans.push_back({0, 100000, true, 38, 28, 40, 30});
    std::vector<uint8_t> a, b;
    RZ::RenderCameraScriptFrame(s, 10, &a);
    RZ::RenderCameraScriptFrame(s, 11, &b);
    const qimtest::ReferenceMotion m = qimtest::ReferenceAnalyse(a.data(), b.data(), w, h, 10, 0.0f);
    for (int32_t r = 0; r < RZ::kGridRows; ++r)
      for (int32_t c = 0; c < RZ::kGridColumns; ++c) {
        // Both corners of a cell span are included: columns 11 to 17 by rows 3 to 9 make 49 cells.
        const bool inside = (c >= 11 && c <= 17 && r >= 3 && r <= 9) || (c >= 38 && c <= 40 && r >= 28 && r <= 30);
        EXPECT_EQ(m.grid[static_cast<size_t>(r * RZ::kGridColumns + c)], inside ? 1 : 0)
            << w << "x" << h << " cell " << c << "," << r;
      }
  }
}

TEST(CameraScript, AMovementLastsForItsSpanOnly) {
  RZ::CCameraScript s;
  s.fps = 10;  // frame k at 100 k ms
  s.spans.push_back({300, 500, true, 0, 0, 0, 0});
  int32_t x0, x1, y0, y1;
  RZ::GridColumnPixels(0, s.width, x0, x1);
  RZ::GridRowPixels(0, s.height, y0, y1);
  const size_t at = (static_cast<size_t>(y0) * s.width + x0) * 3;
  std::vector<uint8_t> px;
  for (int k = 0; k < 7; ++k) {
    RZ::RenderCameraScriptFrame(s, k, &px);
    // The start is included and the end is not: frames 3 (300 ms) and 4 (400 ms) move, frame 5
    // (500 ms) is background again.
    const bool moving = k == 3 || k == 4;
    EXPECT_EQ(px[at] != 128, moving) << k;
  }
  // The top-left cell as the player sees it is the frame's right edge and its last stored rows.
  EXPECT_EQ(x1, s.width);
  EXPECT_EQ(y1, s.height);
}

TEST(CameraScript, ARectangleIsPlacedAsThePlayerSeesThePicture) {
  RZ::CCameraScript s;
  s.width = 100;
  s.height = 50;
  s.spans.push_back({0, 1000, false, 0, 0, 10, 5});  // the picture's top-left corner
  std::vector<uint8_t> px;
  RZ::RenderCameraScriptFrame(s, 1, &px);
  // Picture column x is stored at 99 - x and picture row y at 49 - y. The rectangle's right and
  // bottom edges are excluded, so column 9 lands at 90 and is painted, while column 10 would land
  // at 89 and stays 128.
  auto grey = [&](int32_t x, int32_t storedRow) { return px[(static_cast<size_t>(storedRow) * 100 + x) * 3]; };
  EXPECT_NE(grey(99, 49), 128);  // mirrored: the frame's right edge, bottom-up: the last row
  EXPECT_NE(grey(90, 45), 128);
  EXPECT_EQ(grey(89, 49), 128);
  EXPECT_EQ(grey(99, 44), 128);
  EXPECT_EQ(grey(0, 0), 128);
}

TEST(ScriptedCamera, DeliversOneFramePerCameraPeriodWhenPumped) {
  RZ::CCameraScript s;
  s.width = 64;
  s.height = 48;
  auto backend = RZ::CreateScriptedCaptureBackend(s);
  RZ::testing::SetFrameRateClock(&qimtest::VirtualClockMs);
  RZ::CFrameStore store;
  ASSERT_TRUE(backend->BuildGraph());
  std::vector<std::u16string> names;
  ASSERT_TRUE(backend->ListDevices(31, &names));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], u"Scripted camera");
  ASSERT_TRUE(backend->SelectDevice(0));
  qim::video::CaptureFormat format;
  ASSERT_NE(backend->StreamConfig(), nullptr);
  ASSERT_TRUE(backend->StreamConfig()->GetFormat(&format));
  EXPECT_EQ(format.width, 64);
  EXPECT_FALSE(backend->StreamConfig()->SetFormat(320, 240, 30.0f));
  ASSERT_TRUE(backend->Connect(&store));
  EXPECT_EQ(store.GetWidth(), 64);
  ASSERT_EQ(backend->Run(), qim::video::StartOutcome::kRunning);
  const int32_t first = store.GetNextSequence();
  // The first pump delivers one frame however late it comes; the earlier ones are not made up.
  RZ::PumpScriptedCamera(1000);  // frame 30 is due
  EXPECT_EQ(store.GetNextSequence(), first + 1);
  RZ::PumpScriptedCamera(1100);  // frames 31, 32, 33
  EXPECT_EQ(store.GetNextSequence(), first + 4);
  RZ::PumpScriptedCamera(1100);
  EXPECT_EQ(store.GetNextSequence(), first + 4);
  // At 30 frames a second this time is frame 1800. Of the 1767 frames since number 33 only nine
  // are delivered, which makes 1 + 3 + 9 = 13 in all.
  RZ::PumpScriptedCamera(60000);  // a long pause: only the last frames
  EXPECT_EQ(store.GetNextSequence(), first + 4 + 9);
  EXPECT_EQ(RZ::ScriptedCameraFrames(), 13);
  backend->Stop();
  RZ::PumpScriptedCamera(70000);
  EXPECT_EQ(store.GetNextSequence(), first + 13);
  RZ::testing::SetFrameRateClock(nullptr);
}

}  // namespace
