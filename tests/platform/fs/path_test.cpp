/*
 * Tests the file layer that takes game-style paths, with backslashes and any letter case, and
 * finds the real names on a case-sensitive disk. A typical test builds a small tree in a temporary
 * folder, asks for it under other spellings, then compares the answer with the names or contents
 * it wrote itself. Further tests cover atomic replacement of files, folder listings and the search
 * for the documents folder. Environment variables, the working folder, resource limits and signal
 * handlers belong to the whole process, so tests that change them put them back, and must not run
 * beside others in one process.
 */
#include "platform/fs/path.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = qim::fs;

using qimtest::ScopedChdir;  // tests run from inside a folder, as the game runs from its install folder

// Appends exactly the count fread returned, so zero bytes and a short last piece are kept. The
// caller still owns the stream and closes it.
std::string ReadAll(FILE* f) {
  std::string s;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

std::string ReadVia(const std::string& path) {
  FILE* f = fs::OpenForRead(path);
  if (!f) return "<none>";
  std::string s = ReadAll(f);
  std::fclose(f);
  return s;
}

TEST(Path, HostPathConversion) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Leading "./" parts go, even when repeated, runs of separators shrink to one, and a trailing
  // separator is dropped. The bare root stays "/", and "./" becomes "." rather than an empty path.
  // ".." is kept as it is.
  const Case cases[] = {
      {"Data\\Textures\\x.dds", "Data/Textures/x.dds"},
      {".\\Data\\x", "Data/x"},
      {"./Data/x", "Data/x"},
      {".\\.\\x", "x"},
      {"Data\\\\Pak//a.pak", "Data/Pak/a.pak"},
      {"data\\Pak\\", "data/Pak"},
      {"\\abs\\x", "/abs/x"},
      {"/", "/"},
      {"./", "."},
      {"..\\up", "../up"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fs::ToHostPath(c.in), c.out) << c.in;
}

TEST(Path, AbsolutePathForms) {
  struct Case {
    const char* in;
    bool abs;
  };
  // One leading separator is enough, but a drive letter counts only with a separator after its
  // colon: "C:" and "C:x" are relative.
  const Case cases[] = {
      {"C:\\Users", true}, {"c:/x", true}, {"\\x", true}, {"/home/x", true}, {"Data\\x", false},
      {"C:", false},       {"C:x", false}, {"", false},   {".\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fs::IsAbsolutePath(c.in), c.abs) << c.in;
}

TEST(Path, ResolvesEachComponentWithoutRegardToCase) {
  qimtest::TempDir t;
  t.WriteFile("Data/Textures/Wall.dds", "wall");
  t.WriteFile("Data/Meshes/Hero.MSH", "hero");
  // The queries below are relative, so they are looked up from the temporary folder. Being
  // declared after t, this object is destroyed before t.
  ScopedChdir cd(t.path());
  struct Case {
    const char* query;
    const char* real;
  };
  const Case cases[] = {
      {"Data\\Textures\\Wall.dds", "Data/Textures/Wall.dds"},
      {"data\\textures\\wall.dds", "Data/Textures/Wall.dds"},
      {"DATA/TEXTURES/WALL.DDS", "Data/Textures/Wall.dds"},
      {".\\data\\meshes\\hero.msh", "Data/Meshes/Hero.MSH"},
      {"data\\meshes", "Data/Meshes"},
  };
  for (const Case& c : cases) {
    std::string real;
    ASSERT_TRUE(fs::ResolveExisting(c.query, real)) << c.query;
    // The answer has the case found on disk in every component and no leading "./", and stays
    // relative like the query.
    EXPECT_EQ(real, c.real) << c.query;
  }
  EXPECT_EQ(ReadVia("data\\TEXTURES\\wall.DDS"), "wall");
  std::string real;
  EXPECT_FALSE(fs::ResolveExisting("data\\textures\\missing.dds", real));
  EXPECT_FALSE(fs::ResolveExisting("data\\nofolder\\wall.dds", real));
  // A file is not a folder on the way.
  EXPECT_FALSE(fs::ResolveExisting("data\\textures\\wall.dds\\x", real));
}

TEST(Path, AmbiguousNamesPreferExactCaseThenSmallestBytes) {
  qimtest::TempDir t;
  // The three names differ only in case, so this test needs a disk that treats them as three
  // separate files.
  t.WriteFile("d/readme.txt", "lower");
  t.WriteFile("d/README.TXT", "upper");
  t.WriteFile("d/Readme.txt", "mixed");
  std::string real;
  ASSERT_TRUE(fs::ResolveExisting(t.Join("d/readme.txt"), real));
  EXPECT_EQ(real, t.Join("d/readme.txt"));
  ASSERT_TRUE(fs::ResolveExisting(t.Join("d/Readme.txt"), real));
  EXPECT_EQ(real, t.Join("d/Readme.txt"));
  // No exact match: the byte-smallest of the names that fold equal.
  ASSERT_TRUE(fs::ResolveExisting(t.Join("d/rEADME.txt"), real));
  // Upper-case letters have smaller byte values: R (0x52) sorts before r (0x72), and E (0x45)
  // before e (0x65), so README.TXT comes ahead of both Readme.txt and readme.txt. The fixed rule
  // keeps the answer independent of the order in which the disk lists the names.
  EXPECT_EQ(real, t.Join("d/README.TXT"));
  ASSERT_TRUE(fs::ResolveExisting(t.Join("D/rEADME.txt"), real));
  EXPECT_EQ(real, t.Join("d/README.TXT"));
}

TEST(Path, FoldingTouchesOnlyAsciiLetters) {
  qimtest::TempDir t;
  t.WriteFile("\xC3\xA9t\xC3\xA9.txt", "e");  // "été" in UTF-8
  std::string real;
  // Only T and TXT need folding here; the two bytes of each accented letter match as they are. In
  // the next query the second byte is 0x89 instead of 0xA9, and ASCII folding does not bring those
  // together.
  EXPECT_TRUE(fs::ResolveExisting(t.Join("\xC3\xA9T\xC3\xA9.TXT"), real));
  EXPECT_FALSE(fs::ResolveExisting(t.Join("\xC3\x89t\xC3\x89.txt"), real));  // "ÉtÉ" is another name
}

TEST(Path, FolderIsNeverOpenedAsAFile) {
  qimtest::TempDir t;
  t.WriteFile("Data/a.txt", "a");
  // On Linux a plain fopen for reading succeeds on a folder and only the later read fails, so a
  // null result needs a check of the file kind.
  EXPECT_EQ(fs::OpenForRead(t.Join("Data")), nullptr);
  EXPECT_EQ(fs::OpenForRead(t.Join("data")), nullptr);
  EXPECT_EQ(fs::OpenFile(t.Join("data"), "w"), nullptr);
  EXPECT_EQ(fs::OpenFile(t.Join("data"), "a"), nullptr);
  fs::Status s = fs::Stat(t.Join("DATA"));
  EXPECT_EQ(s.kind, fs::Kind::kFolder);
  // A folder reports size 0 here, whatever size the disk gives for the folder entry itself.
  EXPECT_EQ(s.size, 0u);
  s = fs::Stat(t.Join("data/A.TXT"));
  EXPECT_EQ(s.kind, fs::Kind::kFile);
  EXPECT_EQ(s.size, 1u);
  EXPECT_EQ(fs::Stat(t.Join("nothing")).kind, fs::Kind::kNone);
  EXPECT_FALSE(fs::RemoveFile(t.Join("data")));
  EXPECT_TRUE(std::filesystem::is_directory(t.Join("Data")));
}

TEST(Path, FifoIsRefusedWithoutBlocking) {
  qimtest::TempDir t;
  ASSERT_EQ(mkfifo(t.Join("pipe").c_str(), 0600), 0);
  // A plain open of a FIFO for reading waits until some other side opens it for writing, and
  // nobody does here. The null result therefore has to come without such a wait.
  EXPECT_EQ(fs::OpenForRead(t.Join("PIPE")), nullptr);
}

// Runs `open` on another thread; when it has not returned after a few seconds it is taken as
// blocked in a FIFO, which is then opened from this side so the thread can finish.
bool ReturnsAtOnce(const std::string& fifo, const std::function<void()>& open) {
  std::promise<void> done;
  std::future<void> f = done.get_future();
  // The worker uses this function's locals by reference, so it has to be joined before the
  // function returns. Destroying a std::thread that is still joinable would also end the process.
  std::thread worker([&] {
    open();
    done.set_value();
  });
  // Taken before the rescue below, so a call that finishes only because of the rescue still counts
  // as blocked.
  const bool returned = f.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  if (!returned) {
    // Both ends for a moment (a blocked open returns), then none (a blocked read sees the end).
    int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    // Gives a blocked open up to a second to return and move on to its read; closing the
    // descriptor then ends that read.
    f.wait_for(std::chrono::seconds(1));
    if (fd >= 0) ::close(fd);
    f.wait();
  }
  worker.join();
  return returned;
}

TEST(Path, FifoIsRefusedForWritingAndAppendingWithoutBlocking) {
  qimtest::TempDir t;
  const std::string fifo = t.Join("Scores.bin");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* mode : {"w", "a", "r"}) {
    // A non-null marker that is no real stream: the null check below passes only if OpenFile
    // returned and its result was stored. The marker must never reach fclose, hence the second
    // comparison there.
    FILE* f = reinterpret_cast<FILE*>(1);
    EXPECT_TRUE(ReturnsAtOnce(fifo, [&] { f = fs::OpenFile(t.Join("scores.BIN"), mode); })) << mode;
    EXPECT_EQ(f, nullptr) << mode;
    if (f && f != reinterpret_cast<FILE*>(1)) std::fclose(f);
  }
  // Starts as the opposite of the expected answer, so a false afterwards can only come from the
  // call.
  bool wrote = true;
  EXPECT_TRUE(ReturnsAtOnce(fifo, [&] { wrote = fs::AtomicWriteFile(fifo, "x", 1); }));
  EXPECT_FALSE(wrote);
  std::string text = "untouched";
  bool read = true;
  EXPECT_TRUE(ReturnsAtOnce(fifo, [&] { read = fs::ReadHostFile(fifo, 1000, text); }));
  EXPECT_FALSE(read);
  struct stat st;
  // lstat looks at the name itself. Had the refused write renamed a new file over the FIFO, a
  // regular file would show up here.
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Path, UserDirsFileThatIsAFifoIsPassedOver) {
  qimtest::TempDir t;
  std::string home = t.Join("home");
  std::filesystem::create_directories(home + "/.config");
  // This folder has to exist: without a usable user-dirs.dirs the answer is HOME/Documents if it
  // is there, and HOME itself otherwise.
  std::filesystem::create_directories(home + "/Documents");
  qimtest::ScopedEnv h("HOME", home.c_str());
  // Unset, so that the lookup goes to .config under the HOME made above and not to a folder from
  // the environment of the person running the tests.
  qimtest::ScopedEnv x("XDG_CONFIG_HOME", nullptr);
  qimtest::ScopedEnv q("QIM_DOCUMENTS_DIR", nullptr);
  const std::string fifo = home + "/.config/user-dirs.dirs";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string docs;
  EXPECT_TRUE(ReturnsAtOnce(fifo, [&] { docs = fs::DocumentsFolder(); }));
  EXPECT_EQ(docs, home + "/Documents");
}

TEST(Path, OpenModesCreateAppendAndRead) {
  qimtest::TempDir t;
  t.WriteFile("Out/Log.TXT", "old");
  // Mode "w" finds Log.TXT under another case and empties it, so "old" is gone; mode "a" then adds
  // "two" behind "one".
  FILE* f = fs::OpenFile(t.Join("out/log.txt"), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("one", f);
  std::fclose(f);
  f = fs::OpenFile(t.Join("OUT/LOG.txt"), "a");
  ASSERT_NE(f, nullptr);
  std::fputs("two", f);
  // Closing flushes the stream, without which the text might not yet be on disk for the read
  // below.
  std::fclose(f);
  // Existing names are reused whatever the case asked for; nothing new appears beside them.
  EXPECT_EQ(t.ReadFile("Out/Log.TXT"), "onetwo");
  EXPECT_EQ(ReadVia(t.Join("out/log.txt")), "onetwo");
  f = fs::OpenFile(t.Join("out/New.bin"), "w+b");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(std::filesystem::exists(t.Join("Out/New.bin")));
  // A null mode is refused with a null stream instead of being read.
  EXPECT_EQ(fs::OpenFile(t.Join("x"), nullptr), nullptr);
}

TEST(Path, CacheSeesWhatThisLayerCreatesAndDeletes) {
  qimtest::TempDir t;
  t.WriteFile("Photos/a.jpg", "a");
  std::string real;
  EXPECT_FALSE(fs::ResolveExisting(t.Join("photos/B.JPG"), real));  // the folder is cached now
  ASSERT_TRUE(fs::AtomicWriteFile(t.Join("photos/b.jpg"), "b", 1));
  ASSERT_TRUE(fs::ResolveExisting(t.Join("PHOTOS/B.JPG"), real));
  // The existing folder keeps its own case, while the new file takes the spelling it was created
  // with, b.jpg.
  EXPECT_EQ(real, t.Join("Photos/b.jpg"));
  EXPECT_TRUE(fs::RemoveFile(t.Join("photos/B.jpg")));
  // The cached folder must lose the name as well, or the lookup would still report a deleted file.
  EXPECT_FALSE(fs::ResolveExisting(t.Join("PHOTOS/B.JPG"), real));
  EXPECT_TRUE(fs::MakeFolder(t.Join("photos/Sub")));
  // The match ignores case, so "sub" is taken as the existing "Sub" and no second folder appears
  // beside it.
  EXPECT_FALSE(fs::MakeFolder(t.Join("PHOTOS/sub")));  // exists already
  EXPECT_EQ(fs::Stat(t.Join("photos/SUB")).kind, fs::Kind::kFolder);
}

TEST(Path, CacheSeesChangesMadeBehindItsBack) {
  qimtest::TempDir t;
  t.WriteFile("Data/a.txt", "a");
  std::string real;
  // This miss comes first on purpose: it makes the layer look at the folder while b.txt is not
  // there yet, so a remembered listing would be out of date for the next query.
  EXPECT_FALSE(fs::ResolveExisting(t.Join("data/B.txt"), real));
  t.WriteFile("Data/b.txt", "b");  // not through this layer
  EXPECT_EQ(ReadVia(t.Join("data/B.TXT")), "b");
  std::filesystem::remove(t.Join("Data/b.txt"));
  EXPECT_EQ(ReadVia(t.Join("data/B.TXT")), "<none>");
  t.WriteFile("Data/B.Txt", "b again");  // back under another case
  EXPECT_EQ(ReadVia(t.Join("data/b.TXT")), "b again");
  EXPECT_EQ(fs::Stat(t.Join("DATA/b.txt")).size, 7u);
  // Here the folder itself goes away and another one takes its place under a different case, so
  // what was remembered about "Data" must not answer for "DATA".
  std::filesystem::rename(t.Join("Data"), t.Join("Other"));
  t.WriteFile("DATA/a.txt", "new");
  EXPECT_EQ(ReadVia(t.Join("data/A.TXT")), "new");
}

TEST(Path, CreateResolvesTheFoldersThatExist) {
  qimtest::TempDir t;
  t.WriteFile("Walls/Game/old.bin", "");
  EXPECT_EQ(fs::ResolveForCreate(t.Join("walls/game/Scores.bin")), t.Join("Walls/Game/Scores.bin"));
  // Components are matched as far as they exist. "WALLS" becomes "Walls", and from the first
  // missing one, "new", the rest is kept as asked. Nothing has to exist beyond that point.
  EXPECT_EQ(fs::ResolveForCreate(t.Join("WALLS/new/deeper/x")), t.Join("Walls/new/deeper/x"));
  // When the last component exists too, its real name is returned, so a later write hits the old
  // file and makes no twin.
  EXPECT_EQ(fs::ResolveForCreate(t.Join("walls/game/OLD.BIN")), t.Join("Walls/Game/old.bin"));
}

TEST(Path, ListingIsSortedByFoldedName) {
  qimtest::TempDir t;
  for (const char* n : {"b.txt", "A.txt", "a_b", "C", "_x", "aB", "ab"}) t.WriteFile(std::string("d/") + n, "");
  std::filesystem::create_directory(t.Join("d/Folder"));
  std::vector<fs::FolderItem> items;
  ASSERT_TRUE(fs::ListFolder(t.Join("D"), items));
  std::vector<std::string> names;
  for (const auto& i : items) names.push_back(i.name);
  // Folded to upper case, "_" (0x5F) sorts after the letters; equal folds by plain bytes.
  const std::vector<std::string> want = {".", "..", "A.txt", "aB", "ab", "a_b", "b.txt", "C", "Folder", "_x"};
  // "a_b" folds to "A_B" and follows "AB" because "_" is above B (0x42). "aB" and "ab" fold to the
  // same "AB", and their plain bytes put B (0x42) before b (0x62).
  EXPECT_EQ(names, want);
  for (const auto& i : items) EXPECT_EQ(i.folder, i.name == "." || i.name == ".." || i.name == "Folder") << i.name;
  EXPECT_FALSE(fs::ListFolder(t.Join("none"), items));
  // The vector still held the ten entries of the listing above, so a failed listing also clears
  // its output.
  EXPECT_TRUE(items.empty());
}

TEST(Path, ListingMarksSymlinkedFolders) {
  qimtest::TempDir t;
  t.WriteFile("d/real/f.txt", "");
  t.WriteFile("d/file.txt", "");
  // The link leads back to the folder that holds it, so a walk that followed it would go round
  // without end. The symlink flag beside the folder flag lets a caller notice this.
  std::filesystem::create_directory_symlink(t.Join("d"), t.Join("d/loop"));
  std::filesystem::create_symlink(t.Join("d/file.txt"), t.Join("d/link.txt"));
  // The target does not exist; the entry must still be listed, but not as a folder.
  std::filesystem::create_symlink(t.Join("d/gone"), t.Join("d/dangling"));
  std::vector<fs::FolderItem> items;
  ASSERT_TRUE(fs::ListFolder(t.Join("d"), items));
  // Returns a copy of the entry. A missing name is recorded with ADD_FAILURE and a default entry
  // is returned, since the fatal ASSERT macros work only in functions returning void.
  auto find = [&](const std::string& n) {
    for (const auto& i : items)
      if (i.name == n) return i;
    ADD_FAILURE() << n;
    return fs::FolderItem{};
  };
  EXPECT_TRUE(find("loop").folder);
  EXPECT_TRUE(find("loop").symlink);
  EXPECT_FALSE(find("link.txt").folder);
  EXPECT_TRUE(find("link.txt").symlink);
  EXPECT_FALSE(find("dangling").folder);
  EXPECT_TRUE(find("real").folder);
  EXPECT_FALSE(find("real").symlink);
}

TEST(Path, WidePathsBecomeUtf8) {
  qimtest::TempDir t;
  t.WriteFile("Fot\xC3\xB6s/\xF0\x9F\x98\x80.jpg", "smile");
  // The emoji is a surrogate pair in UTF-16 and four bytes in UTF-8. After conversion only F and
  // JPG differ in case from the name on disk, and both are ASCII.
  std::u16string wide = qim::Utf8ToUtf16(t.path()) + u"/fot\u00F6s/\U0001F600.JPG";
  EXPECT_EQ(ReadVia(fs::PathFromWide(wide)), "smile");
}

TEST(AtomicWrite, ReplacesTheFileWholeAndKeepsItsMode) {
  qimtest::TempDir t;
  t.WriteFile("Scores.bin", "old contents");
  // A write that goes through a temporary file ends with a new file under the old name, so the old
  // permission bits have to be carried over on purpose.
  ASSERT_EQ(chmod(t.Join("Scores.bin").c_str(), 0640), 0);
  ASSERT_TRUE(fs::AtomicWriteFile(t.Join("scores.BIN"), "new", 3));
  EXPECT_EQ(t.ReadFile("Scores.bin"), "new");
  struct stat st;
  ASSERT_EQ(stat(t.Join("Scores.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A null pointer is accepted together with length 0 and creates an empty file.
  ASSERT_TRUE(fs::AtomicWriteFile(t.Join("empty.bin"), nullptr, 0));
  EXPECT_EQ(fs::Stat(t.Join("empty.bin")).kind, fs::Kind::kFile);
  // Nothing but the targets is left in the folder.
  std::vector<fs::FolderItem> items;
  ASSERT_TRUE(fs::ListFolder(t.path(), items));
  EXPECT_EQ(items.size(), 4u);  // ".", "..", empty.bin, Scores.bin
}

TEST(AtomicWrite, EveryFailingStepKeepsTheOldFile) {
  using fs::testing::WriteFault;
  qimtest::TempDir t;
  t.WriteFile("Scores.bin", "precious");
  for (WriteFault f :
       {WriteFault::kCreate, WriteFault::kWrite, WriteFault::kFlush, WriteFault::kClose, WriteFault::kRename}) {
    fs::testing::FailNextAtomicWrite(f);
    EXPECT_FALSE(fs::AtomicWriteFile(t.Join("Scores.bin"), "ruined!", 7)) << static_cast<int>(f);
    // When the rename fails, the new bytes are already complete in the temporary file. Even then
    // the target must hold its old text and the temporary must be gone.
    EXPECT_EQ(t.ReadFile("Scores.bin"), "precious") << static_cast<int>(f);
    std::vector<fs::FolderItem> items;
    ASSERT_TRUE(fs::ListFolder(t.path(), items));
    // The three entries are ".", ".." and Scores.bin.
    EXPECT_EQ(items.size(), 3u) << "temporary left behind at step " << static_cast<int>(f);
  }
  EXPECT_TRUE(fs::AtomicWriteFile(t.Join("Scores.bin"), "fine", 4));  // the fault was one-shot
}

TEST(AtomicWrite, FullDiskKeepsTheOldFile) {
  // A file-size limit makes writes fail as a full disk does, even for root.
  qimtest::TempDir t;
  t.WriteFile("Scores.bin", "precious");
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ign {
  }, prev{};
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with an error that the code can handle.
  ign.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ign, &prev);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without special rights.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string big(100000, 'x');
  bool ok = fs::AtomicWriteFile(t.Join("Scores.bin"), big.data(), big.size());
  // The limit goes back before the signal handler, so the low limit is never in force with the
  // default action. Both are restored before the checks, whose output may itself go to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &prev, nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(t.ReadFile("Scores.bin"), "precious");
}

TEST(AtomicWrite, ReadOnlyFolderKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions; the fault test covers this";
  qimtest::TempDir t;
  t.WriteFile("ro/Scores.bin", "precious");
  // Without write permission on the folder no new name can be made in it, so the temporary file
  // cannot be created.
  ASSERT_EQ(chmod(t.Join("ro").c_str(), 0555), 0);
  EXPECT_FALSE(fs::AtomicWriteFile(t.Join("ro/Scores.bin"), "x", 1));
  // Write permission is needed again before the temporary tree can be deleted, as removing a file
  // changes its folder.
  chmod(t.Join("ro").c_str(), 0755);
  EXPECT_EQ(t.ReadFile("ro/Scores.bin"), "precious");
}

TEST(AtomicWrite, RefusesFoldersAndMissingFolders) {
  qimtest::TempDir t;
  std::filesystem::create_directory(t.Join("dir"));
  EXPECT_FALSE(fs::AtomicWriteFile(t.Join("dir"), "x", 1));
  EXPECT_TRUE(std::filesystem::is_directory(t.Join("dir")));
  // A missing parent folder is not created on the way; the write just fails.
  EXPECT_FALSE(fs::AtomicWriteFile(t.Join("nofolder/x.bin"), "x", 1));
}

TEST(Documents, OrderOfSources) {
  qimtest::TempDir t;
  std::string home = t.Join("home");
  std::filesystem::create_directories(home + "/.config");
  qimtest::ScopedEnv h("HOME", home.c_str());
  qimtest::ScopedEnv x("XDG_CONFIG_HOME", nullptr);
  {
    qimtest::ScopedEnv q("QIM_DOCUMENTS_DIR", (t.Join("forced") + "/").c_str());
    // The folder "forced" was never created, so the override is returned without having to exist,
    // less its trailing slash.
    EXPECT_EQ(fs::DocumentsFolder(), t.Join("forced"));
  }
  qimtest::ScopedEnv q("QIM_DOCUMENTS_DIR", nullptr);
  EXPECT_EQ(fs::DocumentsFolder(), home);  // nothing else known
  std::filesystem::create_directory(home + "/Documents");
  EXPECT_EQ(fs::DocumentsFolder(), home + "/Documents");
  t.WriteFile("home/.config/user-dirs.dirs",
              "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"$HOME/Mes documents/\"\n");
  // The entry wins over the existing HOME/Documents. Leading spaces are allowed, $HOME is
  // replaced, the last slash is dropped, and the named folder need not exist.
  EXPECT_EQ(fs::DocumentsFolder(), home + "/Mes documents");
  {
    qimtest::ScopedEnv c("XDG_CONFIG_HOME", t.Join("cfg").c_str());
    t.WriteFile("cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    EXPECT_EQ(fs::DocumentsFolder(), "/srv/docs");
    t.WriteFile("cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"relative/bad\"\nXDG_DOCUMENTS_DIR=\"unclosed\n");
    // Neither entry is usable: one path is relative, the other lacks its closing quote. The answer
    // falls back to HOME/Documents and does not turn to the file under HOME/.config, which still
    // names another folder.
    EXPECT_EQ(fs::DocumentsFolder(), home + "/Documents");
  }
  qimtest::ScopedEnv nohome("HOME", nullptr);
  // With no HOME and no override there is nothing to build a path from, and the empty string says
  // so.
  EXPECT_EQ(fs::DocumentsFolder(), "");
}

}  // namespace
