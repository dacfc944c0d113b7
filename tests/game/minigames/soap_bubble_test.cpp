// SoapBubble by its rules: the gift's worth by how long it stood, the bubble's three touches a
// second apart, the bounces off the four edges, objects replaced during a pass, the demonstration
// gift's places, Escape in every state, and a whole game whose score lands in "Scores.bin".
#include "game/minigames/soap_bubble/soap_bubble_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "capture/keys_panel.h"
#include "game/shell/countdown.h"
#include "game/shell/wall_of_fame.h"
#include "tests/game/minigames/game_rig.h"

namespace {

using qimtest::GameRig;
using qimtest::GridBox;

// Step of most frames here. Frame counts in the tests follow from it: 40 frames are 2/3 s, 60 are
// one second. A few loops pass a longer step to get through a game sooner.
constexpr float kDt = 1.0f / 60.0f;

// "sphere_9.raw": a 9 x 9 disc (the square without its corner triangles); the 5 x 5 disc as the
// rig has it.
bool SoapMaskReader(const std::string& path, std::vector<uint8_t>& bytes) {
  if (path.find("sphere_9.raw") != std::string::npos) {
    bytes.assign(81, 0);
    // The limit of 20 keeps offsets such as (4, 2) and (3, 3) and drops (4, 4) and (4, 3), so each
    // corner loses three cells and 69 of the 81 stay set.
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 9; ++c) bytes[static_cast<size_t>(r * 9 + c)] = (r - 4) * (r - 4) + (c - 4) * (c - 4) <= 20;
    return true;
  }
  return qimtest::DiscMaskReader(path, bytes);
}

// The grid cells under an object's mask, clipped to the grid.
GridBox CellsOf(const CSoapBubble& o) {
  // The centre less the radius is the mask's top left corner, scaled to a grid of 42 columns and
  // 32 rows. With y 0.35 and ry 0.1333 that is 6.93, cut to row 6, so the box covers rows 6 to 14.
  const int32_t c = static_cast<int32_t>((o.x - o.rx) * 42.0f);
  const int32_t r = static_cast<int32_t>((o.y - o.ry) * 32.0f);
  // Both ends of the box belong to it, so adding 8 spans the nine cells of the mask, and 41 and 31
  // are the last column and row.
  return GridBox{std::max(c, 0), std::max(r, 0), std::min(c + 8, 41), std::min(r + 8, 31)};
}

class SoapBubbleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rig is a member and so is built before SetUp runs. Setting the reader here makes the 9 x
    // 9 mask hold for each game the test creates afterwards.
    RZ::SetMaskFileReader(&SoapMaskReader);
    for (int i = 0; i < 3; ++i) CSoapBubbleGame::FirstTimeFlags()[i] = 0;
  }

  // The pointer is borrowed from the game's list. Once a piece has vanished the game replaces it,
  // so a test must call this again rather than keep using the old pointer.
  CSoapBubble* First(CSoapBubbleGame& game, int32_t kind) {
    for (const auto& o : game.GetObjects())
      if (o->kind == kind) return o.get();
    return nullptr;
  }
  void Step(CSoapBubbleGame& game, const std::vector<GridBox>& moving = {}, float dt = kDt) {
    // The camera frame goes in first, so that the update that follows works on this step's motion
    // and not on that of the step before.
    rig.Frame(moving);
    game.Update(dt);
  }
  // PLAY pressed, then the 3 s countdown without motion.
  void StartPlay(CSoapBubbleGame& game) {
    // A full charge stands for a player who has held the key long enough, so a single step leaves
    // the panel.
    game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
    Step(game);
    ASSERT_EQ(game.GetState(), CMiniGame::STATE_COUNTDOWN);
    // The countdown takes about 180 steps. The limit of 400 makes a countdown that never ends fail
    // the assertion below instead of hanging the test.
    for (int i = 0; i < 400 && game.GetState() == CMiniGame::STATE_COUNTDOWN; ++i) Step(game);
    // A failed ASSERT only leaves this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_EQ(game.GetState(), CMiniGame::STATE_PLAY);
  }
  // A bubble kept still at a place of the test's choosing.
  static void Park(CSoapBubble* o, float x, float y) {
    // Only place and speed change. Phase, touch count and timers go on as they were, so a parked
    // bubble still appears and can still be touched.
    o->x = x;
    o->y = y;
    o->vx = o->vy = 0.0f;
  }

  GameRig rig;
};

TEST(SoapBubbleRules, GiftIsWorthLessTheLongerItStood) {
  struct Row {
    float seconds;
    int32_t value;
  };
  // The rows fit 100 + 300 / (1 + s)^2 cut to a whole number: at 1 s that is 100 + 300 / 4 = 175,
  // at 3 s 100 + 18.75, cut to 118. The worth falls fast at first and levels out at 100.
  for (const Row row : {Row{0.0f, 400}, Row{1.0f / 60.0f, 390}, Row{1.0f, 175}, Row{3.0f, 118}, Row{30.0f, 100}}) {
    EXPECT_EQ(CSoapBubble::GiftValue(row.seconds), row.value) << row.seconds;
  }
}

TEST(SoapBubbleRules, BubblesBounceOffAllFourEdgesTheTopOneBelowTheScoreStrip) {
  struct Row {
    float x, y, vx, vy;
    float expectX, expectY, expectVx, expectVy;
    bool wobbleX, wobbleY;
  };
  const float r = kSoapRadius;
  // The edge rows start exactly on the limit and move outward, so one step must put the piece back
  // on the limit and turn its speed round. Free flight moves it by 0.35 / 60, about 0.0058.
  const Row rows[] = {
      {0.5f, 0.5f, 0.35f, 0.0f, 0.5f + 0.35f * kDt, 0.5f, 0.35f, 0.0f, false, false},  // free flight
      {1.0f - r, 0.5f, 0.35f, 0.0f, 1.0f - r, 0.5f, -0.35f, 0.0f, true, false},        // right edge
      {r, 0.5f, -0.35f, 0.0f, r, 0.5f, 0.35f, 0.0f, true, false},                      // left edge
  };
  for (const Row& row : rows) {
    CSoapBubble b(CSoapBubble::KIND_BUBBLE, nullptr);
    // A new piece starts in the appearing phase at a random place, so phase, place and speed are
    // all set by hand before the one step under test.
    b.phase = CSoapBubble::PHASE_NORMAL;
    b.x = row.x;
    b.y = row.y;
    b.vx = row.vx;
    b.vy = row.vy;
    b.Update(kDt, true, nullptr);
    EXPECT_FLOAT_EQ(b.x, row.expectX) << row.x;
    EXPECT_FLOAT_EQ(b.vx, row.expectVx) << row.x;
    // The wobble is read right after the step, when a bounce has just started it; a piece in free
    // flight must stay below the threshold.
    EXPECT_EQ(b.wobbleX.Value() > 0.29f, row.wobbleX) << row.x;
  }
  // Top and bottom, with the radius of the viewport's shape.
  CSoapBubble probe(CSoapBubble::KIND_BUBBLE, nullptr);
  const float ry = probe.ry;
  // Places are fractions of the view's width and height, so a piece that looks round in an 800 x
  // 600 view needs a vertical radius 4/3 of 0.1, about 0.133.
  EXPECT_FLOAT_EQ(ry, 0.1f * 800.0f / 600.0f);
  const Row vertical[] = {
      {0.5f, ry + kSoapTopEdge, 0.0f, -0.35f, 0.5f, ry + kSoapTopEdge, 0.0f, 0.35f, false, true},  // under the strip
      {0.5f, 1.0f - ry, 0.0f, 0.35f, 0.5f, 1.0f - ry, 0.0f, -0.35f, false, true},                  // bottom
      {0.5f, 0.3f, 0.0f, -0.35f, 0.5f, 0.3f - 0.35f * kDt, 0.0f, -0.35f, false, false},            // free
  };
  for (const Row& row : vertical) {
    CSoapBubble b(CSoapBubble::KIND_BUBBLE, nullptr);
    b.phase = CSoapBubble::PHASE_NORMAL;
    b.x = row.x;
    b.y = row.y;
    b.vx = row.vx;
    b.vy = row.vy;
    b.Update(kDt, true, nullptr);
    EXPECT_FLOAT_EQ(b.y, row.expectY) << row.y;
    EXPECT_FLOAT_EQ(b.vy, row.expectVy) << row.y;
    EXPECT_EQ(b.wobbleY.Value() > 0.29f, row.wobbleY) << row.y;
  }
}

TEST(SoapBubbleRules, NewPiecesStartInsideThePlayFieldAtTheirSpeed) {
  // A fixed seed makes the 200 random starts the same in each run, so a failure can be repeated.
  SeedRandom(3);
  for (int i = 0; i < 200; ++i) {
    // The parity of i serves as the kind. Even pieces are bubbles, with 2 s to appear and 0.294 s
    // to vanish; odd ones are gifts, with 2/3 s and 0.5 s.
    CSoapBubble b(i % 2, nullptr);
    EXPECT_GE(b.x, b.rx);
    EXPECT_LT(b.x, 1.0f - b.rx);
    EXPECT_GE(b.y, b.ry + kSoapTopEdge);
    EXPECT_LT(b.y, 1.0f - b.ry);
    // The direction is random but the length of the speed vector is fixed, so it is the length
    // that is compared and not the two parts.
    EXPECT_NEAR(std::sqrt(b.vx * b.vx + b.vy * b.vy), kSoapBubbleSpeed, 1e-5f);
    EXPECT_EQ(b.phase, CSoapBubble::PHASE_APPEAR);
    EXPECT_FLOAT_EQ(b.appearLeft, i % 2 == 0 ? 2.0f : 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(b.vanishLeft, i % 2 == 0 ? 0.5f / 1.7f : 0.5f);
  }
}

TEST(SoapBubbleRules, AGiftWaitsUnseenUntilThePlayAndABubbleAppearsAtOnce) {
  CSoapBubble gift(CSoapBubble::KIND_GIFT, nullptr);
  CSoapBubble bubble(CSoapBubble::KIND_BUBBLE, nullptr);
  // Sixty steps are one second with the play flag off. The bubble is then halfway through its 2 s,
  // hence an alpha near 127, while the gift has not begun.
  for (int i = 0; i < 60; ++i) {
    gift.Update(kDt, false, nullptr);
    bubble.Update(kDt, false, nullptr);
  }
  EXPECT_EQ(gift.phase, CSoapBubble::PHASE_APPEAR);
  EXPECT_EQ(gift.alpha, 0);
  EXPECT_NEAR(bubble.alpha, 127, 2);
  int frames = 0;
  while (gift.phase == CSoapBubble::PHASE_APPEAR && frames < 100) {
    gift.Update(kDt, true, nullptr);
    ++frames;
  }
  EXPECT_NEAR(frames, 40, 1) << "2/3 s";
  EXPECT_EQ(gift.phase, CSoapBubble::PHASE_NORMAL);
  EXPECT_EQ(gift.alpha, 255);
  // The step that ends the appearing adds nothing to the timer. The first normal step adds 1/60 s,
  // so a gift caught at its earliest is worth 390 and not 400.
  EXPECT_EQ(gift.giftTimer, 0.0f);
  gift.Update(kDt, true, nullptr);
  EXPECT_FLOAT_EQ(gift.giftTimer, kDt) << "the timer runs from the first normal frame";
}

TEST(SoapBubbleRules, VanishingGiftSwellsToTwiceThenShrinksAndABubbleShrinks) {
  CSoapBubble gift(CSoapBubble::KIND_GIFT, nullptr);
  gift.phase = CSoapBubble::PHASE_VANISH;
  float biggest = 0.0f;
  int frames = 0;
  while (gift.done == 0 && frames < 100) {
    gift.Update(kDt, true, nullptr);
    // The scale is sampled once a step and can miss the exact peak, which is why the check below
    // allows 0.11 around 2.
    biggest = std::max(biggest, gift.scale);
    ++frames;
  }
  EXPECT_NEAR(frames, 31, 1) << "0.5 s";
  EXPECT_NEAR(biggest, 2.0f, 0.11f);
  EXPECT_LT(gift.scale, 0.1f);
  CSoapBubble bubble(CSoapBubble::KIND_BUBBLE, nullptr);
  bubble.phase = CSoapBubble::PHASE_VANISH;
  frames = 0;
  while (bubble.done == 0 && frames < 100) {
    bubble.Update(kDt, true, nullptr);
    ++frames;
    EXPECT_LE(bubble.scale, 1.0f);
  }
  // 0.294 s is 17.6 steps, so the bubble is done in the 18th.
  EXPECT_EQ(frames, 18) << "0.294 s";
}

TEST(SoapBubbleRules, DemonstrationPlacesAndTheirExactChannelValues) {
  struct Row {
    uint32_t k;
    float x, y, channel;
  };
  for (const Row row :
       {Row{0, 0.68f, 0.25f, 0.0f}, Row{1, 0.8f, 0.5f, 0.3f}, Row{2, 0.32f, 0.25f, 0.6f}, Row{3, 0.2f, 0.5f, 1.0f}}) {
    // The two offsets are added to the place and leave the channel alone: place 0 with 0.05 and
    // -0.07 gives x 0.73 and y 0.18.
    const CSoapDemoPlace p = CSoapBubbleGame::DemoGiftPlace(row.k, 0.05f, -0.07f);
    EXPECT_FLOAT_EQ(p.x, row.x + 0.05f);
    EXPECT_FLOAT_EQ(p.y, row.y - 0.07f);
    EXPECT_EQ(p.channel, row.channel) << "exactly the float the film compares with";
  }
  SeedRandom(11);
  CSoapBubble gift(CSoapBubble::KIND_GIFT, nullptr);
  for (int i = 0; i < 100; ++i) {
    const float channel = CSoapBubbleGame::PickDemoGiftPlace(gift);
    // The returned channel value tells which of the places was picked. The gift must then lie
    // within 0.07 of that place on each axis, with a little room for rounding.
    const auto* place = std::find_if(std::begin(kSoapDemoPlaces), std::end(kSoapDemoPlaces),
                                     [&](const CSoapDemoPlace& p) { return p.channel == channel; });
    ASSERT_NE(place, std::end(kSoapDemoPlaces));
    EXPECT_LE(std::fabs(gift.x - place->x), 0.07f + 1e-6f);
    EXPECT_LE(std::fabs(gift.y - place->y), 0.07f + 1e-6f);
  }
}

TEST_F(SoapBubbleTest, LevelsPlayWithOneTwoOrThreeBubblesAndOneGift) {
  for (int32_t level = 0; level < 3; ++level) {
    CSoapBubbleGame game(rig.view());
    game.GetKeyPanel()->LevelKey().counterValue = level;
    // The level is read from the key's counter when the game is reset, so the counter has to be
    // set first.
    game.Reset();
    int gifts = 0, bubbles = 0;
    for (const auto& o : game.GetObjects()) (o->kind == CSoapBubble::KIND_GIFT ? gifts : bubbles)++;
    EXPECT_EQ(gifts, 1);
    EXPECT_EQ(bubbles, level + 1);
    EXPECT_EQ(game.GetObjects().front()->kind, CSoapBubble::KIND_GIFT);
  }
}

TEST_F(SoapBubbleTest, GiftCaughtOnItsFirstVisibleFrameIsWorth390AndAnotherTakesItsPlace) {
  CSoapBubbleGame game(rig.view());
  ASSERT_NO_FATAL_FAILURE(StartPlay(game));
  // The bubble is parked far from the gift, so the motion over the gift cannot touch it and change
  // the score.
  Park(First(game, CSoapBubble::KIND_BUBBLE), 0.85f, 0.8f);
  CSoapBubble* gift = First(game, CSoapBubble::KIND_GIFT);
  gift->x = 0.3f;
  gift->y = 0.35f;
  ASSERT_EQ(gift->phase, CSoapBubble::PHASE_APPEAR);
  // Motion over the gift from before it is fully visible: it counts from its first normal frame.
  int frames = 0;
  while (gift->phase != CSoapBubble::PHASE_VANISH && frames < 120) {
    // The box is worked out anew for each step, so it stays on the gift even if the gift moves.
    Step(game, {CellsOf(*gift)});
    ++frames;
  }
  ASSERT_EQ(gift->phase, CSoapBubble::PHASE_VANISH);
  EXPECT_EQ(gift->value, 390);
  ASSERT_EQ(game.GetPopups().size(), 1u);
  EXPECT_EQ(game.GetPopups()[0]->value, 390);
  EXPECT_EQ(game.GetScore(), 0) << "the gift scores when it has vanished";
  // Forty steps outlast the gift's 0.5 s of vanishing. By then its object has been replaced, so
  // the new gift is looked up again below.
  for (int i = 0; i < 40; ++i) Step(game);
  EXPECT_EQ(game.GetScore(), 390);
  EXPECT_EQ(game.GetObjects().size(), 2u);
  CSoapBubble* next = First(game, CSoapBubble::KIND_GIFT);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next->phase, CSoapBubble::PHASE_VANISH);
}

TEST_F(SoapBubbleTest, GiftCaughtAfterOneSecondIsWorth175) {
  CSoapBubbleGame game(rig.view());
  ASSERT_NO_FATAL_FAILURE(StartPlay(game));
  Park(First(game, CSoapBubble::KIND_BUBBLE), 0.85f, 0.8f);
  CSoapBubble* gift = First(game, CSoapBubble::KIND_GIFT);
  gift->x = 0.3f;
  gift->y = 0.35f;
  while (gift->phase == CSoapBubble::PHASE_APPEAR) Step(game);
  while (gift->giftTimer < 1.0f - kDt * 1.5f) Step(game);
  int frames = 0;
  // The wait above ends with the timer between 0.975 and 0.992 s, so the first step with motion
  // brings it to about 1 s. The range of 171 to 175 leaves room for a catch a frame or two later.
  while (gift->phase == CSoapBubble::PHASE_NORMAL && frames < 10) {
    Step(game, {CellsOf(*gift)});
    ++frames;
  }
  ASSERT_EQ(gift->phase, CSoapBubble::PHASE_VANISH);
  // The timer stands still once the gift is caught, so it still gives the worth that was fixed at
  // the catch.
  EXPECT_EQ(gift->value, CSoapBubble::GiftValue(gift->giftTimer));
  EXPECT_GE(gift->value, 171);
  EXPECT_LE(gift->value, 175);
}

TEST_F(SoapBubbleTest, BubbleTouchedForThreeSecondsCostsTwiceTwoHundredThenBurstsForAThousand) {
  CSoapBubbleGame game(rig.view());
  ASSERT_NO_FATAL_FAILURE(StartPlay(game));
  CSoapBubble* gift = First(game, CSoapBubble::KIND_GIFT);
  gift->x = 0.85f;
  gift->y = 0.8f;
  CSoapBubble* bubble = First(game, CSoapBubble::KIND_BUBBLE);
  Park(bubble, 0.3f, 0.4f);
  while (bubble->touchTimer <= 1.0f) Step(game);  // a new bubble cannot be touched yet
  std::vector<int32_t> scores;
  int32_t last = game.GetScore();
  // The first touch counts at once because the wait above let the timer pass 1 s. The other two
  // follow a second apart, so about 120 of the 200 steps are needed.
  for (int frame = 0; frame < 200 && bubble->phase != CSoapBubble::PHASE_VANISH; ++frame) {
    Step(game, {CellsOf(*bubble)});
    // Only changes of the score are kept, and the assignment inside the call moves the reference
    // value along with them.
    if (game.GetScore() != last) scores.push_back(last = game.GetScore());
  }
  ASSERT_EQ(bubble->phase, CSoapBubble::PHASE_VANISH);
  EXPECT_EQ(bubble->touches, 3);
  // The third touch is missing here because its 1000 is taken only when the bubble has gone, yet
  // its label is already among the popups.
  EXPECT_EQ(scores, (std::vector<int32_t>{-200, -400}));
  std::vector<int32_t> labels;
  for (const auto& p : game.GetPopups()) labels.push_back(p->value);
  EXPECT_EQ(labels, (std::vector<int32_t>{-200, -200, -1000}));
  const CSoapBubble* old = bubble;
  for (int i = 0; i < 30; ++i) Step(game);
  EXPECT_EQ(game.GetScore(), -1400) << "the burst costs 1000 once it has vanished";
  const CSoapBubble* fresh = First(game, CSoapBubble::KIND_BUBBLE);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(game.GetObjects().size(), 2u);
  // The old pointer is only compared and never read, since the bubble it pointed to has left the
  // list.
  for (const auto& o : game.GetObjects()) EXPECT_NE(o.get(), old);
  EXPECT_EQ(fresh->touches, 0);
}

TEST_F(SoapBubbleTest, ObjectsDoneInOnePassAreReplacedInOrderAndEveryOneIsSteppedOnce) {
  // Gift, b1, b2, b3 on level 2; the gift and b2 end in the same pass.
  CSoapBubbleGame game(rig.view());
  game.GetKeyPanel()->LevelKey().counterValue = 2;
  game.Reset();
  ASSERT_EQ(game.GetObjects().size(), 4u);
  std::vector<CSoapBubble*> before;
  for (const auto& o : game.GetObjects()) before.push_back(o.get());
  // With 0.001 s left, less than one step of 1/60 s, both pieces end in the next pass, while b1
  // and b3 carry on.
  before[0]->phase = before[2]->phase = CSoapBubble::PHASE_VANISH;
  before[0]->vanishLeft = before[2]->vanishLeft = 0.001f;
  before[0]->value = 250;
  for (CSoapBubble* o : {before[1], before[3]}) o->appearLeft = 1.0f;
  // The pass is run directly, without a camera frame or the game's own update, so the state stays
  // at the panel and only the objects move on.
  game.UpdateObjects(kDt);
  const auto& after = game.GetObjects();
  ASSERT_EQ(after.size(), 4u);
  // The list goes from gift, b1, b2, b3 to b1, b3, new gift, new bubble: survivors close up in
  // order and replacements join the end. A piece skipped or stepped twice would show in the times
  // below.
  EXPECT_EQ(after[0].get(), before[1]);
  EXPECT_EQ(after[1].get(), before[3]);
  EXPECT_EQ(after[2]->kind, CSoapBubble::KIND_GIFT);
  EXPECT_EQ(after[3]->kind, CSoapBubble::KIND_BUBBLE);
  EXPECT_FLOAT_EQ(after[0]->appearLeft, 1.0f - kDt);
  EXPECT_FLOAT_EQ(after[1]->appearLeft, 1.0f - kDt);
  // Appended in the pass, stepped in the pass: the bubble began appearing; the gift waits (panel).
  EXPECT_FLOAT_EQ(after[3]->appearLeft, 2.0f - kDt);
  EXPECT_FLOAT_EQ(after[2]->appearLeft, 2.0f / 3.0f);
  // The waiting gift's appear time does not move, so its spin, 3 x 1/60 = 0.05, is what shows that
  // it was stepped exactly once.
  EXPECT_FLOAT_EQ(after[2]->spin.Value(), 3.0f * kDt);
  // The vanished gift pays its 250 and the burst bubble costs 1000, which leaves -750.
  EXPECT_EQ(game.GetScore(), 250 - 1000);
  // The pass after changes nothing more.
  game.UpdateObjects(kDt);
  EXPECT_EQ(game.GetObjects().size(), 4u);
  EXPECT_EQ(game.GetScore(), -750);
}

TEST_F(SoapBubbleTest, EscapeInEveryState) {
  struct Row {
    int32_t state;
    bool twice;
    bool finished;
    int32_t stateAfter;
  };
  // From the panel or the result one Escape leaves the game. During the countdown or the play the
  // first one cancels into the result, and a second one leaves.
  const Row rows[] = {
      {CMiniGame::STATE_PANEL, false, true, CMiniGame::STATE_PANEL},
      {CMiniGame::STATE_COUNTDOWN, false, false, CMiniGame::STATE_RESULT},
      {CMiniGame::STATE_PLAY, false, false, CMiniGame::STATE_RESULT},
      {CMiniGame::STATE_PLAY, true, true, CMiniGame::STATE_RESULT},
      {CMiniGame::STATE_RESULT, false, true, CMiniGame::STATE_RESULT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    CSoapBubbleGame game(rig.view());
    if (row.state != CMiniGame::STATE_PANEL) {
      game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
      Step(game);
      // The comparison relies on the order of the states: the result also lies past the countdown,
      // so that row goes through this wait too.
      if (row.state >= CMiniGame::STATE_PLAY) {
        while (game.GetState() == CMiniGame::STATE_COUNTDOWN) Step(game);
      }
      if (row.state == CMiniGame::STATE_RESULT) {
        while (game.GetState() == CMiniGame::STATE_PLAY) Step(game, {}, 0.25f);
      }
    }
    ASSERT_EQ(game.GetState(), row.state);
    // The rig and its documents are shared by all rows, so the scores are compared with what was
    // there before the key press instead of being taken as absent.
    const bool hadScores = rig.HasScores("SoapBubble");
    const std::string bytesBefore = hadScores ? rig.ScoresBytes("SoapBubble") : std::string();
    GameRig::PressEscape();
    Step(game);
    // The key is released before a second press, so that the second press is a new one and not the
    // first still held.
    GameRig::ReleaseKeys();
    if (row.twice) {
      GameRig::PressEscape();
      Step(game);
      GameRig::ReleaseKeys();
    }
    EXPECT_EQ(game.IsFinished(), row.finished);
    EXPECT_EQ(game.GetState(), row.stateAfter);
    if (row.state == CMiniGame::STATE_COUNTDOWN || row.state == CMiniGame::STATE_PLAY) {
      EXPECT_EQ(game.GetElapsed(), game.GetGameTime()) << "a cancel ends the game at once";
      EXPECT_EQ(rig.HasScores("SoapBubble"), hadScores) << "a canceled game enters no score";
      if (hadScores) {
        EXPECT_EQ(rig.ScoresBytes("SoapBubble"), bytesBefore);
      }
    }
  }
}

TEST_F(SoapBubbleTest, AWholeGameScoresItsGiftsAndTouchesIntoScoresBinHigherFirst) {
  // A stored wall: the new score goes between its two places.
  CScorePlaces places;
  places[0].score = 50000;
  places[0].flags = kScorePlaceUsed;
  places[1].score = -3000;
  places[1].flags = kScorePlaceUsed;
  const std::vector<uint8_t> stored = WriteScoreFile(places);
  // The file has to be in place before the game is played, so that its entries are there when the
  // new score is ranked.
  rig.documents.WriteFile(rig.ScoresPath("SoapBubble"), std::string(stored.begin(), stored.end()));

  CSoapBubbleGame game(rig.view());
  ASSERT_NO_FATAL_FAILURE(StartPlay(game));
  CSoapBubble* bubble = First(game, CSoapBubble::KIND_BUBBLE);
  Park(bubble, 0.85f, 0.8f);
  int32_t expected = 0;
  int32_t gifts = 0;
  bool touchedBubble = false;
  const CSoapBubble* placed = nullptr;
  // 4200 steps of 1/30 s are 140 s, well past the 60 s of a game. The limit only stops a game that
  // would never end.
  for (int frame = 0; frame < 60 * 70 && game.GetState() == CMiniGame::STATE_PLAY; ++frame) {
    CSoapBubble* gift = First(game, CSoapBubble::KIND_GIFT);
    if (gift != placed) {  // each new gift is put where the player waits
      gift->x = 0.3f;
      gift->y = 0.35f;
      placed = gift;
    }
    std::vector<GridBox> moving;
    // After 20 s the motion moves from the gift to the bubble until one touch has counted, then
    // goes back to the gifts.
    if (game.GetElapsed() > 20.0f && !touchedBubble) {
      moving.push_back(CellsOf(*bubble));  // one touch of the bubble
    } else if (gift->phase != CSoapBubble::PHASE_VANISH) {
      moving.push_back(CellsOf(*gift));
    }
    const int32_t phaseBefore = gift->phase;
    const int32_t touchesBefore = bubble->touches;
    Step(game, moving, 1.0f / 30.0f);
    if (bubble->touches != touchesBefore) {
      touchedBubble = true;
      expected -= 200;
    }
    // A change from normal to vanishing within one step marks the catch. The worth is added here
    // at once, while the game adds it only when the gift has gone.
    if (phaseBefore == CSoapBubble::PHASE_NORMAL && gift->phase == CSoapBubble::PHASE_VANISH) {
      EXPECT_EQ(gift->value, CSoapBubble::GiftValue(gift->giftTimer));
      expected += gift->value;
      ++gifts;
    }
  }
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
  EXPECT_TRUE(touchedBubble);
  EXPECT_EQ(bubble->touches, 1);
  // A gift takes 2/3 s to appear, about a frame to be caught and 0.5 s to vanish, so 60 s hold
  // around 45 of them. The limit of 35 leaves a wide margin.
  EXPECT_GE(gifts, 35) << "a gift about every 1.3 s";
  // A gift still vanishing when the time is up has not scored.
  const CSoapBubble* last = First(game, CSoapBubble::KIND_GIFT);
  if (last->phase == CSoapBubble::PHASE_VANISH) expected -= last->value;
  EXPECT_EQ(game.GetScore(), expected);
  const std::string bytes = rig.ScoresBytes("SoapBubble");
  ASSERT_EQ(bytes.size(), kScoreFileBytes);
  EXPECT_EQ(GameRig::Int32At(bytes, 4), 50000);
  // Each place holds its score at byte 4 and its flags at byte 16396. The new score is in the
  // second place and has pushed -3000 down to the third, where it still counts as used.
  EXPECT_EQ(GameRig::Int32At(bytes, kScorePlaceBytes + 4), game.GetScore());
  EXPECT_EQ(GameRig::Int32At(bytes, 2 * kScorePlaceBytes + 4), -3000);
  EXPECT_EQ(GameRig::Int32At(bytes, 2 * kScorePlaceBytes + 16396) & 1, 1);
  // Places count from 0, so 1 is the second.
  EXPECT_EQ(game.GetWall()->GetNewPlace(), 1);
}

TEST_F(SoapBubbleTest, NoMotionScoresZeroAndTheCloudsDrift) {
  CSoapBubbleGame game(rig.view());
  const float cloudX = game.GetCloud(0).x;
  ASSERT_NO_FATAL_FAILURE(StartPlay(game));
  while (game.GetState() == CMiniGame::STATE_PLAY) Step(game, {}, 0.1f);
  EXPECT_EQ(game.GetScore(), 0);
  // The time stops at exactly 60 s, although steps of 0.1 s do not add up to that without
  // rounding.
  EXPECT_FLOAT_EQ(game.GetElapsed(), 60.0f);
  EXPECT_NE(game.GetCloud(0).x, cloudX);
  const std::string bytes = rig.ScoresBytes("SoapBubble");
  ASSERT_EQ(bytes.size(), kScoreFileBytes);
  EXPECT_EQ(GameRig::Int32At(bytes, 4), 0);
  // A score of 0 looks the same as an empty place, so the used bit is what tells them apart: set
  // for the first place, clear for the second.
  EXPECT_EQ(GameRig::Int32At(bytes, 16396) & 1, 1);
  EXPECT_EQ(GameRig::Int32At(bytes, kScorePlaceBytes + 16396) & 1, 0);
}

}  // namespace

namespace {

// "sphere_9.raw" one byte short: the masks stay empty.
bool ShortMaskReader(const std::string& path, std::vector<uint8_t>& bytes) {
  if (path.find("sphere_9.raw") != std::string::npos) {
    // The read itself succeeds and all 80 bytes are set, so if the mask were filled from them,
    // pieces would react to the motion and the test would fail.
    bytes.assign(80, 1);
    return true;
  }
  return qimtest::DiscMaskReader(path, bytes);
}

TEST(SoapBubbleMasks, AShortMaskFileLeavesEveryPieceUntouchable) {
  GameRig rig;
  RZ::SetMaskFileReader(&ShortMaskReader);
  CSoapBubbleGame game(rig.view());
  EXPECT_EQ(game.GetMask(CSoapBubble::KIND_GIFT)->width(), 9);
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  // 360 steps are 6 s: the 3 s countdown and about 3 s of play, longer than either kind takes to
  // appear, with motion over every piece throughout.
  for (int i = 0; i < 60 * 6; ++i) {
    std::vector<GridBox> moving;
    for (const auto& o : game.GetObjects()) moving.push_back(CellsOf(*o));
    rig.Frame(moving);
    game.Update(kDt);
  }
  // The checks below mean something only if the play was reached, since pieces are not caught
  // before it.
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_PLAY);
  EXPECT_EQ(game.GetScore(), 0);
  EXPECT_TRUE(game.GetPopups().empty());
  for (const auto& o : game.GetObjects()) EXPECT_NE(o->phase, CSoapBubble::PHASE_VANISH);
}

}  // namespace
