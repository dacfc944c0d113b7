/*
 * Tests a store of named, typed values that stands in for registry keys and keeps each key in one
 * text file under a configuration folder. Opening a key path picks the file and parses it into a
 * shared in-memory copy; each change goes to that copy and is written through to disk. Tests that
 * need to see what reached the disk forget the loaded stores and open the key again, or read the
 * file directly. The folder comes from environment variables, so it has to be set before a store
 * is opened.
 */
#include "platform/registry/settings_store.h"

#include "platform/fs/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using qim::SettingsStore;
using qim::SettingType;

// The parentheses of this call keep the commas of a byte list together inside EXPECT_EQ; braces
// alone would not, and the macro would see extra arguments.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); }

TEST(SettingsStore, FolderFollowsTheEnvironmentInOrder) {
  qimtest::ScopedEnv a("QIM_CONFIG_HOME", "/q");
  qimtest::ScopedEnv b("XDG_CONFIG_HOME", "/x");
  qimtest::ScopedEnv c("HOME", "/h");
  EXPECT_EQ(SettingsStore::Folder(), "/q");
  {
    qimtest::ScopedEnv none("QIM_CONFIG_HOME", nullptr);
    EXPECT_EQ(SettingsStore::Folder(), "/x");
    // An empty variable counts as unset, so the search moves on to HOME. Only HOME gets "/.config"
    // added; the other two are used as they are.
    qimtest::ScopedEnv empty("XDG_CONFIG_HOME", "");
    EXPECT_EQ(SettingsStore::Folder(), "/h/.config");
    qimtest::ScopedEnv nohome("HOME", nullptr);
    EXPECT_EQ(SettingsStore::Folder(), "");
    EXPECT_EQ(SettingsStore::Open("Software\\Brisvel\\Qim"), nullptr);
  }
}

TEST(SettingsStore, KeyPathsMapToOneFileEach) {
  qimtest::ScopedEnv a("QIM_CONFIG_HOME", "/cfg");
  struct Case {
    const char* key;
    const char* file;
  };
  // A leading "Software" is dropped in any case, and both kinds of slash separate parts. At least
  // one part must remain, and an empty part, "." or ".." gives no file at all, so a key path
  // cannot climb out of the configuration folder.
  const Case cases[] = {
      {"Software\\Brisvel\\Qim", "/cfg/Brisvel/Qim/settings"},
      {"SOFTWARE\\Brisvel\\Qim", "/cfg/Brisvel/Qim/settings"},
      {"Brisvel/Other", "/cfg/Brisvel/Other/settings"},
      {"", ""},
      {"Software", ""},
      {"Software\\..\\x", ""},
      {"Software\\a\\\\b", ""},
      {"Software\\.\\b", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingsStore::FileForKeyPath(c.key), c.file) << c.key;
}

TEST(SettingsStore, ParseKeepsTypesAndRawBytesAndSkipsBadLines) {
  std::string text =
      "# a comment line without tabs\n"
      "Count Run :\tdword\t05000000\n"
      "Screen Width :\tsz\t38303000\r\n"
      "blob\tbinary\t\n"
      "bad type\tqword\t00\n"
      "odd hex\tbinary\t123\n"
      "not hex\tbinary\tzz\n"
      "\tdword\t01000000\n"
      "no second tab\tdword\n"
      "COUNT RUN :\tdword\t07000000\n"
      "last\tsz\t41";  // no final newline
  auto values = SettingsStore::Parse(text);
  // Four names survive: "Count Run :", "Screen Width :", "blob" and "last". The unknown type, the
  // odd number of digits, the non-hex digits, the empty name and the line without a second tab are
  // each skipped without affecting the lines after them.
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0].name, "Count Run :");  // the first spelling stays, the last value wins
  EXPECT_EQ(values[0].type, SettingType::Dword);
  EXPECT_EQ(values[0].bytes, Bytes({7, 0, 0, 0}));
  EXPECT_EQ(values[1].type, SettingType::String);
  // The line ended in CR LF; the CR is dropped and does not spoil the hex field.
  EXPECT_EQ(values[1].bytes, Bytes({'8', '0', '0', 0}));
  EXPECT_EQ(values[2].name, "blob");
  EXPECT_TRUE(values[2].bytes.empty());
  EXPECT_EQ(values[3].bytes, Bytes({'A'}));
}

TEST(SettingsStore, FormatRoundTripsEveryByteValue) {
  std::vector<qim::SettingValue> values(3);
  values[0] = {"Screen Height :", SettingType::String, Bytes({'6', '0', '0', 0})};
  values[1] = {"lang", SettingType::Dword, Bytes({1, 0, 0, 0})};
  // Covers the bytes for tab, newline and zero, which would break the line format if they were
  // written raw and not as hex.
  for (int b = 0; b < 256; ++b) values[2].bytes.push_back(static_cast<uint8_t>(b));
  values[2].name = "CAPTURE DEVICE NAME";
  auto back = SettingsStore::Parse(SettingsStore::Format(values));
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].name, values[i].name);
    EXPECT_EQ(back[i].type, values[i].type);
    EXPECT_EQ(back[i].bytes, values[i].bytes);
  }
}

TEST(SettingsStore, OneSharedCopyWrittenThroughToDisk) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv env("QIM_CONFIG_HOME", dir.path().c_str());
  SettingsStore* a = SettingsStore::Open("Software\\Brisvel\\Qim");
  SettingsStore* b = SettingsStore::Open("Software\\Brisvel\\Qim");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // A missing value has size -1, which keeps it apart from a value that exists with no bytes.
  EXPECT_EQ(a->Size("lang"), -1);
  uint32_t one = 1;
  ASSERT_TRUE(a->Set("lang", SettingType::Dword, &one, 4));
  // The value set through one pointer is seen through the other, and under another case, because
  // both are the same store.
  EXPECT_EQ(b->Size("LANG"), 4);
  EXPECT_EQ(dir.ReadFile("Brisvel/Qim/settings"),
            "# Qim settings: one value per line, name TAB type TAB bytes in hex\n"
            "lang\tdword\t01000000\n");
  // A fresh process (simulated by forgetting the loaded copy) reads it back.
  SettingsStore::ForgetLoadedStores();
  SettingsStore* c = SettingsStore::Open("Software\\Brisvel\\Qim");
  ASSERT_NE(c, nullptr);
  // A different object shows that the store was built anew, so the value checked below comes from
  // the file and not from memory.
  EXPECT_NE(c, a);
  SettingType t;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(c->Query("Lang", &t, &bytes));
  EXPECT_EQ(t, SettingType::Dword);
  EXPECT_EQ(bytes, Bytes({1, 0, 0, 0}));
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Join("Brisvel/Qim"))) {
    EXPECT_EQ(e.path().filename(), "settings");
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(SettingsStore, RefusesNamesThatWouldBreakTheFile) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv env("QIM_CONFIG_HOME", dir.path().c_str());
  SettingsStore* s = SettingsStore::Open("Software\\Names");
  ASSERT_NE(s, nullptr);
  // A tab separates the fields, CR and LF end a line, and Parse skips a line with no name. Such a
  // name could not be read back, so Set refuses it.
  for (const char* bad : {"", "a\tb", "a\nb", "a\rb"}) EXPECT_FALSE(s->Set(bad, SettingType::Binary, "x", 1));
  // A refused name leaves nothing in memory either, unlike a failed write, after which the value
  // is kept.
  EXPECT_TRUE(s->Values().empty());
}

TEST(SettingsStore, CorruptOrForeignFilesGiveAnEmptyStore) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv env("QIM_CONFIG_HOME", dir.path().c_str());
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end: 3 raw bytes, 7 letters and 5 tabs and newlines make 15.
  dir.WriteFile("Garbage/settings", std::string("\x00\xff\x01garbage\t\t\n\t\n", 15));
  SettingsStore* s = SettingsStore::Open("Software\\Garbage");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->Values().empty());
  // A folder where the file should be is not read, and writes then fail without a crash.
  ASSERT_EQ(mkdir(dir.Join("Folder").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.Join("Folder/settings").c_str(), 0755), 0);
  SettingsStore* f = SettingsStore::Open("Software\\Folder");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->Set("x", SettingType::Binary, "x", 1));
  EXPECT_EQ(f->Size("x"), 1);  // kept in memory for the run
}

TEST(SettingsStore, FailedWriteLeavesThePreviousFile) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv env("QIM_CONFIG_HOME", dir.path().c_str());
  SettingsStore* s = SettingsStore::Open("Software\\Locked");
  ASSERT_NE(s, nullptr);
  uint32_t v = 3;
  ASSERT_TRUE(s->Set("v", SettingType::Dword, &v, 4));
  const std::string before = dir.ReadFile("Locked/settings");
  using qim::fs::testing::WriteFault;
  for (WriteFault step :
       {WriteFault::kCreate, WriteFault::kWrite, WriteFault::kFlush, WriteFault::kClose, WriteFault::kRename}) {
    qim::fs::testing::FailNextAtomicWrite(step);
    v = 4;
    // The steps run from creating the temporary file to renaming it. At each one Set must report
    // the failure while the file still holds the 3 written before the loop.
    EXPECT_FALSE(s->Set("v", SettingType::Dword, &v, 4));
    EXPECT_EQ(dir.ReadFile("Locked/settings"), before);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Join("Locked"))) files += e.is_regular_file();
    EXPECT_EQ(files, 1);  // no temporary file left behind
  }
  // The failed attempts may already have left 4 in memory, yet this call must still write the
  // file. Skipping the write because the value looks unchanged would leave 3 on disk.
  EXPECT_TRUE(s->Set("v", SettingType::Dword, &v, 4));
  EXPECT_NE(dir.ReadFile("Locked/settings"), before);
}

TEST(SettingsStore, WritersOnSeveralThreadsAllLand) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv env("QIM_CONFIG_HOME", dir.path().c_str());
  SettingsStore* s = SettingsStore::Open("Software\\Threads");
  ASSERT_NE(s, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([s, t] {
      for (uint32_t i = 0; i < 20; ++i) {
        // Each thread has five names of its own, so no two threads write the same value and the
        // result does not depend on how they interleave.
        const std::string name = "value " + std::to_string(t) + ":" + std::to_string(i % 5);
        s->Set(name, SettingType::Dword, &i, 4);
        s->Size(name);
      }
    });
  }
  for (auto& th : threads) th.join();
  // Reading back from disk shows that the last file written held the values of all the threads: 4
  // threads times 5 names gives 20.
  SettingsStore::ForgetLoadedStores();
  SettingsStore* back = SettingsStore::Open("Software\\Threads");
  EXPECT_EQ(back->Values().size(), 20u);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(back->Query("VALUE 3:4", nullptr, &bytes));
  // Index 4 is written for i = 4, 9, 14 and 19, and the last one stays.
  EXPECT_EQ(bytes, Bytes({19, 0, 0, 0}));
}

}  // namespace

namespace {

// Lookups by folded name, duplicates and removals keep their answers with the name index: the
// last duplicate of a name wins in its first position, and a removal leaves every later value
// findable.
TEST(SettingsStore, IndexedLookupsFollowDuplicatesAndRemovals) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv env("QIM_CONFIG_HOME", dir.path().c_str());
  std::string text = "# Qim settings\n";
  // Each value gets a single byte although its type is dword. Parse keeps the bytes as they stand,
  // which is why the sizes checked below are 1.
  for (int i = 0; i < 2000; ++i) text += "Value " + std::to_string(i) + "\tdword\t" + (i % 2 ? "01" : "02") + "\n";
  text += "VALUE 7\tsz\t414200\n";  // a later duplicate in another case
  dir.WriteFile("Many/settings", text);
  SettingsStore* s = SettingsStore::Open("Software\\Many");
  ASSERT_NE(s, nullptr);
  std::vector<qim::SettingValue> values = s->Values();
  // The 2001 value lines give 2000 values, since "VALUE 7" folds to the same name as "Value 7".
  ASSERT_EQ(values.size(), 2000u);
  EXPECT_EQ(values[7].name, "Value 7");  // first spelling and place, last type and bytes
  EXPECT_EQ(values[7].type, SettingType::String);
  // The hex 414200 is three bytes: A, B and a closing zero.
  EXPECT_EQ(s->Size("value 7"), 3);
  EXPECT_TRUE(s->Remove("VALUE 3"));
  EXPECT_FALSE(s->Remove("value 3"));
  EXPECT_EQ(s->Size("Value 3"), -1);
  // Removing entry 3 moves every later value down by one place. The names on both sides of the gap
  // and at the far end show that the index followed the move.
  for (int i : {0, 2, 4, 1000, 1999}) EXPECT_EQ(s->Size("VALUE " + std::to_string(i)), 1) << i;
  uint32_t v = 9;
  ASSERT_TRUE(s->Set("value 1999", SettingType::Dword, &v, 4));
  ASSERT_TRUE(s->Set("New One", SettingType::Dword, &v, 4));
  values = s->Values();
  // 2000 values less the removed one plus "New One" is 2000 again. Setting "value 1999" changed
  // the old entry in place and kept its spelling, so it now stands just before the new one.
  ASSERT_EQ(values.size(), 2000u);
  EXPECT_EQ(values.back().name, "New One");
  EXPECT_EQ(values[values.size() - 2].name, "Value 1999");
  EXPECT_EQ(s->Size("value 1999"), 4);
  SettingsStore::ForgetLoadedStores();
  SettingsStore* again = SettingsStore::Open("Software\\Many");
  EXPECT_EQ(again->Size("new one"), 4);
  // The removal has to reach the file too, or the value would come back on the next load.
  EXPECT_EQ(again->Size("value 3"), -1);
}

TEST(SettingsStore, SettingsFileThatIsAFifoGivesAnEmptyStoreAtOnce) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv env("QIM_CONFIG_HOME", dir.path().c_str());
  std::filesystem::create_directories(dir.Join("Piped"));
  const std::string fifo = dir.Join("Piped/settings");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Both variables are shared with the opener thread, and done is polled while that thread may
  // still be running, hence the atomics.
  std::atomic<SettingsStore*> store{nullptr};
  std::atomic<bool> done{false};
  std::thread opener([&] {
    store = SettingsStore::Open("Software\\Piped");
    done = true;
  });
  // Polls every 10 ms up to 300 times, so a blocked open is given about three seconds before it
  // counts as stuck.
  for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Sampled before the rescue below, which would let a blocked open finish and look successful.
  const bool returned = done;
  if (!returned) {
    // Blocked in the FIFO: give it both ends for a moment, then none, so it can finish.
    int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (fd >= 0) close(fd);
  }
  opener.join();
  EXPECT_TRUE(returned) << "opening the store blocked on a FIFO";
  ASSERT_NE(store.load(), nullptr);
  EXPECT_TRUE(store.load()->Values().empty());
  uint32_t v = 1;
  EXPECT_FALSE(store.load()->Set("x", SettingType::Dword, &v, 4));  // never written into the FIFO
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(SettingsStore, SymlinkedSettingsFileKeepsItsLinkAndTarget) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv env("QIM_CONFIG_HOME", dir.Join("cfg").c_str());
  dir.WriteFile("dotfiles/qim-settings", "lang\tdword\t02000000\n");
  std::filesystem::create_directories(dir.Join("cfg/Brisvel/Qim"));
  // The settings file is a link to a file outside the configuration folder. Renaming a temporary
  // over the link's own name would replace the link with a regular file, so the write has to go to
  // the target.
  ASSERT_EQ(symlink(dir.Join("dotfiles/qim-settings").c_str(), dir.Join("cfg/Brisvel/Qim/settings").c_str()), 0);
  SettingsStore* s = SettingsStore::Open("Software\\Brisvel\\Qim");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Size("lang"), 4);
  // The second round shows that the link still leads to the target after it has been written
  // through once.
  for (uint32_t v : {5u, 6u}) {
    ASSERT_TRUE(s->Set("Count Run :", SettingType::Dword, &v, 4));
    struct stat st;
    ASSERT_EQ(lstat(dir.Join("cfg/Brisvel/Qim/settings").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The bytes are stored in memory order, so on a little-endian machine 5 appears as 05000000.
    EXPECT_NE(dir.ReadFile("dotfiles/qim-settings").find("Count Run :\tdword\t0" + std::to_string(v) + "000000"),
              std::string::npos);
  }
}

}  // namespace
