// The play harness itself: the scripted walk from the menu through the carousel reaches the game
// asked for, on either side of the carousel's first game.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/play/play_run.h"

namespace {

using qimtest::CCameraPlan;
using qimtest::CPlay;
using qimtest::PlayOptions;
using qimtest::ProgramRun;

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(PlayHarness, TheCarouselWalkReachesTheGameAskedForAndTheProgramLeavesCleanly) {
  const std::vector<std::string> games = CPlay::CarouselGames();
  ASSERT_GE(games.size(), 2u);
  // The game one turn to the right and the last game (one turn to the left, when there are more than two).
  for (const std::string& title : {games[1], games.back()}) {
    SCOPED_TRACE(title);
    CPlay play;
    CCameraPlan plan;
    const PlayOptions options;
    const int64_t gameMs = CPlay::ChooseGame(&plan, title, CPlay::CarouselReadyMs(options.stepMs));
    ASSERT_GT(gameMs, 0);
    PlayOptions shortRun = options;
    shortRun.quitAfterFrames = static_cast<int32_t>(gameMs / options.stepMs) + 30;
    const ProgramRun run = play.Run(plan, shortRun);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> trace = qimtest::TraceLines(run.output);
    EXPECT_TRUE(HasLine(trace, "play: carousel")) << run.output;
    EXPECT_TRUE(HasLine(trace, "play: game built " + title)) << run.output;
    EXPECT_TRUE(HasLine(trace, "exit: 0")) << run.output;
  }
}

TEST(PlayHarness, ScorePlacesReadOnlyAWholeFile) {
  std::string bytes(3 * 16400, '\0');
  bytes[4] = 7;                                // first place: score 7
  bytes[16400 - 4] = 1;                        // used
  bytes[16400 + 4] = static_cast<char>(0xFE);  // second place: -2, unused
  bytes[16400 + 5] = bytes[16400 + 6] = bytes[16400 + 7] = static_cast<char>(0xFF);
  const auto places = qimtest::ScorePlaces(bytes);
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].score, 7);
  EXPECT_TRUE(places[0].used);
  EXPECT_EQ(places[1].score, -2);
  EXPECT_FALSE(places[1].used);
  EXPECT_TRUE(qimtest::ScorePlaces(bytes.substr(1)).empty());
}

}  // namespace
