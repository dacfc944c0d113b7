// CleanScreen: the wipe rule on hand-made difference images, and whole games played through the
// camera view by a player sweeping a band across the picture.
#include "game/minigames/clean_screen/clean_screen_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "capture/keys_panel.h"
#include "game/shell/countdown.h"
#include "game/shell/wall_of_fame.h"
#include "tests/game/minigames/game_rig.h"

namespace {

using qimtest::GameRig;
using qimtest::GridBox;

// Checks how motion in camera pictures wears down an alpha layer, and how that wiping drives a
// timed game to its score. The first tests call WipeLayer and GetWipeZoneRect directly with small
// inputs. The fixture tests use the whole chain: the rig paints and delivers a picture, then the
// game's Update turns it into wiped texels. Each fixture test has its own rig and documents
// folder, so scores carry over between games of one test but not between tests.
constexpr float kDt = 1.0f / 32.0f;

// A difference must exceed 12 to wipe a texel, and each wipe takes 12 off its alpha, stopping at
// 0. Only the step that starts at exactly 15 is counted: 27 goes to 15 uncounted, 15 goes to 3 and
// counts, 3 goes to 0 uncounted. Values off that ladder, such as 16 or 12, are not counted, so the
// total relies on layers that begin at 255.
TEST(CleanScreenWipe, ATexelIsCountedOnceOnItsStepFromFifteen) {
  struct Row {
    uint8_t alpha;
    uint8_t difference;
    uint8_t alphaAfter;
    int32_t counted;
  };
  const Row rows[] = {
      {255, 13, 243, 0}, {255, 12, 255, 0}, {15, 200, 3, 1}, {3, 200, 0, 0},
      {0, 200, 0, 0},    {27, 13, 15, 0},   {16, 13, 4, 0},  {12, 255, 0, 0},
  };
  for (const Row& row : rows) {
    uint8_t layer[1] = {row.alpha};
    const uint8_t difference[1] = {row.difference};
    EXPECT_EQ(WipeLayer(difference, 1, 1, {0, 0, 1, 1}, layer), row.counted) << int(row.alpha);
    EXPECT_EQ(layer[0], row.alphaAfter) << int(row.alpha);
  }
  // From 255 the 21st moving frame counts the texel, and no later one.
  uint8_t layer[1] = {255};
  const uint8_t moving[1] = {100};
  int32_t total = 0;
  for (int frame = 1; frame <= 30; ++frame) {
    const int32_t counted = WipeLayer(moving, 1, 1, {0, 0, 1, 1}, layer);
    EXPECT_EQ(counted, frame == 21 ? 1 : 0) << frame;
    total += counted;
  }
  EXPECT_EQ(total, 1);
}

TEST(CleanScreenWipe, TheLayerIsThePictureTurnedBothWaysAndMotionOutsideTheZoneWipesNothing) {
  const int32_t w = 4, h = 2;
  uint8_t difference[8] = {};
  difference[0 * w + 1] = 50;  // column 1, row 0
  difference[1 * w + 3] = 50;  // column 3, row 1
  uint8_t layer[8];
  std::fill(layer, layer + 8, 255);
  WipeLayer(difference, w, h, {0, 0, w, h}, layer);
  // Pixel (column, row) lands at (w - 1 - column, h - 1 - row): (1, 0) goes to index 6 and (3, 1)
  // to index 0.
  EXPECT_EQ(layer[(h - 1 - 0) * w + (w - 1 - 1)], 243);
  EXPECT_EQ(layer[(h - 1 - 1) * w + (w - 1 - 3)], 243);
  EXPECT_EQ(std::count(layer, layer + 8, 255), 6);
  std::fill(layer, layer + 8, 255);
  // The zone is given in picture coordinates, before the turn, with its end column and row
  // excluded. One moving pixel misses it by column, the other by row.
  WipeLayer(difference, w, h, {2, 0, 4, 1}, layer);  // neither pixel is inside
  EXPECT_EQ(std::count(layer, layer + 8, 255), 8);
}

// Level 0 ignores the zone, level 1 uses halves and level 2 quarters. The layer is turned both
// ways, so level 2 zone 0, the far corner of the picture here, is the layer's top-left quarter.
TEST(CleanScreenWipe, ZoneRectanglesByLevel) {
  struct Row {
    int32_t level, zone;
    CWipeRect rect;
  };
  const Row rows[] = {
      {0, 0, {0, 0, 320, 240}}, {0, 3, {0, 0, 320, 240}},   {1, 0, {0, 120, 320, 240}},   {1, 1, {0, 0, 160, 240}},
      {1, 2, {0, 0, 320, 120}}, {1, 3, {160, 0, 320, 240}}, {2, 0, {160, 120, 320, 240}}, {2, 1, {0, 120, 160, 240}},
      {2, 2, {0, 0, 160, 120}}, {2, 3, {160, 0, 320, 120}}, {1, 2, {0, 0, 320, 120}},
  };
  for (const Row& row : rows) {
    const CWipeRect r = GetWipeZoneRect(row.level, row.zone, 320, 240);
    EXPECT_EQ(r.column0, row.rect.column0) << row.level << "/" << row.zone;
    EXPECT_EQ(r.row0, row.rect.row0) << row.level << "/" << row.zone;
    EXPECT_EQ(r.column1, row.rect.column1) << row.level << "/" << row.zone;
    EXPECT_EQ(r.row1, row.rect.row1) << row.level << "/" << row.zone;
  }
}

class CleanScreenTest : public ::testing::Test {
 protected:
  void Frame(CCleanScreenGame& game, const std::vector<GridBox>& moving) {
    rig_.Frame(moving);
    game.Update(kDt);
  }
  void StartGame(CCleanScreenGame& game) {
    // A play key charged to 1 starts a game on the next update, from the panel or from the result
    // of an earlier game.
    game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
    Frame(game, {});
    ASSERT_EQ(game.GetState(), CMiniGame::STATE_COUNTDOWN);
  }
  // Layer texels wiped down to 3 or less: exactly the counted ones.
  static int32_t CountWiped(const CCleanScreenGame& game) {
    // From 255 in steps of 12 the ladder ends 27, 15, 3, 0, so no texel rests between 3 and 15 and
    // this limit separates counted from uncounted ones.
    return static_cast<int32_t>(
        std::count_if(game.GetLayer().begin(), game.GetLayer().end(), [](uint8_t a) { return a <= 3; }));
  }
  static int32_t CountCovered(const CCleanScreenGame& game) {
    return static_cast<int32_t>(std::count(game.GetLayer().begin(), game.GetLayer().end(), uint8_t{255}));
  }
  // Sweeps a 16-column band over the picture, `perPosition` frames at each of three places,
  // going round, until the game leaves play; returns the frames of play.
  int Sweep(CCleanScreenGame& game, int perPosition) {
    const GridBox bands[3] = {{0, 0, 15, 31}, {16, 0, 31, 31}, {26, 0, 41, 31}};
    int frames = 0;
    int32_t wipedBefore = 0;
    // The frame limit ends the loop if the target is never reached; callers notice because they
    // assert the state afterwards.
    while (game.GetState() == CMiniGame::STATE_PLAY && frames < 3000) {
      Frame(game, {bands[(frames / perPosition) % 3]});
      ++frames;
      EXPECT_EQ(CountWiped(game), game.GetWiped()) << frames;
      if (game.GetState() == CMiniGame::STATE_PLAY) {
        EXPECT_LT(game.GetWiped(), game.GetTarget());
      } else {
        EXPECT_LT(wipedBefore, game.GetTarget()) << "the game ends at the first frame that reaches the target";
        EXPECT_GE(game.GetWiped(), game.GetTarget());
      }
      wipedBefore = game.GetWiped();
    }
    return frames;
  }

  GameRig rig_;
};

TEST_F(CleanScreenTest, FinishesAtTheFrameSeventyPercentIsWipedAndTheWallKeepsLowerFirst) {
  CCleanScreenGame game(rig_.view());
  EXPECT_EQ(game.GetName(), CSmallWString(u"CleanScreen"));
  EXPECT_EQ(game.GetMusic(), CSmallString("subtunnel.ogg"));
  EXPECT_EQ(game.GetTarget(), 53760);  // trunc(320 x 240 x 0.7)

  // Slow: 40 frames at each place.
  StartGame(game);
  for (int i = 0; i < 200 && game.GetState() == CMiniGame::STATE_COUNTDOWN; ++i) {
    EXPECT_EQ(CountCovered(game), 320 * 240) << "moving during the countdown wipes nothing";
    // The band stops before the go frame, which already belongs to play.
    Frame(game, GetCountdown().elapsed < 2.9f ? std::vector<GridBox>{{0, 0, 15, 31}} : std::vector<GridBox>{});
  }
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_PLAY);
  const int slowFrames = Sweep(game, 40);
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
  const int32_t slow = game.GetScore();
  EXPECT_EQ(slow, static_cast<int32_t>(static_cast<float>(slowFrames) * kDt * 10.0f));

  // Fast: 25 frames at each place, the lower score, so the first place.
  StartGame(game);
  EXPECT_EQ(CountCovered(game), 320 * 240) << "a new game brings a fresh layer";
  for (int i = 0; i < 200 && game.GetState() == CMiniGame::STATE_COUNTDOWN; ++i) Frame(game, {});
  // A texel needs 21 moving frames, so 25 at a place still clear it, while the band moves on 15
  // frames sooner than before. A tenth of a second is 3.2 frames, so a much smaller gap could
  // vanish in the truncated score.
  const int fastFrames = Sweep(game, 25);
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
  const int32_t fast = game.GetScore();
  EXPECT_LT(fastFrames, slowFrames);
  EXPECT_LT(fast, slow);
  EXPECT_EQ(game.GetWall()->GetNewPlace(), 0);

  const std::string bytes = rig_.ScoresBytes("CleanScreen");
  // Int32At does not check its offset, so the size is asserted before any field is read. Within a
  // place the score lies at offset 4 and the flags at 16396.
  ASSERT_EQ(bytes.size(), kScoreFileBytes);
  EXPECT_EQ(GameRig::Int32At(bytes, 4), fast);
  EXPECT_EQ(GameRig::Int32At(bytes, kScorePlaceBytes + 4), slow);
  EXPECT_EQ(GameRig::Int32At(bytes, 16396) & kScorePlaceUsed, kScorePlaceUsed);
  EXPECT_EQ(GameRig::Int32At(bytes, kScorePlaceBytes + 16396) & kScorePlaceUsed, kScorePlaceUsed);
  EXPECT_EQ(GameRig::Int32At(bytes, 2 * kScorePlaceBytes + 16396) & kScorePlaceUsed, 0);
}

TEST_F(CleanScreenTest, OnlyANewCameraFrameWipesAndAWholePictureWaveWipesNothing) {
  CCleanScreenGame game(rig_.view());
  StartGame(game);
  for (int i = 0; i < 200 && game.GetState() == CMiniGame::STATE_COUNTDOWN; ++i) Frame(game, {});
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_PLAY);
  Frame(game, {{0, 0, 15, 31}});
  const std::vector<uint8_t> once = game.GetLayer();
  EXPECT_EQ(*std::min_element(once.begin(), once.end()), 243);
  // If each update applied the last difference again, these five would bring the band down to 243
  // - 60 = 183.
  for (int i = 0; i < 5; ++i) game.Update(kDt);  // updates without a new camera frame
  EXPECT_EQ(game.GetLayer(), once);

  // The whole picture moving is taken for a camera fault: no difference, no wipe.
  for (int i = 0; i < 30; ++i) Frame(game, {{0, 0, 41, 31}});
  // Thirty frames exceed the 21 that wipe a texel through, so motion that counted would show
  // plainly here.
  EXPECT_EQ(game.GetLayer(), once);
}

TEST_F(CleanScreenTest, HigherLevelsWipeOnlyInTheirZoneWhichJumpsToAnotherOne) {
  CCleanScreenGame game(rig_.view());
  game.GetKeyPanel()->LevelKey().counterValue = 2;
  StartGame(game);
  for (int i = 0; i < 200 && game.GetState() == CMiniGame::STATE_COUNTDOWN; ++i) Frame(game, {});
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_PLAY);
  EXPECT_FLOAT_EQ(game.GetZonePeriod(), 1.5f);
  int changes = 0;
  int framesInZone = 0;
  int32_t zone = game.GetZone();
  for (int i = 0; i < 32 * 20; ++i) {
    // Moving over the top-left quarter of the screen (grid columns 0..15, rows 0..11).
    Frame(game, {{0, 0, 15, 11}});
    ++framesInZone;
    if (game.GetZone() != zone) {
      EXPECT_NE(game.GetZone(), zone);
      // The first period began on the go frame, before this loop.
      if (changes > 0) {
        // kDt is a power of two, so 48 steps add up to exactly 1.5 s in float. A step such as 1/30
        // is rounded and could shift the change by a frame.
        EXPECT_EQ(framesInZone, 48) << "1.5 s at 1/32 s";
      }
      zone = game.GetZone();
      framesInZone = 0;
      ++changes;
    }
  }
  EXPECT_GE(changes, 12);
  // Only the layer's top-left quarter (the screen's top-left; texel row 0 at the top) was
  // wiped, and only while zone 0 (top-left on screen) was on.
  const std::vector<uint8_t>& layer = game.GetLayer();
  for (int32_t r = 0; r < 240; ++r)
    for (int32_t c = 0; c < 320; ++c) {
      if (layer[static_cast<size_t>(r) * 320 + c] == 255) continue;
      EXPECT_TRUE(r < 120 && c < 160) << c << "," << r;
      // Stops at the first wrong texel instead of printing thousands of messages. HasFailure
      // covers the whole test, so an earlier failure also ends the scan at the first wiped texel.
      if (::testing::Test::HasFailure()) return;
    }
}

TEST_F(CleanScreenTest, EscapeInEveryState) {
  struct Row {
    int32_t state;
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
    // The game is new for each row but the rig is shared, so the score file from the result row is
    // still there for the last row. The bytes are therefore compared with a copy taken just before
    // Escape.
    CCleanScreenGame game(rig_.view());
    if (row.state != CMiniGame::STATE_PANEL) StartGame(game);
    // Relies on the numbering of the states: countdown must be below play and result above it, so
    // that the result row passes through play too.
    if (row.state >= CMiniGame::STATE_PLAY) {
      for (int i = 0; i < 200 && game.GetState() == CMiniGame::STATE_COUNTDOWN; ++i) Frame(game, {});
    }
    if (row.state == CMiniGame::STATE_RESULT) Sweep(game, 25);
    ASSERT_EQ(game.GetState(), row.state);
    const std::string before = rig_.HasScores("CleanScreen") ? rig_.ScoresBytes("CleanScreen") : std::string();
    GameRig::PressEscape();
    Frame(game, {});
    GameRig::ReleaseKeys();
    if (row.secondEscape) {
      Frame(game, {});
      GameRig::PressEscape();
      Frame(game, {});
      GameRig::ReleaseKeys();
    }
    EXPECT_EQ(game.GetState(), row.stateAfter);
    EXPECT_EQ(game.IsFinished(), row.finished);
    const std::string after = rig_.HasScores("CleanScreen") ? rig_.ScoresBytes("CleanScreen") : std::string();
    EXPECT_EQ(after, before) << "Escape never writes a score";
    if (row.state == CMiniGame::STATE_COUNTDOWN || row.state == CMiniGame::STATE_PLAY) {
      EXPECT_EQ(game.GetWall()->GetNewPlace(), -1);
    }
  }
}

}  // namespace

namespace {

// Nothing is checked about the picture itself: Draw only has to return in each state with no
// graphics device present.
TEST_F(CleanScreenTest, EveryStateDrawsWithoutADevice) {
  CCleanScreenGame game(rig_.view());
  game.GetKeyPanel()->LevelKey().counterValue = 1;
  game.Draw();
  StartGame(game);
  game.Draw();
  for (int i = 0; i < 200 && game.GetState() == CMiniGame::STATE_COUNTDOWN; ++i) {
    Frame(game, {});
    game.Draw();
  }
  for (int i = 0; i < 100; ++i) {
    Frame(game, {{0, 0, 15, 31}});
    game.Draw();
  }
  GameRig::PressEscape();
  Frame(game, {});
  GameRig::ReleaseKeys();
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
  game.Draw();
}

}  // namespace
