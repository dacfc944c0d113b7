// The two picture toys driven by their keys, without a device: the selectors, the photo
// countdown and what it does to the other keys, and leaving the game.
#include <gtest/gtest.h>

#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "game/minigames/filters/filter_game.h"
#include "game/minigames/mad_mirror/mad_mirror_game.h"
#include "game/shell/photo.h"

namespace {

// The view is built from two null pointers, so the filters and games run with no camera behind
// them. It belongs to the fixture and therefore outlives the games that each test creates on its
// stack.
class PictureToysTest : public ::testing::Test {
 protected:
  void SetUp() override { photo_testing::SetPhotoWaits(false); }
  // The setting lives outside the fixture, so it has to be put back or it would carry over into
  // later tests.
  void TearDown() override { photo_testing::SetPhotoWaits(true); }
  RZ::CWebcamView view_{nullptr, nullptr};
};

// Writes the charge directly instead of simulating motion over the key; the game reacts to it in
// its next Update.
void Fill(RZ::CMotionKey& key) { key.charge.charge = 1.0f; }

TEST_F(PictureToysTest, FiltersTableGivesEachIndexItsClassAndMode) {
  struct Row {
    int index;
    const char* kind;
    int mode;
  };
  // The mode is not derived from the index: Blured sits at 3, 4, 5 and 11 with modes 2, 0, 1 and
  // 3.
  const Row rows[] = {{0, "Difference", 1}, {1, "Difference", 0}, {2, "Difference", 2},  {3, "Blured", 2},
                      {4, "Blured", 0},     {5, "Blured", 1},     {6, "Crystal", 0},     {7, "Crystal", 1},
                      {8, "Crystal", 2},    {9, "MotionView", 0}, {10, "MotionView", 1}, {11, "Blured", 3},
                      {12, "Color", 1},     {13, "Color", 0}};
  for (const Row& row : rows) {
    std::unique_ptr<CImageFilter> f = CreateImageFilter(row.index, &view_, nullptr);
    ASSERT_NE(f, nullptr) << row.index;
    EXPECT_EQ(f->GetMode(), row.mode) << row.index;
    const std::string kind = row.kind;
    // A misspelt kind in the table matches none of these and fails the row.
    const bool matches = (kind == "Difference" && dynamic_cast<CFilterDifference*>(f.get())) ||
                         (kind == "Blured" && dynamic_cast<CFilterBlured*>(f.get())) ||
                         (kind == "Crystal" && dynamic_cast<CFilterCrystal*>(f.get())) ||
                         (kind == "MotionView" && dynamic_cast<CFilterMotionView*>(f.get())) ||
                         (kind == "Color" && dynamic_cast<CFilterColor*>(f.get()));
    EXPECT_TRUE(matches) << row.index;
    f->Process(1.0f / 60);  // no texture: nothing written, nothing crashes
  }
  // Indices run from 0 to 13, so 14 is the first one without a filter.
  EXPECT_EQ(CreateImageFilter(14, &view_, nullptr), nullptr);
}

TEST_F(PictureToysTest, FiltersSelectorStepsAndTheSameValueKeepsTheFilter) {
  CFilterGame game(&view_);
  EXPECT_EQ(game.GetFilterIndex(), 0);
  game.SelectFilter(7);
  CImageFilter* mosaic = game.GetFilter();
  game.SelectFilter(7);
  // An equal pointer shows that the second call did not replace the filter.
  EXPECT_EQ(game.GetFilter(), mosaic);  // the mosaic keeps its layout
  EXPECT_EQ(game.GetKeyPanel()->LevelKey().counterCount, 14);
  // The game picks up the counter in Update, so the new index is visible only after that call.
  game.GetKeyPanel()->LevelKey().counterValue = 13;
  game.Update(1.0f / 60);
  EXPECT_EQ(game.GetFilterIndex(), 13);
  EXPECT_EQ(game.GetName(), CSmallWString(u"Filters"));
  EXPECT_EQ(game.GetMusic(), CSmallString("back-to-space.ogg"));
}

TEST_F(PictureToysTest, FiltersCountdownEmptiesTheKeysThenTakesThePhoto) {
  // The hint is static and shared by all games, so the test sets its starting value itself.
  CFilterGame::PhotoHint() = true;
  CFilterGame game(&view_);
  Fill(game.GetKeyPanel()->PlayKey());
  game.Update(0.1f);
  ASSERT_TRUE(game.GetCountdown().IsRunning());
  // The update that starts the countdown takes nothing off it, although 0.1 seconds were passed
  // in.
  EXPECT_FLOAT_EQ(game.GetCountdown().SecondsLeft(), 5.0f);
  for (int i = 0; i < 49; ++i) {
    // The key is filled again on each turn because the previous update emptied it. The 49 turns
    // use up about 4.9 of the 5 seconds, so the photo is still to come.
    Fill(game.GetKeyPanel()->ExitKey());
    game.Update(0.1f);
    EXPECT_FALSE(game.IsFinished()) << "the EXIT key is emptied during the countdown";
  }
  EXPECT_TRUE(CFilterGame::PhotoHint());
  // Adding 0.1 repeatedly is inexact in floating point, so the end may fall on the 50th or the
  // 51st step; two updates cover both.
  game.Update(0.1f);
  game.Update(0.1f);
  EXPECT_FALSE(game.GetCountdown().IsRunning());
  EXPECT_FALSE(CFilterGame::PhotoHint()) << "the hint goes with the first photo";
  Fill(game.GetKeyPanel()->ExitKey());
  game.Update(0.1f);
  EXPECT_TRUE(game.IsFinished());
}

TEST_F(PictureToysTest, MadMirrorStepsThroughSixteenMirrorsAndWraps) {
  CMadMirrorGame game(&view_);
  EXPECT_EQ(game.GetMirrorIndex(), 0);
  EXPECT_EQ(game.GetKeyPanel()->LevelKey().counterCount, 16);
  for (int q = 0; q < 4; ++q) {
    ASSERT_NE(game.GetMesh(q), nullptr);
    EXPECT_EQ(game.GetMesh(q)->m_VertexCount, kMirrorMeshVertices);
    EXPECT_EQ(game.GetMesh(q)->m_TriangleCount, kMirrorMeshTriangles);
    EXPECT_NE(game.GetMesh(q)->m_FormFlags & RZ::CFreeForm::kScreen, 0u);
  }
  // Keys do not charge while the game fades in.
  Fill(game.GetKeyPanel()->PlayKey());
  game.Update(0.01f);
  EXPECT_FALSE(game.GetCountdown().IsRunning());
  // 200 steps of 0.05 make 10 seconds of game time.
  for (int i = 0; i < 200; ++i) game.Update(0.05f);  // the fade-in is over
  game.GetKeyPanel()->LevelKey().counterValue = 15;
  game.Update(0.01f);
  EXPECT_EQ(game.GetMirrorIndex(), 15);
  // Sets the counter straight from 15 to 0, the jump a wrap produces, and expects the game to
  // follow it.
  game.GetKeyPanel()->LevelKey().counterValue = 0;
  game.Update(0.01f);
  EXPECT_EQ(game.GetMirrorIndex(), 0);
  EXPECT_EQ(game.GetName(), CSmallWString(u"MadMirror"));
}

}  // namespace
