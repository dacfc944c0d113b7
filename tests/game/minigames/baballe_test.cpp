// Baballe by its rules: the growing sub-steps, the bounces and the speed limit, the push away from
// the moving cells, the distance samples and the score, the bonus items' life and hit box, the
// levels, Escape, and whole games by a kicking player and a still one with their wall of fame.
#include "game/minigames/baballe/baballe_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "capture/keys_panel.h"
#include "capture/motion_mask.h"
#include "capture/webcam_view.h"
#include "game/shell/countdown.h"
#include "game/shell/score_file.h"
#include "game/shell/wall_of_fame.h"
#include "tests/game/minigames/game_rig.h"

namespace {

using qimtest::GameRig;
using qimtest::GridBox;

constexpr float kDt = 1.0f / 30.0f;

// The ball's 6 x 6 disc and the 9 x 9 push disc, as the game's mask files hold them.
const char* const kBallDisc[6] = {"..##..", ".####.", "######", "######", ".####.", "..##.."};
const char* const kPushDisc[9] = {"...###...", ".#######.", ".#######.", "#########", "#########",
                                  "#########", ".#######.", ".#######.", "...###..."};

// N is deduced from the array, so one function serves both discs. The bytes go row by row, 36 for
// the ball and 81 for the push disc, with 1 for each '#'.
template <size_t N>
void DiscBytes(const char* const (&rows)[N], std::vector<uint8_t>& bytes) {
  bytes.clear();
  for (const char* row : rows)
    for (const char* c = row; *c != '\0'; ++c) bytes.push_back(*c == '#' ? 1 : 0);
}

// Knows just the two masks the ball needs and reports any other path as missing.
bool BallMaskReader(const std::string& path, std::vector<uint8_t>& bytes) {
  if (path.find("sphere_6.raw") != std::string::npos) {
    DiscBytes(kBallDisc, bytes);
    return true;
  }
  if (path.find("sphere_9.raw") != std::string::npos) {
    DiscBytes(kPushDisc, bytes);
    return true;
  }
  return false;
}

// The ball mask's top-left cell for a ball at (x, y).
int32_t BallColumn(float x) { return static_cast<int32_t>(x * 42.0f - 3.0f); }
// The 3 is half of the six-cell disc. At y = 0.5 the row is 16 - 3 = 13; at x = 0.5 the column
// above gives 21 - 3 = 18.
int32_t BallRow(float y) { return static_cast<int32_t>(y * 32.0f - 3.0f); }

std::vector<float> SubSteps(float dt) {
  // The buffer has the full length because the function fills it and returns how many entries are
  // in use.
  float steps[kMaxBallSubSteps];
  const int32_t n = BaballeSubSteps(dt, steps);
  return std::vector<float>(steps, steps + n);
}

TEST(BaballeSubSteps, GrowByTenMillisecondsAndEndWithTheOvershoot) {
  struct Row {
    float dt;
    std::vector<float> steps;
  };
  // Steps grow by 0.01 until their sum reaches the frame time, and the overshoot is then run as
  // one more step. For 0.035 the sum is 0.01 + 0.02 + 0.03 = 0.06 and the last step is 0.06 -
  // 0.035 = 0.025. Ball time therefore runs faster than the clock. A frame of 0.01 s or less is a
  // single step of its own length.
  const Row rows[] = {
      {0.035f, {0.01f, 0.02f, 0.03f, 0.025f}},
      {0.02f, {0.01f, 0.02f, 0.01f}},
      {1.0f / 30.0f, {0.01f, 0.02f, 0.03f, 0.06f - 1.0f / 30.0f}},
      {1.0f / 60.0f, {0.01f, 0.02f, 0.03f - 1.0f / 60.0f}},
      {0.008f, {0.008f}},
      {0.01f, {0.01f}},
      {0.0f, {0.0f}},
      // 0.2 s (the longest frame the clock hands out): 0.01 .. 0.06 sum to 0.21.
      {0.2f, {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.01f}},
  };
  for (const Row& row : rows) {
    const std::vector<float> got = SubSteps(row.dt);
    ASSERT_EQ(got.size(), row.steps.size()) << row.dt;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], row.steps[i], 1e-6f) << row.dt << " step " << i;
  }
  // 1/30 s of clock runs about 0.087 s of ball time.
  float total = 0.0f;
  for (float h : SubSteps(1.0f / 30.0f)) total += h;
  EXPECT_NEAR(total, 0.0867f, 1e-4f);
}

TEST(BaballeSubSteps, AFrameTimeThatIsNoNumberRunsNoStepAndAHugeOneIsBounded) {
  // Neither value can be reached by adding up steps, so both give an empty list and the ball
  // stands still for that frame.
  EXPECT_TRUE(SubSteps(std::numeric_limits<float>::quiet_NaN()).empty());
  EXPECT_TRUE(SubSteps(std::numeric_limits<float>::infinity()).empty());
  // The growing steps end one entry before the buffer is full, however long the frame is.
  EXPECT_EQ(SubSteps(1.0e6f).size(), static_cast<size_t>(kMaxBallSubSteps - 1));
}

TEST(BaballeBall, BouncesOffTheFloorCeilingAndWalls) {
  struct Row {
    const char* what;
    float x, y, vx, vy;
    float x1, y1, vx1, vy1;
  };
  // A ball beyond a limit is put exactly on it, and the speed across that limit is reversed and
  // multiplied by 0.65. The limits lie half a disc from the edges: floor 29/32 = 0.90625, walls
  // 3/42 and 39/42; the ceiling is lower, at 0.16375. A slow rebound ends at 0 on the floor (0.15
  // * 0.65 = 0.0975) and the right wall, while the ceiling keeps even 0.0325. In a corner both
  // axes are handled in one call.
  const Row rows[] = {
      {"floor", 0.5f, 0.95f, 0.0f, 1.0f, 0.5f, 0.90625f, 0.0f, -0.65f},
      {"floor, slow: rests", 0.5f, 0.95f, 0.0f, 0.15f, 0.5f, 0.90625f, 0.0f, 0.0f},
      {"ceiling", 0.5f, 0.1f, 0.0f, -1.0f, 0.5f, 0.16375f, 0.0f, 0.65f},
      {"ceiling, slow: no rest rule", 0.5f, 0.1f, 0.0f, -0.05f, 0.5f, 0.16375f, 0.0f, 0.0325f},
      {"right wall, slow: rests", 0.95f, 0.5f, 0.012f, 0.0f, 0.9285714f, 0.5f, 0.0f, 0.0f},
      {"right wall", 0.95f, 0.5f, 0.5f, 0.0f, 0.9285714f, 0.5f, -0.325f, 0.0f},
      {"left wall", 0.05f, 0.5f, -0.5f, 0.0f, 0.071428575f, 0.5f, 0.325f, 0.0f},
      {"corner", 0.99f, 0.99f, 1.0f, 1.0f, 0.9285714f, 0.90625f, -0.65f, -0.65f},
      {"inside: untouched", 0.5f, 0.5f, 0.3f, -0.2f, 0.5f, 0.5f, 0.3f, -0.2f},
  };
  for (const Row& row : rows) {
    // No webcam view is needed for a ball that just moves and bounces.
    CBall ball(nullptr);
    ball.x = row.x;
    ball.y = row.y;
    ball.vx = row.vx;
    ball.vy = row.vy;
    ball.Collide();
    EXPECT_FLOAT_EQ(ball.x, row.x1) << row.what;
    EXPECT_FLOAT_EQ(ball.y, row.y1) << row.what;
    EXPECT_NEAR(ball.vx, row.vx1, 1e-6f) << row.what;
    EXPECT_NEAR(ball.vy, row.vy1, 1e-6f) << row.what;
  }
}

TEST(BaballeBall, AStepMovesWithTheOldVelocityAndDropsAnAccelerationPastTheSpeedLimit) {
  CBall ball(nullptr);
  ball.x = 0.3f;
  ball.y = 0.5f;
  ball.vx = 4.99f;
  // The new speed would be 4.99 + 3 * 0.01 = 5.02, past the limit of 5. The step's acceleration is
  // then dropped whole, not shortened, which is why the other axis stays at 0 as well.
  ball.Advance(CVector2(3.0f, 0.2f), 0.01f);
  EXPECT_FLOAT_EQ(ball.vx, 4.99f) << "5.02^2 + 0.002^2 > 25";
  EXPECT_FLOAT_EQ(ball.vy, 0.0f);
  EXPECT_FLOAT_EQ(ball.x, 0.3f + 0.0499f);

  CBall slow(nullptr);
  slow.x = 0.3f;
  slow.y = 0.5f;
  slow.vx = 1.0f;
  slow.Advance(CVector2(3.0f, 0.2f), 0.01f);
  EXPECT_FLOAT_EQ(slow.vx, 1.03f);
  EXPECT_FLOAT_EQ(slow.vy, 0.002f);
  EXPECT_FLOAT_EQ(slow.x, 0.31f) << "the position takes the velocity before the step's acceleration";
  EXPECT_FLOAT_EQ(slow.y, 0.5f);
}

TEST(BaballeBall, StartsAtRestFallsAndComesToRestOnTheFloorWithoutGravity) {
  CBall ball(nullptr);
  EXPECT_EQ(ball.x, 0.5f);
  EXPECT_EQ(ball.y, 0.25f);
  EXPECT_EQ(ball.vy, 0.0f);
  // Without a view there is no push, so the force is gravity alone.
  const CVector2 falling = ball.ComputeForce();
  EXPECT_EQ(falling.x, 0.0f);
  EXPECT_FLOAT_EQ(falling.y, 0.2f);
  // 20 s of clock, but about 52 s of ball time, since each frame's sub-steps add up to 0.0867 s.
  for (int i = 0; i < 600; ++i) ball.Update(kDt, false);
  // Exact equality works because the collision sets the ball to the floor value itself.
  EXPECT_EQ(ball.y, 0.90625f);
  EXPECT_EQ(ball.vy, 0.0f);
  const CVector2 lying = ball.ComputeForce();
  EXPECT_EQ(lying.x, 0.0f);
  // With gravity left on, a resting ball would pick up speed in each step and be pushed back to
  // the floor again.
  EXPECT_EQ(lying.y, 0.0f) << "lying on the floor, the ball feels no gravity";
  // The path: the fall, then the bounces, each 0.65 of the speed before.
  EXPECT_GT(ball.distance, 0.9f);
  // The fall is 0.65625 long and each bounce reaches 0.65 * 0.65 = 0.4225 of the height before,
  // which makes about 1.62 for ideal bounces. Straight lines between samples cut off the turning
  // points, so a range is checked.
  EXPECT_LT(ball.distance, 2.5f);
}

TEST(BaballeBall, TheDistanceIsThePathThroughTheSamplesEveryTenthOfASecond) {
  CBall ball(nullptr);
  ball.vx = 0.0f;
  ball.x = 0.5f;
  ball.y = 0.5f;
  ball.sampleX = 0.2f;
  ball.sampleY = 0.1f;
  // 0.35 holds three whole tenths. All three are taken off the timer, leaving 0.05, but the way
  // since the last sample is added once.
  ball.sampleTimer = 0.35f;
  ball.SampleDistance();
  EXPECT_FLOAT_EQ(ball.distance, 0.5f);  // (0.3, 0.4)
  EXPECT_NEAR(ball.sampleTimer, 0.05f, 1e-6f);
  EXPECT_EQ(ball.sampleX, 0.5f);
  // Updates of 0.05 s: the second one passes 0.1 s and samples.
  CBall timed(nullptr);
  timed.Update(0.05f, false);
  EXPECT_EQ(timed.distance, 0.0f);
  // Slightly more than 0.05, so that the two updates together go past 0.1 in spite of float
  // rounding.
  timed.Update(0.0500001f, false);
  EXPECT_GT(timed.distance, 0.0f);
  EXPECT_EQ(timed.sampleY, timed.y);
}

TEST(BaballeBall, ThePanelBallRollsButNeverMoves) {
  CBall ball(nullptr);
  ball.vx = 1.0f;
  ball.vy = 0.5f;
  // The true marks a ball on the panel. Its velocity just turns it: rollX takes 0.2 * vy = 0.1 and
  // rollY takes 0.2 * vx = 0.2, the same for any frame time.
  ball.Update(0.5f, true);
  EXPECT_EQ(ball.x, 0.5f);
  EXPECT_EQ(ball.y, 0.25f);
  // The age stands still too, so the time without pushes has not begun to run out on the panel.
  EXPECT_EQ(ball.age, 0.0f);
  EXPECT_FLOAT_EQ(ball.rollX.Value(), 0.1f) << "0.2 x vy once per update, not scaled by dt";
  EXPECT_FLOAT_EQ(ball.rollY.Value(), 0.2f);
}

class BaballeRigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::SetMaskFileReader(&BallMaskReader);
    for (int i = 0; i < 3; ++i) CBaballeGame::FirstTimeFlags()[i] = 0;
  }
  // The reader is a global pointer, so it is taken out again for the tests that follow.
  void TearDown() override { RZ::SetMaskFileReader(nullptr); }

  // Flickers the boxes over a few frames until the view reports motion.
  void Moving(const std::vector<GridBox>& boxes) {
    // Three frames with an update of the view after each one; the assertion below makes sure that
    // motion is reported before a test relies on it.
    for (int i = 0; i < 3; ++i) {
      rig_.Frame(boxes);
      rig_.view()->Update(kDt);
    }
    ASSERT_TRUE(rig_.view()->IsMotionValid());
  }

  // Runs the update without a draw, which is enough for the ball, the items, the clock and the
  // score to advance.
  void Frame(CBaballeGame& game, const std::vector<GridBox>& moving) {
    rig_.Frame(moving);
    game.Update(kDt);
  }
  void StartPlay(CBaballeGame& game, int32_t level) {
    // The level is set before PLAY is charged, so that the start sees it.
    game.GetKeyPanel()->LevelKey().counterValue = level;
    game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
    Frame(game, {});
    ASSERT_EQ(game.GetState(), CMiniGame::STATE_COUNTDOWN);
    // At most 200 frames, so a countdown that never ends fails the assertion below instead of
    // hanging.
    for (int i = 0; i < 200 && game.GetState() == CMiniGame::STATE_COUNTDOWN; ++i) Frame(game, {});
    ASSERT_EQ(game.GetState(), CMiniGame::STATE_PLAY);
  }
  std::vector<CScorePlace> Places(const char* level = "Basic") const {
    const std::string bytes = rig_.ScoresBytes("Baballe", level);
    CScorePlaces places;
    // A file that cannot be read as a score file fails the test here. Tests of cancelled games
    // therefore ask HasScores and do not come through this helper.
    EXPECT_TRUE(ParseScoreFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), places));
    return std::vector<CScorePlace>(places.begin(), places.end());
  }

  GameRig rig_;
};

TEST_F(BaballeRigTest, MotionAgainstTheBallPushesItAwayFromTheMovingCell) {
  // Re-read the masks with this test's reader (the rig set its own).
  RZ::SetMaskFileReader(&BallMaskReader);
  CBall ball(rig_.view());
  ball.x = 0.5f;
  ball.y = 0.5f;
  ball.age = 0.3f;
  // Well past the 0.1 s that must lie between two kicks, so this push counts as one.
  ball.kickTimer = 1.0f;
  const int32_t c = BallColumn(ball.x), r = BallRow(ball.y);
  ASSERT_EQ(c, 18);
  ASSERT_EQ(r, 13);
  // One moving cell on the ball's left edge, third row of its disc.
  Moving({{c, r + 2, c, r + 2}});
  // From that cell towards the push disc's centre (c - 1 + 4.5, r - 1 + 4.5): (3.5, 1.5).
  const float len = std::sqrt(3.5f * 3.5f + 1.5f * 1.5f);
  const CVector2 push = ball.GetPush();
  // The length is the root of 14.5, about 3.81, so the push is a unit vector of roughly (0.919,
  // 0.394).
  EXPECT_NEAR(push.x, 3.5f / len, 1e-5f);
  EXPECT_NEAR(push.y, 1.5f / len, 1e-5f);
  EXPECT_EQ(ball.kicked, 1);
  // A counted kick sets the timer to 0, which holds back the next one.
  EXPECT_EQ(ball.kickTimer, 0.0f);

  // At rest the turn keeps the speed 0; the force is 3 x push plus gravity.
  const CVector2 force = ball.ComputeForce();
  // Three times the push is about 2.757 across. Downwards it is 1.182 plus the gravity of 0.2.
  EXPECT_NEAR(force.x, 3.0f * 3.5f / len, 1e-5f);
  EXPECT_NEAR(force.y, 3.0f * 1.5f / len + 0.2f, 1e-5f);
  EXPECT_EQ(ball.vx, 0.0f);

  // Moving left at speed 1: the velocity turns halfway towards the push and keeps its speed.
  ball.vx = -1.0f;
  ball.vy = 0.0f;
  ball.ComputeForce();
  // The mean of the old direction (-1, 0) and the push is about (-0.040, 0.197). Brought back to
  // speed 1 it becomes (-0.201, 0.980), so one hit turns the ball but does not speed it up; the
  // force does that.
  const float hx = (3.5f / len - 1.0f) * 0.5f, hy = (1.5f / len) * 0.5f;
  const float hl = std::sqrt(hx * hx + hy * hy);
  EXPECT_NEAR(ball.vx, hx / hl, 1e-5f);
  EXPECT_NEAR(ball.vy, hy / hl, 1e-5f);
  EXPECT_EQ(ball.kicked, 1) << "the kick timer was reset: no second kick within 0.1 s";

  // Motion outside the ball's disc (its corner cell) does not push.
  Moving({{c, r, c, r}});
  ball.vx = ball.vy = 0.0f;
  // This cell belongs to the larger push disc, where row 1, column 1 is set, but not to the ball's
  // own disc. The ball's disc decides whether there is contact; the push disc just gives the
  // direction.
  const CVector2 none = ball.GetPush();
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_EQ(none.y, 0.0f);
}

TEST_F(BaballeRigTest, NoPushDuringTheFirstThreeTenthsOfASecond) {
  RZ::SetMaskFileReader(&BallMaskReader);
  CBall ball(rig_.view());
  ball.y = 0.5f;
  const int32_t c = BallColumn(ball.x), r = BallRow(ball.y);
  // Covers the whole 6 x 6 square, so the age alone decides whether there is a push.
  Moving({{c, r, c + 5, r + 5}});
  ball.age = 0.29f;
  EXPECT_EQ(ball.GetPush().x, 0.0f);
  EXPECT_EQ(ball.GetPush().y, 0.0f);
  EXPECT_EQ(ball.kicked, 0);
  // The limit itself counts: 0.29 is too early, 0.3 is enough. In the same way a kick timer of
  // exactly 0.1 allows a kick.
  ball.age = 0.3f;
  ball.kickTimer = 0.1f;
  const CVector2 push = ball.GetPush();
  EXPECT_NE(push.x * push.x + push.y * push.y, 0.0f);
  EXPECT_EQ(ball.kicked, 1);
}

// Mask files of the wrong length: 35 and 82 bytes.
bool ShortMaskReader(const std::string& path, std::vector<uint8_t>& bytes) {
  if (path.find("sphere_6.raw") != std::string::npos) {
    // The right length would be 36, and 81 for the other mask. The bytes are all 1, so these masks
    // would push the ball if the length were not checked.
    bytes.assign(35, 1);
    return true;
  }
  if (path.find("sphere_9.raw") != std::string::npos) {
    bytes.assign(82, 1);
    return true;
  }
  return false;
}

TEST_F(BaballeRigTest, MaskFilesOfTheWrongLengthLeaveTheBallUnpushed) {
  // The cast gives the null pointer the same type as the function, which the braced list needs.
  for (const RZ::MaskFileReader reader : {&ShortMaskReader, static_cast<RZ::MaskFileReader>(nullptr)}) {
    // Null: no reader and no data folder, so the files are missing.
    RZ::SetMaskFileReader(reader);
    // Built after the reader is set, so that the ball's masks come from it.
    CBall ball(rig_.view());
    ball.y = 0.5f;
    ball.age = 1.0f;
    // Age and kick timer are both past their limits, so a missing push can be put down to the
    // masks.
    ball.kickTimer = 1.0f;
    const int32_t c = BallColumn(ball.x), r = BallRow(ball.y);
    Moving({{c - 1, r - 1, c + 6, r + 6}});
    const CVector2 push = ball.GetPush();
    EXPECT_EQ(push.x, 0.0f);
    EXPECT_EQ(push.y, 0.0f);
    EXPECT_EQ(ball.kicked, 0);
  }
}

TEST(BaballeScore, IsThePointsPlusFiveTimesTheDistanceTruncated) {
  struct Row {
    int32_t points;
    float distance;
    int32_t score;
  };
  // Just the distance part is cut to a whole number: -30 with 0.1 gives -30 + 0, where cutting the
  // sum -29.5 would give -29. Likewise 50 + 5 * 12.345 is 50 + 61 = 111. An infinite distance
  // gives 0, as it has no whole number to convert to.
  for (const Row row : {Row{20, 3.7f, 38}, Row{0, 0.0f, 0}, Row{0, 0.19f, 0}, Row{-30, 0.1f, -30}, Row{-30, 1.0f, -25},
                        Row{50, 12.345f, 111}, Row{0, std::numeric_limits<float>::infinity(), 0}}) {
    EXPECT_EQ(CBaballeGame::ScoreOf(row.points, row.distance), row.score) << row.points << " " << row.distance;
  }
}

TEST(BaballeItem, IsHitOnlyWhenReadyAndInsideItsBox) {
  struct Row {
    int32_t state;
    float bx, by;
    bool hit;
  };
  const Row rows[] = {
      {CBonusItem::STATE_READY, 0.6f, 0.6f, true},     // 0.1 < 0.107 and 0.1 < 0.14
      {CBonusItem::STATE_READY, 0.5f, 0.65f, false},   // 0.15 down
      {CBonusItem::STATE_READY, 0.39f, 0.5f, false},   // 0.11 across
      {CBonusItem::STATE_READY, 0.45f, 0.37f, true},   // 0.13 up
      {CBonusItem::STATE_GROWING, 0.5f, 0.5f, false},  // growing does not count
      {CBonusItem::STATE_HIDDEN, 0.5f, 0.5f, false},  {CBonusItem::STATE_HIT, 0.5f, 0.5f, false},
  };
  for (const Row& row : rows) {
    CBonusItem item(CBonusItem::TYPE_HEART);
    item.state = row.state;
    item.x = item.y = 0.5f;
    // One second left on the timer keeps the state from running out during the 0.01 s update, so a
    // change of state can come from a hit alone.
    item.timer = 1.0f;
    item.age = 0.2f;
    item.Update(0.01f, row.bx, row.by);
    EXPECT_EQ(item.hit != 0, row.hit) << row.state << " " << row.bx << " " << row.by;
    if (row.hit) {
      EXPECT_EQ(item.state, CBonusItem::STATE_HIT);
      // The timer starts again at the half second in which a hit item shrinks.
      EXPECT_EQ(item.timer, 0.5f);
    }
  }
}

TEST(BaballeItem, HidesGrowsWaitsShrinksAndHidesAgainElsewhere) {
  // A fixed seed gives the item the same random place in each run; the checks below still accept
  // the whole allowed range.
  SeedRandom(3);
  CBonusItem item(CBonusItem::TYPE_SKULL);
  EXPECT_EQ(item.state, CBonusItem::STATE_HIDDEN);
  EXPECT_EQ(item.Scale(), 0.0f);
  const float far = 5.0f;  // a ball nowhere near
  float t = 0.0f;
  while (item.state == CBonusItem::STATE_HIDDEN && t < 10.0f) {
    item.Update(0.05f, far, far);
    t += 0.05f;
  }
  // 30 steps of 0.05 bring the timer to about 0 and the 31st takes it below.
  EXPECT_NEAR(t, 1.55f, 1e-3f) << "hidden 1.5 s (the timer must fall below 0)";
  EXPECT_GE(item.y, 0.17f);
  EXPECT_LT(item.y, 0.9f);
  EXPECT_GE(item.x, 0.1f);
  EXPECT_LT(item.x, 0.9f);
  // Growing lasts one second, so half of it gives the scale 0.5.
  item.Update(0.5f, far, far);
  EXPECT_EQ(item.state, CBonusItem::STATE_GROWING);
  EXPECT_NEAR(item.Scale(), 0.5f, 1e-5f);
  item.Update(0.5f, far, far);
  EXPECT_EQ(item.state, CBonusItem::STATE_READY);
  EXPECT_EQ(item.Scale(), 1.0f);
  // The ball is put right on the item, which is now ready and can be hit.
  item.Update(0.01f, item.x, item.y);
  EXPECT_EQ(item.hit, 1);
  EXPECT_EQ(item.state, CBonusItem::STATE_HIT);
  item.Update(0.25f, far, far);
  EXPECT_NEAR(item.Scale(), 0.5f, 1e-5f) << "shrinking over 0.5 s";
  item.Update(0.3f, far, far);
  EXPECT_EQ(item.state, CBonusItem::STATE_HIDDEN);
  // The hit ended 0.05 s before the end of this update, but the new 1.5 s lose the whole 0.3 s of
  // it.
  EXPECT_FLOAT_EQ(item.timer, 1.2f) << "back to 1.5 s, and the hidden step of the same update runs at once";
}

TEST_F(BaballeRigTest, EachLevelUpdatesOnlyItsItems) {
  struct Row {
    int32_t level;
    bool heart, skull;
  };
  for (const Row row : {Row{0, false, false}, Row{1, true, false}, Row{2, true, true}}) {
    // A new game for each level, so that an age above 0 can come from this level's updates alone.
    CBaballeGame game(rig_.view());
    StartPlay(game, row.level);
    Frame(game, {});
    // An item ages when it is updated, so an age of 0 shows that the level leaves it out. Level 0
    // has neither item, level 1 the heart, level 2 both.
    EXPECT_EQ(game.GetHeart().age > 0.0f, row.heart) << row.level;
    EXPECT_EQ(game.GetSkull().age > 0.0f, row.skull) << row.level;
  }
}

TEST_F(BaballeRigTest, AHeartHitGivesFiftyAndASkullHitTakesThirty) {
  CBaballeGame game(rig_.view());
  StartPlay(game, 2);
  CBall& ball = game.GetBall();
  for (CBonusItem* item : {&game.GetHeart(), &game.GetSkull()}) {
    item->state = CBonusItem::STATE_READY;
    item->x = ball.x;
    // The ball moves in the same frame, but the small offset stays far inside the hit box of 0.107
    // by 0.14.
    item->y = ball.y + 0.02f;
  }
  Frame(game, {});
  // Both hits land in one frame: 50 - 30 = 20.
  EXPECT_EQ(game.GetPoints(), 20);
  EXPECT_EQ(game.GetHeart().hit, 0) << "the game clears the hit flags";
  EXPECT_EQ(game.GetHeart().state, CBonusItem::STATE_HIT);
  EXPECT_EQ(game.GetScore(), 20 + static_cast<int32_t>(5.0f * ball.distance));
  // The skull alone: the points may go below zero.
  game.GetSkull().state = CBonusItem::STATE_READY;
  game.GetSkull().x = ball.x;
  game.GetSkull().y = ball.y;
  Frame(game, {});
  game.GetSkull().state = CBonusItem::STATE_READY;
  Frame(game, {});
  // Two more skull hits, one in each frame: 20 - 30 - 30 = -40. The state has to be set to ready
  // before each, because a hit item cannot be hit again.
  EXPECT_EQ(game.GetPoints(), -40);
}

TEST_F(BaballeRigTest, EscapeInEveryState) {
  struct Row {
    int32_t state;
    bool finished;
    int32_t stateAfter;
  };
  for (const Row row : {Row{CMiniGame::STATE_PANEL, true, CMiniGame::STATE_PANEL},
                        Row{CMiniGame::STATE_COUNTDOWN, false, CMiniGame::STATE_RESULT},
                        Row{CMiniGame::STATE_PLAY, false, CMiniGame::STATE_RESULT}}) {
    CBaballeGame game(rig_.view());
    // One frame on the panel first, so that each case starts from a game that has already run.
    Frame(game, {});
    if (row.state != CMiniGame::STATE_PANEL) {
      game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
      Frame(game, {});
      ASSERT_EQ(game.GetState(), CMiniGame::STATE_COUNTDOWN);
    }
    if (row.state == CMiniGame::STATE_PLAY) {
      for (int i = 0; i < 200 && game.GetState() != CMiniGame::STATE_PLAY; ++i) Frame(game, {});
    }
    ASSERT_EQ(game.GetState(), row.state);
    GameRig::PressEscape();
    Frame(game, {});
    // Released after one frame, so that the second Escape below is a new press.
    GameRig::ReleaseKeys();
    EXPECT_EQ(game.IsFinished(), row.finished) << row.state;
    EXPECT_EQ(game.GetState(), row.stateAfter) << row.state;
    if (!row.finished) {
      EXPECT_FALSE(game.GetWall()->GetMessage().IsEmpty()) << "the cancel message";
      // No place on the wall is marked as new after a cancel.
      EXPECT_EQ(game.GetWall()->GetNewPlace(), -1);
      // A second Escape finishes the game.
      GameRig::PressEscape();
      Frame(game, {});
      GameRig::ReleaseKeys();
      EXPECT_TRUE(game.IsFinished()) << row.state;
    }
  }
  // Checked once for all three rows, which share the rig and its documents folder.
  EXPECT_FALSE(rig_.HasScores("Baballe")) << "a cancelled game scores nothing";
}

TEST_F(BaballeRigTest, AScriptedKickDrivesTheBallRightAndTheScoreLandsOnTheWall) {
  CBaballeGame game(rig_.view());
  StartPlay(game, 0);
  CBall& ball = game.GetBall();
  // 0.3 s untouched (the ball only falls), then 0.5 s of motion on the two left columns of the
  // ball's disc, following the ball.
  while (game.GetPlayClock() < 0.3f) Frame(game, {});
  const float x0 = ball.x;
  EXPECT_EQ(ball.vx, 0.0f);
  float firstVx = 0.0f;
  float rightmost = x0;
  while (game.GetPlayClock() < 0.8f) {
    // The cells are worked out again in each frame, because the ball falls and rolls away from a
    // fixed box.
    const int32_t c = BallColumn(ball.x), r = BallRow(ball.y);
    Frame(game, {{c, r, c + 1, r + 5}});
    // Keeps the first speed that is not zero. A later bounce off the right wall can turn it round,
    // so the final value would say nothing about the push; the largest x is kept for the same
    // reason.
    if (firstVx == 0.0f) firstVx = ball.vx;
    rightmost = std::max(rightmost, ball.x);
  }
  EXPECT_GT(firstVx, 0.0f) << "pushed away from the hand on its left";
  EXPECT_GT(rightmost, x0 + 0.05f);
  EXPECT_GT(ball.distance, 0.0f);
  while (game.GetState() == CMiniGame::STATE_PLAY) Frame(game, {});
  EXPECT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
  const int32_t score = game.GetScore();
  // Level 0 has no items, so the points stay 0 and the distance makes the whole score.
  EXPECT_EQ(score, static_cast<int32_t>(5.0f * ball.distance));
  EXPECT_GT(score, 5);
  const std::vector<CScorePlace> places = Places();
  ASSERT_EQ(places.size(), 3u);
  EXPECT_TRUE(places[0].IsUsed());
  EXPECT_EQ(places[0].score, score);
  EXPECT_FALSE(places[1].IsUsed());
}

TEST_F(BaballeRigTest, AStillPlayerScoresOnlyTheFallAndHigherScoresComeFirst) {
  // A stored 3 and a stored 1000: the still player's fall ranks between them.
  CScorePlaces stored;
  // The places are stored best first, and a place counts just when its used flag is set.
  stored[0].score = 1000;
  stored[0].flags = kScorePlaceUsed;
  stored[1].score = 3;
  stored[1].flags = kScorePlaceUsed;
  const std::vector<uint8_t> bytes = WriteScoreFile(stored);
  // Written before the game is built, so that the stored scores are there when the wall is read.
  rig_.documents.WriteFile(rig_.ScoresPath("Baballe"), std::string(bytes.begin(), bytes.end()));

  CBaballeGame game(rig_.view());
  StartPlay(game, 0);
  while (game.GetState() == CMiniGame::STATE_PLAY) Frame(game, {});
  // A game lasts 60 s. The clock ends with a whole frame, so it may be off by up to one frame.
  EXPECT_NEAR(game.GetPlayClock(), 60.0f, kDt + 1e-3f);
  EXPECT_EQ(game.GetBall().y, 0.90625f) << "at rest on the floor";
  EXPECT_EQ(game.GetBall().x, 0.5f);
  const int32_t score = game.GetScore();
  EXPECT_EQ(score, static_cast<int32_t>(5.0f * game.GetBall().distance));
  // These two bounds make sure that the score really falls between the stored ones before the
  // order is checked.
  EXPECT_GT(score, 3);
  EXPECT_LT(score, 1000);
  const std::vector<CScorePlace> places = Places();
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].score, 1000);
  EXPECT_EQ(places[1].score, score);
  EXPECT_EQ(places[2].score, 3);
  // Places count from 0, so 1 is the second. The 1000 stays first and the 3 moves down to the
  // third.
  EXPECT_EQ(game.GetWall()->GetNewPlace(), 1);
}

TEST_F(BaballeRigTest, ChangingTheLevelRebuildsTheWallForThatLevel) {
  CBaballeGame game(rig_.view());
  Frame(game, {});
  ASSERT_NE(game.GetWall(), nullptr);
  // The folder is copied into a string of its own, and the wall is fetched again after the level
  // change, because the rebuild may replace the object behind the old pointer.
  const std::u16string basic(game.GetWall()->GetFolder().View());
  EXPECT_NE(basic.find(u"Basic"), std::u16string::npos);
  game.GetKeyPanel()->LevelKey().counterValue = 1;
  // One frame is enough for the game to notice the new level and build the other wall.
  Frame(game, {});
  ASSERT_NE(game.GetWall(), nullptr);
  const std::u16string medium(game.GetWall()->GetFolder().View());
  EXPECT_NE(medium.find(u"Medium"), std::u16string::npos);
  EXPECT_NE(medium.find(u"Baballe"), std::u16string::npos);
}

}  // namespace
