/*
 * Checks the engine's file functions against real files in a temporary folder, from whole-file
 * reads and writes to name splitting and the disk file classes. The Files fixture writes an
 * archive and some loose files, then makes that folder the working one, so relative paths resolve
 * inside it. It mounts nothing itself: a test that wants archive content calls InitPakFiles first.
 * Mounted archives are global state behind free functions, so the fixture closes them before and
 * after its tests.
 */
#include "engine/foundation/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/foundation/disk_file.h"
#include "engine/foundation/pak_archive.h"
#include "platform/fs/path.h"
#include "tests/fixtures/pak_writer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

using qimtest::ScopedChdir;

// A working folder with a "data\Pak" archive and loose files beside it.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // An archive left mounted by an earlier test would otherwise answer lookups here, above all in
    // the test that expects the disk alone.
    ClosePakFiles();
    qimtest::PakWriter w;
    w.Add("Data\\Both.txt", "from the pak");
    w.Add("Data\\Empty.txt", "pak fills the empty one");
    w.Add("Data\\PakOnly.txt", "only in the pak");
    w.Add("Data\\Wide\\W.txt", "wide from pak");
    t_.WriteFile("Data/Pak/main.pak", w.Build().bytes);
    // The spelling differs from the archive's "Both.txt", so finding it by either name needs a
    // lookup that ignores case.
    t_.WriteFile("Data/both.TXT", "from disk");
    t_.WriteFile("Data/Empty.txt", "");
    t_.WriteFile("Data/NotEmpty.bin", "0123456789");
    t_.WriteFile("Data/ZeroEverywhere.txt", "");
    cd_ = std::make_unique<ScopedChdir>(t_.path());
  }
  void TearDown() override {
    ClosePakFiles();
    cd_.reset();
  }
  // Returns the text cut to the reported count. The buffer starts full of '#', so a count larger
  // than the bytes really written shows up as stray '#' in the comparison. n must not be negative.
  static std::string ReadAll(const char* path, int32_t n = 1000, int* fromDisk = nullptr) {
    std::string buf(static_cast<size_t>(n), '#');
    int32_t got = ReadWholeFile(path, buf.data(), n, fromDisk);
    return buf.substr(0, static_cast<size_t>(got));
  }

  // Declared before cd_, so it is destroyed after it and the working folder is left before its
  // TempDir goes away.
  qimtest::TempDir t_;
  std::unique_ptr<ScopedChdir> cd_;
};

TEST_F(Files, DiskFirstThenArchives) {
  ASSERT_TRUE(InitPakFiles());
  struct Case {
    const char* path;
    const char* text;
    int fromDisk;
  };
  const Case cases[] = {
      {"Data\\Both.txt", "from disk", 1},
      {"data\\BOTH.txt", "from disk", 1},
      {"Data\\PakOnly.txt", "only in the pak", 0},
      {"Data\\Empty.txt", "pak fills the empty one", 0},  // an empty disk file falls back to the pak
      {"Data\\ZeroEverywhere.txt", "", 1},
      {"Data\\Missing.txt", "", 0},
      {"Data", "", 0},  // a folder is no file
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, which proves that the flag is written even when the file
    // is missing.
    int fromDisk = -1;
    EXPECT_EQ(ReadAll(c.path, 1000, &fromDisk), c.text) << c.path;
    EXPECT_EQ(fromDisk, c.fromDisk) << c.path;
  }
  EXPECT_EQ(GetFileLength("Data\\Both.txt"), 9);
  // Lengths follow the same fallback as reads: the disk file has 0 bytes, so the 23 of the
  // archive's text are reported.
  EXPECT_EQ(GetFileLength("Data\\Empty.txt"), 23);
  EXPECT_EQ(GetFileLength("Data\\PakOnly.txt"), 15);
  EXPECT_EQ(GetFileLength("Data\\Missing.txt"), 0);
  int32_t size = -1;
  EXPECT_TRUE(FileExists("Data\\PakOnly.txt", &size));
  EXPECT_EQ(size, 15);
  EXPECT_TRUE(FileExists("data", &size));  // folders exist too
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(FileExists("Data\\Missing.txt", &size));
  EXPECT_EQ(size, 0);
}

// InitPakFiles is not called, so main.pak lies in Data/Pak unmounted. The empty disk file then
// keeps its length of 0.
TEST_F(Files, WithoutArchivesOnlyTheDisk) {
  EXPECT_EQ(ReadAll("Data\\PakOnly.txt"), "");
  EXPECT_EQ(GetFileLength("Data\\Empty.txt"), 0);
  EXPECT_FALSE(FileExists("Data\\PakOnly.txt"));
}

TEST_F(Files, ReadCountsAreTheBytesReallyRead) {
  // The buffer size caps the read: 4 of the 10 bytes arrive. Asking for 100 returns the 10 that
  // exist, not the amount requested.
  EXPECT_EQ(ReadAll("Data\\NotEmpty.bin", 4), "0123");
  EXPECT_EQ(ReadAll("Data\\NotEmpty.bin", 100), "0123456789");
  char c;
  // A zero size, a null buffer and a null path each give a count of 0 rather than a crash.
  EXPECT_EQ(ReadWholeFile("Data\\NotEmpty.bin", &c, 0), 0);
  EXPECT_EQ(ReadWholeFile("Data\\NotEmpty.bin", nullptr, 10), 0);
  EXPECT_EQ(ReadWholeFile(static_cast<const char*>(nullptr), &c, 1), 0);
}

TEST_F(Files, WidePathsReachThePaksOnlyUnderData) {
  ASSERT_TRUE(InitPakFiles());
  char buf[64];
  int fromDisk = -1;
  int32_t n = ReadWholeFileW(u"DATA\\wide\\w.txt", buf, sizeof buf, &fromDisk);
  // The read adds no terminator that the test could rely on, so the string is built from the
  // count.
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "wide from pak");
  EXPECT_EQ(fromDisk, 0);
  EXPECT_EQ(GetFileLengthW(u"data\\Wide\\W.TXT"), 13);
  // The narrow archive lookup accepts a leading "./", but here the prefix is compared as written.
  // The path goes to the disk alone, where there is no Wide folder.
  EXPECT_EQ(ReadWholeFileW(u".\\Data\\Wide\\W.txt", buf, sizeof buf), 0);  // not beginning with "data"
  EXPECT_EQ(ReadWholeFileW(u"data", buf, sizeof buf), 0);
  n = ReadWholeFileW(u"data\\both.txt", buf, sizeof buf, &fromDisk);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "from disk");
  EXPECT_EQ(fromDisk, 1);
  int32_t size = 0;
  EXPECT_FALSE(WideFileExists(u"Data\\PakOnly.txt", &size));  // disk only
  EXPECT_TRUE(WideFileExists(u"Data\\NotEmpty.bin", &size));
  EXPECT_EQ(size, 10);
}

TEST_F(Files, WriteWholeFileReplacesAtomically) {
  std::u16string path = qim::Utf8ToUtf16(t_.Join("Scores.bin"));
  ASSERT_TRUE(WriteWholeFileW(path.c_str(), "first", 5));
  EXPECT_EQ(t_.ReadFile("Scores.bin"), "first");
  ASSERT_TRUE(WriteWholeFileW(path.c_str(), "second!", 7));
  EXPECT_EQ(t_.ReadFile("Scores.bin"), "second!");
  // Arms a failure at the rename step of the next write. The old "second!" must survive it, which
  // holds because the target is not touched until the rename.
  qim::fs::testing::FailNextAtomicWrite(qim::fs::testing::WriteFault::kRename);
  EXPECT_FALSE(WriteWholeFileW(path.c_str(), "lost", 4));
  EXPECT_EQ(t_.ReadFile("Scores.bin"), "second!");
  // Missing parent folders are not created by a write; callers make them first.
  EXPECT_FALSE(WriteWholeFileW(u"no\\such\\folder\\x.bin", "x", 1));
  EXPECT_FALSE(WriteWholeFileW(path.c_str(), nullptr, 3));
}

TEST_F(Files, DeleteFiles) {
  EXPECT_TRUE(DeleteDiskFile("data\\notempty.BIN"));
  // The call above already removed this file under another spelling, so a second delete reports
  // failure.
  EXPECT_FALSE(DeleteDiskFile("Data\\NotEmpty.bin"));
  EXPECT_FALSE(DeleteDiskFile("Data"));
  std::u16string wide = qim::Utf8ToUtf16(t_.Join("Data/both.TXT"));
  EXPECT_TRUE(DeleteWideFile(wide.c_str()));
  EXPECT_FALSE(std::filesystem::exists(t_.Join("Data/both.TXT")));
}

// A level is made when a separator closes it, so a last part without one is taken as a file name.
// "one\two\three" makes one\two, and a trailing backslash adds three. Both kinds of slash separate
// levels.
TEST_F(Files, CreateDirectoriesLevelByLevel) {
  CreateDirectoriesAnsi("one\\two\\three");
  EXPECT_TRUE(std::filesystem::is_directory(t_.Join("one/two")));
  EXPECT_FALSE(std::filesystem::exists(t_.Join("one/two/three")));
  CreateDirectoriesAnsi("ONE/Two\\three\\");
  EXPECT_TRUE(std::filesystem::is_directory(t_.Join("one/two/three")));
  EXPECT_FALSE(std::filesystem::exists(t_.Join("ONE")));  // the existing folders are reused
  std::u16string wide = qim::Utf8ToUtf16(t_.Join("")) + u"Fot\u00F6s\\\u65E5\u672C\\";
  CreateDirectories(wide.c_str());
  // The same names in UTF-8, as they stand on disk: U+00F6 in the wide path becomes the bytes C3
  // B6.
  EXPECT_TRUE(std::filesystem::is_directory(t_.Join("Fot\xC3\xB6s/\xE6\x97\xA5\xE6\x9C\xAC")));
  CreateDirectoriesAnsi("C:\\x");  // a drive alone is not made
  EXPECT_FALSE(std::filesystem::exists(t_.Join("C:")));
}

// The folder comes from the environment variable, with slashes turned round and the trailing one
// dropped, so callers must add a separator before a file name.
TEST_F(Files, DocumentsFolderUsesBackslashes) {
  qimtest::ScopedEnv docs("QIM_DOCUMENTS_DIR", "/home/someone/Mes Documents/");
  CSmallWString d = GetMyDocumentsFolder();
  EXPECT_EQ(std::u16string(d.View()), u"\\home\\someone\\Mes Documents");
}

// The extension runs from the last dot of the whole path, while the base starts after the last
// slash of either kind. In "Data\v1.2\readme" the dot precedes the last slash, so the base runs to
// the end and the extension spans the folder boundary.
TEST(SplitFileName, Table) {
  struct Case {
    const char* path;
    const char* base;
    const char* ext;
  };
  const Case cases[] = {
      {"Data\\Meshes\\hero.msh", "hero", ".msh"},
      {"a.b.c", "a.b", ".c"},
      {"noext", "noext", ""},
      {"Data\\v1.2\\readme", "readme", ".2\\readme"},  // the dot in a folder name
      {"dir/file.txt", "file", ".txt"},
      {".hidden", "", ".hidden"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Prefilled so that an empty result must be written, not just left alone.
    char base[255] = "x", ext[255] = "x";
    SplitFileName(c.path, base, ext);
    EXPECT_STREQ(base, c.base) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
  char base[255];
  SplitFileName("x.y", base, nullptr);
  EXPECT_STREQ(base, "x");
  // 400 characters are cut to 254, leaving room for the terminator in a 255-byte buffer.
  std::string longName(400, 'n');
  SplitFileName((longName + ".e").c_str(), base, nullptr);
  EXPECT_EQ(std::strlen(base), 254u);
}

TEST(DiskFile, ModesAndReopen) {
  qimtest::TempDir t;
  std::string path = t.Join("f.bin");
  RZ::CDiskFile f;
  EXPECT_FALSE(f.Open(path.c_str(), 3));
  EXPECT_FALSE(f.Reopen(kDiskRead));
  ASSERT_TRUE(f.Open(path.c_str(), kDiskWrite));
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_TRUE(f.Write("abc", 3));
  // Append keeps the three bytes already written, so "de" lands after "abc" and the size becomes
  // 5.
  ASSERT_TRUE(f.Reopen(kDiskAppend));
  EXPECT_TRUE(f.Write("de", 2));
  ASSERT_TRUE(f.Reopen(kDiskRead));
  EXPECT_EQ(f.GetSize(), 5);
  char buf[8] = {};
  // A short read returns false but still delivers what it got. The zeroed buffer terminates those
  // five bytes.
  EXPECT_FALSE(f.Read(buf, 6));  // only 5 came
  EXPECT_EQ(std::string(buf), "abcde");
  f.Close();
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_FALSE(f.Read(buf, 1));
  // A folder cannot be opened and has size 0, yet the existence check below accepts it, so
  // existing does not imply readable.
  EXPECT_FALSE(f.Open(t.path().c_str(), kDiskRead));  // a folder
  EXPECT_EQ(GetDiskFileSize(t.path().c_str()), 0);
  EXPECT_EQ(GetDiskFileSize(path.c_str()), 5);
  EXPECT_TRUE(DiskFileExists(t.path().c_str()));
  EXPECT_EQ(GetStreamSize(nullptr), -1);
  EXPECT_FALSE(SeekStream(nullptr, 0, SEEK_SET));
  EXPECT_EQ(ReadStream(nullptr, buf, 1), 0u);
  RZ::CDiskFileW w;
  std::u16string wide = qim::Utf8ToUtf16(t.Join("\xC3\xA9.bin"));
  ASSERT_TRUE(w.Open(wide.c_str(), kDiskWrite));
  EXPECT_TRUE(w.Write("xyz", 3));
  ASSERT_TRUE(w.Reopen(kDiskRead));
  EXPECT_EQ(w.GetSize(), 3);
  EXPECT_EQ(GetDiskFileSizeW(wide.c_str()), 3);
  w.Close();
  EXPECT_TRUE(RemoveFileW(wide.c_str()));
  EXPECT_FALSE(DiskFileExistsW(wide.c_str()));
}

}  // namespace
