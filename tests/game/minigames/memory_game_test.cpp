// Memory by its rules: the card scan, answering by motion over one card, nothing answered over two
// cards, the timer, the end of the game with its score on the wall, and Escape.
#include "game/minigames/memory/memory_game.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// Plays a game of repeating a row of cards and checks which card answers, what an answer scores,
// how time runs and where the score ends up. The scan, fruit and level rules are tested by direct
// calls to CMemoryGame. The other tests start a game from its panel, wait until the row has been
// shown, then either feed flickering pictures through MemoryPlayer or just advance time on a view
// without a camera. Keyboard state and the first-time flags outlive a game, so SetUp clears them
// before each fixture test.
void PressEscape() {
  // Clearing and polling first gives a snapshot with no key down, so the second poll shows Escape
  // as a new press.
  ResetKeyboardState();
  PollInput();
  KeyboardMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  PollInput();
}
void ReleaseKeys() {
  KeyboardMessage(WM_KEYUP, VK_ESCAPE, 0);
  PollInput();
}

TEST(MemoryScan, BestAndSecondAsScannedAndTheDemotingReading) {
  // The game's scan does not move an earlier best to second: two moving cards in increasing
  // order leave second low, so the stronger one answers. Scanning with demotion would refuse it.
  struct Row {
    float motion[4];
    int bestCard;
    bool answers;         // best > 0.1 and second < 0.05, as the game scans
    bool answersDemoted;  // the same rule with the earlier best moved to second
  };
  const Row rows[] = {
      {{0.0f, 0.5f, 0.0f, 0.0f}, 1, true, true},    // one card
      {{0.5f, 0.6f, 0.0f, 0.0f}, 1, true, false},   // two cards, increasing: 0.5 is forgotten
      {{0.6f, 0.5f, 0.0f, 0.0f}, 0, false, false},  // two cards, decreasing: second = 0.5
      {{0.0f, 0.0f, 0.06f, 0.3f}, 3, true, false},  // a weaker card first, then the strong one
      {{0.2f, 0.04f, 0.0f, 0.0f}, 0, true, true},   // a little motion elsewhere is allowed
      {{0.1f, 0.0f, 0.0f, 0.0f}, 0, false, false},  // 0.1 is not above 0.1
      {{0.0f, 0.0f, 0.0f, 0.0f}, 0, false, false},  // no motion: the first card, not answered
  };
  // A card must beat the best strictly, otherwise it can only become second. With 0.5 then 0.6,
  // best becomes 0.6 and second stays 0; with 0.6 then 0.5, second becomes 0.5 and blocks the
  // answer. The thresholds are applied here and not by ScanCards, so this test does not notice
  // when the game's own limits change.
  for (const Row& row : rows) {
    const CMemoryScan scan = CMemoryGame::ScanCards(row.motion, 4);
    EXPECT_EQ(scan.bestCard, row.bestCard) << row.motion[0] << " " << row.motion[1];
    EXPECT_EQ(scan.best > 0.1f && scan.second < 0.05f, row.answers) << row.motion[0] << " " << row.motion[1];
    const CMemoryScan demoted = CMemoryGame::ScanCards(row.motion, 4, true);
    EXPECT_EQ(demoted.bestCard, row.bestCard);
    EXPECT_EQ(demoted.best > 0.1f && demoted.second < 0.05f, row.answersDemoted) << row.motion[1];
  }
}

TEST(MemoryDisplay, ChannelsChooseFruitsOnlyAtTheirExactValues) {
  EXPECT_EQ(CMemoryGame::DisplayFruit(0.0f), 0);
  EXPECT_EQ(CMemoryGame::DisplayFruit(0.3f), 1);
  EXPECT_EQ(CMemoryGame::DisplayFruit(0.6f), 2);
  EXPECT_EQ(CMemoryGame::DisplayFruit(1.0f), 3);
  // 0.31 is closest to 0.3 and still gives -1, no fruit, so values are not rounded to the nearest
  // choice.
  EXPECT_EQ(CMemoryGame::DisplayFruit(0.31f), -1);
  EXPECT_EQ(CMemoryGame::DisplayFruit(0.5f), -1);
  EXPECT_EQ(CMemoryGame::DisplayFruit(-1.0f), -1);
}

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_testing::ResetInput();
    ResetKeyboardState();
    for (int i = 0; i < 3; ++i) CMemoryGame::FirstTimeFlags()[i] = 0;
  }
  void TearDown() override { input_testing::ResetInput(); }
  std::vector<int32_t> ReadScores() const {
    const std::string bytes = documents_.ReadFile("Qim/Scores/Memory/Basic/Scores.bin");
    CScorePlaces places;
    EXPECT_TRUE(ParseScoreFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), places));
    std::vector<int32_t> out;
    // An unused place reads as 0, the same as a real score of 0, so expected lists are clearer
    // with other scores.
    for (const CScorePlace& p : places) out.push_back(p.IsUsed() ? p.score : 0);
    return out;
  }
  void WriteScores(const std::vector<int32_t>& scores) const {
    CScorePlaces places;
    for (size_t i = 0; i < scores.size(); ++i) {
      places[i].score = scores[i];
      places[i].flags = kScorePlaceUsed;
    }
    const std::vector<uint8_t> bytes = WriteScoreFile(places);
    documents_.WriteFile("Qim/Scores/Memory/Basic/Scores.bin", std::string(bytes.begin(), bytes.end()));
  }
  qimtest::TempDir documents_;
  // Must stay declared after documents_, because its initializer uses that path. Destruction runs
  // in reverse, so this guard goes while the folder still exists.
  qimtest::ScopedEnv env_{"QIM_DOCUMENTS_DIR", documents_.path().c_str()};
};

// A player in front of the camera: the cells of the chosen cards alternate between dark and light.
class MemoryPlayer {
 public:
  MemoryPlayer() : rig(640, 480) {
    rig.camera.FillGrey(0);
    rig.Step();
  }
  void Frame(CMemoryGame& game, std::vector<int> cards = {}, float dt = 1.0f / 30.0f) {
    rig.camera.FillGrey(0);
    // Odd frames light the cards and even ones are all black, so a touched card keeps changing
    // from frame to frame. A card lit on every frame would be a still picture.
    if ((++frame_ & 1) != 0) {
      for (int card : cards) {
        const int c = CMemoryGame::kCardPlaces[card][0], r = CMemoryGame::kCardPlaces[card][1];
        rig.camera.LightCells(c, r, c + 7, r + 7, 200);
      }
    }
    rig.now += 33;
    rig.camera.DeliverAt(rig.now);
    game.Update(dt);
  }
  // Motion over the cards for 3 frames, then 0.5 s of stillness.
  void Touch(CMemoryGame& game, std::vector<int> cards) {
    // Three frames hold at least one lit picture whichever parity frame_ starts with. The
    // stillness after them keeps one touch from turning into a second answer.
    for (int i = 0; i < 3; ++i) Frame(game, cards);
    for (int i = 0; i < 15; ++i) Frame(game);
  }
  void StartPlay(CMemoryGame& game) {
    game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
    Frame(game);
    // A failed ASSERT leaves only this function, which is why callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(game.GetState(), CMemoryGame::STATE_PLAY);
    while (game.GetPhase() == CMemoryGame::PHASE_SHOW) Frame(game);
  }
  qimtest::CaptureRig rig;

 private:
  int frame_ = 0;
};

TEST_F(MemoryTest, ScriptedPlayerRepeatsTheRowAndScores) {
  struct Case {
    int wrongAt;  // the answer given wrong (-1: none)
    int score;
  };
  // The scores fit 30 for a right answer and 10 off for a wrong one: 3 x 30 = 90, and 2 x 30 - 10
  // = 50.
  for (const Case c : {Case{-1, 90}, Case{1, 50}}) {
    MemoryPlayer player;
    CMemoryGame game(player.rig.view.get());
    ASSERT_NO_FATAL_FAILURE(player.StartPlay(game));
    EXPECT_EQ(game.GetRow().size(), 3u);
    for (const CMemorySlot& slot : game.GetRow()) EXPECT_TRUE(slot.hidden);
    for (int k = 0; k < 3; ++k) {
      const int fruit = game.GetRow()[static_cast<size_t>(k)].fruit;
      // Cards and fruits share their numbers, so adding 1 modulo 4 picks another existing card.
      player.Touch(game, {k == c.wrongAt ? (fruit + 1) % 4 : fruit});
      if (k < 2) {
        EXPECT_EQ(game.GetAnswerPosition(), k + 1) << "one answer per touch";
      }
    }
    EXPECT_EQ(game.GetScore(), c.score);
    EXPECT_EQ(game.GetRow()[1].correct != 0, c.wrongAt != 1);
  }
}

TEST_F(MemoryTest, MotionOverTwoCardsAnswersNothingUnlessTheWeakerComesFirst) {
  MemoryPlayer player;
  CMemoryGame game(player.rig.view.get());
  ASSERT_NO_FATAL_FAILURE(player.StartPlay(game));
  // Equal motion does not beat the best card, so the later card becomes second and blocks the
  // answer.
  player.Touch(game, {0, 3});  // equal motion over two cards: second = 1
  player.Touch(game, {1, 2});
  EXPECT_EQ(game.GetAnswerPosition(), 0);
  EXPECT_EQ(game.GetScore(), 0);
}

TEST_F(MemoryTest, GameEndsAtItsLengthAndTheScoreGoesOnTheWallHigherFirst) {
  WriteScores({500, -20});
  MemoryPlayer player;
  CMemoryGame game(player.rig.view.get());
  ASSERT_NO_FATAL_FAILURE(player.StartPlay(game));
  for (int i = 0; i < 5; ++i) {  // five wrong answers over the same card
    // A row has three slots, so after the third answer the loop below waits for the next row to
    // reach its answer phase before the position is read again. Five answers at -10 each give the
    // -50 expected later.
    const int fruit = game.GetRow()[static_cast<size_t>(game.GetAnswerPosition())].fruit;
    player.Touch(game, {(fruit + 1) % 4});
    while (game.GetPhase() != CMemoryGame::PHASE_ANSWER) player.Frame(game);
  }
  EXPECT_EQ(game.GetScore(), -50) << "the score can go below zero";
  // The timer ticks at intervals shrinking toward 0.1 s.
  float lastTick = game.GetNextTickTime();
  int frames = 0;
  while (game.GetState() == CMemoryGame::STATE_PLAY && frames < 30 * 60) {
    player.Frame(game);
    ++frames;
    if (game.GetNextTickTime() != lastTick) {
      EXPECT_LE(game.GetNextTickTime() - game.GetGameTime(), 0.5f + 1e-4f);
      lastTick = game.GetNextTickTime();
    }
  }
  ASSERT_EQ(game.GetState(), CMemoryGame::STATE_RESULT);
  EXPECT_GE(game.GetGameTime(), 20.0f);
  EXPECT_LT(game.GetGameTime(), 20.1f);
  // -50 is lower than both prepared scores, so it takes the third place, index 2.
  EXPECT_EQ(ReadScores(), (std::vector<int32_t>{500, -20, -50}));
  EXPECT_EQ(game.GetWall()->GetNewPlace(), 2);
}

TEST_F(MemoryTest, TimerPlaysAtTheStartOfAnsweringAndSpeedsUp) {
  RZ::CWebcamView view(nullptr, nullptr);
  CMemoryGame game(&view);
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  game.Update(0.01f);
  ASSERT_EQ(game.GetState(), CMemoryGame::STATE_PLAY);
  while (game.GetPhase() == CMemoryGame::PHASE_SHOW) game.Update(0.01f);
  // Showing the row uses up no game time; the clock starts with answering.
  EXPECT_EQ(game.GetGameTime(), 0.0f);
  game.Update(0.01f);  // first answering frame: a tick, the next one 0.5 s later
  EXPECT_NEAR(game.GetNextTickTime() - game.GetGameTime(), 0.5f, 0.001f);
  while (game.GetGameTime() < 19.0f) game.Update(0.01f);
  // This is the time left to the next tick, not the interval itself, so the tolerance allows for a
  // tick some 0.01 s steps ago.
  EXPECT_NEAR(game.GetNextTickTime() - game.GetGameTime(), 0.1f, 0.03f);
}

TEST_F(MemoryTest, EscapeInEveryState) {
  struct Row {
    int state;
    bool finished;
    int stateAfter;
  };
  for (const Row row : {Row{CMemoryGame::STATE_PANEL, true, CMemoryGame::STATE_PANEL},
                        Row{CMemoryGame::STATE_PLAY, false, CMemoryGame::STATE_RESULT},
                        Row{CMemoryGame::STATE_RESULT, true, CMemoryGame::STATE_RESULT}}) {
    input_testing::ResetInput();
    ResetKeyboardState();
    RZ::CWebcamView view(nullptr, nullptr);
    CMemoryGame game(&view);
    game.Update(0.01f);
    if (row.state != CMemoryGame::STATE_PANEL) {
      game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
      game.Update(0.01f);
      ASSERT_EQ(game.GetState(), CMemoryGame::STATE_PLAY);
    }
    if (row.state == CMemoryGame::STATE_RESULT) {
      // Reaches the result by canceling play, so no score file appears and the check after the
      // loop can cover all rows. The update after the release lets the game see the key up before
      // the next press.
      PressEscape();
      game.Update(0.01f);
      ReleaseKeys();
      game.Update(0.01f);
      ASSERT_EQ(game.GetState(), CMemoryGame::STATE_RESULT);
      ASSERT_FALSE(game.IsFinished());
    }
    PressEscape();
    game.Update(0.01f);
    ReleaseKeys();
    EXPECT_EQ(game.IsFinished(), row.finished) << row.state;
    EXPECT_EQ(game.GetState(), row.stateAfter) << row.state;
    if (row.state == CMemoryGame::STATE_PLAY) {
      EXPECT_FALSE(game.GetWall()->GetMessage().IsEmpty());
    }
  }
  EXPECT_FALSE(std::filesystem::exists(documents_.path() + "/Qim/Scores/Memory/Basic/Scores.bin"))
      << "a canceled game writes no score";
}

TEST_F(MemoryTest, LevelsNameAndMusic) {
  EXPECT_EQ(CMemoryGame::RowLengthOfLevel(1), 5);
  EXPECT_EQ(CMemoryGame::RowLengthOfLevel(2), 7);
  EXPECT_FLOAT_EQ(CMemoryGame::ShowingTimeOfLevel(1), 4.0f);
  EXPECT_FLOAT_EQ(CMemoryGame::ShowingTimeOfLevel(2), 5.0f);
  EXPECT_FLOAT_EQ(CMemoryGame::GameLengthOfLevel(1), 40.0f);
  EXPECT_FLOAT_EQ(CMemoryGame::GameLengthOfLevel(2), 60.0f);
  RZ::CWebcamView view(nullptr, nullptr);
  CMemoryGame game(&view);
  EXPECT_EQ(game.GetName(), CSmallWString(u"Memory"));
  EXPECT_EQ(game.GetMusic(), CSmallString("tangerine.ogg"));
  game.GetKeyPanel()->LevelKey().counterValue = 2;
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  game.Update(0.01f);
  // The row already has its full length on the update that starts play, before it has been shown.
  EXPECT_EQ(game.GetRow().size(), 7u);
}

}  // namespace
