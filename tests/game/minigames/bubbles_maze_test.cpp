// BubblesMaze: the level file, the layout and the touch test on hand-made pictures, and whole
// games played through the camera view by a player who moves over chosen bubbles.
#include "game/minigames/bubbles_maze/bubbles_maze_game.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/keys_panel.h"
#include "engine/render/camera.h"
#include "engine/scene/scene.h"
#include "game/minigames/bubbles_maze/bubble_level.h"
#include "game/minigames/bubbles_maze/demo_bubble.h"
#include "game/shell/countdown.h"
#include "game/shell/wall_of_fame.h"
#include "platform/fs/path.h"
#include "tests/fixtures/flm_writer.h"
#include "tests/game/minigames/game_rig.h"
#include "tests/support/scoped_chdir.h"

namespace {

using qimtest::GameRig;

constexpr float kDt = 1.0f / 32.0f;
constexpr float kScreenW = 800.0f, kScreenH = 600.0f;  // the camera's default viewport

// The game ends on the first frame whose scroll passes rows + 12, from -3 at PLAY.
void ExpectGameLength(float elapsed, int32_t rows, int32_t level) {
  const float seconds = (static_cast<float>(rows) + 15.0f) / BubbleScrollSpeed(level);
  EXPECT_GE(elapsed, seconds - 1e-3f);
  EXPECT_LE(elapsed, seconds + kDt + 1e-3f);
}

std::vector<uint8_t> Row(const char* cells) {
  // '.' empty, 'b' blue, 'r' red, digits as they stand.
  std::vector<uint8_t> row(kBubbleColumns, kBubbleEmpty);
  for (int k = 0; k < kBubbleColumns && cells[k] != 0; ++k) {
    const char c = cells[k];
    row[static_cast<size_t>(k)] = c == 'b' ? kBubbleBlue : c == 'r' ? kBubbleRed : c == '.' ? kBubbleEmpty : c - '0';
  }
  return row;
}

std::string Level(const std::vector<const char*>& rows) {
  std::string bytes;
  for (const char* r : rows) {
    const std::vector<uint8_t> row = Row(r);
    bytes.append(row.begin(), row.end());
  }
  return bytes;
}

TEST(BubbleLevel, RowsAreTheWholeSeventeenByteRunsOfTheFile) {
  struct Case {
    int64_t size;
    int32_t rows;
  };
  const Case cases[] = {
      {0, 0}, {16, 0}, {17, 1}, {35, 2}, {17 * 30, 30}, {kBubbleLevelMaxBytes, 61680}, {kBubbleLevelMaxBytes + 1, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(static_cast<size_t>(c.size));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 3);
    const CBubbleGrid grid = ParseBubbleLevel(bytes.data(), c.size);
    EXPECT_EQ(grid.rows, c.rows) << c.size;
    EXPECT_EQ(grid.cells.size(), static_cast<size_t>(c.rows) * kBubbleColumns) << c.size;
    if (c.rows > 1) {
      EXPECT_EQ(grid.At(1, 0), 17 % 3) << "row 1 starts at byte 17";
    }
  }
  EXPECT_EQ(ParseBubbleLevel(nullptr, 170).rows, 0);
}

TEST(BubbleLevel, VisibleRowsRunFromJustAboveTheScreenToJustBelowIt) {
  struct Case {
    int32_t rows;
    float scroll;
    int32_t first, count;
  };
  const Case cases[] = {
      {0, -3.0f, 0, 0},   {0, 5.0f, 0, 0},    {0, 100.0f, 0, 0},  // no rows: nothing, never grid[0]
      {30, -3.0f, 29, 1}, {30, -2.5f, 29, 1}, {30, 0.0f, 28, 2},  {30, 1.9f, 27, 3}, {30, 10.0f, 18, 12},
      {30, 20.0f, 8, 14}, {30, 28.0f, 0, 14}, {30, 42.5f, 0, 14}, {3, 1.0f, 0, 3},   {1, -3.0f, 0, 1},
  };
  for (const Case& c : cases) {
    const CBubbleRows v = VisibleBubbleRows(c.rows, c.scroll);
    EXPECT_EQ(v.count, c.count) << c.rows << " rows at " << c.scroll;
    if (c.count > 0) {
      EXPECT_EQ(v.first, c.first) << c.rows << " rows at " << c.scroll;
    }
  }
}

TEST(BubbleLevel, OddRowsSitHalfACellRightAndTheWallScrollsDown) {
  const float c = kScreenW / 16.0f;
  EXPECT_FLOAT_EQ(BubbleCellCentre(0, 0, c).x, -0.25f * c);
  EXPECT_FLOAT_EQ(BubbleCellCentre(0, 0, c).y, 0.5f * c);
  EXPECT_FLOAT_EQ(BubbleCellCentre(1, 0, c).x, 0.25f * c);
  EXPECT_FLOAT_EQ(BubbleCellCentre(1, 16, c).x, 16.25f * c);
  EXPECT_FLOAT_EQ(BubbleCellCentre(7, 3, c).y, 7.5f * c);
  EXPECT_FLOAT_EQ(BubbleScrollOffset(30, -3.0f, c), -33.0f * c);
  // The last row's bottom half is on the screen at scroll 0; row 0 has left it at rows + 12.
  EXPECT_FLOAT_EQ(BubbleCellCentre(29, 0, c).y + BubbleScrollOffset(30, 0.0f, c), -0.5f * c);
  EXPECT_GT(BubbleCellCentre(0, 0, c).y + BubbleScrollOffset(30, 42.0f, c), kScreenH);
  EXPECT_FLOAT_EQ(BubbleScrollSpeed(0), 1.6f);
  EXPECT_FLOAT_EQ(BubbleScrollSpeed(1), 2.0f);
  EXPECT_FLOAT_EQ(BubbleScrollSpeed(2), 2.4f);
}

TEST(BubbleLevel, TheTouchNeedsAFixedShareOfTheWholeBoxEvenWhereTheBoxIsCut) {
  struct Needed {
    int32_t w, needed;
  };
  for (const Needed& n : {Needed{320, 52}, Needed{352, 61}, Needed{160, 13}, Needed{640, 225}, Needed{10, 1}})
    EXPECT_EQ(BubbleTouchNeeded(n.w), n.needed) << n.w;

  // Picture 320 x 240 under an 800 x 600 screen: box half side 12, mirrored both ways.
  struct Box {
    float cx, cy;
    bool inside;
    int32_t left, top, right, bottom;
  };
  const Box boxes[] = {
      {400.0f, 300.0f, true, 148, 108, 172, 132},  // the middle
      {0.0f, 0.0f, true, 308, 228, 319, 239},      // the screen's top-left is the picture's far corner
      {-12.5f, 300.0f, true, 313, 108, 319, 132},  // a column 0 bubble, cut at the right
      {800.0f, 600.0f, true, 0, 0, 12, 12},        // cut at the left and top
      {-40.0f, 300.0f, false, 0, 0, 0, 0},         // wholly past the picture
      {400.0f, 640.0f, false, 0, 0, 0, 0},         // below the screen
      {400.0f, -1.0e30f, false, 0, 0, 0, 0},       // far away
  };
  for (const Box& b : boxes) {
    const CBubbleTouchBox box = BubbleTouchBox(b.cx, b.cy, kScreenW, kScreenH, 320, 240);
    ASSERT_EQ(box.inside, b.inside) << b.cx << "," << b.cy;
    if (!b.inside) continue;
    EXPECT_EQ(box.left, b.left) << b.cx << "," << b.cy;
    EXPECT_EQ(box.top, b.top) << b.cx << "," << b.cy;
    EXPECT_EQ(box.right, b.right) << b.cx << "," << b.cy;
    EXPECT_EQ(box.bottom, b.bottom) << b.cx << "," << b.cy;
  }

  // The cut box of the column 0 bubble (7 x 25 pixels): 51 moving pixels are not enough, 52 are;
  // bytes of exactly 12 never count.
  const CBubbleTouchBox cut = BubbleTouchBox(-12.5f, 300.0f, kScreenW, kScreenH, 320, 240);
  std::vector<uint8_t> difference(320 * 240, 0);
  int32_t moving = 0;
  for (int32_t r = cut.top; r <= cut.bottom; ++r)
    for (int32_t c = cut.left; c <= cut.right; ++c) {
      difference[static_cast<size_t>(r) * 320 + c] = moving < 51 ? 13 : 12;
      ++moving;
    }
  EXPECT_FALSE(IsBubbleBoxTouched(difference.data(), 320, cut, 52));
  difference[static_cast<size_t>(cut.bottom) * 320 + cut.right] = 200;
  EXPECT_TRUE(IsBubbleBoxTouched(difference.data(), 320, cut, 52));
  // Motion outside the box counts for nothing.
  std::vector<uint8_t> outside(320 * 240, 255);
  for (int32_t r = cut.top; r <= cut.bottom; ++r)
    for (int32_t c = cut.left; c <= cut.right; ++c) outside[static_cast<size_t>(r) * 320 + c] = 0;
  EXPECT_FALSE(IsBubbleBoxTouched(outside.data(), 320, cut, 52));
}

// A scene holding the two channels the panel's bubbles write.
std::unique_ptr<RZ::CScene> ChannelScene() {
  qimtest::FlmScene flm;
  flm.names = {"ai_touch", "ai_pos"};
  flm.channelKeys = {{}, {}};
  const std::string bytes = qimtest::BuildFlm(flm).bytes;
  auto scene = std::make_unique<RZ::CScene>();
  scene->ReadFromImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "BubbleMaze.flm");
  return scene;
}

TEST(DemoBubble, TheBlueOneCallsThePresenterOncePerFallOnItsSide) {
  std::unique_ptr<RZ::CScene> scene = ChannelScene();
  ASSERT_TRUE(scene->SetVariable("ai_touch", 0.0f)) << "the fixture scene has the channel";
  CDemoBubble blue;
  blue.kind = CDemoBubble::kBlue;
  blue.x = 0.8f;
  blue.y = -0.3f;
  int calls = 0;
  std::vector<float> sides;
  const float dt = 0.05f;
  for (int i = 0; i < 4 * 120; ++i) {  // 24 s: four falls of 6 s
    blue.Update(dt, scene.get());
    if (scene->GetVariable("ai_touch") == 1.0f) {
      ++calls;
      EXPECT_GT(blue.y, 0.25f);
      EXPECT_LE(blue.y, 0.25f + dt * 0.25f + 1e-6f) << "as it passes a quarter of the height";
      sides.push_back(scene->GetVariable("ai_pos"));
      EXPECT_EQ(sides.back(), blue.x > 0.475f ? 1.0f : 0.0f);
      scene->SetVariable("ai_touch", 0.0f);  // the presenter takes the call
    }
    EXPECT_LE(blue.y, 1.2f);
    EXPECT_GE(blue.y, -0.3f - 1e-5f);
    if (blue.y < 0.0f) {
      EXPECT_TRUE(blue.x == 0.8f || blue.x == 0.12f || (blue.x >= 0.65f && blue.x <= 0.85f)) << blue.x;
    }
  }
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(sides.front(), 1.0f);

  // A red one never calls.
  CDemoBubble red;
  red.kind = CDemoBubble::kRed;
  scene->SetVariable("ai_touch", 0.0f);
  for (int i = 0; i < 200; ++i) red.Update(dt, scene.get());
  EXPECT_EQ(scene->GetVariable("ai_touch"), 0.0f);
  // Without a scene (a missing film) the bubbles still fall.
  red.Update(dt, nullptr);
}

// Games on level files of the test's own.
class BubblesMazeTest : public ::testing::Test {
 protected:
  // The screen the game lays its wall on: the camera's viewport.
  static float ScreenW() { return static_cast<float>(RZ::GetCamera().m_ViewportWidth); }
  static float ScreenH() { return static_cast<float>(RZ::GetCamera().m_ViewportHeight); }
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() + "/Data/Bubbles");
    qim::fs::ClearFolderCache();
    for (int i = 0; i < 3; ++i) CBubblesMazeGame::FirstTimeFlags()[i] = 1;
  }
  void TearDown() override { qim::fs::ClearFolderCache(); }

  void WriteLevel(int level, const std::string& bytes) {
    const std::string path = dir_.path() + "/Data/Bubbles/level_" + std::to_string(level) + ".raw";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    qim::fs::ClearFolderCache();
  }

  void Frame(CBubblesMazeGame& game) {
    rig_.Frame({});
    game.Update(kDt);
  }
  // Moves over the middle 9 x 9 pixels of a cell's bubble where it is now.
  void FrameOver(CBubblesMazeGame& game, int32_t row, int32_t column) {
    const CVector2 c = game.GetBubbleCentre(row, column);
    const CBubbleTouchBox box = BubbleTouchBox(c.x, c.y, ScreenW(), ScreenH(), 320, 240);
    if (!box.inside) {  // off the picture: the player stands still
      Frame(game);
      return;
    }
    const int32_t p = (box.left + box.right) / 2, q = (box.top + box.bottom) / 2;
    rig_.PixelFrame(std::max(p - 4, 0), std::max(q - 4, 0), std::min(p + 5, 320), std::min(q + 5, 240));
    game.Update(kDt);
  }
  void StartGame(CBubblesMazeGame& game) {
    game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
    Frame(game);
    ASSERT_EQ(game.GetState(), CMiniGame::STATE_COUNTDOWN);
  }
  void ToPlay(CBubblesMazeGame& game) {
    StartGame(game);
    for (int i = 0; i < 200 && game.GetState() == CMiniGame::STATE_COUNTDOWN; ++i) Frame(game);
    ASSERT_EQ(game.GetState(), CMiniGame::STATE_PLAY);
  }
  // Whether a cell's bubble is wholly on the screen, where the player can reach all of it.
  static bool OnScreen(const CBubblesMazeGame& game, int32_t row, int32_t column) {
    const CVector2 c = game.GetBubbleCentre(row, column);
    const float half = kBubbleHalfSize * ScreenW();
    return c.x - half >= 0.0f && c.x + half <= ScreenW() && c.y - half >= 0.0f && c.y + half <= ScreenH();
  }
  // Plays to the end, each frame moving over the first listed cell still whole on the screen
  // and untouched; returns the frames of play.
  int PlayOver(CBubblesMazeGame& game, const std::vector<std::pair<int32_t, int32_t>>& cells) {
    int frames = 0;
    while (game.GetState() == CMiniGame::STATE_PLAY && frames < 2000) {
      bool moved = false;
      for (const auto& [r, k] : cells) {
        const uint8_t cell = game.GetCell(r, k);
        if ((cell == kBubbleBlue || cell == kBubbleRed) && OnScreen(game, r, k)) {
          FrameOver(game, r, k);
          moved = true;
          break;
        }
      }
      if (!moved) Frame(game);
      ++frames;
    }
    return frames;
  }
  int32_t PlaceScore(int place) const {
    return GameRig::Int32At(rig_.ScoresBytes("BubblesMaze"), static_cast<size_t>(place) * kScorePlaceBytes + 4);
  }
  bool PlaceUsed(int place) const {
    return (GameRig::Int32At(rig_.ScoresBytes("BubblesMaze"), static_cast<size_t>(place) * kScorePlaceBytes + 16396) &
            kScorePlaceUsed) != 0;
  }

  GameRig rig_;
  qimtest::TempDir dir_;
  qimtest::ScopedChdir in_{dir_.path()};
};

TEST_F(BubblesMazeTest, PoppingEveryBlueScoresTheirCountAndOneRedCostsTwo) {
  // Rows 0..2; row 2 enters first.
  WriteLevel(1, Level({"..b...r.b...b....", ".r...b....b..r...", "...b.....r...b..."}));
  const std::vector<std::pair<int32_t, int32_t>> blues = {{2, 3}, {2, 13}, {1, 5}, {1, 10}, {0, 2}, {0, 8}, {0, 12}};
  CBubblesMazeGame game(rig_.view());
  EXPECT_EQ(game.GetName(), CSmallWString(u"BubblesMaze"));
  EXPECT_EQ(game.GetMusic(), CSmallString("nautical-mile.ogg"));
  ASSERT_EQ(game.GetRows(), 3);
  EXPECT_FLOAT_EQ(game.GetScroll(), -3.0f);

  ToPlay(game);
  PlayOver(game, blues);
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
  EXPECT_EQ(game.GetPops(), 7);
  EXPECT_EQ(game.GetFouls(), 0);
  EXPECT_EQ(game.GetScore(), 7);
  for (const auto& [r, k] : blues) EXPECT_EQ(game.GetCell(r, k), kBubblePopped) << r << "," << k;
  EXPECT_EQ(game.GetCell(0, 6), kBubbleRed) << "the reds were left alone";
  // From PLAY to the end: (rows + 12 + 3) / 1.6 s of scrolling.
  ExpectGameLength(game.GetElapsed(), 3, 0);
  EXPECT_EQ(game.GetWall()->GetNewPlace(), 0);
  EXPECT_EQ(PlaceScore(0), 7);
  EXPECT_TRUE(PlaceUsed(0));

  // The same blues and the red of row 1, column 1: 7 - 2 = 5, second place.
  std::vector<std::pair<int32_t, int32_t>> withRed = blues;
  withRed.insert(withRed.begin() + 2, {1, 1});
  ToPlay(game);
  EXPECT_EQ(game.GetCell(0, 2), kBubbleBlue) << "a new game reads the level again";
  PlayOver(game, withRed);
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
  EXPECT_EQ(game.GetPops(), 7);
  EXPECT_EQ(game.GetFouls(), 1);
  EXPECT_EQ(game.GetScore(), 5);
  EXPECT_EQ(game.GetCell(1, 1), kBubbleTouchedRed);
  EXPECT_EQ(game.GetWall()->GetNewPlace(), 1);
  EXPECT_EQ(PlaceScore(0), 7);
  EXPECT_EQ(PlaceScore(1), 5);
  EXPECT_TRUE(PlaceUsed(1));
  EXPECT_FALSE(PlaceUsed(2));
}

TEST_F(BubblesMazeTest, ScoresGoBelowZeroAndTheWallKeepsThemHigherFirst) {
  WriteLevel(1, Level({"..b...r...b...r..", "......b.........."}));
  CBubblesMazeGame game(rig_.view());
  ToPlay(game);
  PlayOver(game, {{1, 6}, {0, 2}, {0, 6}, {0, 10}, {0, 14}});
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
  EXPECT_EQ(game.GetPops(), 3);
  EXPECT_EQ(game.GetFouls(), 2);
  EXPECT_EQ(game.GetScore(), -1);
  EXPECT_EQ(PlaceScore(0), -1);
  // A still player then scores 0, which beats -1.
  ToPlay(game);
  for (int i = 0; i < 2000 && game.GetState() == CMiniGame::STATE_PLAY; ++i) Frame(game);
  EXPECT_EQ(game.GetScore(), 0);
  EXPECT_EQ(PlaceScore(0), 0);
  EXPECT_EQ(PlaceScore(1), -1);
}

TEST_F(BubblesMazeTest, ABubbleIsTestedOnlyInPlayAndOnlyOnceAndOnlyOnANewCameraFrame) {
  WriteLevel(1, Level({"........b........", "........b........"}));
  CBubblesMazeGame game(rig_.view());
  StartGame(game);
  // Row 1 enters first; during the countdown it is on the screen but cannot be hit.
  int onScreen = 0;
  while (game.GetState() == CMiniGame::STATE_COUNTDOWN && GetCountdown().elapsed < 2.9f) {
    if (OnScreen(game, 1, 8)) {
      FrameOver(game, 1, 8);
      ++onScreen;
    } else {
      Frame(game);
    }
  }
  EXPECT_GT(onScreen, 0);
  EXPECT_EQ(game.GetCell(1, 8), kBubbleBlue);
  EXPECT_EQ(game.GetPops(), 0);
  for (int i = 0; i < 200 && game.GetState() == CMiniGame::STATE_COUNTDOWN; ++i) Frame(game);
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_PLAY);
  FrameOver(game, 1, 8);
  EXPECT_EQ(game.GetPops(), 1);
  for (int i = 0; i < 5; ++i) FrameOver(game, 1, 8);
  EXPECT_EQ(game.GetPops(), 1) << "a popped bubble cannot be popped again";

  // Row 0's bubble is still above the screen: motion where it will be, on a frame, then updates
  // without a new camera frame while it moves into that place, pop nothing.
  while (!OnScreen(game, 0, 8)) Frame(game);
  for (int i = 0; i < 3; ++i) Frame(game);  // the old motion is gone from the difference image
  const CVector2 now = game.GetBubbleCentre(0, 8);
  const CVector2 ahead(now.x, now.y + 60.0f);
  const CBubbleTouchBox box = BubbleTouchBox(ahead.x, ahead.y, ScreenW(), ScreenH(), 320, 240);
  const int32_t p = (box.left + box.right) / 2, q = (box.top + box.bottom) / 2;
  rig_.PixelFrame(p - 6, q - 6, p + 7, q + 7);
  game.Update(kDt);
  ASSERT_EQ(game.GetPops(), 1);
  for (int i = 0; i < 40; ++i) game.Update(kDt);  // 1.25 s, 2 rows: the bubble passes the place
  EXPECT_EQ(game.GetPops(), 1);
  EXPECT_EQ(game.GetCell(0, 8), kBubbleBlue);
}

// The level files the game may meet: each game runs to its end and stores its score.
TEST_F(BubblesMazeTest, BadLevelFilesGiveAGameThatEndsAndScores) {
  struct Case {
    const char* what;
    bool write;
    std::string bytes;
    int32_t rows;
  };
  const Case cases[] = {
      {"missing", false, "", 0},
      {"empty", true, "", 0},
      {"16 bytes", true, std::string(16, '\1'), 0},
      {"35 bytes", true, Level({"bbbbbbbbbbbbbbbbb", "b................"}) + std::string(1, '\1'), 2},
      {"cells of 3 and more", true, Level({"34567893456789345", "33333333333333333"}), 2},
      {"over 1 MiB", true, std::string(static_cast<size_t>(kBubbleLevelMaxBytes) + 17, '\1'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_.path() + "/Data/Bubbles/level_1.raw");
    qim::fs::ClearFolderCache();
    if (c.write) WriteLevel(1, c.bytes);
    std::filesystem::remove_all(rig_.documents.path() + "/Qim");
    for (int i = 0; i < 3; ++i) CBubblesMazeGame::FirstTimeFlags()[i] = 1;
    CBubblesMazeGame game(rig_.view());
    ASSERT_EQ(game.GetRows(), c.rows);
    ToPlay(game);
    // The player moves over every cell on the screen, the bad ones too.
    int frames = 0;
    while (game.GetState() == CMiniGame::STATE_PLAY && frames < 2000) {
      ++frames;
      bool moved = false;
      for (int32_t r = 0; r < game.GetRows() && !moved; ++r)
        for (int32_t k = 2; k < 15 && !moved; ++k) {
          if (OnScreen(game, r, k) && (frames % 17) == k) {
            FrameOver(game, r, k);
            moved = true;
          }
        }
      if (!moved) Frame(game);
    }
    ASSERT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
    ExpectGameLength(game.GetElapsed(), c.rows, 0);
    const int32_t expected = c.rows == 2 && c.bytes[0] == 1 ? game.GetPops() : 0;
    EXPECT_EQ(game.GetFouls(), 0);
    if (c.bytes.size() == 35) {
      EXPECT_GT(game.GetPops(), 0) << "the whole rows play; the remainder is ignored";
    } else {
      EXPECT_EQ(game.GetPops(), 0);
    }
    EXPECT_EQ(game.GetScore(), expected);
    ASSERT_TRUE(rig_.HasScores("BubblesMaze"));
    EXPECT_EQ(PlaceScore(0), expected);
    EXPECT_TRUE(PlaceUsed(0));
    game.Draw();  // nothing to draw of the grid, no crash
  }
}

TEST_F(BubblesMazeTest, EscapeInEveryState) {
  WriteLevel(1, Level({"bbbbbbbbbbbbbbbbb"}));
  struct Case {
    int32_t state;
    int32_t stateAfter;
    bool finished;
  };
  const Case cases[] = {
      {CMiniGame::STATE_PANEL, CMiniGame::STATE_PANEL, true},
      {CMiniGame::STATE_COUNTDOWN, CMiniGame::STATE_RESULT, false},
      {CMiniGame::STATE_PLAY, CMiniGame::STATE_RESULT, false},
      {CMiniGame::STATE_RESULT, CMiniGame::STATE_RESULT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    CBubblesMazeGame game(rig_.view());
    if (c.state != CMiniGame::STATE_PANEL) StartGame(game);
    if (c.state >= CMiniGame::STATE_PLAY) {
      for (int i = 0; i < 200 && game.GetState() == CMiniGame::STATE_COUNTDOWN; ++i) Frame(game);
    }
    if (c.state == CMiniGame::STATE_RESULT) {
      for (int i = 0; i < 2000 && game.GetState() == CMiniGame::STATE_PLAY; ++i) Frame(game);
    }
    ASSERT_EQ(game.GetState(), c.state);
    const std::string before = rig_.HasScores("BubblesMaze") ? rig_.ScoresBytes("BubblesMaze") : std::string();
    GameRig::PressEscape();
    Frame(game);
    GameRig::ReleaseKeys();
    EXPECT_EQ(game.GetState(), c.stateAfter);
    EXPECT_EQ(game.IsFinished(), c.finished);
    const std::string after = rig_.HasScores("BubblesMaze") ? rig_.ScoresBytes("BubblesMaze") : std::string();
    EXPECT_EQ(after, before) << "Escape never writes a score";
    if (c.state == CMiniGame::STATE_PLAY) {
      // The cancelled game no longer scrolls, and the result panel takes PLAY again.
      const float scroll = game.GetScroll();
      Frame(game);
      EXPECT_EQ(game.GetScroll(), scroll);
      StartGame(game);
    }
  }
}

TEST_F(BubblesMazeTest, LevelsReadTheirOwnFileAndScrollAtTheirOwnSpeed) {
  WriteLevel(1, Level({"b"}));
  WriteLevel(2, Level({"b", "b"}));
  WriteLevel(3, Level({"b", "b", "b"}));
  for (int32_t level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    CBubblesMazeGame game(rig_.view());
    game.GetKeyPanel()->LevelKey().counterValue = level;
    ToPlay(game);
    EXPECT_EQ(game.GetRows(), level + 1);
    const float before = game.GetScroll();
    Frame(game);
    EXPECT_NEAR(game.GetScroll() - before, BubbleScrollSpeed(level) * kDt, 1e-5f);
    for (int i = 0; i < 2000 && game.GetState() == CMiniGame::STATE_PLAY; ++i) Frame(game);
    ExpectGameLength(game.GetElapsed(), level + 1, level);
    const char* folder = level == 0 ? "Basic" : level == 1 ? "Medium" : "Advance";
    EXPECT_TRUE(rig_.HasScores("BubblesMaze", folder));
  }
}

TEST_F(BubblesMazeTest, EveryStateDrawsWithoutADevice) {
  WriteLevel(1, Level({"brbrbrbrbrbrbrbrb", "3b3b3b3b3b3b3b3b3"}));
  CBubblesMazeGame game(rig_.view());
  for (int i = 0; i < 10; ++i) {
    Frame(game);
    game.Draw();
  }
  ToPlay(game);
  for (int i = 0; i < 100; ++i) {
    FrameOver(game, 1, 8);
    game.Draw();
  }
  GameRig::PressEscape();
  Frame(game);
  GameRig::ReleaseKeys();
  ASSERT_EQ(game.GetState(), CMiniGame::STATE_RESULT);
  game.Draw();
}

}  // namespace
