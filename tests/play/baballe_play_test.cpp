// Baballe played by the program itself: a still player, whose score is the ball's fall as the
// ball's own rules give it frame by frame; a player whose hand moves against the ball's left side
// where it lies, kicking it across the picture; and one drawn run whose frames are dumped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/minigames/baballe/baballe_ball.h"
#include "tests/play/play_run.h"

namespace {

using qimtest::CCameraPlan;
using qimtest::CPlay;
using qimtest::PlayOptions;
using qimtest::ProgramRun;

// 20 frames a second, one camera frame in each: the 60 s games take fewer frames, and every
// frame still sees the hand's flicker.
constexpr int32_t kStepMs = 50;
const char* const kCameraHeader = "size 352 288\nfps 20\nbackground noise 3\n";
// From the PLAY key's press: the key fills in about 0.8 s, then 3 s of countdown.
constexpr int64_t kPressToPlayMs = 800 + 3000;
constexpr int64_t kGameMs = 60000;

// The score of a ball nobody touches over one 60 s game of fixed frame steps, from the ball's
// rules alone: the fall from (0.5, 0.25), the bounces, the rest on the floor.
int32_t StillBallScore(int32_t stepMs) {
  CBall ball(nullptr);
  const float dt = static_cast<float>(stepMs) * 0.001f;  // the frame time as the screen loop gives it
  float clock = 0.0f;
  while (clock < 60.0f) {
    clock += dt;
    ball.Update(dt, false);
  }
  return static_cast<int32_t>(5.0f * ball.distance);
}

int32_t Channel(uint32_t rgb, int shift) { return static_cast<int32_t>((rgb >> shift) & 0xFF); }

// The share of the pixels of a box that differ by more than 40 in a channel between two pictures.
double ChangedShare(const qimtest::Picture& a, const qimtest::Picture& b, int32_t x0, int32_t y0, int32_t x1,
                    int32_t y1) {
  int32_t changed = 0, all = 0;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      bool differs = false;
      for (int shift : {0, 8, 16}) differs = differs || std::abs(Channel(p, shift) - Channel(q, shift)) > 40;
      changed += differs ? 1 : 0;
      ++all;
    }
  }
  return all > 0 ? static_cast<double>(changed) / all : 0.0;
}

// The share of clearly green pixels in a box.
double GreenShare(const qimtest::Picture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t green = 0, all = 0;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t p = picture.At(x, y);
      const int32_t r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
      green += (g > r + 30 && g > b + 30) ? 1 : 0;
      ++all;
    }
  }
  return all > 0 ? static_cast<double>(green) / all : 0.0;
}

struct BaballeRun {
  ProgramRun run;
  std::vector<qimtest::ScorePlace> places;
};

// Chooses Baballe, presses PLAY, and lets `hand` add the player's motion from the start of play.
template <class THand>
BaballeRun PlayBaballe(CPlay& play, THand hand) {
  BaballeRun result;
  CCameraPlan plan(kCameraHeader);
  const int64_t gameMs = CPlay::ChooseGame(&plan, "GAME_BABALLE", CPlay::CarouselReadyMs(kStepMs));
  if (gameMs < 0) return result;
  CPlay::Press(&plan, qimtest::kGamePlayKey, gameMs);
  const int64_t playMs = gameMs + kPressToPlayMs;
  hand(plan, playMs);
  PlayOptions options;
  options.stepMs = kStepMs;
  options.quitAfterFrames = static_cast<int32_t>((playMs + kGameMs + 3000) / kStepMs);
  result.run = play.Run(plan, options);
  result.places = qimtest::ScorePlaces(play.ScoresBytes("Baballe"));
  return result;
}

TEST(BaballePlay, AStillPlayerScoresTheFallOfTheBallAsItsRulesGiveIt) {
  CPlay play;
  const BaballeRun still = PlayBaballe(play, [](CCameraPlan&, int64_t) {});
  ASSERT_EQ(still.run.exitCode, 0) << still.run.output;
  ASSERT_EQ(still.places.size(), 3u) << "Scores.bin is one whole score file";
  const int32_t expected = StillBallScore(kStepMs);
  EXPECT_GT(expected, 0);
  EXPECT_TRUE(still.places[0].used);
  EXPECT_EQ(still.places[0].score, expected);
  EXPECT_FALSE(still.places[1].used);
  EXPECT_FALSE(still.places[2].used);
}

TEST(BaballePlay, AHandMovingAgainstTheLyingBallKicksItAcrossThePicture) {
  CPlay play;
  const BaballeRun kicked = PlayBaballe(play, [](CCameraPlan& plan, int64_t playMs) {
    // The ball lies at (0.5, 0.90625) after its bounces: its disc covers columns 18-23, rows
    // 26-31. The hand moves over the disc's two left columns, pushing it to the right and up,
    // and stays there for the ball's returns.
    plan.Cells(playMs + 6000, playMs + kGameMs - 500, 17, 24, 19, 31);
  });
  ASSERT_EQ(kicked.run.exitCode, 0) << kicked.run.output;
  ASSERT_EQ(kicked.places.size(), 3u);
  const int32_t still = StillBallScore(kStepMs);
  EXPECT_TRUE(kicked.places[0].used);
  // Each kick carries the ball at least to the right wall and back: far more than the fall.
  EXPECT_GT(kicked.places[0].score, still + 20) << "the still ball scores " << still;
}

TEST(BaballePlay, TheDrawnGameShowsTheFilmThenTheBallOverThePicture) {
  CPlay play;
  CCameraPlan plan(kCameraHeader);
  const int64_t gameMs = CPlay::ChooseGame(&plan, "GAME_BABALLE", CPlay::CarouselReadyMs(kStepMs));
  ASSERT_GT(gameMs, 0);
  CPlay::Press(&plan, qimtest::kGamePlayKey, gameMs + 1500);
  const int64_t playMs = gameMs + 1500 + kPressToPlayMs;
  // A hand under the ball as it falls.
  plan.Cells(playMs + 300, playMs + 2500, 16, 8, 18, 20);
  const int32_t panelFrame = static_cast<int32_t>((gameMs + 1000) / kStepMs);
  const int32_t countdownFrame = static_cast<int32_t>((playMs - 1500) / kStepMs);
  const int32_t playFrame = static_cast<int32_t>((playMs + 2000) / kStepMs);
  PlayOptions options;
  options.stepMs = kStepMs;
  options.gl = true;
  options.dumpAt = std::to_string(panelFrame) + "," + std::to_string(countdownFrame) + "," + std::to_string(playFrame);
  options.quitAfterFrames = playFrame + 5;
  const ProgramRun run = play.Run(plan, options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  qimtest::Picture pictures[3];
  const int32_t frames[3] = {panelFrame, countdownFrame, playFrame};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(play.Dump(frames[i], &pictures[i])) << "frame " << frames[i];
    ASSERT_EQ(pictures[i].width, 800);
    ASSERT_EQ(pictures[i].height, 600);
  }
  const qimtest::Picture& countdown = pictures[1];
  const qimtest::Picture& playing = pictures[2];
  // The ball waits at (0.5, 0.25) of the picture during the countdown, (400, 150) on the screen,
  // and has been kicked away from there two seconds into play: the box around that point differs
  // between the two frames, while a box nothing is drawn in shows the same still camera picture.
  EXPECT_GT(ChangedShare(countdown, playing, 370, 120, 430, 180), 0.5) << "the ball at its start";
  EXPECT_LT(ChangedShare(countdown, playing, 60, 300, 140, 380), 0.05) << "the camera picture alone";
  // The grass along the bottom edge in both.
  EXPECT_GT(GreenShare(countdown, 0, 575, 800, 600), 0.3);
  EXPECT_GT(GreenShare(playing, 0, 575, 800, 600), 0.3);
}

}  // namespace
