// "Scores.bin" survives a program killed while it writes: a probe saves a wall of fame in a loop
// through the game's own wall and is killed with SIGKILL at a random moment, fifty times over the
// same documents folder; after every kill the file reads back whole (one old or one new wall,
// never a mix), and the game's wall takes it as it is rather than putting it aside as damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "game/shell/mini_game.h"
#include "game/shell/score_file.h"
#include "game/shell/wall_of_fame.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

constexpr int32_t kFirstScore = 1000000;

class CReaderGame : public CMiniGame {
 public:
  void Update(float) override {}
  void Draw() override {}
  CSmallWString GetName() override { return CSmallWString(u"ScoresProbe"); }
  void ShowTutorial() override {}
  int32_t GetLevel() override { return 0; }
  CSmallString GetMusic() override { return CSmallString("none.ogg"); }
};

// Starts the probe with its output on a pipe; waits for its "ready" line (up to 20 s).
bool StartProbe(pid_t* pid) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(QIM_SCORES_PROBE), nullptr};
  const int spawned = posix_spawn(pid, QIM_SCORES_PROBE, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return false;
  }
  std::string seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[64];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  return seen.find("ready\n") != std::string::npos;
}

TEST(ScoresKill, AWallKilledWhileItSavesAlwaysLeavesAWholeFileOldOrNew) {
  qimtest::TempDir documents;
  qimtest::ScopedEnv env("QIM_DOCUMENTS_DIR", documents.path().c_str());
  const std::string folder = documents.path() + "/Qim/Scores/ScoresProbe/Basic";
  const std::string path = folder + "/Scores.bin";
  std::mt19937 random(28);
  std::uniform_int_distribution<int> delayUs(0, 30000);
  int32_t previousBest = kFirstScore + 1;
  int killedWriting = 0;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    pid_t pid = 0;
    ASSERT_TRUE(StartProbe(&pid));
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the probe ended before the kill";

    // The bytes: one whole wall, its used places a run of consecutive scores from the best.
    const std::string bytes = documents.ReadFile("Qim/Scores/ScoresProbe/Basic/Scores.bin");
    ASSERT_EQ(bytes.size(), kScoreFileBytes);
    CScorePlaces places;
    ASSERT_TRUE(ParseScoreFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), places));
    ASSERT_TRUE(places[0].IsUsed());
    const int32_t best = places[0].score;
    for (size_t i = 1; i < 3; ++i) {
      if (!places[i].IsUsed()) {
        for (size_t j = i; j < 3; ++j) EXPECT_FALSE(places[j].IsUsed());
        break;
      }
      EXPECT_EQ(places[i].score, best + static_cast<int32_t>(i)) << "place " << i;
    }
    // Old or new: never older than the file the probe started from, and the probe's own first
    // save (before "ready") is in.
    EXPECT_LT(best, previousBest);
    if (best < previousBest - 1) ++killedWriting;
    previousBest = best;

    // The game's reader takes the file as it is: the same places, and nothing set aside.
    {
      CReaderGame game;
      CWallOfFame wall(&game, CSmallWString(u"ScoresProbe"), 0, nullptr, 0);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(wall.GetPlace(i).place.IsUsed(), places[static_cast<size_t>(i)].IsUsed());
        if (places[static_cast<size_t>(i)].IsUsed()) {
          EXPECT_EQ(wall.GetPlace(i).place.score, places[static_cast<size_t>(i)].score);
        }
      }
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
  }
  // Most kills land while the probe is saving round after round.
  EXPECT_GT(killedWriting, 25);
  std::printf("kills after more than the first save: %d of 50; best score %d\n", killedWriting, previousBest);
}

}  // namespace
