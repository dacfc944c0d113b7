// Asteroid played by the program itself: a player who sweeps three bands of motion across the
// sky in turn clears level 0 in 31 bursts and the wall keeps the exact time; a player who stays
// still after PLAY breaks nothing and leaves no result; and a short run on OpenGL whose frames
// show the panel, the countdown and the meteors over the camera picture.
#include <gtest/gtest.h>

#include <algorithm>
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

constexpr const char* kTitle = "GAME_ASTEROID";
// From the end of the PLAY press: the rest of the countdown has passed.
constexpr int64_t kCountdownMs = 3000;

// Up to the end of the PLAY press; returns the time the press ends.
int64_t ToPlay(CCameraPlan* plan, int32_t stepMs) {
  const int64_t gameMs = CPlay::ChooseGame(plan, kTitle, CPlay::CarouselReadyMs(stepMs));
  if (gameMs < 0) return -1;
  // The panel fades in for a second before its keys take motion.
  return CPlay::Press(plan, qimtest::kGamePlayKey, gameMs + 1000);
}

// Three bands in turn, 1.5 s each: a vertical one through the middle (every meteor with a
// sideways speed crosses it) and the upper and lower halves of the rows (every meteor with an
// up or down speed crosses one). Each stays under 40 % of the grid and off the PLAY and EXIT keys.
void SweepBands(CCameraPlan* plan, int64_t fromMs, int64_t untilMs) {
  int phase = 0;
  for (int64_t t = fromMs; t < untilMs; t += 1500, phase = (phase + 1) % 3) {
    const int64_t end = std::min(t + 1500, untilMs);
    if (phase == 0) {
      plan->Cells(t, end, 13, 0, 28, 31);
    } else if (phase == 1) {
      plan->Cells(t, end, 0, 7, 41, 18);
    } else {
      plan->Cells(t, end, 0, 19, 41, 30);
    }
  }
}

struct SkyClear {
  int bursts = -1, frames = -1, score = -1;
};
SkyClear FindSkyClear(const ProgramRun& run) {
  SkyClear clear;
  for (const std::string& line : qimtest::TraceLines(run.output))
    if (std::sscanf(line.c_str(), "asteroid: sky clear: %d bursts, %d frames, score %d", &clear.bursts, &clear.frames,
                    &clear.score) == 3)
      break;
  return clear;
}

TEST(AsteroidPlay, SweepingBandsClearsLevelZeroIn31BurstsAndTheWallHoldsTheExactTime) {
  CPlay play;
  CCameraPlan plan;
  PlayOptions options;
  const int64_t pressEnd = ToPlay(&plan, options.stepMs);
  ASSERT_GT(pressEnd, 0);
  const int64_t playMs = pressEnd + kCountdownMs;
  // The meteor drifts (and wraps) for two seconds before the player starts.
  SweepBands(&plan, playMs + 2000, playMs + 30000);
  options.quitAfterFrames = static_cast<int32_t>((playMs + 20000) / options.stepMs);
  const ProgramRun run = play.Run(plan, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;

  const SkyClear clear = FindSkyClear(run);
  ASSERT_GT(clear.frames, 0) << "the sky was not cleared\n" << run.output;
  EXPECT_EQ(clear.bursts, 31);
  std::printf("sky clear after %d frames, score %d\n", clear.frames, clear.score);
  // The clock runs one fixed step per frame from the go flag on, summed in float as the game does.
  const float dt = static_cast<float>(options.stepMs) * 0.001f;
  float elapsed = 0.0f;
  for (int i = 0; i < clear.frames; ++i) elapsed += dt;
  EXPECT_EQ(clear.score, static_cast<int32_t>(elapsed * 100.0f));

  const std::vector<qimtest::ScorePlace> places = qimtest::ScorePlaces(play.ScoresBytes("Asteroid"));
  ASSERT_EQ(places.size(), 3u);
  EXPECT_TRUE(places[0].used);
  EXPECT_EQ(places[0].score, clear.score);
  EXPECT_FALSE(places[1].used);
  EXPECT_FALSE(places[2].used);
}

TEST(AsteroidPlay, AStillPlayerBreaksNothingAndLeavesNoResult) {
  CPlay play;
  CCameraPlan plan;
  PlayOptions options;
  const int64_t pressEnd = ToPlay(&plan, options.stepMs);
  ASSERT_GT(pressEnd, 0);
  options.quitAfterFrames = static_cast<int32_t>((pressEnd + kCountdownMs + 5000) / options.stepMs);
  const ProgramRun run = play.Run(plan, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  bool built = false;
  for (const std::string& line : qimtest::TraceLines(run.output))
    built = built || line == "play: game built GAME_ASTEROID";
  EXPECT_TRUE(built) << run.output;
  EXPECT_EQ(FindSkyClear(run).frames, -1) << run.output;
  // The wall may have written its empty file; no place holds a result.
  for (const qimtest::ScorePlace& place : qimtest::ScorePlaces(play.ScoresBytes("Asteroid"))) EXPECT_FALSE(place.used);
}

TEST(AsteroidPlay, OnOpenGlThePanelCountdownAndMeteorsAreDrawn) {
  CPlay play;
  CCameraPlan plan;
  PlayOptions options;
  options.gl = true;
  const int64_t pressEnd = ToPlay(&plan, options.stepMs);
  ASSERT_GT(pressEnd, 0);
  const int64_t playMs = pressEnd + kCountdownMs;
  SweepBands(&plan, playMs + 2000, playMs + 6000);
  const int32_t panel = static_cast<int32_t>((pressEnd - 1800) / options.stepMs);
  const int32_t countdown = static_cast<int32_t>((pressEnd + 500) / options.stepMs);
  const int32_t meteors = static_cast<int32_t>((playMs + 1000) / options.stepMs);
  const int32_t bursts = static_cast<int32_t>((playMs + 2600) / options.stepMs);
  options.dumpAt = std::to_string(panel) + "," + std::to_string(countdown) + "," + std::to_string(meteors) + "," +
                   std::to_string(bursts);
  options.quitAfterFrames = bursts + 5;
  const ProgramRun run = play.Run(plan, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (int32_t frame : {panel, countdown, meteors, bursts}) {
    qimtest::Picture picture;
    ASSERT_TRUE(play.Dump(frame, &picture)) << frame << "\n" << run.output;
    EXPECT_EQ(picture.width, 800) << frame;
    EXPECT_EQ(picture.height, 600) << frame;
  }
}

}  // namespace
