// RunningMan: the pace rule on its own, and whole races played through the camera view by a
// still player and by a player flapping both arms, with the race animations written as files
// and without any.
#include "game/minigames/running_man/running_man_game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/arm_tracker.h"
#include "capture/keys_panel.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/text/text_table.h"
#include "engine/objects/animation.h"
#include "engine/objects/animation_cache.h"
#include "engine/objects/object.h"
#include "game/minigames/running_man/runner_pace.h"
#include "game/shell/countdown.h"
#include "game/shell/wall_of_fame.h"
#include "tests/fixtures/anm_writer.h"
#include "tests/game/minigames/game_rig.h"
#include "tests/support/scoped_chdir.h"

namespace {

using qimtest::GameRig;
using qimtest::GridBox;

constexpr int32_t kFrameMs = 33;
constexpr float kDt = 0.033f;

TEST(RunnerPace, GroundSpeedAndAnimationStepByCase) {
  struct Row {
    const char* what;
    CRunnerPaceInput in;
    int32_t timeMs;
    float distance;
    bool moves;
  };
  auto input = [](float activity, float sprint, float current, int32_t ms, int32_t t, int32_t length, bool easing) {
    CRunnerPaceInput in;
    in.activity = activity;
    in.sprintSpeed = sprint;
    in.currentSpeed = current;
    in.frameMs = ms;
    in.dt = static_cast<float>(ms) * 0.001f;
    in.timeMs = t;
    in.currentLengthMs = length;
    in.easing = easing;
    return in;
  };
  const float nan = std::nanf("");
  const Row rows[] = {
      // k = 0.5 / 5 x 40 = 4 ms of animation; d = 4 x 5 / 1000 = 0.02 (0.5 units a second).
      {"standing still", input(0.0f, 5.0f, 5.0f, 40, 100, 800, false), 104, 0.02f, true},
      // k = 2 / 5 x 40 = 16; d = 0.08 (2 units a second).
      {"activity 1", input(1.0f, 5.0f, 5.0f, 40, 0, 800, false), 16, 0.08f, true},
      // The sprint-in's own root motion is slower: the same animation step goes less far.
      {"sprint-in", input(0.0f, 5.0f, 2.5f, 40, 0, 800, false), 4, 0.01f, true},
      {"no root motion now", input(1.0f, 5.0f, 0.0f, 40, 0, 800, false), 16, 0.0f, false},
      {"frame of 0 ms", input(1.0f, 5.0f, 5.0f, 0, 7, 800, false), 7, 0.0f, true},
      // Sprint-out at its start: the running pace; from a third of its length on: real time.
      {"easing at 0", input(1.0f, 5.0f, 5.0f, 40, 0, 900, true), 16, 0.08f, true},
      {"easing at a sixth", input(1.0f, 5.0f, 5.0f, 40, 150, 900, true), 178, 0.14f, true},
      {"easing past a third", input(1.0f, 5.0f, 5.0f, 40, 600, 900, true), 640, 0.2f, true},
      {"easing, no length", input(1.0f, 5.0f, 5.0f, 40, 0, 0, true), 40, 0.2f, true},
      // A missing or empty sprint: real-time animation, the runner at the ground speed.
      {"no sprint", input(0.0f, 0.0f, 0.0f, 40, 30, 100, false), 70, 0.02f, true},
      {"no sprint, flapping", input(1.0f, 0.0f, 5.0f, 40, 0, 100, false), 40, 0.08f, true},
      {"sprint speed not a number", input(0.0f, nan, nan, 40, 0, 100, false), 40, 0.02f, true},
      {"negative sprint speed", input(0.0f, -3.0f, 5.0f, 40, 0, 100, false), 40, 0.02f, true},
      {"activity not a number", input(nan, 5.0f, 5.0f, 40, 0, 800, false), 4, 0.02f, true},
  };
  for (const Row& row : rows) {
    const CRunnerPace pace = ComputeRunnerPace(row.in);
    EXPECT_EQ(pace.timeMs, row.timeMs) << row.what;
    EXPECT_NEAR(pace.distance, row.distance, 1e-5f) << row.what;
    EXPECT_EQ(pace.moves, row.moves) << row.what;
  }
  // A sprint of almost no speed never makes an animation step beyond int32.
  const CRunnerPace huge = ComputeRunnerPace(input(1e30f, 1e-2f, 1.0f, 200, 0, 100, false));
  EXPECT_GE(huge.timeMs, 0);
  EXPECT_TRUE(std::isfinite(huge.distance));
}

TEST(RunningManTrack, LengthsAndFinishByLevel) {
  const struct {
    int32_t level, tiles;
    float finish;
  } rows[] = {{0, 7, 60.0f}, {1, 15, 140.0f}, {2, 59, 580.0f}, {3, 7, 60.0f}, {-1, 7, 60.0f}};
  for (const auto& row : rows) {
    EXPECT_EQ(CRunningManGame::GetTrackLength(row.level), row.tiles) << row.level;
    EXPECT_EQ(CRunningManGame::GetFinishDistance(row.level), row.finish) << row.level;
  }
}

// The race animations as files: speeds 3.5 (sprint-in), 6.3 (sprint), 2.5 (sprint-out), idle
// standing, with the lengths of the game's own.
std::string RaceAnm(int frames, float speed) {
  qimtest::AnmFile file = qimtest::SyntheticAnm(3, frames);
  for (qimtest::AnmPart& part : file.parts) {
    part.rootMotion[0] = speed * static_cast<float>(frames) * 0.1f;
    part.rootMotion[1] = 0.0f;
    part.rootMotion[2] = 0.0f;
  }
  return qimtest::WriteAnm(file).bytes;
}

class RunningManTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::ShutdownAnimations();
    RZ::testing::SetAnimationFolder(RZ::kAnimationFolder);
    for (int i = 0; i < 3; ++i) CRunningManGame::FirstTimeFlags()[i] = 1;
  }
  void TearDown() override { RZ::ShutdownAnimations(); }

  void WriteRaceAnimations() {
    data_.WriteFile("Data/Animations/run_action_sprint_in2.anm", RaceAnm(11, 3.5f));
    data_.WriteFile("Data/Animations/run_action_sprint.anm", RaceAnm(9, 6.3f));
    data_.WriteFile("Data/Animations/run_action_sprint_out.anm", RaceAnm(15, 2.5f));
    data_.WriteFile("Data/Animations/idle_male.anm", RaceAnm(31, 0.0f));
  }

  // One frame of frameMs_ (the camera brings a frame every 33 ms of its own clock).
  void Frame(CRunningManGame& game, const std::vector<GridBox>& moving) {
    ++frame_;
    clockMs_ += frameMs_;
    RZ::testing::SetFrameClock(frame_, clockMs_, frameMs_);
    rig_.Frame(moving);
    game.Update(static_cast<float>(frameMs_) * 0.001f);
  }
  void StartRace(CRunningManGame& game) {
    game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
    Frame(game, {});
    ASSERT_EQ(game.GetState(), CRunningManGame::RUN_COUNTDOWN);
    for (int i = 0; i < 200 && game.GetState() == CRunningManGame::RUN_COUNTDOWN; ++i) Frame(game, {});
    ASSERT_EQ(game.GetState(), CRunningManGame::RUN_START);
  }
  // Both arms sweeping up and down together below the keys, one grid row a camera frame.
  static std::vector<GridBox> Flap(int64_t frame) {
    const int32_t span = 20;
    const int32_t phase = static_cast<int32_t>(frame % (2 * span));
    const int32_t row = 8 + (phase < span ? phase : 2 * span - phase);
    return {{0, row, 2, row + 2}, {39, row, 41, row + 2}};
  }
  // Runs the race until the result; returns the frames run after the countdown.
  int RunRace(CRunningManGame& game, bool flapping, float* snapshotX = nullptr) {
    int frames = 0;
    while (game.GetState() != CRunningManGame::RUN_RESULT && frames < 20000) {
      const bool moving = flapping && game.GetState() < CRunningManGame::RUN_FINISHING;
      Frame(game, moving ? Flap(frames) : std::vector<GridBox>{});
      ++frames;
      if (game.GetState() == CRunningManGame::RUN_RUNNING) {
        EXPECT_LT(game.GetRunnerPosition().x, CRunningManGame::GetFinishDistance(game.GetLevel()) + 1.0f);
      }
    }
    if (snapshotX != nullptr) *snapshotX = game.GetSnapshotX();
    return frames;
  }

  qimtest::TempDir data_;
  qimtest::ScopedChdir cd_{data_.path()};
  GameRig rig_;
  uint32_t frame_ = 0;
  int32_t clockMs_ = 0;
  int32_t frameMs_ = kFrameMs;
};

TEST_F(RunningManTest, AStillPlayerRunsAtHalfAUnitASecondAndFlappingWinsTheFirstPlace) {
  WriteRaceAnimations();
  CRunningManGame game(rig_.view());
  ASSERT_NE(game.GetSprint(), nullptr);
  const float sprint = game.GetSprint()->GetPart(0)->Speed();
  const float sprintIn = game.GetSprintIn()->GetPart(0)->Speed();
  EXPECT_EQ(game.GetName(), CSmallWString(u"RunningMan"));
  EXPECT_EQ(game.GetMusic(), CSmallString("astronavigator.ogg"));
  EXPECT_EQ(game.GetState(), CRunningManGame::RUN_PANEL);
  EXPECT_EQ(game.GetFlag()->Position().x, 60.0f);
  EXPECT_EQ(game.GetFlag()->Position().y, -1.8f);
  for (int32_t i = 0; i < CRunningManGame::kTileCount; ++i)
    ASSERT_EQ(game.GetTile(i)->Position().x, static_cast<float>(10 * i - 10));

  // Still: the sprint-in plays at the pace of 0.5 units a second on the sprint's speed, then the
  // runner covers the rest at 0.5 units a second.
  frameMs_ = 100;  // a still player: long frames, the same race
  StartRace(game);
  EXPECT_EQ(game.GetCurrentAnimation(), game.GetSprintIn());
  EXPECT_NEAR(game.GetRunnerPosition().x, 0.0f, 1e-6f);
  float snapshotX = -1.0f;
  RunRace(game, false, &snapshotX);
  ASSERT_EQ(game.GetState(), CRunningManGame::RUN_RESULT);
  EXPECT_EQ(game.GetCurrentAnimation(), game.GetIdle());
  EXPECT_EQ(game.GetFinishStep(), CRunningManGame::FINISH_IDLE);
  // The sprint-in's 1000 ms at trunc(0.5 / 6.3 x 100) = 7 ms a frame, moving k x 3.5 / 1000 a frame.
  const float k = 0.5f / sprint * 100.0f;
  const int startFrames = (1000 + static_cast<int>(k) - 1) / static_cast<int>(k);
  const float startDistance = static_cast<float>(startFrames) * k * sprintIn * 0.001f;
  const float expected = static_cast<float>(startFrames) * 0.1f + (60.0f - startDistance) / 0.5f;
  EXPECT_NEAR(game.GetElapsed(), expected, 0.25f);  // the finish is seen a frame after it is reached
  EXPECT_GE(snapshotX, 30.0f);
  EXPECT_LT(snapshotX, 30.1f);
  const int32_t still = game.GetScore();
  EXPECT_EQ(still, static_cast<int32_t>(game.GetElapsed() * 100.0f));
  const std::string afterStill = rig_.ScoresBytes("RunningMan");
  ASSERT_EQ(afterStill.size(), 3u * 16400u);
  EXPECT_EQ(GameRig::Int32At(afterStill, 4), still);

  // Flapping: the same race, faster; the lower score takes the first place.
  frameMs_ = kFrameMs;
  StartRace(game);
  EXPECT_NEAR(game.GetRunnerPosition().x, 0.0f, 1e-6f) << "a new race starts at the start line";
  RunRace(game, true);
  ASSERT_EQ(game.GetState(), CRunningManGame::RUN_RESULT);
  const int32_t flapped = game.GetScore();
  EXPECT_LT(flapped, still * 2 / 3) << "flapping runs well faster than standing";
  const std::string bytes = rig_.ScoresBytes("RunningMan");
  EXPECT_EQ(GameRig::Int32At(bytes, 4), flapped);
  EXPECT_EQ(GameRig::Int32At(bytes, 16400 + 4), still);
}

TEST_F(RunningManTest, WithoutAnyRaceAnimationTheRaceStillEndsAtTheGroundSpeed) {
  CRunningManGame game(rig_.view());
  EXPECT_EQ(game.GetSprint(), nullptr);
  frameMs_ = 100;
  StartRace(game);
  RunRace(game, false);
  ASSERT_EQ(game.GetState(), CRunningManGame::RUN_RESULT);
  // The start: the 100 ms of a missing animation in real time (one frame), then 60 units at 0.5.
  EXPECT_NEAR(game.GetElapsed(), 120.1f, 0.11f);
  EXPECT_EQ(GameRig::Int32At(rig_.ScoresBytes("RunningMan"), 4), game.GetScore());
}

TEST_F(RunningManTest, EscapeDuringTheRaceCancelsAndStoresNothing) {
  WriteRaceAnimations();
  struct Row {
    const char* what;
    int32_t state;
  };
  const Row rows[] = {{"countdown", CRunningManGame::RUN_COUNTDOWN},
                      {"start", CRunningManGame::RUN_START},
                      {"running", CRunningManGame::RUN_RUNNING},
                      {"finishing", CRunningManGame::RUN_FINISHING}};
  for (const Row& row : rows) {
    CRunningManGame game(rig_.view());
    game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
    int guard = 0;
    while (game.GetState() != row.state && game.GetState() != CRunningManGame::RUN_RESULT && guard++ < 20000)
      Frame(game, game.GetState() >= CRunningManGame::RUN_START ? Flap(guard) : std::vector<GridBox>{});
    ASSERT_EQ(game.GetState(), row.state) << row.what;
    GameRig::PressEscape();
    Frame(game, {});
    GameRig::ReleaseKeys();
    EXPECT_EQ(game.GetState(), CRunningManGame::RUN_RESULT) << row.what;
    EXPECT_FALSE(game.IsFinished()) << row.what;
    ASSERT_NE(game.GetWall(), nullptr);
    EXPECT_EQ(game.GetWall()->GetMessage(), GetText("GAME_CANCELED")) << row.what;
    EXPECT_FALSE(rig_.HasScores("RunningMan")) << row.what;
    // A second Escape leaves.
    GameRig::PressEscape();
    Frame(game, {});
    GameRig::ReleaseKeys();
    EXPECT_TRUE(game.IsFinished()) << row.what;
  }
}

TEST_F(RunningManTest, TheArmTrackerStepsOnlyInsideTheGamesOwnUpdate) {
  CRunningManGame game(rig_.view());
  StartRace(game);
  for (int i = 0; i < 20; ++i) Frame(game, Flap(i));
  const float activity = rig_.view()->GetArmTracker()->activity();
  EXPECT_GT(activity, 1.0f);
  EXPECT_EQ(rig_.view()->GetFlags() & RZ::CWebcamView::kFlagArmTracker, 0);
  // The view updated outside the game leaves the tracker where it was.
  rig_.Frame(Flap(20));
  rig_.view()->Update(kDt);
  EXPECT_EQ(rig_.view()->GetArmTracker()->activity(), activity);
}

TEST_F(RunningManTest, TheLevelSetsTheFlagAndTheWallFolder) {
  CRunningManGame game(rig_.view());
  game.GetKeyPanel()->LevelKey().counterValue = 1;
  game.Reset();
  EXPECT_EQ(game.GetFlag()->Position().x, 140.0f);
  Frame(game, {});
  ASSERT_NE(game.GetWall(), nullptr);
  EXPECT_FALSE(game.GetWall()->IsHigherBetter());
  EXPECT_EQ(CRunningManGame::FirstTimeFlags()[1], 0);
  EXPECT_EQ(CRunningManGame::FirstTimeFlags()[0], 1);
}

TEST_F(RunningManTest, TheCameraFollowsTheRunnerBackToTheStartWithinAFollowTime) {
  CRunningManGame game(rig_.view());
  StartRace(game);
  // Half a second of racing drawn at a distance: put the runner far down the track.
  game.GetRunner()->SetPosition(CVector3(40.0f, 0.1f, 0.0f), 0.0f, 1.0f);
  for (int i = 0; i < 40; ++i) {
    Frame(game, {});
    game.Draw();
  }
  EXPECT_NEAR(game.GetCameraFollow(), game.GetRunnerPosition().x, 0.5f);
  EXPECT_NEAR(game.GetEye().x, game.GetCameraFollow() - 2.85f, 1e-4f);
  GameRig::PressEscape();
  Frame(game, {});
  GameRig::ReleaseKeys();
  ASSERT_EQ(game.GetState(), CRunningManGame::RUN_RESULT);
  StartRace(game);
  EXPECT_NEAR(game.GetRunnerPosition().x, 0.0f, 1e-6f);
  EXPECT_NEAR(game.GetCameraFollow(), 0.0f, 1e-6f);
}

}  // namespace
