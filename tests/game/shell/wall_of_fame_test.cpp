/*
 * Runs CWallOfFame against score files in a temporary documents folder and reads the files back to
 * see what was stored. A typical test seeds a file, builds a wall, which loads it, inserts a
 * score, and then compares the wall's places with the file. The documents folder is passed through
 * an environment variable, which has to be set before a wall is built. The score file format is
 * also checked by itself, byte by byte. Ranking tests pass no camera view; the closing test
 * supplies one on a recording device, to follow a snapshot into the file and back.
 */
#include "game/shell/wall_of_fame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/shell/hud.h"
#include "game/shell/mini_game.h"
#include "game/shell/score_file.h"
#include "tests/support/temp_dir.h"

namespace {

// The least a wall needs of a game. Its name is also passed to each wall and spelled out in the
// fixture's paths, so a change must reach all of them.
class CWallGame : public CMiniGame {
 public:
  void Update(float) override {}
  void Draw() override {}
  CSmallWString GetName() override { return CSmallWString(u"TestGame"); }
  void ShowTutorial() override { ++tutorials; }
  int32_t GetLevel() override { return 0; }
  CSmallString GetMusic() override { return CSmallString("x.ogg"); }
  // Counts the tutorial calls, so a test can tell that building a first wall showed it once.
  int tutorials = 0;
};

// A documents folder of the test's own; the walls live below it.
class WallOfFameTest : public ::testing::Test {
 protected:
  std::string ScoresPath(const char* level = "Basic") const {
    return documents_.path() + "/Qim/Scores/TestGame/" + level + "/Scores.bin";
  }
  // Writes a file of the given places (score 0 = empty), each picture filled with its score's low byte.
  void WriteFile(std::vector<int32_t> scores, const char* level = "Basic") {
    CScorePlaces places;
    for (size_t i = 0; i < 3; ++i) {
      // Zero marks an empty place here, so a real score of 0 cannot be seeded this way.
      if (i < scores.size() && scores[i] != 0) {
        places[i].score = scores[i];
        places[i].flags = kScorePlaceUsed;
        // The low byte tags the picture with its owner: 500 gives 244, 300 gives 44 and 200 stays
        // 200.
        places[i].picture.fill(static_cast<uint8_t>(scores[i]));
        // Gives each place a word of its own (100, 101, 102), which shows where a place came from
        // after it has moved.
        places[i].reserved = static_cast<int32_t>(100 + i);
      }
    }
    const std::vector<uint8_t> bytes = WriteScoreFile(places);
    documents_.WriteFile(std::string("Qim/Scores/TestGame/") + level + "/Scores.bin",
                         std::string(bytes.begin(), bytes.end()));
  }
  CScorePlaces ReadFile(const char* level = "Basic") const {
    const std::string bytes = documents_.ReadFile(std::string("Qim/Scores/TestGame/") + level + "/Scores.bin");
    CScorePlaces places;
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. A failed parse
    // is reported and the test goes on.
    EXPECT_TRUE(ParseScoreFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), places));
    return places;
  }
  std::vector<int32_t> Scores(const CWallOfFame& wall) const {
    std::vector<int32_t> out;
    // An unused place reads as 0, the same convention WriteFile takes its scores in.
    for (int i = 0; i < 3; ++i) out.push_back(wall.GetPlace(i).place.IsUsed() ? wall.GetPlace(i).place.score : 0);
    return out;
  }

  qimtest::TempDir documents_;
  // Must stay declared after documents_, whose path it reads while being built.
  qimtest::ScopedEnv env_{"QIM_DOCUMENTS_DIR", documents_.path().c_str()};
  // Walls take a pointer to this game. As a fixture member it outlives the walls local to a test.
  CWallGame game_;
};

TEST(ScoreFile, FieldsSitAtTheirOffsetsAndTheTextureSlotIsWrittenAsZero) {
  CScorePlaces places;
  places[1].reserved = 7;
  places[1].score = -12;
  places[1].picture[0] = 0xAB;
  places[1].picture[kScorePictureBytes - 1] = 0xCD;
  places[1].flags = kScorePlaceUsed;
  const std::vector<uint8_t> bytes = WriteScoreFile(places);
  // Three places of 16400 bytes: 4 reserved, 4 score, 16384 picture, 4 texture slot and 4 flags.
  ASSERT_EQ(bytes.size(), 49200u);
  // Start of the second place, the one filled in above.
  const size_t at = 16400;
  EXPECT_EQ(bytes[at], 7);
  EXPECT_EQ(bytes[at + 4], 0xF4);  // -12, little-endian
  EXPECT_EQ(bytes[at + 7], 0xFF);
  EXPECT_EQ(bytes[at + 8], 0xAB);
  EXPECT_EQ(bytes[at + 8 + 16383], 0xCD);
  // The texture slot follows the picture, at 8 + 16384 = 16392. A texture pointer would mean
  // nothing to a later run, so zeros are stored.
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(bytes[at + 16392 + k], 0);
  EXPECT_EQ(bytes[at + 16396], 1);
  CScorePlaces back;
  ASSERT_TRUE(ParseScoreFile(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back[1].score, -12);
  EXPECT_EQ(back[1].reserved, 7);
  EXPECT_EQ(back[1].picture, places[1].picture);
  // The size must match exactly: one byte short or one byte over is refused, as is an empty file.
  for (size_t size : {size_t{0}, size_t{49199}, size_t{49201}}) {
    std::vector<uint8_t> other(size, 0);
    EXPECT_FALSE(ParseScoreFile(other.data(), other.size(), back)) << size;
  }
}

TEST_F(WallOfFameTest, RankingFollowsTheGamesOrder) {
  struct Case {
    bool higher;
    std::vector<int32_t> stored;
    int32_t score;
    bool placed;
    // The three places after the insert, with 0 for an empty one.
    std::vector<int32_t> after;
    // Index the score took, or -1 when it did not place.
    int32_t newPlace;
  };
  const Case cases[] = {
      {true, {500, 300}, 300, true, {500, 300, 300}, 2},  // an equal score goes after the stored one
      {true, {500, 300, 200}, 100, false, {500, 300, 200}, -1},
      {true, {500, 300, 200}, 400, true, {500, 400, 300}, 1},
      {false, {40, 50, 60}, 45, true, {40, 45, 50}, 1},  // lower first: 60 drops out
      {false, {40, 50, 60}, 70, false, {40, 50, 60}, -1},
      {true, {}, -5, true, {-5, 0, 0}, 0},  // negative scores are scores
  };
  for (const Case& c : cases) {
    // A placed score is written to disk, so the previous case's file has to go before the next
    // wall loads.
    std::filesystem::remove_all(documents_.path() + "/Qim");
    // With nothing stored no file is written, so the last case starts from a missing one.
    if (!c.stored.empty()) WriteFile(c.stored);
    CWallOfFame wall(&game_, CSmallWString(u"TestGame"), 0, nullptr, 0);
    // Set before Insert, which ranks by it: 45 against 40, 50, 60 takes place 1 when lower is
    // better.
    wall.SetHigherIsBetter(c.higher);
    EXPECT_EQ(wall.Insert(c.score, nullptr), c.placed) << c.score;
    EXPECT_EQ(Scores(wall), c.after) << c.score;
    EXPECT_EQ(wall.GetNewPlace(), c.newPlace);
    if (c.placed) {
      const CScorePlaces file = ReadFile();
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(file[i].IsUsed(), c.after[i] != 0 || (i == 0 && c.score == -5)) << c.score << " place " << i;
        if (file[i].IsUsed()) {
          EXPECT_EQ(file[i].score, c.after[i]);
        }
      }
    }
  }
}

TEST_F(WallOfFameTest, MovedPlacesKeepTheirPicturesAndReservedWords) {
  WriteFile({500, 300, 200});
  CWallOfFame wall(&game_, CSmallWString(u"TestGame"), 0, nullptr, 0);
  // 400 goes in below 500, so 300 moves from place 1 to place 2 and 200 drops out.
  ASSERT_TRUE(wall.Insert(400, nullptr));
  const CScorePlaces file = ReadFile();
  EXPECT_EQ(file[0].picture[0], static_cast<uint8_t>(500));
  EXPECT_EQ(file[2].picture[9], static_cast<uint8_t>(300));
  // 101 is 100 + 1, the word seeded with 300 when it stood at place 1.
  EXPECT_EQ(file[2].reserved, 101);  // carried along with its place
  EXPECT_EQ(file[1].reserved, 0);    // the new place is written by the program
}

TEST_F(WallOfFameTest, FirstWallOfARunKeepsOnlyTheBestPlaceAndRewritesTheFile) {
  WriteFile({500, 300, 200});
  {
    // The closing argument 1, where most tests pass 0, marks the first wall of a run. Places are
    // already trimmed and the tutorial shown once the constructor returns.
    CWallOfFame wall(&game_, CSmallWString(u"TestGame"), 0, nullptr, 1);
    EXPECT_EQ(Scores(wall), (std::vector<int32_t>{500, 0, 0}));
    EXPECT_EQ(game_.tutorials, 1);
  }
  // Read after the wall is gone, so the test does not fix whether building or destroying it
  // rewrote the file.
  const CScorePlaces file = ReadFile();
  EXPECT_TRUE(file[0].IsUsed());
  EXPECT_FALSE(file[1].IsUsed());
  EXPECT_FALSE(file[2].IsUsed());
}

TEST_F(WallOfFameTest, AnEmptyWallIsNeverWritten) {
  {
    // Building the wall creates the level's folder even though there is no score to put in it.
    CWallOfFame wall(&game_, CSmallWString(u"TestGame"), 1, nullptr, 1);
    EXPECT_TRUE(std::filesystem::is_directory(documents_.path() + "/Qim/Scores/TestGame/Medium"));
  }
  // Checked after the wall's destruction, so an empty wall leaves no file at that point either.
  EXPECT_FALSE(std::filesystem::exists(ScoresPath("Medium")));
}

TEST_F(WallOfFameTest, LevelFolders) {
  EXPECT_EQ(std::u16string(CWallOfFame::LevelFolder(0)), u"Basic\\");
  EXPECT_EQ(std::u16string(CWallOfFame::LevelFolder(1)), u"Medium\\");
  EXPECT_EQ(std::u16string(CWallOfFame::LevelFolder(2)), u"Advance\\");
  // Levels above 2 share the last folder; the wall built below with level 5 proves it on disk.
  EXPECT_EQ(std::u16string(CWallOfFame::LevelFolder(7)), u"Advance\\");
  CWallOfFame wall(&game_, CSmallWString(u"TestGame"), 5, nullptr, 0);
  ASSERT_TRUE(wall.Insert(10, nullptr));
  EXPECT_TRUE(std::filesystem::exists(ScoresPath("Advance")));
}

TEST_F(WallOfFameTest, ADamagedFileIsKeptAsideAndTheWallStartsEmpty) {
  // 1000 bytes is not the 49200 a score file must have, so the parse refuses it.
  documents_.WriteFile("Qim/Scores/TestGame/Basic/Scores.bin", std::string(1000, 'x'));
  CWallOfFame wall(&game_, CSmallWString(u"TestGame"), 0, nullptr, 0);
  EXPECT_EQ(Scores(wall), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_FALSE(std::filesystem::exists(ScoresPath()));
  // The old bytes survive unchanged under an added .bad, which frees the usual name for the insert
  // below to write a new file.
  EXPECT_EQ(documents_.ReadFile("Qim/Scores/TestGame/Basic/Scores.bin.bad"), std::string(1000, 'x'));
  ASSERT_TRUE(wall.Insert(50, nullptr));
  EXPECT_EQ(ReadFile()[0].score, 50);
}

TEST_F(WallOfFameTest, CanceledGameShowsTheMessageOnceAndAsksForTheTutorialAgain) {
  CWallOfFame wall(&game_, CSmallWString(u"TestGame"), 0, nullptr, 0);
  game_.SetShownLevel(0);
  wall.ShowCanceled();
  // The wall is for level 0 and the game shows level 0, so the shown level is reset to -1. With 2
  // shown, the same call leaves it alone.
  EXPECT_EQ(game_.GetShownLevel(), -1);
  EXPECT_EQ(wall.GetNewPlace(), -1);
  game_.SetShownLevel(2);
  wall.ShowCanceled();
  EXPECT_EQ(game_.GetShownLevel(), 2) << "another level's tutorial line stays";
}

}  // namespace

#include "capture/webcam_view.h"
#include "tests/engine/render/device_fixture.h"

namespace {

// On a recording device the place textures exist: a placed score carries the player's picture,
// compressed to the place's DXT1 blocks, into the file.
class WallOfFamePictureTest : public qimtest::DeviceSetUpTest {
 protected:
  qimtest::TempDir documents_;
  qimtest::ScopedEnv env_{"QIM_DOCUMENTS_DIR", documents_.path().c_str()};
  CWallGame game_;
};

TEST_F(WallOfFamePictureTest, TheSnapshotBecomesThePlacesCompressedPicture) {
  RZ::CWebcamView view(nullptr, nullptr);  // a 320 x 240 picture, all black
  {
    CWallOfFame wall(&game_, CSmallWString(u"TestGame"), 0, &view, 0);
    // Has to come before Insert, which puts the snapshot into the new place and uses it up.
    wall.TakeSnapshot();
    EXPECT_TRUE(wall.IsSnapshotTaken());
    ASSERT_TRUE(wall.Insert(10, nullptr));
    EXPECT_FALSE(wall.IsSnapshotTaken()) << "one snapshot per game";
  }
  const std::string bytes = documents_.ReadFile("Qim/Scores/TestGame/Basic/Scores.bin");
  CScorePlaces places;
  ASSERT_TRUE(ParseScoreFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), places));
  // A black picture in DXT1: both 5:6:5 end colours of every block black but for the lowest bit
  // (an encoder may keep the first end colour above the second).
  for (size_t block = 0; block < kScorePictureBytes / 8; block += 97) {
    // A DXT1 block is 8 bytes: two little-endian 16-bit end colours, then 4 bytes of indices. The
    // picture's 16384 bytes hold 2048 blocks, and a step of 97 samples 22 of them.
    const uint8_t* b = places[0].picture.data() + block * 8;
    EXPECT_LE(b[0] | (b[1] << 8), 1) << block;
    EXPECT_LE(b[2] | (b[3] << 8), 1) << block;
  }
  // A loaded wall uploads its pictures again.
  CWallOfFame again(&game_, CSmallWString(u"TestGame"), 0, &view, 0);
  EXPECT_EQ(again.GetPlace(0).place.picture, places[0].picture);
  // Needs the device this fixture sets up, on which the second wall builds a texture from the
  // picture it loaded.
  EXPECT_NE(again.GetPlace(0).texture, nullptr);
}

}  // namespace
