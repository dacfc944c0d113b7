// MadMirror played by the program itself: the player steps through the first mirrors with the
// selector key (each step loads the next mirror), then fills the camera key; five seconds later
// one photo is in the documents folder and its JPEG decodes to the screen's size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3dx/jpeg_codec.h"
#include "tests/play/photo_play.h"
#include "tests/play/play_run.h"

namespace {

using qimtest::CCameraPlan;
using qimtest::CPlay;
using qimtest::PlayOptions;
using qimtest::ProgramRun;

TEST(MadMirrorPlay, APlayerStepsThroughTheMirrorsAndTakesAPhoto) {
  CPlay play;
  CCameraPlan plan;
  PlayOptions options;
  const int64_t gameMs = CPlay::ChooseGame(&plan, "GAME_WALL_OF_HORROR", CPlay::CarouselReadyMs(options.stepMs));
  ASSERT_GT(gameMs, 0);
  int64_t t = gameMs + 1000;
  for (int i = 0; i < 3; ++i) t = qimtest::StepSelector(&plan, t);
  t = CPlay::Press(&plan, qimtest::kGamePlayKey, t);
  options.quitAfterFrames = static_cast<int32_t>((t + 6500) / options.stepMs);
  const ProgramRun run = play.Run(plan, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;

  std::vector<int> mirrors;
  for (const std::string& line : qimtest::TraceLines(run.output)) {
    int index = 0;
    if (std::sscanf(line.c_str(), "mad_mirror: mirror %d", &index) == 1) mirrors.push_back(index);
  }
  EXPECT_EQ(mirrors, (std::vector<int>{1, 2, 3})) << run.output;

  const std::vector<std::string> photos = qimtest::PhotoFiles(play.DocumentsDir());
  ASSERT_EQ(photos.size(), 1u) << run.output;
  std::string bytes;
  {
    std::FILE* f = std::fopen(photos[0].c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  qim::d3dx::JpegPicture photo;
  ASSERT_TRUE(qim::d3dx::DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, 0, photo));
  EXPECT_EQ(photo.width, 800u);
  EXPECT_EQ(photo.height, 600u);
}

}  // namespace
