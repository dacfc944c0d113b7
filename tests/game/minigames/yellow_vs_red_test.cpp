// YellowVsRed played through the camera view by scripted players: the perfect player moves into
// both heart corners whenever a pattern is open, the still player never moves.
#include "game/minigames/yellow_vs_red/yellow_vs_red_game.h"

#include <gtest/gtest.h>

#include <limits>

#include "capture/keys_panel.h"
#include "game/shell/wall_of_fame.h"
#include "tests/game/minigames/game_rig.h"

namespace {

using qimtest::GameRig;
using qimtest::GridBox;

// A power of two, so adding or subtracting it is exact at these sizes. The frame counts expected
// below (16 for 0.5 s, 1920 for 60 s) depend on this.
constexpr float kDt = 1.0f / 32.0f;

// The table lists the row first while GridBox takes the column first, so the two are swapped here.
// The far corner lies 4 cells on, which puts the middle at +2.
GridBox Disc(int32_t zone) {
  const int32_t row = kYvrDiscCells[zone][0];
  const int32_t column = kYvrDiscCells[zone][1];
  return {column, row, column + 4, row + 4};
}

class YellowVsRedTest : public ::testing::Test {
 protected:
  // The camera picture is delivered before the update, so the game judges the motion of this same
  // frame. An empty list is a player standing still.
  void Frame(CYellowVsRedGame& game, const std::vector<GridBox>& moving) {
    rig_.Frame(moving);
    game.Update(kDt);
  }
  // Works from the panel and also from the result, where it starts another game on the same
  // object. The frame it runs is already the one that enters the countdown.
  void StartGame(CYellowVsRedGame& game) {
    game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
    Frame(game, {});
    ASSERT_EQ(game.GetState(), CMiniGame::STATE_COUNTDOWN);
  }
  // Moves into the given zones' discs whenever a pattern is open, until the state leaves play.
  struct Result {
    // Patterns that were open before a frame and closed after it.
    int judged = 0;
    int frames = 0;
  };
  Result Play(CYellowVsRedGame& game, bool perfect) {
    Result result;
    // The countdown passes without motion and outside the count, so frames holds play time only.
    for (int i = 0; i < 5000 && game.GetState() == CMiniGame::STATE_COUNTDOWN; ++i) Frame(game, {});
    EXPECT_EQ(game.GetState(), CMiniGame::STATE_PLAY);
    while (game.GetState() == CMiniGame::STATE_PLAY && result.frames < 5000) {
      std::vector<GridBox> moving;
      // Read before the frame runs, because that frame may close the pattern. Comparing this with
      // IsAccepting afterwards is how a judged pattern is recognised.
      const bool open = game.GetPause() == 0.0f && game.IsAccepting();
      if (perfect && open) {
        // A nonzero entry marks a heart and 0 a skull, so this picks the corners that earn points.
        for (int32_t k = 0; k < kYvrZoneCount; ++k)
          if (kYvrPatterns[game.GetPattern()][k] != 0) moving.push_back(Disc(k));
      }
      Frame(game, moving);
      ++result.frames;
      if (open && !game.IsAccepting()) ++result.judged;
    }
    return result;
  }

  GameRig rig_;
};

TEST_F(YellowVsRedTest, PerfectPlayerScoresTenPerPatternStillPlayerNothingAndTheWallKeepsHigherFirst) {
  CYellowVsRedGame game(rig_.view());
  EXPECT_EQ(game.GetName(), CSmallWString(u"YellowVsRed"));
  EXPECT_EQ(game.GetMusic(), CSmallString("come-with-me.ogg"));
  StartGame(game);
  const Result perfect = Play(game, true);
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
  EXPECT_EQ(perfect.frames, 1920) << "60 s of play at 1/32 s, the countdown not included";
  EXPECT_GT(perfect.judged, 40);
  EXPECT_EQ(game.GetWrongs(), 0);
  // Each pattern gives one right however many heart corners it has, and each right gives 10
  // points.
  EXPECT_EQ(game.GetRights(), perfect.judged);
  const int32_t best = game.GetScore();
  EXPECT_EQ(best, 10 * perfect.judged);

  // Hands in the corners after the time ran out count for nothing.
  for (int i = 0; i < 20; ++i) Frame(game, {Disc(0), Disc(1), Disc(2), Disc(3)});
  EXPECT_EQ(game.GetScore(), best);

  StartGame(game);
  const Result still = Play(game, false);
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
  EXPECT_EQ(still.judged, 0);
  EXPECT_EQ(game.GetScore(), 0);

  const std::string bytes = rig_.ScoresBytes("YellowVsRed");
  ASSERT_EQ(bytes.size(), kScoreFileBytes);
  // The places follow each other at steps of kScorePlaceBytes, each with its score at byte 4 and
  // its flags at byte 16396.
  EXPECT_EQ(GameRig::Int32At(bytes, 4), best);
  EXPECT_EQ(GameRig::Int32At(bytes, 16396) & kScorePlaceUsed, kScorePlaceUsed);
  // The still player's 0 is a real entry: the place is marked used, unlike the third, which stays
  // free.
  EXPECT_EQ(GameRig::Int32At(bytes, kScorePlaceBytes + 4), 0);
  EXPECT_EQ(GameRig::Int32At(bytes, kScorePlaceBytes + 16396) & kScorePlaceUsed, kScorePlaceUsed);
  EXPECT_EQ(GameRig::Int32At(bytes, 2 * kScorePlaceBytes + 16396) & kScorePlaceUsed, 0);
}

TEST_F(YellowVsRedTest, PauseEndingExactlyOnZeroOpensTheNextPatternWithFreshTouches) {
  CYellowVsRedGame game(rig_.view());
  StartGame(game);
  for (int i = 0; i < 500 && game.GetState() != CMiniGame::STATE_PLAY; ++i) Frame(game, {});
  // The hearts can be read only now that play has begun and a pattern is open.
  std::vector<GridBox> hearts;
  for (int32_t k = 0; k < kYvrZoneCount; ++k)
    if (kYvrPatterns[game.GetPattern()][k] != 0) hearts.push_back(Disc(k));
  Frame(game, hearts);
  ASSERT_EQ(game.GetRights(), 1);
  ASSERT_FALSE(game.IsAccepting());
  int pauseFrames = 0;
  // After the judgement the pattern lingers for a while, closed but with the pause still at 0.
  // This waits for the pause to be set.
  for (int i = 0; i < 40 && game.GetPause() == 0.0f; ++i) Frame(game, {});
  ASSERT_FLOAT_EQ(game.GetPause(), 0.5f);
  // Comparing with exactly 0 works because 0.5 less sixteen times 1/32 leaves no remainder.
  while (game.GetPause() != 0.0f && pauseFrames < 40) {
    Frame(game, {});
    ++pauseFrames;
  }
  EXPECT_EQ(pauseFrames, 16) << "0.5 s at 1/32 s lands exactly on 0";
  EXPECT_TRUE(game.IsAccepting());
  // A touch kept from the last pattern would count in the new one without any motion.
  for (int32_t k = 0; k < kYvrZoneCount; ++k) EXPECT_EQ(GetYvrZones()[k].touched, 0) << k;
  // A still player leaves the new pattern open and unscored.
  for (int i = 0; i < 30; ++i) Frame(game, {});
  EXPECT_TRUE(game.IsAccepting());
  EXPECT_EQ(game.GetRights(), 1);
  EXPECT_EQ(game.GetWrongs(), 0);
}

TEST_F(YellowVsRedTest, HeartsAndASkullInOneFrameCountBothAndTheScoreNeverGoesNegative) {
  CYellowVsRedGame game(rig_.view());
  StartGame(game);
  for (int i = 0; i < 500 && game.GetState() != CMiniGame::STATE_PLAY; ++i) Frame(game, {});
  Frame(game, {Disc(0), Disc(1), Disc(2), Disc(3)});
  EXPECT_EQ(game.GetRights(), 1);
  EXPECT_EQ(game.GetWrongs(), 1);
  // The right adds 10 and the wrong takes 5, so 10 - 5 = 5.
  EXPECT_EQ(game.GetScore(), 5);
  // Staying in the corners through the linger counts nothing more.
  for (int i = 0; i < 8; ++i) Frame(game, {Disc(0), Disc(1), Disc(2), Disc(3)});
  EXPECT_EQ(game.GetRights(), 1);
  EXPECT_EQ(game.GetWrongs(), 1);
  // Only skulls from now on: wrongs pile up, the score stops at 0.
  for (int i = 0; i < 400; ++i) {
    std::vector<GridBox> skulls;
    // Skull corners move only while a pattern is open; in between the player rests, so each wrong
    // comes from a new touch.
    if (game.GetPause() == 0.0f && game.IsAccepting()) {
      for (int32_t k = 0; k < kYvrZoneCount; ++k)
        if (kYvrPatterns[game.GetPattern()][k] == 0) skulls.push_back(Disc(k));
    }
    Frame(game, skulls);
  }
  // With the single right from above, three wrongs already make 10 - 15 = -5, so a score of 0
  // shows that it is held at the bottom.
  EXPECT_GE(game.GetWrongs(), 3);
  EXPECT_EQ(game.GetScore(), 0);
}

TEST_F(YellowVsRedTest, EscapeInEveryState) {
  struct Row {
    int32_t state;  // the state Escape is pressed in
    // Presses Escape once more after the first press has led to the result.
    bool secondEscape;
    int32_t stateAfter;
    bool finished;
  };
  const Row rows[] = {
      {CMiniGame::STATE_PANEL, false, CMiniGame::STATE_PANEL, true},
      {CMiniGame::STATE_COUNTDOWN, false, CMiniGame::STATE_RESULT, false},
      {CMiniGame::STATE_PLAY, false, CMiniGame::STATE_RESULT, false},
      {CMiniGame::STATE_RESULT, false, CMiniGame::STATE_RESULT, true},
      {CMiniGame::STATE_PLAY, true, CMiniGame::STATE_RESULT, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    CYellowVsRedGame game(rig_.view());
    if (row.state != CMiniGame::STATE_PANEL) StartGame(game);  // Escape then comes in the first countdown frame
    // Relies on the order of the state values: play and result must be the highest, so that the
    // result row passes through play too.
    if (row.state >= CMiniGame::STATE_PLAY) {
      for (int i = 0; i < 500 && game.GetState() != CMiniGame::STATE_PLAY; ++i) Frame(game, {});
      Frame(game, {Disc(0), Disc(1), Disc(2), Disc(3)});  // a right and a wrong, never written on a cancel
    }
    if (row.state == CMiniGame::STATE_RESULT) {
      // Play lasts 1920 frames, so 2000 are enough to run out the clock. This row therefore ends a
      // game normally.
      for (int i = 0; i < 2000 && game.GetState() == CMiniGame::STATE_PLAY; ++i) Frame(game, {});
    }
    ASSERT_EQ(game.GetState(), row.state);
    // All rows share the rig, and the result row leaves a score file behind. The rows after it can
    // only check that nothing changed, not that no file exists.
    const bool scoredBefore = rig_.HasScores("YellowVsRed");
    GameRig::PressEscape();
    Frame(game, {});
    GameRig::ReleaseKeys();
    if (row.secondEscape) {
      // A frame with the key up separates the two presses.
      Frame(game, {});
      GameRig::PressEscape();
      Frame(game, {});
      GameRig::ReleaseKeys();
    }
    EXPECT_EQ(game.GetState(), row.stateAfter);
    EXPECT_EQ(game.IsFinished(), row.finished);
    // Picks the rows where Escape itself ended the game; a new place of -1 means that no entry was
    // made.
    if (row.stateAfter == CMiniGame::STATE_RESULT && row.state != CMiniGame::STATE_RESULT) {
      ASSERT_NE(game.GetWall(), nullptr);
      EXPECT_EQ(game.GetWall()->GetNewPlace(), -1);
      EXPECT_EQ(rig_.HasScores("YellowVsRed"), scoredBefore) << "a cancelled game writes no score";
    }
  }
}

TEST_F(YellowVsRedTest, LevelsShuffleAfterTheirRightsAndOnlyLevelOneKeepsSwapsWithinASide) {
  for (int32_t level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    CYellowVsRedGame game(rig_.view());
    // Set before StartGame, so that the game begins at this level.
    game.GetKeyPanel()->LevelKey().counterValue = level;
    StartGame(game);
    bool swapped = false;
    int rightsAtFirstSwap = -1;
    while (game.GetState() == CMiniGame::STATE_COUNTDOWN) Frame(game, {});
    for (int i = 0; i < 1500 && game.GetState() == CMiniGame::STATE_PLAY; ++i) {
      std::vector<GridBox> moving;
      if (game.GetPause() == 0.0f && game.IsAccepting()) {
        for (int32_t k = 0; k < kYvrZoneCount; ++k)
          if (kYvrPatterns[game.GetPattern()][k] != 0) moving.push_back(Disc(k));
      }
      Frame(game, moving);
      for (int32_t k = 0; k < kYvrZoneCount; ++k) {
        const CYvrZone& z = GetYvrZones()[k];
        // A swap shows either while it is under way, when the next position differs from the
        // current one, or once done, when a zone is no longer at its own number.
        if (z.nextPosition != z.position || z.position != k) {
          if (!swapped) rightsAtFirstSwap = game.GetRights();
          swapped = true;
          // The lowest bit tells the sides apart: zone 0 at position 2 gives (2 ^ 0) & 1 = 0 and
          // passes, while position 1 would give 1.
          if (level == 1) {
            EXPECT_EQ((z.position ^ k) & 1, 0) << "a level-1 swap stays within one side";
          }
        }
      }
    }
    if (level == 0) {
      EXPECT_FALSE(swapped);
    } else {
      EXPECT_TRUE(swapped);
      EXPECT_GE(rightsAtFirstSwap, level == 2 ? 3 : 6);
    }
    // The touch discs stay at the camera picture's corners, whatever is shown where.
    EXPECT_EQ(game.GetLabelMap()[3 * 42 + 4], 1);
    // The map has 42 cells to a row and is indexed by row * 42 + column; a disc's cells hold its
    // zone number plus one, so zone 3 reads 4.
    EXPECT_EQ(game.GetLabelMap()[27 * 42 + 37], 4);
  }
}

TEST(YellowVsRedDemo, SceneValueChoosesTheDemonstrationPattern) {
  EXPECT_EQ(CYellowVsRedGame::DemoChoice(0.7f, 1), 1) << "7 is no choice: the previous one stays";
  // The scene value counts in tenths, so 0.3 chooses 3. A negative value or one that is not a
  // number keeps the previous choice, passed as the second argument.
  EXPECT_EQ(CYellowVsRedGame::DemoChoice(0.3f, 1), 3);
  EXPECT_EQ(CYellowVsRedGame::DemoChoice(0.0f, 2), 0);
  EXPECT_EQ(CYellowVsRedGame::DemoChoice(0.4f, 2), 4);
  EXPECT_EQ(CYellowVsRedGame::DemoChoice(-0.2f, 2), 2);
  EXPECT_EQ(CYellowVsRedGame::DemoChoice(std::numeric_limits<float>::quiet_NaN(), 3), 3);
}

}  // namespace

namespace {

// Every state's picture is drawn without a device: nothing is dereferenced that a missing
// device, texture or mesh leaves null.
TEST_F(YellowVsRedTest, EveryStateDrawsWithoutADevice) {
  CYellowVsRedGame game(rig_.view());
  // At the highest level the quarters can trade places, so the drawing code is also run with moved
  // ones.
  game.GetKeyPanel()->LevelKey().counterValue = 2;
  game.Draw();
  StartGame(game);
  game.Draw();
  for (int i = 0; i < 500 && game.GetState() != CMiniGame::STATE_PLAY; ++i) Frame(game, {});
  // 200 frames are 6.25 s, enough to draw open patterns, their linger and the pauses between them.
  for (int i = 0; i < 200; ++i) {
    std::vector<GridBox> moving;
    if (game.GetPause() == 0.0f && game.IsAccepting()) {
      for (int32_t k = 0; k < kYvrZoneCount; ++k)
        if (kYvrPatterns[game.GetPattern()][k] != 0) moving.push_back(Disc(k));
    }
    Frame(game, moving);
    game.Draw();
  }
  // Cancelling reaches the result without playing out the whole minute.
  GameRig::PressEscape();
  Frame(game, {});
  GameRig::ReleaseKeys();
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
  game.Draw();
}

}  // namespace

namespace {

// Level 2: once the quarters have traded places, each is drawn at its new place with its piece
// on it, while its touch disc stays at its own corner of the camera picture.
TEST_F(YellowVsRedTest, MovedQuartersAreDrawnElsewhereWhileTheirDiscsStay) {
  CYellowVsRedGame game(rig_.view());
  game.GetKeyPanel()->LevelKey().counterValue = 2;
  StartGame(game);
  while (game.GetState() == CMiniGame::STATE_COUNTDOWN) Frame(game, {});
  // Stays -1 until some quarter is found away from its own place, which ends the loop below.
  int32_t moved = -1;
  for (int i = 0; i < 1800 && moved < 0 && game.GetState() == CMiniGame::STATE_PLAY; ++i) {
    std::vector<GridBox> moving;
    if (game.GetPause() == 0.0f && game.IsAccepting()) {
      for (int32_t k = 0; k < kYvrZoneCount; ++k)
        if (kYvrPatterns[game.GetPattern()][k] != 0) moving.push_back(Disc(k));
    }
    Frame(game, moving);
    // Positions are looked at only outside a pause, so the loop does not stop on a quarter while
    // one is running.
    if (game.GetPause() != 0.0f) continue;
    for (int32_t k = 0; k < kYvrZoneCount; ++k)
      if (GetYvrZones()[k].position != k) moved = k;
  }
  ASSERT_GE(moved, 0);
  // Comes before the quad and the piece are read, so that both belong to the swapped layout.
  game.Draw();
  // A position is the number of the zone whose rectangle is used: if quarter 0 has position 2, it
  // is shown in the rectangle of zone 2.
  const CYvrZone& shownAt = GetYvrZones()[GetYvrZones()[moved].position];
  const CYvrZone& own = GetYvrZones()[moved];
  EXPECT_FLOAT_EQ(game.GetQuad(moved).m_Corner0.x, shownAt.x0);
  EXPECT_FLOAT_EQ(game.GetQuad(moved).m_Corner0.y, shownAt.y0);
  // Without this the two checks above would also pass for a quarter drawn at home.
  EXPECT_TRUE(shownAt.x0 != own.x0 || shownAt.y0 != own.y0);
  // The piece sits inside the quarter where it is drawn.
  const CYvrPiece& piece = game.GetPiece(moved);
  EXPECT_GE(piece.centreX, shownAt.x0);
  EXPECT_LE(piece.centreX, shownAt.x1);
  EXPECT_GE(piece.centreY, shownAt.y0);
  EXPECT_LE(piece.centreY, shownAt.y1);
  // Two cells in from the disc's first row and column is its middle.
  const int32_t row = kYvrDiscCells[moved][0] + 2;
  const int32_t column = kYvrDiscCells[moved][1] + 2;
  EXPECT_EQ(game.GetLabelMap()[row * 42 + column], moved + 1);
}

}  // namespace
