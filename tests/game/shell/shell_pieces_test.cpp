// The start-up's small pieces: test switches, input scripts, the instance lock, the shell opener.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "game/shell/game_main.h"
#include "game/shell/instance_lock.h"
#include "game/shell/shell_open.h"
#include "game/shell/test_switches.h"
#include "platform/window/messages.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

// A lone number takes one entry just as a range does, so "1,10,20-30" gives three pairs and the
// range lands in the last one.
TEST(TestSwitches, FrameListsTakeNumbersAndRanges) {
  std::vector<std::pair<int64_t, int64_t>> r;
  ASSERT_TRUE(ParseFrameList("1,10,20-30", &r));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2], (std::pair<int64_t, int64_t>{20, 30}));
  // Covers an empty list, frame zero, a reversed range, an empty item between commas, a sign and a
  // range with no end. One bad item refuses the list.
  for (const char* bad : {"", "0", "a", "5-3", "1,,2", "-4", "3-"}) EXPECT_FALSE(ParseFrameList(bad, &r)) << bad;
  CTestSwitches s;
  s.frameDumpDir = "/tmp/x";
  // The list 1,20-30 leaves a gap: 25 lies inside the range and is dumped, while 2 falls between
  // the entries and is not.
  ASSERT_TRUE(ParseFrameList("1,20-30", &s.frameDumpAt));
  EXPECT_TRUE(IsDumpFrame(s, 1));
  EXPECT_TRUE(IsDumpFrame(s, 25));
  EXPECT_FALSE(IsDumpFrame(s, 2));
  // An empty list does not turn dumping off. A built-in choice takes over that picks frame 60 and
  // passes over 61.
  s.frameDumpAt.clear();
  EXPECT_TRUE(IsDumpFrame(s, 60));
  EXPECT_FALSE(IsDumpFrame(s, 61));
  // The folder decides first: frame 60, accepted just above, is refused once there is nowhere to
  // write.
  s.frameDumpDir.clear();
  EXPECT_FALSE(IsDumpFrame(s, 60));
}

TEST(TestSwitches, MalformedValuesAreRefused) {
  struct Case {
    const char* name;
    const char* value;
    bool ok;
  };
  for (const Case c : {Case{"QIM_FIXED_STEP_MS", "20", true}, Case{"QIM_FIXED_STEP_MS", "0", false},
                       Case{"QIM_FIXED_STEP_MS", "20ms", false}, Case{"QIM_QUIT_AFTER_FRAMES", "-1", false},
                       Case{"QIM_QUIT_AFTER_FRAMES", "100", true}, Case{"QIM_FRAME_DUMP_AT", "x", false}}) {
    // Set inside the loop body, so that one case's variable does not reach the next case, which
    // reads its switches into a fresh struct.
    qimtest::ScopedEnv env(c.name, c.value);
    CTestSwitches s;
    std::string why;
    EXPECT_EQ(ReadTestSwitches(&s, &why), c.ok) << c.name << "=" << c.value;
    if (!c.ok) {
      // The reason has to name the variable, since several switches are read by the one call.
      EXPECT_NE(why.find(c.name), std::string::npos) << why;
    }
  }
}

TEST(InputScript, LinesBecomeEventsAtTheirFrames) {
  std::vector<CInputEvent> e;
  int32_t line = 0;
  std::string why;
  ASSERT_TRUE(
      ParseInputScript("# start\nat 5 move 512 150\nat 6 down left\nat 7 up left\nat 8 click right\n"
                       "at 9 key Escape\nat 10 keydown Alt\nat 10 keydown F4\nat 12 close\n",
                       &e, &line, &why))
      << why;
  // The # line adds nothing, and click and key each stay a single event, so eight commands give
  // eight events.
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[0].kind, CInputEvent::Kind::kMove);
  EXPECT_EQ(e[0].x, 512);
  EXPECT_EQ(e[0].frame, 5);
  EXPECT_EQ(e[3].button, 3);
  EXPECT_EQ(e[4].key, VK_ESCAPE);
  EXPECT_EQ(e[5].key, VK_MENU);
  // F4 as a virtual-key code: F1 is 112, so F4 is 112 + 3 = 115.
  EXPECT_EQ(e[6].key, 115u);
  EXPECT_EQ(e[7].kind, CInputEvent::Kind::kClose);
  struct Bad {
    const char* text;
    int32_t line;
  };
  for (const Bad b : {Bad{"at x move 1 2", 1}, Bad{"\nat 3 move 1", 2}, Bad{"at 3 down thumb", 1},
                      Bad{"at 3 key NoSuchKey", 1}, Bad{"at 3 key F13", 1}, Bad{"at 3 key Left Alt", 1},
                      Bad{"at 3 dance", 1}, Bad{"move 1 2", 1}, Bad{"at 0 close", 1}}) {
    EXPECT_FALSE(ParseInputScript(b.text, &e, &line, &why)) << b.text;
    EXPECT_EQ(line, b.line) << b.text;
  }
}

TEST(InstanceLock, OnlyALockHeldElsewhereIsAnotherInstance) {
  qimtest::TempDir dir;
  const std::string path = dir.Join("VantrelQim.lock");
  ASSERT_EQ(AcquireInstanceLock(path), LockResult::kAcquired);
  // A second open file description of the same file cannot take it (as another process could not).
  EXPECT_EQ(AcquireInstanceLock(path), LockResult::kHeldElsewhere);
  // The lock belongs to the process and no object here releases it, so it is dropped by hand
  // before the next attempt.
  ReleaseInstanceLock();
  // A folder that cannot hold the lock file lets the game start without the guard.
  EXPECT_EQ(AcquireInstanceLock(dir.Join("missing/folder/VantrelQim.lock")), LockResult::kUnavailable);
  {
    // With a runtime folder set, the lock file sits directly in it, which gives the same path as
    // the one built above.
    qimtest::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    EXPECT_EQ(InstanceLockPath(), path);
  }
  {
    qimtest::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // What follows the dash is left open.
    EXPECT_EQ(InstanceLockPath().rfind("/tmp/VantrelQim-", 0), 0u);
  }
}

TEST(ShellOpen, TheSpawnLogRecordsTheArgumentVectorUnquoted) {
  qimtest::TempDir dir;
  const std::string log = dir.Join("spawn.log");
  qimtest::ScopedEnv env("QIM_SPAWN_LOG", log.c_str());
  ASSERT_TRUE(OpenInShell("/home/a \"b\" $(rm -rf x)/Qim/Images/"));
  // A record is the program, then its argument, one per line, closed by an empty line. Quotes and
  // $( ) arrive unchanged within one argument.
  EXPECT_EQ(dir.ReadFile("spawn.log"), "xdg-open\n/home/a \"b\" $(rm -rf x)/Qim/Images/\n\n");
}

TEST(ShellOpen, DataFilesResolveInsideTheDataFolderOnly) {
  qimtest::TempDir dir;
  dir.WriteFile("game/Data/Html/Problems_Eng.html", "page");
  dir.WriteFile("outside/secret.html", "no");
  ASSERT_EQ(symlink(dir.Join("outside/secret.html").c_str(), dir.Join("game/Data/Html/problems_frc.html").c_str()), 0);
  // The names passed below are relative, so the working folder must be the one that holds Data.
  qimtest::ScopedChdir here(dir.Join("game"));
  char real[4096];
  // The expected path is made canonical as well, because the temporary folder may itself be
  // reached through a link.
  ASSERT_NE(realpath(dir.Join("game/Data/Html/Problems_Eng.html").c_str(), real), nullptr);
  // Backslashes act as separators and case is ignored: problems_eng.html finds Problems_Eng.html.
  EXPECT_EQ(ResolveDataFile("Data\\Html\\problems_eng.html"), real);
  EXPECT_EQ(ResolveDataFile("Data\\Html\\problems_frc.html"), "") << "a link out of the data folder";
  EXPECT_EQ(ResolveDataFile("Data\\Html\\none.html"), "");
  // From game, this climbs out of Data and then out of game to outside/secret.html, which exists.
  // The empty result therefore comes from the folder rule and not from a missing file.
  EXPECT_EQ(ResolveDataFile("Data\\..\\..\\outside\\secret.html"), "");
}

// Width and height must match as a pair: 800 x 601 fails although 800 is an accepted width.
TEST(DisplaySize, OnlyTheSixModesAreAccepted) {
  for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1024, 768}, std::pair{1152, 864}, std::pair{1280, 960},
                             std::pair{1280, 1024}, std::pair{1600, 1200}})
    EXPECT_TRUE(IsAcceptedDisplaySize(w, h));
  for (const auto& [w, h] :
       {std::pair{0, 0}, std::pair{-800, 600}, std::pair{12345, 600}, std::pair{800, 601}, std::pair{1920, 1080}})
    EXPECT_FALSE(IsAcceptedDisplaySize(w, h)) << w << "x" << h;
}

}  // namespace

namespace {

TEST(Shutdown, ThePhotoFolderOpensAtExitOnlyAfterAPhoto) {
  qimtest::TempDir dir;
  const std::string log = dir.Join("spawn.log");
  qimtest::ScopedEnv spawn("QIM_SPAWN_LOG", log.c_str());
  qimtest::ScopedEnv documents("QIM_DOCUMENTS_DIR", dir.path().c_str());
  // The photo flag is process-wide, so it is cleared first in case an earlier test left it set,
  // and again at the end for later tests.
  shell_testing::ClearPhotoTaken();
  EXPECT_FALSE(IsPhotoTaken());
  EXPECT_EQ(ShellAfterEngineStop(), kExitOk);
  EXPECT_EQ(access(log.c_str(), F_OK), -1) << "no photo, nothing opened";
  SetPhotoTaken();
  EXPECT_EQ(ShellAfterEngineStop(), kExitOk);
  // The log holds exactly one record, from the second stop. The folder opened lies below the
  // documents folder set above.
  EXPECT_EQ(dir.ReadFile("spawn.log"), "xdg-open\n" + dir.path() + "/Qim/Images/\n\n");
  shell_testing::ClearPhotoTaken();
}

}  // namespace
