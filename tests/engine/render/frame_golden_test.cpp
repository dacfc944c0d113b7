// The golden-picture test of the frame: the engine opened at 800 x 600 on the GL device draws
// clear, screen quads (plain, point filtered, rotated), a projected quad and a pushed viewport with
// a 3-D free form; the read-back frame must match the recorded picture within a few steps per
// channel of its 8 x 8 block averages. tools/frame_golden records the picture again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/engine/render/frame_golden_scene.h"

namespace {

void CheckAgainstGolden(bool engineServices) {
  std::vector<uint32_t> picture;
  std::string error;
  if (!qimtest::RenderGoldenFrame(&picture, &error, engineServices)) GTEST_SKIP() << error;
  const char* source = std::getenv("QIM_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string path = std::string(source) + "/tests/engine/render/golden/frame_800x600.ppm";
  int w = 0, h = 0;
  std::vector<uint8_t> golden;
  ASSERT_TRUE(qimtest::ReadPpm(path, &w, &h, &golden)) << path;
  ASSERT_EQ(w, qimtest::kGoldenWidth / qimtest::kGoldenBlock);
  ASSERT_EQ(h, qimtest::kGoldenHeight / qimtest::kGoldenBlock);
  const std::vector<uint8_t> got = qimtest::BlockAverages(picture);
  ASSERT_EQ(got.size(), golden.size());
  int worst = 0, off = 0, firstBad = -1;
  for (size_t i = 0; i < got.size(); ++i) {
    const int d = std::abs(static_cast<int>(got[i]) - static_cast<int>(golden[i]));
    if (d > worst) worst = d;
    if (d > 4) {
      ++off;
      if (firstBad < 0) firstBad = static_cast<int>(i / 3);
    }
  }
  EXPECT_EQ(off, 0) << "worst difference " << worst << "; first block off at (" << firstBad % w << ", " << firstBad / w
                    << ")";
  // The picture is not trivially the background.
  EXPECT_NE(picture[100 * qimtest::kGoldenWidth + 100], picture[5 * qimtest::kGoldenWidth + 5]);
}

TEST(FrameGolden, TheFrameMatchesTheGoldenPicture) { CheckAgainstGolden(false); }

// The same frame with the engine's own device set-up, caches and lights started by engine start.
TEST(FrameGolden, TheEngineWithItsServicesDrawsTheSameFrame) { CheckAgainstGolden(true); }

}  // namespace
