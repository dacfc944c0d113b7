// Whole-file writes under crashes, links and leftovers: a writer killed at any moment leaves the
// file whole and at most one temporary, later writes clear what earlier ones left, and a
// symbolic link is written through.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/fs/path.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = qim::fs;

// The names in a folder that begin with the temporary prefix of `name`.
std::vector<std::string> TemporariesOf(const std::string& folder, const std::string& name) {
  std::vector<std::string> out;
  const std::string prefix = "." + name + ".tmp-";
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string item = e.path().filename().string();
    if (item.rfind(prefix, 0) == 0) out.push_back(item);
  }
  return out;
}

// Version k of the file: a header with k, then 200 KB of one byte value, then k again.
std::string Version(uint32_t k) {
  std::string s(200 * 1024 + 8, static_cast<char>('a' + k % 26));
  std::memcpy(s.data(), &k, 4);
  std::memcpy(s.data() + s.size() - 4, &k, 4);
  return s;
}

bool IsWholeVersion(const std::string& s) {
  if (s.size() != 200 * 1024 + 8) return false;
  uint32_t k = 0, tail = 0;
  std::memcpy(&k, s.data(), 4);
  std::memcpy(&tail, s.data() + s.size() - 4, 4);
  return k == tail && s == Version(k);
}

class AtomicWriteModes : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !fs::testing::UnnamedTemporariesWork(t.path()))
      GTEST_SKIP() << "this file system gives no unnamed temporary files";
    fs::testing::UseUnnamedTemporaries(GetParam());
  }
  void TearDown() override { fs::testing::UseUnnamedTemporaries(true); }
  qimtest::TempDir t;
};

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicWriteModes, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

// A child writes the file in a loop; it is killed at a random moment, 50 times. After each kill
// the file is one whole version and at most one temporary is left.
TEST_P(AtomicWriteModes, KilledWritersLeaveTheFileWholeAndOneTemporaryAtMost) {
  const std::string target = t.Join("Scores.bin");
  ASSERT_TRUE(fs::AtomicWriteFile(target, Version(0).data(), Version(0).size()));
  std::mt19937 rng(GetParam() ? 17 : 29);
  for (int kill = 0; kill < 50; ++kill) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      for (uint32_t k = 1;; ++k) {
        const std::string v = Version(k + static_cast<uint32_t>(kill) * 1000);
        if (!fs::AtomicWriteFile(target, v.data(), v.size())) _exit(3);
        if (k == 1 && write(ready[1], "w", 1) != 1) _exit(4);
      }
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the writer never wrote";
    close(ready[0]);
    usleep(static_cast<useconds_t>(rng() % 20000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;
    EXPECT_TRUE(IsWholeVersion(t.ReadFile("Scores.bin"))) << "after kill " << kill;
    EXPECT_LE(TemporariesOf(t.path(), "Scores.bin").size(), 1u) << "after kill " << kill;
  }
  // The next write clears what the last kill left.
  ASSERT_TRUE(fs::AtomicWriteFile(target, "done", 4));
  EXPECT_TRUE(TemporariesOf(t.path(), "Scores.bin").empty());
}

TEST_P(AtomicWriteModes, EveryFailingStepKeepsTheOldFileAndLeavesNothing) {
  using fs::testing::WriteFault;
  t.WriteFile("Scores.bin", "precious");
  for (WriteFault f :
       {WriteFault::kCreate, WriteFault::kWrite, WriteFault::kFlush, WriteFault::kClose, WriteFault::kRename}) {
    fs::testing::FailNextAtomicWrite(f);
    EXPECT_FALSE(fs::AtomicWriteFile(t.Join("Scores.bin"), "ruined!", 7)) << static_cast<int>(f);
    EXPECT_EQ(t.ReadFile("Scores.bin"), "precious") << static_cast<int>(f);
    EXPECT_TRUE(TemporariesOf(t.path(), "Scores.bin").empty()) << static_cast<int>(f);
  }
  EXPECT_TRUE(fs::AtomicWriteFile(t.Join("Scores.bin"), "fine", 4));
  EXPECT_EQ(t.ReadFile("Scores.bin"), "fine");
}

TEST(AtomicWrite, SuccessfulWriteRemovesOlderTemporariesOfItsTargetOnly) {
  qimtest::TempDir t;
  t.WriteFile("settings", "old");
  for (const char* left : {".settings.tmp-Ab12Cd", ".settings.tmp-zzzzzz"}) t.WriteFile(left, "leftover");
  // Not temporaries of this target: another file's, a longer suffix, a folder.
  for (const char* kept : {".other.tmp-Ab12Cd", ".settings.tmp-Ab12Cde", "settings.tmp-Ab12Cd"}) t.WriteFile(kept, "x");
  std::filesystem::create_directory(t.Join(".settings.tmp-folder"));
  ASSERT_TRUE(fs::AtomicWriteFile(t.Join("settings"), "new", 3));
  EXPECT_EQ(t.ReadFile("settings"), "new");
  EXPECT_FALSE(std::filesystem::exists(t.Join(".settings.tmp-Ab12Cd")));
  EXPECT_FALSE(std::filesystem::exists(t.Join(".settings.tmp-zzzzzz")));
  for (const char* kept : {".other.tmp-Ab12Cd", ".settings.tmp-Ab12Cde", "settings.tmp-Ab12Cd", ".settings.tmp-folder"})
    EXPECT_TRUE(std::filesystem::exists(t.Join(kept))) << kept;
  // A failed write removes nothing of the others.
  t.WriteFile(".settings.tmp-Xy98Zw", "leftover");
  fs::testing::FailNextAtomicWrite(fs::testing::WriteFault::kRename);
  EXPECT_FALSE(fs::AtomicWriteFile(t.Join("settings"), "newer", 5));
  EXPECT_TRUE(std::filesystem::exists(t.Join(".settings.tmp-Xy98Zw")));
}

TEST(AtomicWrite, SymbolicLinkIsWrittenThrough) {
  qimtest::TempDir t;
  t.WriteFile("real/settings", "old");
  std::filesystem::create_directory(t.Join("cfg"));
  struct Case {
    const char* what;
    std::string link;  // what the link says
  };
  const Case cases[] = {{"relative", "../real/settings"}, {"absolute", t.Join("real/settings")}};
  for (const Case& c : cases) {
    std::filesystem::remove(t.Join("cfg/settings"));
    ASSERT_EQ(symlink(c.link.c_str(), t.Join("cfg/settings").c_str()), 0) << c.what;
    for (const char* text : {"first", "second"}) {
      ASSERT_TRUE(fs::AtomicWriteFile(t.Join("cfg/settings"), text, std::strlen(text))) << c.what;
      struct stat st;
      ASSERT_EQ(lstat(t.Join("cfg/settings").c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what << ": the link was replaced by a file";
      EXPECT_EQ(t.ReadFile("real/settings"), text) << c.what;
    }
    EXPECT_TRUE(TemporariesOf(t.Join("cfg"), "settings").empty());
  }
  // A link to a link, and a link to a file not yet there, which the write creates.
  ASSERT_EQ(symlink("settings", t.Join("cfg/alias").c_str()), 0);
  ASSERT_TRUE(fs::AtomicWriteFile(t.Join("cfg/alias"), "third", 5));
  EXPECT_EQ(t.ReadFile("real/settings"), "third");
  ASSERT_EQ(symlink("../real/new.bin", t.Join("cfg/dangling").c_str()), 0);
  ASSERT_TRUE(fs::AtomicWriteFile(t.Join("cfg/dangling"), "made", 4));
  EXPECT_EQ(t.ReadFile("real/new.bin"), "made");
  // A loop of links is refused and left as it is.
  ASSERT_EQ(symlink("loop2", t.Join("cfg/loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", t.Join("cfg/loop2").c_str()), 0);
  EXPECT_FALSE(fs::AtomicWriteFile(t.Join("cfg/loop1"), "x", 1));
  struct stat st;
  ASSERT_EQ(lstat(t.Join("cfg/loop1").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
