// Taquin played by the program itself. The board of a game is shuffled by the program's random
// generator, which a fixed-step run seeds the same way every time: a first run presses PLAY and
// reads the board from the trace; the test finds the shortest solution by breadth-first search,
// and the second run moves in front of the arrow of each slide in turn. The game must be solved
// after exactly those slides, the score is the time from PLAY to the solved board in whole
// seconds, and the wall, which held 100000, keeps lower scores first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <queue>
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

constexpr const char* kTitle = "GAME_TAQUIN";
constexpr int kN = 3;  // level 0
// The arrows: 7 x 7 cells from (column, row), and the gap neighbour each one slides into the gap.
struct Arrow {
  int column, row, dc, dr;
};
constexpr Arrow kArrows[4] = {{33, 11, -1, 0}, {12, 0, 0, -1}, {23, 0, 0, 1}, {2, 11, 1, 0}};
// A slide needs 0.95 s since the one before (level 0); one touch of 0.3 s every 1.2 s.
constexpr int64_t kTouchMs = 300, kTouchEveryMs = 1200;

using Board = std::vector<int>;  // tile numbers by cell, row by row, 0 for the gap

// The arrow types of a shortest solution.
std::vector<int> Solve(const Board& start) {
  Board goal(kN * kN);
  for (int i = 0; i + 1 < kN * kN; ++i) goal[static_cast<size_t>(i)] = i + 1;
  std::map<Board, std::pair<Board, int>> from;  // board -> (board before, arrow)
  std::queue<Board> open;
  from[start] = {Board(), -1};
  open.push(start);
  while (!open.empty()) {
    const Board b = open.front();
    open.pop();
    if (b == goal) {
      std::vector<int> moves;
      for (Board at = b; from[at].second >= 0; at = from[at].first) moves.push_back(from[at].second);
      std::reverse(moves.begin(), moves.end());
      return moves;
    }
    const int gap = static_cast<int>(std::find(b.begin(), b.end(), 0) - b.begin());
    const int gc = gap % kN, gr = gap / kN;
    for (int t = 0; t < 4; ++t) {
      const int c = gc + kArrows[t].dc, r = gr + kArrows[t].dr;
      if (c < 0 || r < 0 || c >= kN || r >= kN) continue;
      Board next = b;
      std::swap(next[static_cast<size_t>(gap)], next[static_cast<size_t>(r * kN + c)]);
      if (from.count(next) != 0) continue;
      from[next] = {b, t};
      open.push(next);
    }
  }
  return {};
}

struct Trace {
  Board board;
  int playMs = -1, solvedMs = -1, score = -1;
  std::vector<int> slides;
};
Trace ReadTrace(const ProgramRun& run) {
  Trace t;
  for (const std::string& line : qimtest::TraceLines(run.output)) {
    int a = 0;
    if (line.rfind("taquin: board", 0) == 0) {
      t = Trace();
      std::istringstream in(line.substr(13));
      std::string word;
      while (in >> word && word != "at") t.board.push_back(std::stoi(word));
      in >> t.playMs;
    } else if (std::sscanf(line.c_str(), "taquin: slide %d", &a) == 1) {
      t.slides.push_back(a);
    } else if (std::sscanf(line.c_str(), "taquin: solved at %d ms", &a) == 1) {
      t.solvedMs = a;
    } else {
      std::sscanf(line.c_str(), "taquin: result: score %d", &t.score);
    }
  }
  return t;
}

int64_t ToPlay(CCameraPlan* plan, int32_t stepMs) {
  const int64_t gameMs = CPlay::ChooseGame(plan, kTitle, CPlay::CarouselReadyMs(stepMs));
  if (gameMs < 0) return -1;
  return CPlay::Press(plan, qimtest::kGamePlayKey, gameMs + 1000);
}

TEST(TaquinPlay, AScriptedPlayerSolvesTheShuffledBoardAlongTheShortestSolution) {
  PlayOptions options;
  Board board;
  {
    CPlay play;
    CCameraPlan plan;
    const int64_t pressEnd = ToPlay(&plan, options.stepMs);
    ASSERT_GT(pressEnd, 0);
    PlayOptions probe = options;
    probe.quitAfterFrames = static_cast<int32_t>((pressEnd + 500) / options.stepMs);
    const ProgramRun run = play.Run(plan, probe);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    board = ReadTrace(run).board;
    ASSERT_EQ(board.size(), static_cast<size_t>(kN * kN)) << run.output;
  }
  const std::vector<int> moves = Solve(board);
  ASSERT_FALSE(moves.empty()) << "the shuffled board is solved already or cannot be solved";

  CPlay play;
  {
    CScorePlaces places;
    places[0].score = 100000;
    places[0].flags = kScorePlaceUsed;
    const std::vector<uint8_t> bytes = WriteScoreFile(places);
    play.Dir().WriteFile("documents/Qim/Scores/Taquin/Basic/Scores.bin", std::string(bytes.begin(), bytes.end()));
  }
  CCameraPlan plan;
  const int64_t pressEnd = ToPlay(&plan, options.stepMs);
  ASSERT_GT(pressEnd, 0);
  int64_t t = pressEnd + 1000;
  for (int type : moves) {
    const Arrow& a = kArrows[type];
    plan.Cells(t, t + kTouchMs, a.column, a.row, a.column + 6, a.row + 6);
    t += kTouchEveryMs;
  }
  // The solved board shows for 4.5 s before the result.
  options.quitAfterFrames = static_cast<int32_t>((t + 6000) / options.stepMs);
  const ProgramRun run = play.Run(plan, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const Trace trace = ReadTrace(run);
  EXPECT_EQ(trace.board, board) << run.output;
  EXPECT_EQ(trace.slides, moves) << run.output;
  ASSERT_GT(trace.solvedMs, 0) << "the board was not solved\n" << run.output;
  // The clock runs one fixed step a frame from the PLAY frame until the solved frame, summed in
  // float as the game does.
  const int frames = (trace.solvedMs - trace.playMs) / options.stepMs;
  const float dt = static_cast<float>(options.stepMs) * 0.001f;
  float seconds = 0.0f;
  for (int i = 0; i < frames; ++i) seconds += dt;
  EXPECT_EQ(trace.score, static_cast<int>(seconds)) << run.output;
  std::printf("taquin: %zu slides, solved after %d ms, score %d\n", moves.size(), trace.solvedMs - trace.playMs,
              trace.score);

  const std::vector<qimtest::ScorePlace> places = qimtest::ScorePlaces(play.ScoresBytes("Taquin"));
  ASSERT_EQ(places.size(), 3u);
  EXPECT_TRUE(places[0].used);
  EXPECT_EQ(places[0].score, trace.score);
  EXPECT_TRUE(places[1].used);
  EXPECT_EQ(places[1].score, 100000);
  EXPECT_FALSE(places[2].used);
}

}  // namespace
