// CleanScreen played by the program itself: a player wipes the left band of the picture clean,
// then the middle band; the first band alone is under 70 % of the picture, both together over
// it, so the game must end at the frame where the middle band's pixels have moved for the 21st
// time (each moving camera frame thins the layer by 12 from 255, and a pixel counts as wiped on
// its step from 15). The score is the time in tenths of a second; the wall keeps lower first.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/shell/score_file.h"
#include "tests/play/play_run.h"

namespace {

using qimtest::CCameraPlan;
using qimtest::CPlay;
using qimtest::PlayOptions;
using qimtest::ProgramRun;

constexpr const char* kTitle = "GAME_CLEAN_SCREEN";
constexpr int64_t kCountdownMs = 3000;
// The camera picture (the harness's scripted camera) and its bands: 130 pixels wide cover at most
// 16 of the 42 grid columns, under the 40 % of moving cells above which nothing counts as motion.
constexpr int32_t kWidth = 352, kHeight = 288, kBand = 130;
constexpr int32_t kCameraFps = 30;

struct Clean {
  int wiped = -1, target = -1, frames = -1, score = -1, atMs = -1;
};

TEST(CleanScreenPlay, TheGameEndsAtTheFrameWhereSeventyPercentIsWipedAndTheWallKeepsLowerFirst) {
  CPlay play;
  {
    CScorePlaces places;
    places[0].score = 100000;
    places[0].flags = kScorePlaceUsed;
    const std::vector<uint8_t> bytes = WriteScoreFile(places);
    play.Dir().WriteFile("documents/Qim/Scores/CleanScreen/Basic/Scores.bin", std::string(bytes.begin(), bytes.end()));
  }
  CCameraPlan plan;
  PlayOptions options;
  const int64_t gameMs = CPlay::ChooseGame(&plan, kTitle, CPlay::CarouselReadyMs(options.stepMs));
  ASSERT_GT(gameMs, 0);
  const int64_t pressEnd = CPlay::Press(&plan, qimtest::kGamePlayKey, gameMs + 1000);
  const int64_t playMs = pressEnd + kCountdownMs;
  plan.Rect(playMs, playMs + 2000, 0, 0, kBand, kHeight);
  const int64_t secondMs = playMs + 2500;
  plan.Rect(secondMs, secondMs + 3000, kBand, 0, 2 * kBand, kHeight);
  options.quitAfterFrames = static_cast<int32_t>((secondMs + 4000) / options.stepMs);
  const ProgramRun run = play.Run(plan, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;

  Clean clean;
  int playAtMs = -1;
  for (const std::string& line : qimtest::TraceLines(run.output)) {
    std::sscanf(line.c_str(), "clean_screen: play at %d ms", &playAtMs);
    std::sscanf(line.c_str(), "clean_screen: clean: wiped %d of %d, %d frames, score %d, at %d ms", &clean.wiped,
                &clean.target, &clean.frames, &clean.score, &clean.atMs);
  }
  ASSERT_GT(playAtMs, 0) << run.output;
  ASSERT_GT(clean.frames, 0) << "the screen was never clean\n" << run.output;
  std::printf("clean: wiped %d of %d at %d ms (middle band from %lld ms), %d frames, score %d\n", clean.wiped,
              clean.target, clean.atMs, static_cast<long long>(secondMs), clean.frames, clean.score);
  EXPECT_LE(playAtMs, playMs) << "the first band began before the play";
  EXPECT_EQ(clean.target, static_cast<int>(static_cast<float>(kWidth * kHeight) * 0.7f));
  // Both bands, and nothing else, are wiped; the first alone is short of the target.
  ASSERT_LT(kBand * kHeight, clean.target);
  EXPECT_GE(clean.wiped, clean.target);
  EXPECT_LE(clean.wiped, 2 * kBand * kHeight);
  // The 21st camera frame of the middle band (the first may not differ enough from the still
  // picture everywhere, so one more), seen at the next frame of the game.
  const double frameMs = 1000.0 / kCameraFps;
  EXPECT_GE(clean.atMs, secondMs + static_cast<int64_t>(20 * frameMs)) << run.output;
  EXPECT_LE(clean.atMs, secondMs + static_cast<int64_t>(22 * frameMs) + 2 * options.stepMs) << run.output;
  // The score: the play time summed in float, one fixed step a frame, in tenths of a second.
  const float dt = static_cast<float>(options.stepMs) * 0.001f;
  float elapsed = 0.0f;
  for (int i = 0; i < clean.frames; ++i) elapsed += dt;
  EXPECT_EQ(clean.score, static_cast<int32_t>(elapsed * 10.0f));
  EXPECT_EQ(clean.atMs - playAtMs, (clean.frames - 1) * options.stepMs);

  const std::vector<qimtest::ScorePlace> places = qimtest::ScorePlaces(play.ScoresBytes("CleanScreen"));
  ASSERT_EQ(places.size(), 3u);
  EXPECT_TRUE(places[0].used);
  EXPECT_EQ(places[0].score, clean.score);
  EXPECT_TRUE(places[1].used);
  EXPECT_EQ(places[1].score, 100000);
  EXPECT_FALSE(places[2].used);
}

}  // namespace
