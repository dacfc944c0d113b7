// Asteroid by its rules: the meteor's move, wrap and cells, the burst and its two pieces, the
// sizes that survive per level, the id counter, the explosions' life, a scripted player clearing
// the sky of level 0 and the wall it writes, a still player, Escape, and the level-three zone.
#include "game/minigames/asteroid/asteroid_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "capture/keys_panel.h"
#include "capture/motion_grid.h"
#include "game/minigames/asteroid/meteor.h"
#include "engine/foundation/text/text_table.h"
#include "game/shell/countdown.h"
#include "game/shell/score_file.h"
#include "game/shell/wall_of_fame.h"
#include "tests/game/minigames/game_rig.h"

namespace {

using qimtest::GameRig;
using qimtest::GridBox;

constexpr float kDt = 1.0f / 30.0f;

// Zone masks of the fixture: zone 0 the top eight rows, zone 1 the right twelve columns, zone 2
// the left twelve columns.
bool ZoneCell(int zone, int column, int row) {
  if (zone == 0) return row < 8;
  if (zone == 1) return column >= 30;
  return column < 12;
}

// Switches for AsteroidMasks, which is passed as a plain function pointer and so cannot carry
// state of its own. TearDown resets both.
bool g_withoutSize8 = false;
bool g_shortZoneMasks = false;

// Full squares for the sphere masks 1..8 and the three zones above.
bool AsteroidMasks(const std::string& path, std::vector<uint8_t>& bytes) {
  // The ".raw" in the searched name keeps size 1 from matching a name such as "sphere_10.raw". A
  // size n gives n x n bytes, all set, so a meteor can be hit on its whole square.
  for (int n = 1; n <= 9; ++n) {
    if (path.find("sphere_" + std::to_string(n) + ".raw") == std::string::npos) continue;
    // False tells the caller that there is no such file.
    if (n == 8 && g_withoutSize8) return false;
    bytes.assign(static_cast<size_t>(n * n), 1);
    return true;
  }
  for (int z = 0; z < 3; ++z) {
    if (path.find("exclusion_mask_" + std::to_string(z) + ".raw") == std::string::npos) continue;
    // A full mask is 42 x 32 = 1344 bytes, row by row. The short one lacks the last cell, index 31
    // * 42 + 41 = 1343, which is why the loop below checks the size before it writes.
    bytes.assign(g_shortZoneMasks ? 1343 : 1344, 0);
    for (int r = 0; r < 32; ++r)
      for (int c = 0; c < 42; ++c)
        if (ZoneCell(z, c, r) && r * 42 + c < static_cast<int>(bytes.size()))
          bytes[static_cast<size_t>(r * 42 + c)] = 1;
    return true;
  }
  return false;
}

// The cells a meteor covers, clipped to the grid.
GridBox CellsOf(const CMeteor& m) {
  // Both can be negative near an edge. A size-8 meteor at column -3 gives columns 0..4 here; the
  // cells it covers on the opposite side (39..41) are left out, which is enough to hit it.
  const int32_t c = m.GridColumn(), r = m.GridRow();
  return {std::max(c, 0), std::max(r, 0), std::min(c + m.size - 1, RZ::kGridColumns - 1),
          std::min(r + m.size - 1, RZ::kGridRows - 1)};
}

class AsteroidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rig is a member and already built at this point, so this reader replaces one that the
    // rig may have set.
    RZ::SetMaskFileReader(&AsteroidMasks);
    for (int i = 0; i < 3; ++i) CAsteroidGame::FirstTimeFlags()[i] = 0;
    // The shared block outlives a game object, so the id counter and hit rate are put back to
    // known values before each test.
    AsteroidShared().idCounter = 1;
    AsteroidShared().hitRate = 9.0f;
  }
  void TearDown() override {
    g_withoutSize8 = false;
    g_shortZoneMasks = false;
  }

  // One whole frame: the motion goes in first, so that the update and the draw that follow work on
  // this frame's cells. Tests that count frames count calls of this helper.
  void Frame(CAsteroidGame& game, const std::vector<GridBox>& moving) {
    rig_.Frame(moving);
    game.Update(kDt);
    game.Draw();
  }
  static void SetLevel(CAsteroidGame& game, int32_t level) { game.GetKeyPanel()->LevelKey().counterValue = level; }
  // PLAY is pressed; then the countdown runs without motion until the go flag.
  void StartGame(CAsteroidGame& game) {
    // Setting the full charge directly presses PLAY without motion over the key.
    game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
    Frame(game, {});
    // A failed ASSERT leaves just this helper; the calling test runs on.
    ASSERT_EQ(game.GetState(), CAsteroidGame::STATE_PLAY);
    // The limit of 200 frames, about 6.7 s, turns a countdown that never ends into a failure
    // instead of a hang.
    for (int i = 0; i < 200 && !GetCountdown().go; ++i) Frame(game, {});
    ASSERT_TRUE(GetCountdown().go);
  }
  // Moves over the cells of the newest meteor every frame until the sky is clear.
  int PlayHeadMeteor(CAsteroidGame& game, int maxFrames) {
    int frames = 0;
    while (game.GetState() == CAsteroidGame::STATE_PLAY && frames < maxFrames) {
      std::vector<GridBox> moving;
      // The head is looked up anew in each frame, because a burst puts a new piece there or
      // removes the meteor, and a kept pointer could be stale.
      if (const CMeteor* head = game.GetMeteors()) moving.push_back(CellsOf(*head));
      Frame(game, moving);
      ++frames;
    }
    return frames;
  }
  std::vector<CScorePlace> ReadPlaces(const char* level = "Basic") const {
    const std::string bytes = rig_.ScoresBytes("Asteroid", level);
    CScorePlaces places;
    // A file that does not parse gives an empty list, so a test should check the size before it
    // indexes.
    if (!ParseScoreFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), places)) return {};
    return std::vector<CScorePlace>(places.begin(), places.end());
  }

  GameRig rig_;
};

TEST_F(AsteroidTest, SmallestSurvivingSizeTimeTextAndScoreFollowTheirTables) {
  // Pairs of level and smallest size. Levels outside 0..2, here 3 and -1, get size 2.
  const int32_t sizes[][2] = {{0, 4}, {1, 3}, {2, 3}, {3, 2}, {-1, 2}};
  for (const auto& row : sizes) EXPECT_EQ(CAsteroidGame::GetMinMeteorSize(row[0]), row[1]) << row[0];
  // Times are padded with zeros to three digits and simply grow longer above 999.
  const struct {
    int32_t hundredths;
    const char* text;
  } times[] = {{0, "000"}, {5, "005"}, {9, "009"}, {10, "010"}, {99, "099"}, {100, "100"}, {1234, "1234"}};
  for (const auto& row : times) {
    char text[16];
    CAsteroidGame::FormatTime(row.hundredths, text, sizeof text);
    EXPECT_STREQ(text, row.text) << row.hundredths;
  }
  CAsteroidGame game(rig_.view());
  EXPECT_EQ(game.GetName(), CSmallWString(u"Asteroid"));
  EXPECT_EQ(game.GetMusic(), CSmallString("the-next-step.ogg"));
  // The score is the time in hundredths, cut off and not rounded: 12.345 s gives 1234.5 and so
  // 1234.
  game.SetElapsed(12.345f);
  EXPECT_EQ(game.GetScore(), 1234);
  game.SetElapsed(0.05f);
  EXPECT_EQ(game.GetScore(), 5);
}

TEST_F(AsteroidTest, ZoneMaskShiftsPutTheZoneOffItsOwnEdgeUntilItHasSlidIn) {
  // At slide 0 the mask is shifted by a whole grid length towards its own edge: 32 rows up, 42
  // columns right or 42 columns left. The shift shrinks with the slide and is cut towards zero:
  // zone 2 at 0.75 has -42 * 0.25 = -10.5, which becomes -10.
  const struct {
    int32_t zone;
    float slide;
    int32_t column, row;
  } rows[] = {{0, 0.0f, 0, -32}, {0, 0.5f, 0, -16}, {0, 1.0f, 0, 0},   {1, 0.0f, 42, 0},
              {1, 0.5f, 21, 0},  {1, 1.0f, 0, 0},   {2, 0.0f, -42, 0}, {2, 0.75f, -10, 0}};
  for (const auto& row : rows) {
    // Starting from 99 shows that both outputs are written, also the one that stays 0.
    int32_t column = 99, r = 99;
    CAsteroidGame::ZoneShift(row.zone, row.slide, column, r);
    EXPECT_EQ(column, row.column) << row.zone << " " << row.slide;
    EXPECT_EQ(r, row.row) << row.zone << " " << row.slide;
  }
}

TEST_F(AsteroidTest, NewGameHasOneSizeEightMeteorInTheCentreAtTheSpeedOfPlay) {
  CAsteroidGame game(rig_.view());
  ASSERT_EQ(CountMeteors(), 1);
  const CMeteor& m = *game.GetMeteors();
  EXPECT_EQ(m.size, 8);
  EXPECT_EQ(m.x, 0.5f);
  EXPECT_EQ(m.y, 0.5f);
  // The length of the velocity is checked, not its direction.
  EXPECT_NEAR(std::hypot(m.vx, m.vy), 0.6f, 1e-5f);
  EXPECT_EQ(m.hitMeter.chargeRate, 9.0f);
  EXPECT_EQ(m.hitMeter.dischargeRate, 0.65f);
  // 800 x 600: radius 8 units = 76.19 px; row trunc((300 - 76.19) / 600 * 32 + 0.5) = 12, column
  // trunc((400 - 76.19) / 800 * 42 + 0.5) = 17.
  EXPECT_EQ(m.GridRow(), 12);
  EXPECT_EQ(m.GridColumn(), 17);
}

TEST_F(AsteroidTest, AMeteorLeavingAnEdgeComesBackOnTheOtherAndCoversCellsOnBothSides) {
  CAsteroidGame game(rig_.view());
  CMeteor& m = *game.GetMeteors();
  // 0.999 + 0.6 * 0.01 = 1.005 lies past the edge. The position becomes exactly 0, so the 0.005 of
  // overshoot is dropped.
  m.x = 0.999f;
  m.vx = 0.6f;
  m.vy = 0.0f;
  m.Move(0.01f);
  EXPECT_EQ(m.x, 0.0f);
  // Move also writes the meteor's id into the map. Emptying the map and moving by zero time leaves
  // the cells of the present position alone in it.
  std::fill_n(game.GetIdMap(), RZ::kGridCells, uint8_t{0});
  m.Move(0.0f);
  // A size-8 square from column -3: columns 39..41 and 0..4 hold the id.
  const int32_t row = m.GridRow();
  for (int32_t c : {39, 40, 41, 0, 4}) EXPECT_EQ(game.GetIdMap()[row * 42 + c], m.id) << c;
  for (int32_t c : {5, 38}) EXPECT_EQ(game.GetIdMap()[row * 42 + c], 0) << c;
  m.y = -0.001f;
  m.vy = 0.0f;
  m.Move(0.0f);
  EXPECT_EQ(m.y, 1.0f);
  m.y = 1.0f;
  m.vy = 1.0f;
  m.Move(0.01f);
  EXPECT_EQ(m.y, 0.0f);
}

TEST_F(AsteroidTest, ABurstLeavesAnExplosionAndTwoSmallerPiecesFlyingApartOrNothingBelowTheLevelsSize) {
  CAsteroidGame game(rig_.view());
  CMeteor* m = game.GetMeteors();
  // Flying straight along x makes the old direction angle 0, so the angles read below are the turn
  // itself.
  m->vx = 0.6f;
  m->vy = 0.0f;
  m->x = 0.25f;
  m->y = 0.75f;
  // A half-full meter shows that the burst empties it; otherwise the surviving object would carry
  // its charge into the next hit.
  m->hitMeter.charge = 0.5f;
  const uint8_t firstId = m->id;
  // The burst reuses this object as one piece and creates the other, so m stays valid here. That
  // holds just while the size is above the level's smallest.
  m->Explode();
  ASSERT_EQ(CountMeteors(), 2);
  EXPECT_EQ(CountExplosions(), 1);
  EXPECT_EQ(AsteroidShared().explosions->size, 8.0f);
  EXPECT_EQ(AsteroidShared().explosions->x, 0.25f);
  CMeteor* piece = game.GetMeteors();
  ASSERT_NE(piece, m) << "the new piece goes to the head";
  EXPECT_EQ(piece->next, m);
  EXPECT_EQ(m->size, 7);
  EXPECT_EQ(piece->size, 7);
  EXPECT_EQ(piece->x, 0.25f);
  EXPECT_EQ(piece->y, 0.75f);
  EXPECT_NE(piece->id, firstId);
  EXPECT_EQ(m->hitMeter.charge, 0.0f);
  // The two pieces turn by the same angle, about 28.6 degrees, to opposite sides and keep the
  // speed 0.6.
  EXPECT_NEAR(std::atan2(m->vy, m->vx), 0.4986655f, 1e-6f);
  EXPECT_NEAR(std::atan2(piece->vy, piece->vx), -0.4986655f, 1e-6f);
  EXPECT_NEAR(std::hypot(piece->vx, piece->vy), 0.6f, 1e-6f);

  // Level 0 keeps size 4, level 2 keeps 3: a size-4 meteor dies on 0 and splits on 2.
  for (const auto& row : {std::pair<int32_t, int32_t>{0, 1}, {2, 3}}) {
    SetLevel(game, row.first);
    DeleteAllMeteors();
    DeleteAllExplosions();
    // A new meteor links itself into the game's list, which is why CountMeteors sees it and no
    // test deletes it by hand.
    CMeteor* small = new CMeteor(&game);
    small->size = 4;
    small->Explode();
    // The second number is one more than the expected count: level 0 expects 1 - 1 = 0 meteors,
    // level 2 expects 3 - 1 = 2. The pointer must not be used after the burst, since the meteor
    // may be gone.
    EXPECT_EQ(CountMeteors(), row.second - 1) << "level " << row.first;
    EXPECT_EQ(CountExplosions(), 1);
    SetLevel(game, row.first);
    DeleteAllMeteors();
    small = new CMeteor(&game);
    // Size 3 equals the smallest size of level 2 and is below that of level 0. A meteor splits
    // just while its size is greater than the smallest, so it dies on both.
    small->size = 3;
    small->Explode();
    EXPECT_EQ(CountMeteors(), 0) << "size 3 dies on level " << row.first;
  }
}

TEST_F(AsteroidTest, IdsRunFromOneTo255AndStartAgainWithoutZero) {
  CAsteroidGame game(rig_.view());
  DeleteAllMeteors();
  // Zero marks an empty cell in the id map, so no meteor may have it. From 254 the ids are 254,
  // 255 and 1, and the counter then stands at 2.
  AsteroidShared().idCounter = 254;
  std::vector<int> ids;
  for (int i = 0; i < 3; ++i) ids.push_back((new CMeteor(&game))->id);
  EXPECT_EQ(ids, (std::vector<int>{254, 255, 1}));
  EXPECT_EQ(AsteroidShared().idCounter, 2);
}

TEST_F(AsteroidTest, AnExplosionSlowsWithoutTurningFadesThroughEightFramesAndGoesOnceOlderThanASecond) {
  CAsteroidGame game(rig_.view());
  DeleteAllExplosions();
  // The explosion joins a shared list on creation; DeleteAllExplosions frees it, and the pointer
  // is dead from then on.
  auto* e = new CMeteorExplosion(0.5f, 0.5f, 0.2f, -0.1f, 4.0f);
  // The frames run round several times in a life: 7 at age 0.2, then 1 at 0.25. Alpha is 255 * (1
  // - age) cut to a whole number, so 0.1 gives 229.5 and then 229; past one second it stays at 0.
  const struct {
    float age;
    int32_t frame, alpha;
  } rows[] = {{0.0f, 0, 255}, {0.1f, 3, 229}, {0.2f, 7, 204}, {0.25f, 1, 191}, {0.5f, 3, 127}, {1.5f, 7, 0}};
  for (const auto& row : rows) {
    e->age = row.age;
    EXPECT_EQ(e->Frame(), row.frame) << row.age;
    EXPECT_EQ(e->Alpha(), row.alpha) << row.age;
  }
  e->age = 0.0f;
  // Half a second takes half of the velocity: 0.2 becomes 0.1 and -0.1 becomes -0.05. The size
  // grows from 4 to 7.
  e->Update(0.5f);
  EXPECT_FLOAT_EQ(e->vx, 0.1f);
  EXPECT_FLOAT_EQ(e->vy, -0.05f);
  EXPECT_FLOAT_EQ(e->size, 7.0f);
  e->Update(2.0f);  // c - 2c would turn round: left as it was
  EXPECT_FLOAT_EQ(e->vx, 0.1f);
  EXPECT_FLOAT_EQ(e->vy, -0.05f);
  DeleteAllExplosions();
  e = new CMeteorExplosion(0.5f, 0.5f, 0.0f, 0.0f, 4.0f);
  for (int i = 0; i < 5; ++i) UpdateExplosions(0.25f);  // ages 0.25 .. 1.25: 1.0 is not past a second
  EXPECT_EQ(CountExplosions(), 1);
  UpdateExplosions(0.25f);
  EXPECT_EQ(CountExplosions(), 0);
}

TEST_F(AsteroidTest, MovingOverTheNewestMeteorClearsLevelZeroIn31BurstsAndTheWallKeepsLowerFirst) {
  CAsteroidGame game(rig_.view());
  StartGame(game);
  ASSERT_NE(game.GetWall(), nullptr);
  EXPECT_FALSE(game.GetWall()->IsHigherBetter());
  EXPECT_EQ(game.GetElapsed(), kDt) << "the clock starts in the update that raises the go flag";
  // One frame more than the helper counted, because the update that raised the go flag has already
  // advanced the clock.
  const int frames = PlayHeadMeteor(game, 3000) + 1;
  ASSERT_EQ(game.GetState(), CAsteroidGame::STATE_RESULT) << "after " << frames << " frames";
  // Size 8 splits down to size 4, the smallest on level 0, so the bursts per size are 1 + 2 + 4 +
  // 8 + 16 = 31.
  EXPECT_EQ(game.GetBursts(), 31);
  EXPECT_EQ(CountMeteors(), 0);
  EXPECT_EQ(game.GetClockFrames(), frames);
  float sum = 0.0f;
  // The sum is built by the same repeated float addition as the game's clock. A product frames *
  // kDt could round differently and fail the exact comparison.
  for (int i = 0; i < frames; ++i) sum += kDt;
  EXPECT_EQ(game.GetElapsed(), sum);
  const int32_t score = game.GetScore();
  EXPECT_EQ(score, static_cast<int32_t>(sum * 100.0f));
  std::vector<CScorePlace> places = ReadPlaces();
  ASSERT_EQ(places.size(), 3u);
  EXPECT_TRUE(places[0].IsUsed());
  EXPECT_EQ(places[0].score, score);
  EXPECT_FALSE(places[1].IsUsed());

  // A second, slower game (two seconds of nothing first) goes below the first.
  StartGame(game);
  for (int i = 0; i < 60; ++i) Frame(game, {});
  PlayHeadMeteor(game, 3000);
  ASSERT_EQ(game.GetState(), CAsteroidGame::STATE_RESULT);
  const int32_t slower = game.GetScore();
  // Guards the ranking check below, which means something just when the second time is really the
  // longer one.
  ASSERT_GT(slower, score);
  places = ReadPlaces();
  EXPECT_EQ(places[0].score, score);
  EXPECT_EQ(places[1].score, slower);
}

TEST_F(AsteroidTest, LevelsOneAndTwoTake63BurstsAtTheSlowerHitRate) {
  CAsteroidGame game(rig_.view());
  // The level has to be chosen before PLAY, since the start takes the hit rate from it.
  SetLevel(game, 1);
  StartGame(game);
  EXPECT_EQ(AsteroidShared().hitRate, 7.0f);
  EXPECT_EQ(game.GetMeteors()->hitMeter.chargeRate, 7.0f);
  PlayHeadMeteor(game, 6000);
  ASSERT_EQ(game.GetState(), CAsteroidGame::STATE_RESULT);
  // Size 3 is still allowed here, which adds a sixth generation to the 31 bursts of level 0: 31 +
  // 32 = 63.
  EXPECT_EQ(game.GetBursts(), 63);
  // With at(0), an empty list throws and fails the test instead of reading past the end.
  EXPECT_EQ(ReadPlaces("Medium").at(0).score, game.GetScore());
}

TEST_F(AsteroidTest, StillPlayerBreaksNothingAndEscapeCancelsWithoutAScoreThenLeaves) {
  CAsteroidGame game(rig_.view());
  StartGame(game);
  for (int i = 0; i < 300; ++i) Frame(game, {});
  EXPECT_EQ(game.GetState(), CAsteroidGame::STATE_PLAY);
  EXPECT_EQ(game.GetBursts(), 0);
  EXPECT_EQ(CountMeteors(), 1);
  EXPECT_FALSE(game.IsZoneActive()) << "no zone below level 2";
  // 300 still frames are 10 s, plus the one frame in which the go flag rose. The tolerance covers
  // the rounding of 301 additions.
  EXPECT_NEAR(game.GetElapsed(), 10.0f + kDt, 0.001f);
  const float x = game.GetMeteors()->x, y = game.GetMeteors()->y;
  EXPECT_TRUE(x != 0.5f || y != 0.5f) << "the meteor drifts";

  GameRig::PressEscape();
  Frame(game, {});
  // The key is released after one frame, so the later press counts as a new one. The first Escape
  // cancels the game, the second leaves it.
  GameRig::ReleaseKeys();
  EXPECT_EQ(game.GetState(), CAsteroidGame::STATE_RESULT);
  EXPECT_FALSE(game.IsFinished());
  // After a cancel the meteors drift on but can no longer be hit.
  for (int i = 0; i < 60; ++i) {
    std::vector<GridBox> moving;
    if (const CMeteor* head = game.GetMeteors()) moving.push_back(CellsOf(*head));
    Frame(game, moving);
  }
  EXPECT_EQ(game.GetBursts(), 0);
  EXPECT_EQ(CountMeteors(), 1);
  for (const CScorePlace& p : ReadPlaces()) EXPECT_FALSE(p.IsUsed());
  GameRig::PressEscape();
  Frame(game, {});
  GameRig::ReleaseKeys();
  EXPECT_TRUE(game.IsFinished());
}

TEST_F(AsteroidTest, EscapeInTheCountdownCancelsAndTheMeteorsNeverAppear) {
  CAsteroidGame game(rig_.view());
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  Frame(game, {});
  Frame(game, {});
  GameRig::PressEscape();
  Frame(game, {});
  GameRig::ReleaseKeys();
  EXPECT_EQ(game.GetState(), CAsteroidGame::STATE_RESULT);
  // Five seconds, time in which a countdown that was still running could raise the flag.
  for (int i = 0; i < 150; ++i) Frame(game, {});
  EXPECT_FALSE(GetCountdown().go) << "the countdown stops with the cancel, so the meteors are never drawn";
  EXPECT_EQ(game.GetBursts(), 0);
  for (const CScorePlace& p : ReadPlaces()) EXPECT_FALSE(p.IsUsed());
}

TEST_F(AsteroidTest, EscapeOnThePanelLeavesAtOnceAndWritesNothing) {
  CAsteroidGame game(rig_.view());
  Frame(game, {});
  GameRig::PressEscape();
  Frame(game, {});
  GameRig::ReleaseKeys();
  EXPECT_TRUE(game.IsFinished());
  // On the panel there is no game to cancel, so the state stays as it was and no result is shown.
  EXPECT_EQ(game.GetState(), CAsteroidGame::STATE_PANEL);
  EXPECT_TRUE(game.GetFader().IsBusy()) << "the game fades out";
  for (const CScorePlace& p : ReadPlaces()) EXPECT_FALSE(p.IsUsed());
}

TEST_F(AsteroidTest, EscapeInPlayShowsTheCancelMessageOnTheWall) {
  CAsteroidGame game(rig_.view());
  StartGame(game);
  GameRig::PressEscape();
  Frame(game, {});
  GameRig::ReleaseKeys();
  ASSERT_EQ(game.GetState(), CAsteroidGame::STATE_RESULT);
  EXPECT_EQ(game.GetWall()->GetMessage(), GetText("GAME_CANCELED"));
  // Place -1 means that this game has entered no score on the wall.
  EXPECT_EQ(game.GetWall()->GetNewPlace(), -1);
}

TEST_F(AsteroidTest, AMeteorOfASizeWithoutMaskCannotBeHit) {
  // Set before the game is built, so that no mask of this size is handed out at any time.
  g_withoutSize8 = true;
  CAsteroidGame game(rig_.view());
  StartGame(game);
  // The head can be dereferenced without a check because nothing bursts here and the one meteor
  // stays in the list.
  for (int i = 0; i < 60; ++i) Frame(game, {CellsOf(*game.GetMeteors())});
  EXPECT_EQ(game.GetBursts(), 0);
  EXPECT_EQ(game.GetState(), CAsteroidGame::STATE_PLAY);
}

// Level 2: waits until a zone has slid fully in, then moves inside it (or elsewhere) for 1.2 s.
class AsteroidZoneTest : public AsteroidTest {
 protected:
  // The clock's gain over the frames' own time while moving over the box for `frames` frames.
  float PenaltyOver(CAsteroidGame& game, bool insideZone, int frames) {
    // Waits up to 400 frames, about 13 s, for a zone that is active and fully in. At slide 1 the
    // mask has no shift, so ZoneCell describes the cells that count.
    for (int i = 0; i < 400 && !(game.IsZoneActive() && game.GetSlide() == 1.0f && game.GetZoneTimer() < 1.5f); ++i)
      Frame(game, {});
    EXPECT_TRUE(game.IsZoneActive());
    EXPECT_EQ(game.GetSlide(), 1.0f);
    const int zone = game.GetZone();
    GridBox box{};
    // Looks for the first 3 x 3 box on the wanted side. A found box has column1 of at least 2, so
    // 0 means that none is found yet; the inner break ends just the column loop, and this
    // condition ends the rows. The limits 30 and 40 keep the far corner on the grid.
    for (int r = 0; r < 30 && box.column1 == 0; ++r)
      for (int c = 0; c < 40; ++c)
        if (ZoneCell(zone, c, r) == insideZone && ZoneCell(zone, c + 2, r + 2) == insideZone) {
          box = {c, r, c + 2, r + 2};
          break;
        }
    // Keep the meteor out of the way: it stands still far from the box, so nothing bursts.
    CMeteor& m = *game.GetMeteors();
    m.vx = m.vy = 0.0f;
    // A box that begins left of column 21 sends the meteor to the right side, and the other way
    // round.
    m.x = (box.column0 < 21) ? 0.8f : 0.2f;
    m.y = 0.9f;
    const float before = game.GetElapsed();
    for (int i = 0; i < frames; ++i) Frame(game, {box});
    // Five still frames let the clock run on after the motion; they are subtracted below together
    // with the others.
    for (int i = 0; i < 5; ++i) Frame(game, {});
    // The frames' own time is (36 + 5) / 30 = 1.367 s when 36 are asked for. What remains of the
    // clock's gain is penalty.
    return game.GetElapsed() - before - static_cast<float>(frames + 5) * kDt;
  }
};

TEST_F(AsteroidZoneTest, MovingInTheZoneForOnePointTwoSecondsCostsThreePenaltiesOfTwoSeconds) {
  CAsteroidGame game(rig_.view());
  SetLevel(game, 2);
  StartGame(game);
  EXPECT_FALSE(game.IsZoneActive());
  // 36 frames are 1.2 s of motion; three penalties of 2 s add 6 s to the clock.
  EXPECT_NEAR(PenaltyOver(game, true, 36), 6.0f, 0.01f);
  EXPECT_GT(game.GetIntruderVolume(), 0.0f);
  EXPECT_LT(game.GetIntruderVolume(), 1.0f) << "each penalty sounds loud and fades";
}

TEST_F(AsteroidZoneTest, MovingOutsideTheZoneCostsNothing) {
  CAsteroidGame game(rig_.view());
  SetLevel(game, 2);
  StartGame(game);
  EXPECT_NEAR(PenaltyOver(game, false, 36), 0.0f, 0.01f);
}

TEST_F(AsteroidZoneTest, AZoneMaskOfTheWrongLengthLeavesTheZoneHarmless) {
  // The mask is one byte short of 1344. Motion in the same place as in the first zone test then
  // costs nothing.
  g_shortZoneMasks = true;
  CAsteroidGame game(rig_.view());
  SetLevel(game, 2);
  StartGame(game);
  EXPECT_NEAR(PenaltyOver(game, true, 36), 0.0f, 0.01f);
}

TEST_F(AsteroidZoneTest, TheFirstZoneArrivesHalfASecondIntoPlay) {
  CAsteroidGame game(rig_.view());
  SetLevel(game, 2);
  StartGame(game);
  int frames = 0;
  while (!game.IsZoneActive() && frames < 100) {
    Frame(game, {});
    ++frames;
  }
  // Half a second is 15 frames. The tolerance of two and a half frames accepts 13 to 17.
  EXPECT_NEAR(static_cast<float>(frames) * kDt, 0.5f, 2.5f * kDt);
}

}  // namespace
