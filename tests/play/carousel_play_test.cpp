// Every game of the carousel played in one run of the program: from the carousel's first game on,
// the player selects the game, starts level 0 with PLAY and, after the first seconds of play,
// leaves it with Escape (the scored games cancel their play to the result screen at the first
// Escape and leave at the second; the picture toys leave at the first and take no photo), then
// turns the carousel one game to the right. Each game must be built and deleted in turn, and the
// program must end cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/play/play_run.h"

namespace {

using qimtest::CCameraPlan;
using qimtest::CPlay;
using qimtest::PlayOptions;
using qimtest::ProgramRun;

bool IsPictureToy(const std::string& title) { return title == "GAME_WALL_OF_HORROR" || title == "GAME_FILTERS"; }

// A press just long enough for a key to fill (about 0.84 s from the first moving frame), and a
// short rest: each key of this run is pressed once, so no charge is left over for a next press.
int64_t QuickPress(CCameraPlan* plan, const qimtest::CPanelKey& key, int64_t fromMs) {
  plan->Key(fromMs, fromMs + 950, key.column, key.row, key.size);
  return fromMs + 950 + 400;
}

TEST(CarouselPlay, EveryGameOfTheCarouselIsBuiltPlayedAndLeftInOneRun) {
  const std::vector<std::string> games = CPlay::CarouselGames();
  ASSERT_FALSE(games.empty());
  std::printf("carousel:");
  for (const std::string& title : games) std::printf(" %s", title.c_str());
  std::printf("\n");

  CPlay play;
  CCameraPlan plan;
  PlayOptions options;
  std::ostringstream input;
  auto frameOf = [&](int64_t ms) { return ms / options.stepMs; };
  int64_t t = CPlay::CarouselReadyMs(options.stepMs);
  for (size_t i = 0; i < games.size(); ++i) {
    if (i > 0) t = QuickPress(&plan, qimtest::kCarouselRightKey, t);
    t = QuickPress(&plan, qimtest::kCarouselSelectKey, t);
    // The carousel fades out and the game's panel fades in before its keys take motion.
    t += 2000;
    if (IsPictureToy(games[i])) {
      t += 1000;
      input << "at " << frameOf(t) << " key Escape\n";
    } else {
      t = QuickPress(&plan, qimtest::kGamePlayKey, t);
      // Past a countdown of 3 s: the first frames of play.
      t += 3300;
      input << "at " << frameOf(t) << " key Escape\n";
      t += 600;
      input << "at " << frameOf(t) << " key Escape\n";
    }
    // The game fades out, is deleted, and the carousel fades in again.
    t += 2000;
  }
  options.extraInput = input.str();
  options.quitAfterFrames = static_cast<int32_t>(frameOf(t + 500));
  const ProgramRun run = play.Run(plan, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;

  std::vector<std::string> built;
  int deleted = 0;
  for (const std::string& line : qimtest::TraceLines(run.output)) {
    if (line.rfind("play: game built ", 0) == 0) built.push_back(line.substr(17));
    if (line == "play: game deleted") ++deleted;
  }
  EXPECT_EQ(built, games) << run.output;
  EXPECT_EQ(deleted, static_cast<int>(games.size())) << run.output;
  // Every play was cancelled: no wall holds a result.
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(play.DocumentsDir() + "/Qim/Scores", error)) {
    if (entry.path().filename() != "Scores.bin") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const qimtest::ScorePlace& place : qimtest::ScorePlaces(bytes)) EXPECT_FALSE(place.used) << entry.path();
  }
}

}  // namespace
