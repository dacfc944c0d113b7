// Memory played by the program itself. The rows are drawn from the program's random generator,
// which a fixed-step run seeds the same way every time: a first run answers any card and reads
// the first two rows from the trace; the second run repeats the first row right (3 x 30 = 90)
// and the second with its first fruit wrong (30 + 30 - 10 = 50), after moving over two cards at
// once, which answers nothing; then the player stands still until the 20 s of answering time of
// level 0 are over. The wall, which held 100, keeps higher scores first.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "game/shell/score_file.h"
#include "tests/play/play_run.h"

namespace {

using qimtest::CCameraPlan;
using qimtest::CPlay;
using qimtest::PlayOptions;
using qimtest::ProgramRun;

constexpr const char* kTitle = "GAME_MEMORY";
// The fruit cards: 8 x 8 cells from (column, row); card f shows fruit f.
constexpr int32_t kCards[4][2] = {{1, 11}, {10, 1}, {23, 1}, {33, 11}};
// After the PLAY press: the row is shown for 2 s, then the answering starts.
constexpr int64_t kFirstAnswerAfterPressMs = 2000;
// One touch of a card, and the time from one touch to the next (a card answers once per 0.5 s).
constexpr int64_t kTouchMs = 200, kTouchEveryMs = 800;
// From the last answer of a row: 1 s before the next row, shown for 2 s; then a touch of two
// cards at once (no answer), and the answers 0.9 s later.
constexpr int64_t kNextRowMs = 4900, kBothCardsBeforeMs = 900;

void Touch(CCameraPlan* plan, int64_t at, int card) {
  plan->Cells(at, at + kTouchMs, kCards[card][0], kCards[card][1], kCards[card][0] + 7, kCards[card][1] + 7);
}

struct Trace {
  std::vector<std::vector<int>> rows;  // the rows of the game, from PLAY on
  std::vector<std::string> answers;
  int score = -1;
};
Trace ReadTrace(const ProgramRun& run) {
  Trace t;
  bool playing = false;
  for (const std::string& line : qimtest::TraceLines(run.output)) {
    if (line == "memory: play") {
      playing = true;
      t = Trace();
    } else if (playing && line.rfind("memory: row", 0) == 0) {
      std::istringstream in(line.substr(11));
      std::vector<int> row;
      for (int fruit; in >> fruit;) row.push_back(fruit);
      t.rows.push_back(row);
    } else if (line.rfind("memory: answer ", 0) == 0) {
      char word[16] = {};
      int fruit = 0, score = 0;
      if (std::sscanf(line.c_str(), "memory: answer %d %15[a-z], score %d", &fruit, word, &score) == 3)
        t.answers.push_back(word);
    } else {
      std::sscanf(line.c_str(), "memory: result: score %d", &t.score);
    }
  }
  return t;
}

// The plan up to the answers; gives the time of the first answer.
int64_t ToAnswers(CCameraPlan* plan, int32_t stepMs) {
  const int64_t gameMs = CPlay::ChooseGame(plan, kTitle, CPlay::CarouselReadyMs(stepMs));
  if (gameMs < 0) return -1;
  return CPlay::Press(plan, qimtest::kGamePlayKey, gameMs + 1000) + kFirstAnswerAfterPressMs;
}

TEST(MemoryPlay, RightRowsScoreThirtyAFruitAndAWrongFruitCostsTen) {
  PlayOptions options;
  // The first run: card 0 for every answer, at the times of the second run.
  std::vector<std::vector<int>> rows;
  {
    CPlay play;
    CCameraPlan plan;
    const int64_t first = ToAnswers(&plan, options.stepMs);
    ASSERT_GT(first, 0);
    for (int k = 0; k < 3; ++k) Touch(&plan, first + k * kTouchEveryMs, 0);
    PlayOptions probe = options;
    probe.quitAfterFrames = static_cast<int32_t>((first + 2 * kTouchEveryMs + 2500) / options.stepMs);
    const ProgramRun run = play.Run(plan, probe);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Trace trace = ReadTrace(run);
    ASSERT_EQ(trace.answers.size(), 3u) << run.output;
    ASSERT_EQ(trace.rows.size(), 2u) << run.output;
    rows = trace.rows;
    for (const std::vector<int>& row : rows) ASSERT_EQ(row.size(), 3u);
  }

  CPlay play;
  {
    CScorePlaces places;
    places[0].score = 100;
    places[0].flags = kScorePlaceUsed;
    const std::vector<uint8_t> bytes = WriteScoreFile(places);
    play.Dir().WriteFile("documents/Qim/Scores/Memory/Basic/Scores.bin", std::string(bytes.begin(), bytes.end()));
  }
  CCameraPlan plan;
  const int64_t first = ToAnswers(&plan, options.stepMs);
  ASSERT_GT(first, 0);
  for (int k = 0; k < 3; ++k) Touch(&plan, first + k * kTouchEveryMs, rows[0][static_cast<size_t>(k)]);
  const int64_t second = first + 2 * kTouchEveryMs + kNextRowMs;
  Touch(&plan, second - kBothCardsBeforeMs, 0);
  Touch(&plan, second - kBothCardsBeforeMs, 3);
  Touch(&plan, second, (rows[1][0] + 1) % 4);
  for (int k = 1; k < 3; ++k) Touch(&plan, second + k * kTouchEveryMs, rows[1][static_cast<size_t>(k)]);
  // 20 s of answering: about 1.6 s for each of the two rows and the rest on the rows after.
  options.quitAfterFrames = static_cast<int32_t>((second + 30000) / options.stepMs);
  const ProgramRun run = play.Run(plan, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const Trace trace = ReadTrace(run);
  ASSERT_GE(trace.rows.size(), 2u) << run.output;
  EXPECT_EQ(trace.rows[0], rows[0]);
  EXPECT_EQ(trace.rows[1], rows[1]);
  EXPECT_EQ(trace.answers, (std::vector<std::string>{"right", "right", "right", "wrong", "right", "right"}))
      << run.output;
  EXPECT_EQ(trace.score, 90 + 50) << run.output;

  const std::vector<qimtest::ScorePlace> places = qimtest::ScorePlaces(play.ScoresBytes("Memory"));
  ASSERT_EQ(places.size(), 3u);
  EXPECT_TRUE(places[0].used);
  EXPECT_EQ(places[0].score, 140);
  EXPECT_TRUE(places[1].used);
  EXPECT_EQ(places[1].score, 100);
  EXPECT_FALSE(places[2].used);
}

}  // namespace
