// SoapBubble played by the program itself: the carousel walk to the game, PLAY on its panel, the
// 3 s countdown and the 60 s game, then "Scores.bin" read back. A player sweeping an arm across
// the picture catches gifts and touches bubbles, and the score on the wall is what the game's
// events add up to; a player who never moves scores 0. One short run on OpenGL dumps the panel,
// the countdown and the play for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/play/play_run.h"

namespace {

using qimtest::CCameraPlan;
using qimtest::CPlay;
using qimtest::PlayOptions;
using qimtest::ProgramRun;
using qimtest::ScorePlace;

constexpr int32_t kStepMs = 33;
constexpr int64_t kCountdownMs = 3000;
constexpr int64_t kGameMs = 60000;
constexpr size_t kPlace = 16400;

// The time the countdown starts: the game chosen, its panel faded in, PLAY pressed. The PLAY key
// fills about 0.8 s into its press.
int64_t PressPlay(CCameraPlan* plan, int64_t* countdownAt) {
  const int64_t panelMs = CPlay::ChooseGame(plan, "GAME_SOAP_BUBBLE", CPlay::CarouselReadyMs(kStepMs));
  if (panelMs < 0) return -1;
  const int64_t pressAt = panelMs + 500;
  const int64_t after = CPlay::Press(plan, qimtest::kGamePlayKey, pressAt);
  *countdownAt = pressAt + 800;
  return after;
}

// A stored wall of three places (score, used).
std::string StoredWall(int32_t a, int32_t b, int32_t c) {
  std::string bytes(3 * kPlace, '\0');
  const int32_t scores[3] = {a, b, c};
  for (size_t i = 0; i < 3; ++i) {
    const uint32_t v = static_cast<uint32_t>(scores[i]);
    for (size_t k = 0; k < 4; ++k) bytes[i * kPlace + 4 + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    bytes[i * kPlace + 16396] = 1;
  }
  return bytes;
}

void StoreWall(const CPlay& play, const std::string& bytes) {
  const std::string folder = play.DocumentsDir() + "/Qim/Scores/SoapBubble/Basic";
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  std::FILE* f = std::fopen((folder + "/Scores.bin").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

struct GameOver {
  bool found = false;
  int32_t score = 0, gifts = 0, giftPoints = 0, touches = 0, bursts = 0;
};
GameOver ReadGameOver(const std::string& output) {
  GameOver g;
  const std::regex line(
      R"(soapbubble: game over: score (-?\d+), (\d+) gifts worth (\d+), (\d+) touches, (\d+) bursts)");
  std::smatch m;
  if (!std::regex_search(output, m, line)) return g;
  g.found = true;
  g.score = std::stoi(m[1]);
  g.gifts = std::stoi(m[2]);
  g.giftPoints = std::stoi(m[3]);
  g.touches = std::stoi(m[4]);
  g.bursts = std::stoi(m[5]);
  return g;
}

TEST(SoapBubblePlay, ASweepingArmCatchesGiftsAndTheWallHoldsWhatTheEventsAddUpTo) {
  CPlay play;
  // The first wall of a level in a run keeps only its best place: it goes below the new score.
  StoreWall(play, StoredWall(-100000, -200000, -300000));
  CCameraPlan plan;
  int64_t countdownAt = 0;
  ASSERT_GT(PressPlay(&plan, &countdownAt), 0);
  const int64_t playAt = countdownAt + kCountdownMs;
  // A band 12 columns wide over rows 3..31 (348 cells, under the 40 % at which the camera ignores a
  // frame), stepping 6 columns every 1.5 s across the picture and back; it stops 5 s before the
  // end so that the result's keys stay untouched.
  const int32_t columns[] = {0, 6, 12, 18, 24, 30, 24, 18, 12, 6};
  int64_t t = playAt;
  for (int32_t i = 0; t + 1500 <= playAt + kGameMs - 5000; ++i, t += 1500) {
    const int32_t c = columns[i % 10];
    plan.Cells(t, t + 1500, c, 3, c + 11, 31);
  }
  PlayOptions options;
  options.stepMs = kStepMs;
  options.quitAfterFrames = static_cast<int32_t>((playAt + kGameMs + 1500) / kStepMs);
  const ProgramRun run = play.Run(plan, options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const GameOver over = ReadGameOver(run.output);
  ASSERT_TRUE(over.found) << run.output;
  EXPECT_GT(over.gifts, 0);
  EXPECT_GT(over.touches + over.bursts, 0) << "a sweep cannot miss every bubble for 55 s";
  EXPECT_EQ(over.score, over.giftPoints - 200 * over.touches - 1000 * over.bursts);
  const std::vector<ScorePlace> places = qimtest::ScorePlaces(play.ScoresBytes("SoapBubble"));
  ASSERT_EQ(places.size(), 3u);
  ASSERT_GT(over.score, -100000);
  EXPECT_TRUE(places[0].used);
  EXPECT_EQ(places[0].score, over.score);
  EXPECT_TRUE(places[1].used);
  EXPECT_EQ(places[1].score, -100000);
  EXPECT_FALSE(places[2].used);
}

TEST(SoapBubblePlay, APlayerWhoNeverMovesScoresZeroBelowTheBest) {
  CPlay play;
  StoreWall(play, StoredWall(500, 400, 300));
  CCameraPlan plan;
  int64_t countdownAt = 0;
  ASSERT_GT(PressPlay(&plan, &countdownAt), 0);
  PlayOptions options;
  options.stepMs = kStepMs;
  options.quitAfterFrames = static_cast<int32_t>((countdownAt + kCountdownMs + kGameMs + 1500) / kStepMs);
  const ProgramRun run = play.Run(plan, options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const GameOver over = ReadGameOver(run.output);
  ASSERT_TRUE(over.found) << run.output;
  EXPECT_EQ(over.score, 0);
  EXPECT_EQ(over.gifts + over.touches + over.bursts, 0);
  const std::vector<ScorePlace> places = qimtest::ScorePlaces(play.ScoresBytes("SoapBubble"));
  ASSERT_EQ(places.size(), 3u);
  EXPECT_TRUE(places[0].used);
  EXPECT_EQ(places[0].score, 500);
  EXPECT_TRUE(places[1].used);
  EXPECT_EQ(places[1].score, 0);
  EXPECT_FALSE(places[2].used);
}

TEST(SoapBubblePlay, OnOpenGLThePanelCountdownAndPlayAreDrawn) {
  CPlay play;
  CCameraPlan plan;
  int64_t countdownAt = 0;
  ASSERT_GT(PressPlay(&plan, &countdownAt), 0);
  const int64_t playAt = countdownAt + kCountdownMs;
  plan.Cells(playAt + 1000, playAt + 2400, 10, 6, 30, 20);
  // The panel with the demonstration gift, the countdown with the bubbles appearing, the gift
  // fully shown before any motion, then the score labels of a sweep.
  const std::vector<int32_t> frames = {
      static_cast<int32_t>((countdownAt - 1500) / kStepMs), static_cast<int32_t>((countdownAt + 2000) / kStepMs),
      static_cast<int32_t>((playAt + 900) / kStepMs), static_cast<int32_t>((playAt + 2400) / kStepMs)};
  PlayOptions options;
  options.stepMs = kStepMs;
  options.gl = true;
  for (const int32_t frame : frames) options.dumpAt += (options.dumpAt.empty() ? "" : ",") + std::to_string(frame);
  options.quitAfterFrames = frames.back() + 2;
  const ProgramRun run = play.Run(plan, options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const int32_t frame : frames) {
    qimtest::Picture picture;
    ASSERT_TRUE(play.Dump(frame, &picture)) << frame;
    ASSERT_GT(picture.width, 0);
    // Not one flat colour: the camera picture, the pieces and the texts.
    const uint32_t middle = picture.At(picture.width / 2, picture.height / 2);
    int differing = 0;
    for (int32_t y = 0; y < picture.height; y += 16)
      for (int32_t x = 0; x < picture.width; x += 16) differing += picture.At(x, y) != middle;
    EXPECT_GT(differing, 50) << frame;
  }
}

}  // namespace
