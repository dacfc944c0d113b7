// BubblesMaze played by the program itself: the carousel's first game, its PLAY key, then a player
// who holds one arm still over a band of the screen while the sample level's wall scrolls through
// it, and a player who does not move at all. The scores are read back from "Scores.bin".
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/play/play_run.h"

namespace {

using qimtest::CCameraPlan;
using qimtest::CPlay;
using qimtest::PlayOptions;
using qimtest::ProgramRun;

constexpr int32_t kPictureW = 352, kPictureH = 288;  // the scripted camera's default picture
constexpr int32_t kColumns = 17;
constexpr int32_t kHalfSide = 13;  // trunc(0.0390625 x 352): the touch box's half side
constexpr int32_t kBoxSide = 2 * kHalfSide + 1;
constexpr int32_t kNeeded = 61;  // trunc(26^2 x 0.09 + 0.5) moving pixels

// The band of the picture the player moves over (as the player sees it), in the lower half of the
// screen, away from every key.
constexpr int32_t kBandX0 = 68, kBandX1 = 86;
constexpr int32_t kBandY0 = kPictureH / 2, kBandY1 = kPictureH * 9 / 10;

std::string SampleLevel(int32_t level) {
  std::ifstream in(std::string(QIM_SAMPLE_DATA_DIR) + "/Data/Bubbles/level_" + std::to_string(level + 1) + ".raw",
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Expected {
  int32_t pops = 0, fouls = 0;
  bool clear = true;  // no bubble's box lies so little in the band that a pixel decides
};

// Every bubble passes the whole band top to bottom while the game plays, so the ones whose touch
// box has enough columns in the band are touched: pops for the blue, fouls for the red.
Expected BandResult(const std::string& level) {
  Expected e;
  const int32_t rows = static_cast<int32_t>(level.size()) / kColumns;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t k = 0; k < kColumns; ++k) {
      // The bubble's centre as a fraction of the screen width, mirrored into the picture.
      const float f = (static_cast<float>(k) - 0.25f + ((r & 1) != 0 ? 0.5f : 0.0f)) / 16.0f;
      const int32_t p = static_cast<int32_t>((1.0f - f) * kPictureW + 0.5f);
      const int32_t seen0 = kPictureW - 1 - p - kHalfSide;  // the box as the player sees it
      const int32_t overlap = std::max(0, std::min(seen0 + kBoxSide, kBandX1) - std::max(seen0, kBandX0));
      const bool touched = overlap * kBoxSide >= kNeeded;
      // One column either way must not change the answer.
      if (((overlap + 1) * kBoxSide >= kNeeded) != touched || ((overlap - 1) * kBoxSide >= kNeeded) != touched)
        e.clear = false;
      if (!touched) continue;
      const uint8_t cell = static_cast<uint8_t>(level[static_cast<size_t>(r * kColumns + k)]);
      if (cell == 1) ++e.pops;
      if (cell == 0) ++e.fouls;
    }
  return e;
}

// The carousel walk to BubblesMaze and the press of its PLAY key; returns the clock time at which
// the press ends.
int64_t ToPlayKey(CCameraPlan* plan, int32_t stepMs) {
  const int64_t gameMs = CPlay::ChooseGame(plan, "GAME_BUBBLES_MAZE", CPlay::CarouselReadyMs(stepMs));
  if (gameMs < 0) return -1;
  plan->Key(gameMs, gameMs + qimtest::kKeyPressMs, qimtest::kGamePlayKey.column, qimtest::kGamePlayKey.row,
            qimtest::kGamePlayKey.size);
  return gameMs + qimtest::kKeyPressMs;
}

// Level 0 of the sample data: (rows + 15) / 1.6 s from PLAY to the result, and 2 s to spare.
int32_t FramesToResult(int64_t pressEndMs, int32_t rows, int32_t stepMs) {
  const double gameMs = (rows + 15) / 1.6 * 1000.0;
  return static_cast<int32_t>((static_cast<double>(pressEndMs) + gameMs + 2000.0) / stepMs);
}

TEST(BubblesMazePlay, AnArmHeldOverABandPopsTheBlueBubblesThatScrollThroughItAndFoulsTheRed) {
  const std::string level = SampleLevel(0);
  ASSERT_GE(level.size(), 17u * 20) << "the sample data's first level";
  const Expected expected = BandResult(level);
  ASSERT_TRUE(expected.clear) << "the band cuts a touch box where one pixel decides";
  ASSERT_GT(expected.pops, 10);
  ASSERT_GT(expected.fouls, 0);

  CPlay play;
  CCameraPlan plan;
  const PlayOptions defaults;
  const int64_t pressEnd = ToPlayKey(&plan, defaults.stepMs);
  ASSERT_GT(pressEnd, 0);
  // From the end of the press (the countdown: nothing can be hit, and no bubble has reached the
  // band yet) to the end of the run.
  plan.Rect(pressEnd, int64_t{1} << 40, kBandX0, kBandY0, kBandX1, kBandY1);
  PlayOptions options = defaults;
  options.quitAfterFrames = FramesToResult(pressEnd, static_cast<int32_t>(level.size() / 17), options.stepMs);
  const ProgramRun run = play.Run(plan, options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> trace = qimtest::TraceLines(run.output);
  EXPECT_NE(std::find(trace.begin(), trace.end(), "play: game built GAME_BUBBLES_MAZE"), trace.end()) << run.output;

  const std::vector<qimtest::ScorePlace> places = qimtest::ScorePlaces(play.ScoresBytes("BubblesMaze"));
  ASSERT_EQ(places.size(), 3u) << run.output;
  EXPECT_TRUE(places[0].used);
  EXPECT_EQ(places[0].score, expected.pops - 2 * expected.fouls)
      << expected.pops << " pops and " << expected.fouls << " fouls expected";
  EXPECT_FALSE(places[1].used);
}

TEST(BubblesMazePlay, AStillPlayerScoresZeroOnTheWall) {
  const std::string level = SampleLevel(0);
  CPlay play;
  CCameraPlan plan;
  const PlayOptions defaults;
  const int64_t pressEnd = ToPlayKey(&plan, defaults.stepMs);
  ASSERT_GT(pressEnd, 0);
  PlayOptions options = defaults;
  options.quitAfterFrames = FramesToResult(pressEnd, static_cast<int32_t>(level.size() / 17), options.stepMs);
  const ProgramRun run = play.Run(plan, options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<qimtest::ScorePlace> places = qimtest::ScorePlaces(play.ScoresBytes("BubblesMaze"));
  ASSERT_EQ(places.size(), 3u) << run.output;
  EXPECT_TRUE(places[0].used) << "a game played to its end is placed, even at 0";
  EXPECT_EQ(places[0].score, 0);
  EXPECT_FALSE(places[1].used);
}

// Drawn on OpenGL: the panel with the presenter's scene and the falling bubbles, then the wall over
// the camera picture in play with the score text.
TEST(BubblesMazePlay, TheWallOfBubblesIsDrawnOverTheCameraPicture) {
  CPlay play;
  CCameraPlan plan;
  const PlayOptions defaults;
  const int64_t pressEnd = ToPlayKey(&plan, defaults.stepMs);
  ASSERT_GT(pressEnd, 0);
  plan.Rect(pressEnd, int64_t{1} << 40, kBandX0, kBandY0, kBandX1, kBandY1);
  const int32_t panel = static_cast<int32_t>((pressEnd - 600) / defaults.stepMs);
  // 3 s of countdown, then 7 s of play: the first rows are well down the screen.
  const int32_t inPlay = static_cast<int32_t>((pressEnd + 11000) / defaults.stepMs);
  PlayOptions options = defaults;
  options.gl = true;
  options.dumpAt = std::to_string(panel) + "," + std::to_string(inPlay);
  options.quitAfterFrames = inPlay + 2;
  const ProgramRun run = play.Run(plan, options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  qimtest::Picture shot;
  ASSERT_TRUE(play.Dump(panel, &shot)) << run.output;
  ASSERT_TRUE(play.Dump(inPlay, &shot)) << run.output;
  // Blue bubbles over the grey camera picture: pixels clearly bluer than they are red or green.
  int32_t blue = 0;
  for (int32_t y = 0; y < shot.height; ++y)
    for (int32_t x = 0; x < shot.width; ++x) {
      const uint32_t c = shot.At(x, y);
      const int32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
      if (b > r + 40 && b > g + 20) ++blue;
    }
  EXPECT_GT(blue, shot.width * shot.height / 100) << play.DumpPath(inPlay);
}

}  // namespace
