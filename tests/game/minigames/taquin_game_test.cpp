// Taquin by its rules: the fixed show board and its move list, moves made by motion over the
// arrows, a scripted player solving a board, the result and its place on the wall, and Escape.
#include "game/minigames/taquin/taquin_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/foundation/input.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/score_file.h"
#include "game/shell/wall_of_fame.h"
#include "platform/window/messages.h"
#include "tests/capture/capture_rig.h"
#include "tests/support/temp_dir.h"

namespace {

// The gap is stored on the board as number 0; the tiles count from 1.
constexpr int kGap = 0;
// Where arrow type t takes the tile from, seen from the gap.
constexpr int kDc[4] = {-1, 0, 0, 1};
// Read together with kDc: type 0 takes the left neighbour, 1 the one above, 2 the one below and 3
// the right one.
constexpr int kDr[4] = {0, -1, 1, 0};

// The reset and the first poll come before the key message, so the second poll sees Escape go down
// from a released keyboard. A game must be updated between this and ReleaseKeys to notice the
// press.
void PressEscape() {
  ResetKeyboardState();
  PollInput();
  KeyboardMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  PollInput();
}
void ReleaseKeys() {
  KeyboardMessage(WM_KEYUP, VK_ESCAPE, 0);
  PollInput();
}

// The shortest list of arrow types that solves the board (breadth-first over the gap moves).
std::vector<int> SolveBoard(const std::vector<int32_t>& start, int n) {
  // The solved board holds 1 to n*n-1 in reading order and the gap last, so for n = 3 it is 1..8,
  // 0. The start must be reachable from it by legal moves, since the walk back below begins at the
  // goal's entry.
  std::vector<int32_t> goal(start.size());
  for (size_t i = 0; i + 1 < goal.size(); ++i) goal[i] = static_cast<int32_t>(i + 1);
  goal.back() = kGap;
  // Holds for each board reached the board before it and the arrow type that led here. It also
  // serves as the visited set; the start is entered with itself so that the search never comes
  // back to it.
  std::map<std::vector<int32_t>, std::pair<std::vector<int32_t>, int>> from;
  std::queue<std::vector<int32_t>> open;
  from[start] = {start, -1};
  open.push(start);
  while (!open.empty()) {
    const std::vector<int32_t> board = open.front();
    open.pop();
    if (board == goal) break;
    int gap = 0;
    while (board[static_cast<size_t>(gap)] != kGap) ++gap;
    for (int t = 0; t < 4; ++t) {
      // With n = 3 and the gap in cell 8 (column 2, row 2), type 0 gives column 1, row 2, which is
      // cell 7, while type 2 gives row 3 and is skipped.
      const int c = gap % n + kDc[t], r = gap / n + kDr[t];
      if (c < 0 || c >= n || r < 0 || r >= n) continue;
      std::vector<int32_t> next = board;
      std::swap(next[static_cast<size_t>(gap)], next[static_cast<size_t>(r * n + c)]);
      // The first way to reach a board is a shortest one, because the queue hands boards out by
      // distance. Overwriting the entry would lose that.
      if (from.count(next) != 0) continue;
      from[next] = {board, t};
      open.push(next);
    }
  }
  std::vector<int> moves;
  // Steps back from the goal and inserts at the front, so the moves come out in playing order. A
  // board that is already solved gives an empty list.
  for (std::vector<int32_t> at = goal; at != start; at = from[at].first) moves.insert(moves.begin(), from[at].second);
  return moves;
}

class TaquinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_testing::ResetInput();
    ResetKeyboardState();
    // These flags are reached without a game object, so what one test left in them would be seen
    // by the next.
    for (int i = 0; i < 3; ++i) CTaquinGame::FirstTimeFlags()[i] = 0;
  }
  void TearDown() override { input_testing::ResetInput(); }

  // Lets the slide in progress end (the panel's show runs its slides on every update).
  static void FinishSlide(CTaquinGame& game) {
    // Gives up after 0.3 s of game time, so a slide that does not end shows up in the caller's
    // checks instead of hanging the test.
    for (int i = 0; i < 3 && game.GetPhase() == CTaquinGame::PHASE_SLIDING; ++i) game.Update(0.1f);
  }
  // Gives one number per place, with 0 for an unused place, so an expected list has to cover the
  // whole table.
  std::vector<int32_t> ReadScores(const char* level = "Basic") const {
    const std::string bytes = documents_.ReadFile(std::string("Qim/Scores/Taquin/") + level + "/Scores.bin");
    CScorePlaces places;
    EXPECT_TRUE(ParseScoreFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), places));
    std::vector<int32_t> out;
    for (const CScorePlace& p : places) out.push_back(p.IsUsed() ? p.score : 0);
    return out;
  }
  // Fills the places from the top in the order given, without sorting, so callers pass the list
  // already ranked. Each place also needs its used flag, because ReadScores reports an unflagged
  // one as 0.
  void WriteScores(const std::vector<int32_t>& scores) const {
    CScorePlaces places;
    for (size_t i = 0; i < scores.size(); ++i) {
      places[i].score = scores[i];
      places[i].flags = kScorePlaceUsed;
    }
    const std::vector<uint8_t> bytes = WriteScoreFile(places);
    documents_.WriteFile("Qim/Scores/Taquin/Basic/Scores.bin", std::string(bytes.begin(), bytes.end()));
  }

  qimtest::TempDir documents_;
  // Must stay below documents_: members are built in declaration order and this one takes the
  // directory's path. The variable points the score files at the temporary directory.
  qimtest::ScopedEnv env_{"QIM_DOCUMENTS_DIR", documents_.path().c_str()};
};

TEST_F(TaquinTest, ShowBoardIsTheFixedShuffleAndFiftyTwoShowMovesSolveIt) {
  RZ::CWebcamView view(nullptr, nullptr);
  CTaquinGame game(&view);
  EXPECT_EQ(game.GetBoardSize(), 3);
  EXPECT_EQ(game.BoardNumbers(), (std::vector<int32_t>{4, 8, 7, 6, 1, 3, 5, 2, 0}));
  const float channel[4] = {0.3f, 1.0f, 0.6f, 0.0f};
  for (int k = 0; k < 52; ++k) {
    const int type = CTaquinGame::kShowMoves[k];
    // MakeShowMove returns the value that belongs to the arrow type it plays, for example 0.6 for
    // type 2, so this checks the order of the list as well as the moves.
    EXPECT_EQ(game.MakeShowMove(), channel[type]) << k;
    FinishSlide(game);
    ASSERT_EQ(game.GetPhase(), CTaquinGame::PHASE_IDLE) << k;
  }
  EXPECT_TRUE(game.IsSolved());
  EXPECT_EQ(game.GetState(), CTaquinGame::STATE_PANEL) << "the show never ends the game";
  // The 53rd move slides tile 8 back to the right, and the list starts again.
  game.MakeShowMove();
  FinishSlide(game);
  EXPECT_EQ(game.BoardNumbers(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 0, 8}));
  EXPECT_EQ(game.GetShowMoveIndex(), 0);
}

TEST_F(TaquinTest, ArrowsOnABoardEdgeAreDisabledAndAMoveTowardThemSlidesNothing) {
  RZ::CWebcamView view(nullptr, nullptr);
  CTaquinGame game(&view);
  // This lays out the board that the 52 show moves solve, which brings the gap to a known corner.
  game.BuildBoard(3, true);
  for (int k = 0; k < 52; ++k) {  // solved: the gap at the bottom-right corner
    game.MakeShowMove();
    FinishSlide(game);
  }
  game.Update(0.01f);
  EXPECT_TRUE(game.GetArrow(0).enabled);
  EXPECT_TRUE(game.GetArrow(1).enabled);
  EXPECT_FALSE(game.GetArrow(2).enabled);
  EXPECT_FALSE(game.GetArrow(3).enabled);
  const std::vector<int32_t> before = game.BoardNumbers();
  // Type 3 takes the tile to the right of the gap, and from the last column there is none.
  game.Slide(3);
  EXPECT_EQ(game.GetPhase(), CTaquinGame::PHASE_SLIDING) << "the slide runs even with nothing to move";
  FinishSlide(game);
  EXPECT_EQ(game.BoardNumbers(), before);
}

TEST_F(TaquinTest, LevelsSetTheBoardSizeAndTheHoldTime) {
  EXPECT_EQ(CTaquinGame::BoardSizeOfLevel(0), 3);
  EXPECT_EQ(CTaquinGame::BoardSizeOfLevel(1), 4);
  EXPECT_EQ(CTaquinGame::BoardSizeOfLevel(2), 5);
  EXPECT_FLOAT_EQ(CTaquinGame::HoldTimeOfLevel(0), 0.95f);
  EXPECT_FLOAT_EQ(CTaquinGame::HoldTimeOfLevel(1), 0.7f);
  EXPECT_FLOAT_EQ(CTaquinGame::HoldTimeOfLevel(2), 0.5f);
  RZ::CWebcamView view(nullptr, nullptr);
  CTaquinGame game(&view);
  // The level has to be set before the update that sees the fully charged play key, because that
  // update builds the board.
  game.GetKeyPanel()->LevelKey().counterValue = 2;
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  game.Update(0.01f);
  ASSERT_EQ(game.GetState(), CTaquinGame::STATE_PLAY);
  EXPECT_EQ(game.GetBoardSize(), 5);
  EXPECT_EQ(game.GetTiles().size(), 25u);
  std::vector<int32_t> numbers = game.BoardNumbers();
  std::sort(numbers.begin(), numbers.end());
  // After sorting, a 5 by 5 board must read 0 to 24, with the gap as 0; a repeated or lost tile
  // would shift the values.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(numbers[static_cast<size_t>(i)], i) << "a permutation of the tiles";
}

// A player in front of the camera: the arrow of the next move moves (its cells alternate between
// dark and light on every camera frame) until the game makes that move.
class TaquinPlayer {
 public:
  TaquinPlayer() : rig(640, 480) {
    rig.camera.FillGrey(0);
    rig.Step();
  }
  // A negative arrow gives a dark picture, the player at rest. The counter advances only on frames
  // that have an arrow: odd counts light it and even counts leave it dark, so each such frame
  // differs from the one before.
  void Frame(CTaquinGame& game, int arrow, float dt = 1.0f / 30.0f) {
    rig.camera.FillGrey(0);
    if (arrow >= 0 && (++frame_ & 1) != 0) {
      const CTaquinArrow& a = game.GetArrow(arrow);
      // The last column and row are included, hence the -1: a width of 9 from column 33 ends at
      // column 41.
      rig.camera.LightCells(a.column, a.row, a.column + a.width - 1, a.row + a.height - 1, 200);
    }
    rig.now += 33;
    rig.camera.DeliverAt(rig.now);
    game.Update(dt);
  }
  qimtest::CaptureRig rig;

 private:
  int frame_ = 0;
};

TEST_F(TaquinTest, ScriptedPlayerSolvesTheBoardAndTheTimeGoesOnTheWallLowerFirst) {
  // Written before the game exists. The two times enclose any the script can reach, since the loop
  // below stops at 120 s, so the new time must land between them.
  WriteScores({5, 1000});
  TaquinPlayer player;
  CTaquinGame game(player.rig.view.get());
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  player.Frame(game, -1);
  ASSERT_EQ(game.GetState(), CTaquinGame::STATE_PLAY);
  ASSERT_FALSE(game.IsSolved());
  // The play board is shuffled, so the script is worked out from the board actually dealt.
  const std::vector<int> moves = SolveBoard(game.BoardNumbers(), 3);
  ASSERT_FALSE(moves.empty());

  size_t next = 0;
  int frames = 0;
  int lastSlideFrame = 0;
  int previousPhase = game.GetPhase();
  // The limit is 3600 frames, or 120 s of game time, so a move that is never accepted fails the
  // test instead of blocking it.
  while (game.GetState() == CTaquinGame::STATE_PLAY && frames < 30 * 120) {
    player.Frame(game, next < moves.size() ? moves[next] : -1);
    ++frames;
    // A move counts when the phase goes from idle to sliding. Until then the same arrow keeps
    // moving, and only then does the script step on.
    if (previousPhase == CTaquinGame::PHASE_IDLE && game.GetPhase() == CTaquinGame::PHASE_SLIDING) {
      ASSERT_LT(next, moves.size());
      EXPECT_TRUE(game.GetArrow(moves[next]).pressed);
      ++next;
    }
    // Overwritten at the end of every slide, so after the loop it holds the end of the last one.
    if (previousPhase == CTaquinGame::PHASE_SLIDING && game.GetPhase() != CTaquinGame::PHASE_SLIDING)
      lastSlideFrame = frames;
    previousPhase = game.GetPhase();
  }
  ASSERT_EQ(game.GetState(), CTaquinGame::STATE_RESULT);
  EXPECT_EQ(next, moves.size()) << "no move beyond the script";
  EXPECT_TRUE(game.IsSolved());
  // The result follows 4.5 s of the solved picture after the last slide ends.
  EXPECT_NEAR((frames - lastSlideFrame) / 30.0, 4.5, 0.1);
  // The file keeps whole numbers, so the time is cut down: 23.7 would be stored as 23.
  const int32_t score = static_cast<int32_t>(game.GetScore());
  // Every move waits for the hold time of 0.95 s.
  EXPECT_GE(game.GetScore(), 0.95f * static_cast<float>(moves.size()));
  EXPECT_EQ(ReadScores(), (std::vector<int32_t>{5, score, 1000}));
  EXPECT_EQ(game.GetWall()->GetNewPlace(), 1);
}

TEST_F(TaquinTest, WeakMotionNeverMovesAndStrongMotionWaitsForTheHoldTime) {
  TaquinPlayer player;
  CTaquinGame game(player.rig.view.get());
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  player.Frame(game, -1);
  ASSERT_EQ(game.GetState(), CTaquinGame::STATE_PLAY);
  game.BuildBoard(3, true);  // gap at the bottom-right: arrow 0 (left neighbour) is enabled
  // Nine of the arrow's 49 cells move (0.18): however long, no move.
  for (int i = 0; i < 90; ++i) {
    player.rig.camera.FillGrey(0);
    if ((i & 1) != 0) player.rig.camera.LightCells(33, 11, 41, 11, 200);  // 9 cells
    player.rig.now += 33;
    player.rig.camera.DeliverAt(player.rig.now);
    game.Update(1.0f / 30.0f);
    // The 90 frames are 3 s, about three times the hold time, so only the weakness of the motion
    // can be holding the move back.
    ASSERT_NE(game.GetPhase(), CTaquinGame::PHASE_SLIDING) << i;
  }
  // Full motion: the first move comes once the 0.95 s hold time has run since the game began.
  int frames = 0;
  while (game.GetPhase() != CTaquinGame::PHASE_SLIDING && frames < 100) {
    player.Frame(game, 0);
    ++frames;
  }
  EXPECT_LT(frames, 5) << "the hold time had long passed";
  FinishSlide(game);
  frames = 0;
  while (game.GetPhase() != CTaquinGame::PHASE_SLIDING && frames < 100) {
    player.Frame(game, 0);
    ++frames;
  }
  // FinishSlide has used up to 0.3 s of game time that frames does not count. With 8 added, a
  // count of 20 gives 28 / 30 = 0.93, within 0.1 of the hold time.
  EXPECT_NEAR((frames + 8) / 30.0, 0.95, 0.1) << "a second move waits for the hold time";
}

TEST_F(TaquinTest, EscapeInEveryState) {
  struct Row {
    int state;
    bool finished;
    int stateAfter;
  };
  for (const Row row : {Row{CTaquinGame::STATE_PANEL, true, CTaquinGame::STATE_PANEL},
                        Row{CTaquinGame::STATE_PLAY, false, CTaquinGame::STATE_RESULT},
                        Row{CTaquinGame::STATE_RESULT, true, CTaquinGame::STATE_RESULT}}) {
    // SetUp runs once for the whole test, so every row clears the input left by the row before.
    input_testing::ResetInput();
    ResetKeyboardState();
    RZ::CWebcamView view(nullptr, nullptr);
    CTaquinGame game(&view);
    game.Update(0.01f);
    if (row.state != CTaquinGame::STATE_PANEL) {
      game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
      game.Update(0.01f);
      ASSERT_EQ(game.GetState(), CTaquinGame::STATE_PLAY);
    }
    // The result is reached by cancelling a running game. The release and the extra update let the
    // next Escape count as a new press.
    if (row.state == CTaquinGame::STATE_RESULT) {
      PressEscape();
      game.Update(0.01f);
      ReleaseKeys();
      game.Update(0.01f);
      ASSERT_EQ(game.GetState(), CTaquinGame::STATE_RESULT);
      ASSERT_FALSE(game.IsFinished());
    }
    PressEscape();
    game.Update(0.01f);
    ReleaseKeys();
    EXPECT_EQ(game.IsFinished(), row.finished) << row.state;
    EXPECT_EQ(game.GetState(), row.stateAfter) << row.state;
    if (row.state == CTaquinGame::STATE_PLAY) {
      EXPECT_FALSE(game.GetWall()->GetMessage().IsEmpty()) << "the cancel message";
      EXPECT_EQ(game.GetWall()->GetNewPlace(), -1);
    }
  }
  // Checked after all rows, two of which cancel a game at the first level.
  EXPECT_FALSE(std::filesystem::exists(documents_.path() + "/Qim/Scores/Taquin/Basic/Scores.bin"))
      << "a canceled game writes no score";
}

TEST_F(TaquinTest, NameMusicAndTutorial) {
  RZ::CWebcamView view(nullptr, nullptr);
  CTaquinGame game(&view);
  EXPECT_EQ(game.GetName(), CSmallWString(u"Taquin"));
  EXPECT_EQ(game.GetMusic(), CSmallString("crazy-world.ogg"));
  game.Update(0.01f);
  EXPECT_FALSE(game.GetWall()->IsHigherBetter());
}

}  // namespace
