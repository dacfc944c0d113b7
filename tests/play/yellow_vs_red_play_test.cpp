// YellowVsRed played by the program itself. The patterns are drawn from the program's random
// generator, which a fixed-step run seeds the same way every time, so a first run with a player
// who touches all four discs at once reads the order of the patterns from the trace; a second run
// then touches exactly the two hearts of each pattern and must score 10 for every pattern judged,
// with no wrong answer. A still player scores 0. Both walls are checked in the bytes of
// "Scores.bin", which held one earlier result (1 point): higher scores go first.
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

constexpr const char* kTitle = "GAME_YELLOW_VS_RED";
// Every plan runs at one step, so the runs are the same frame by frame up to the first touch.
constexpr int32_t kStepMs = 33;
// From the end of the PLAY press, the countdown is over.
constexpr int64_t kCountdownMs = 3000;
constexpr int64_t kGameMs = 60000;
// The label map's touch discs: 5 x 5 cells from (column, row), zone by zone.
constexpr int32_t kDiscs[4][2] = {{3, 3}, {34, 3}, {3, 24}, {34, 24}};
// Patterns by zone, 1 = heart (the game's table).
constexpr int kHearts[4][4] = {{1, 1, 0, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 0, 1, 1}};

int64_t ToPlay(CCameraPlan* plan) {
  const int64_t gameMs = CPlay::ChooseGame(plan, kTitle, CPlay::CarouselReadyMs(kStepMs));
  if (gameMs < 0) return -1;
  return CPlay::Press(plan, qimtest::kGamePlayKey, gameMs + 1000);
}

void TouchDisc(CCameraPlan* plan, int64_t from, int64_t until, int zone) {
  plan->Cells(from, until, kDiscs[zone][0], kDiscs[zone][1], kDiscs[zone][0] + 4, kDiscs[zone][1] + 4);
}

// A wall of one result, as an earlier game left it.
void SeedWall(const CPlay& play, int32_t score) {
  CScorePlaces places;
  places[0].score = score;
  places[0].flags = kScorePlaceUsed;
  const std::vector<uint8_t> bytes = WriteScoreFile(places);
  play.Dir().WriteFile("documents/Qim/Scores/YellowVsRed/Basic/Scores.bin", std::string(bytes.begin(), bytes.end()));
}

struct Trace {
  std::vector<int> nextPatterns;
  int judged = 0, lastRights = -1, lastWrongs = -1;
  int score = -1, rights = -1, wrongs = -1;
  bool played = false;
};
Trace ReadTrace(const ProgramRun& run) {
  Trace t;
  for (const std::string& line : qimtest::TraceLines(run.output)) {
    int a = 0, b = 0, c = 0;
    if (std::sscanf(line.c_str(), "yellow_vs_red: next pattern %d", &a) == 1) {
      t.nextPatterns.push_back(a);
    } else if (std::sscanf(line.c_str(), "yellow_vs_red: judged pattern %d: rights %d, wrongs %d", &a, &b, &c) == 3) {
      ++t.judged;
      t.lastRights = b;
      t.lastWrongs = c;
    } else if (std::sscanf(line.c_str(), "yellow_vs_red: result: score %d, rights %d, wrongs %d", &a, &b, &c) == 3) {
      t.score = a;
      t.rights = b;
      t.wrongs = c;
    } else if (line.rfind("yellow_vs_red: play", 0) == 0) {
      t.played = true;
    }
  }
  return t;
}

TEST(YellowVsRedPlay, APerfectPlayerScoresTenForEveryPatternJudged) {
  // The first run: all four discs, all the time, from the countdown's end: every pattern is
  // judged as soon as it is shown, and the trace lists them.
  std::vector<int> patterns;
  {
    CPlay play;
    CCameraPlan plan;
    const int64_t pressEnd = ToPlay(&plan);
    ASSERT_GT(pressEnd, 0);
    const int64_t playMs = pressEnd + kCountdownMs;
    for (int zone = 0; zone < 4; ++zone) TouchDisc(&plan, playMs, playMs + 40000, zone);
    PlayOptions options;
    options.stepMs = kStepMs;
    options.quitAfterFrames = static_cast<int32_t>((playMs + 40000) / kStepMs);
    const ProgramRun run = play.Run(plan, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Trace trace = ReadTrace(run);
    ASSERT_TRUE(trace.played) << run.output;
    // Heart and skull in one frame count together: a right and a wrong for every pattern.
    EXPECT_EQ(trace.lastRights, trace.judged);
    EXPECT_EQ(trace.lastWrongs, trace.judged);
    patterns = trace.nextPatterns;
    ASSERT_GE(patterns.size(), 40u) << run.output;
  }

  // The second run: the hearts of each pattern in turn, 0.4 s every 1.5 s (a judged pattern
  // lingers 0.3 s and pauses 0.5 s before the next is shown, so each touch meets one pattern).
  CPlay play;
  SeedWall(play, 1);
  CCameraPlan plan;
  const int64_t pressEnd = ToPlay(&plan);
  ASSERT_GT(pressEnd, 0);
  const int64_t playMs = pressEnd + kCountdownMs;
  int touches = 0;
  for (int64_t t = playMs + 300; t + 1500 < playMs + kGameMs - 1000; t += 1500, ++touches) {
    const int pattern = touches == 0 ? 0 : patterns[static_cast<size_t>(touches - 1)];
    for (int zone = 0; zone < 4; ++zone)
      if (kHearts[pattern][zone] != 0) TouchDisc(&plan, t, t + 400, zone);
  }
  PlayOptions options;
  options.stepMs = kStepMs;
  options.quitAfterFrames = static_cast<int32_t>((playMs + kGameMs + 1500) / kStepMs);
  const ProgramRun run = play.Run(plan, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const Trace trace = ReadTrace(run);
  ASSERT_TRUE(trace.played) << run.output;
  // The same patterns came, in the same order.
  ASSERT_LE(trace.nextPatterns.size(), patterns.size());
  for (size_t i = 0; i < trace.nextPatterns.size(); ++i) EXPECT_EQ(trace.nextPatterns[i], patterns[i]) << i;
  std::printf("perfect player: %d patterns judged, score %d\n", trace.judged, trace.score);
  EXPECT_EQ(trace.judged, touches) << run.output;
  EXPECT_EQ(trace.rights, trace.judged);
  EXPECT_EQ(trace.wrongs, 0);
  EXPECT_EQ(trace.score, 10 * trace.judged);

  const std::vector<qimtest::ScorePlace> places = qimtest::ScorePlaces(play.ScoresBytes("YellowVsRed"));
  ASSERT_EQ(places.size(), 3u);
  EXPECT_TRUE(places[0].used);
  EXPECT_EQ(places[0].score, 10 * touches);
  EXPECT_TRUE(places[1].used);
  EXPECT_EQ(places[1].score, 1);
  EXPECT_FALSE(places[2].used);
}

TEST(YellowVsRedPlay, AStillPlayerScoresZeroBelowTheEarlierResult) {
  CPlay play;
  SeedWall(play, 1);
  CCameraPlan plan;
  const int64_t pressEnd = ToPlay(&plan);
  ASSERT_GT(pressEnd, 0);
  PlayOptions options;
  options.stepMs = kStepMs;
  options.quitAfterFrames = static_cast<int32_t>((pressEnd + kCountdownMs + kGameMs + 1500) / kStepMs);
  const ProgramRun run = play.Run(plan, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const Trace trace = ReadTrace(run);
  EXPECT_TRUE(trace.played) << run.output;
  EXPECT_EQ(trace.judged, 0);
  EXPECT_EQ(trace.score, 0) << run.output;
  const std::vector<qimtest::ScorePlace> places = qimtest::ScorePlaces(play.ScoresBytes("YellowVsRed"));
  ASSERT_EQ(places.size(), 3u);
  EXPECT_TRUE(places[0].used);
  EXPECT_EQ(places[0].score, 1);
  EXPECT_TRUE(places[1].used);
  EXPECT_EQ(places[1].score, 0);
  EXPECT_FALSE(places[2].used);
}

}  // namespace
