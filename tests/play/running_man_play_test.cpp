// RunningMan played by the whole program: a player who flaps both arms finishes the level-0 race
// well inside the time a player standing still needs (0.5 units a second over 60 units), and both
// results land in "Scores.bin". The flapping race draws on OpenGL and dumps its frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/play/play_run.h"

namespace {

using qimtest::CCameraPlan;
using qimtest::CPlay;
using qimtest::PlayOptions;
using qimtest::ProgramRun;
using qimtest::ScorePlace;

// Both arms sweeping up and down together at the sides of the picture, below the keys' rows (so
// that nothing fills a key once the race is over), one grid row per camera frame (30 a second).
void Flap(CCameraPlan* plan, int64_t fromMs, int64_t untilMs) {
  constexpr int64_t kFrameMs = 33;
  for (int64_t i = 0; fromMs + i * kFrameMs < untilMs; ++i) {
    const int32_t phase = static_cast<int32_t>(i % 40);
    const int32_t row = 8 + (phase < 20 ? phase : 40 - phase);
    const int64_t a = fromMs + i * kFrameMs, b = a + kFrameMs;
    plan->Cells(a, b, 0, row, 2, row + 2);
    plan->Cells(a, b, 39, row, 41, row + 2);
  }
}

bool Dark(uint32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 3 * 90; }

TEST(RunningManPlay, FlappingBothArmsFinishesTheRaceInLessThanHalfTheStillTime) {
  CPlay play;
  CCameraPlan plan;
  PlayOptions options;
  const int64_t gameMs = CPlay::ChooseGame(&plan, "GAME_RUNNING_MAN", CPlay::CarouselReadyMs(options.stepMs));
  ASSERT_GT(gameMs, 0);
  const int64_t playMs = CPlay::Press(&plan, qimtest::kGamePlayKey, gameMs);
  // The countdown takes 3 s after PLAY fills; a flapping player finishes 60 units in about 16 s.
  Flap(&plan, playMs, playMs + 40000);
  const auto frameAt = [&](int64_t ms) { return static_cast<int32_t>(ms / options.stepMs); };
  const int32_t raceFrame = frameAt(playMs + 8000);
  const int32_t resultFrame = frameAt(playMs + 29000);
  options.gl = true;
  options.dumpAt = std::to_string(raceFrame) + "," + std::to_string(resultFrame);
  options.quitAfterFrames = resultFrame + 5;
  const ProgramRun run = play.Run(plan, options);
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const std::vector<ScorePlace> places = qimtest::ScorePlaces(play.ScoresBytes("RunningMan"));
  ASSERT_EQ(places.size(), 3u) << run.output;
  EXPECT_TRUE(places[0].used);
  EXPECT_FALSE(places[1].used);
  // Standing still takes at least 120 s (12000); flapping at least halves that.
  EXPECT_GT(places[0].score, 500);
  EXPECT_LT(places[0].score, 6000);

  // The race frame: the backdrop over the top of the screen, the camera picture (grey noise with
  // its round frame) in the inset at the lower right.
  qimtest::Picture race;
  ASSERT_TRUE(play.Dump(raceFrame, &race));
  ASSERT_EQ(race.width, 800);
  int32_t darkTop = 0, darkInset = 0, samples = 0;
  for (int32_t x = 500; x < 700; x += 10) {
    for (int32_t y = 380; y < 540; y += 10) {
      darkInset += Dark(race.At(x, y)) ? 1 : 0;
      darkTop += Dark(race.At(x - 400, y - 370)) ? 1 : 0;
      ++samples;
    }
  }
  EXPECT_GT(darkTop, samples * 3 / 4) << "the starry backdrop is dark";
  EXPECT_LT(darkInset, samples * 3 / 4) << "the camera inset shows the picture";
  qimtest::Picture result;
  EXPECT_TRUE(play.Dump(resultFrame, &result));
}

TEST(RunningManPlay, AStillPlayerRunsAtHalfAUnitASecondAndFinishesTooAfterTwoMinutes) {
  CPlay play;
  CCameraPlan plan;
  PlayOptions options;
  options.stepMs = 100;  // the long race in long frames
  const int64_t gameMs = CPlay::ChooseGame(&plan, "GAME_RUNNING_MAN", CPlay::CarouselReadyMs(options.stepMs));
  ASSERT_GT(gameMs, 0);
  const int64_t playMs = CPlay::Press(&plan, qimtest::kGamePlayKey, gameMs);
  // 3 s of countdown, the sprint's start, 60 units at 0.5 units a second, the slow-down.
  options.quitAfterFrames = static_cast<int32_t>((playMs + 3000 + 135000) / options.stepMs);
  const ProgramRun run = play.Run(plan, options);
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const std::vector<ScorePlace> places = qimtest::ScorePlaces(play.ScoresBytes("RunningMan"));
  ASSERT_EQ(places.size(), 3u) << run.output;
  EXPECT_TRUE(places[0].used);
  // 120 s for the track at the resting pace, plus the slower start of the sprint.
  EXPECT_GE(places[0].score, 12000);
  EXPECT_LE(places[0].score, 13500);
}

}  // namespace
