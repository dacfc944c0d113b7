/*
 * Checks file listings that merge names from mounted archives with paths found on disk, and also
 * the wildcard matching and the index that counts numbered files. A list keeps one entry per file
 * name, sorted by that name without regard to folder or letter case. Archives are asked only for
 * relative folders, so those tests first change into a temporary directory. Mounted archives are
 * global, and the fixture closes them before and after its tests.
 */
#include "engine/foundation/file_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/get_file_name_part.h"
#include "engine/foundation/name_index.h"
#include "engine/foundation/pak_archive.h"
#include "engine/foundation/wildcard.h"
#include "platform/fs/path.h"
#include "tests/fixtures/pak_writer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

using qimtest::ScopedChdir;

std::vector<uint8_t> Image(const qimtest::PakWriter& w) {
  const std::string bytes = w.Build().bytes;
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::string> Paths(const RZ::CFileList& l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.GetPath(i));
  return out;
}

class FileList : public ::testing::Test {
 protected:
  void SetUp() override { ClosePakFiles(); }
  void TearDown() override { ClosePakFiles(); }
};

TEST_F(FileList, MergesArchiveNamesAndDiskPathsOnceEach) {
  qimtest::TempDir t;
  qimtest::PakWriter w;
  w.Add("Data\\Fonts\\Big.fnt", "");
  w.Add("Data\\Fonts\\Packed.fnt", "");
  ASSERT_TRUE(MountPakImage("fonts.pak", Image(w)));
  // Differs from the archive's Big.fnt only in letter case, so just one of the two may be listed.
  // The archive's bare name wins over the disk path.
  t.WriteFile("Data/Fonts/BIG.fnt", "");
  t.WriteFile("Data/Fonts/Loose.fnt", "");
  t.WriteFile("Data/Fonts/Sub/Deep.fnt", "");
  t.WriteFile("Data/Fonts/Upper.FNT", "");  // patterns are case-sensitive
  t.WriteFile("Data/Fonts/notes.txt", "");
  ScopedChdir cd(t.path());
  RZ::CFileList l;
  // The pattern gets the missing star in front, and the folder gets backslashes and a trailing
  // one.
  l.Scan(".fnt", "data/fonts", true);
  EXPECT_STREQ(l.pattern.Text(), "*.fnt");
  EXPECT_STREQ(l.folder.Text(), "data\\fonts\\");
  // Sorted by file name alone: big, deep, loose, packed. Archive entries are bare names, disk
  // entries carry their folder. Upper.FNT is missing because the pattern is applied to the name
  // before it is lower-cased.
  const std::vector<std::string> want = {"big.fnt", "data\\fonts\\sub\\deep.fnt", "data\\fonts\\loose.fnt",
                                         "packed.fnt"};
  EXPECT_EQ(Paths(l), want);
  // The same listing twice gives the same order.
  RZ::CFileList again;
  again.Scan(".fnt", "data/fonts", true);
  EXPECT_EQ(Paths(again), want);
  RZ::CFileList flat;
  flat.recursive = false;
  flat.lowerCase = false;
  // The last argument leaves the archives out, so Packed.fnt is gone, and without recursion
  // Deep.fnt is too. With lowerCase off, the spelling on disk is kept.
  flat.Scan("*.fnt", "Data\\Fonts\\", false);
  EXPECT_EQ(Paths(flat), (std::vector<std::string>{"Data\\Fonts\\BIG.fnt", "Data\\Fonts\\Loose.fnt"}));
  // Absolute folders never ask the archives.
  RZ::CFileList abs;
  abs.Scan("*.fnt", (t.path() + "/Data/Fonts").c_str(), true);
  // BIG, Loose and Deep from the disk; the archive's Packed.fnt stays out even though the last
  // argument is true.
  EXPECT_EQ(abs.GetCount(), 3);
  EXPECT_EQ(abs.FindName("packed.fnt"), nullptr);
}

TEST_F(FileList, DuplicateNamesInSubFoldersKeepTheSameOne) {
  qimtest::TempDir t;
  t.WriteFile("d/b/same.txt", "");
  t.WriteFile("d/A/same.txt", "");
  t.WriteFile("d/c/same.txt", "");
  RZ::CFileList l;
  l.Scan("*.txt", t.Join("d").c_str(), false);
  ASSERT_EQ(l.GetCount(), 1);
  // Folders are walked in case-folded order, so "A" comes first whatever the disk's order.
  std::string p = l.GetPath(0);
  // Compares only the last 11 characters, the length of the expected tail, because the temporary
  // folder in front varies.
  EXPECT_EQ(p.substr(p.size() - 11), "\\a\\same.txt");
}

TEST_F(FileList, SymlinkLoopsAndLongPathsEnd) {
  qimtest::TempDir t;
  t.WriteFile("d/x.txt", "");
  // The link points back to the folder that holds it, so following it would go round without end.
  std::filesystem::create_directory_symlink(t.Join("d"), t.Join("d/loop"));
  // The name takes 244 characters before any folder is added. Whether or not it is listed, no path
  // may exceed the limit checked below.
  t.WriteFile("d/" + std::string(240, 'n') + ".txt", "");
  RZ::CFileList l;
  l.Scan("*", t.Join("d").c_str(), false);
  EXPECT_NE(l.FindName("x.txt"), nullptr);
  // The looping link is never walked: nothing below it is listed.
  for (int i = 0; i < l.GetCount(); ++i) EXPECT_EQ(std::string(l.GetPath(i)).find("\\loop\\x.txt"), std::string::npos);
  for (int i = 0; i < l.GetCount(); ++i) EXPECT_LE(std::strlen(l.GetPath(i)), kMaxListedPath);
}

TEST_F(FileList, OrderLookupAndDeduplication) {
  RZ::CFileList l;
  // An empty list has no position to give, so the result is -1.
  EXPECT_EQ(l.LowerBound("a"), -1);
  EXPECT_TRUE(l.AddUnique("x\\Mango"));
  EXPECT_TRUE(l.AddUnique("y\\apple"));
  EXPECT_TRUE(l.AddUnique("cherry"));
  EXPECT_TRUE(l.AddUnique("z\\Banana"));
  // Same file name as y\apple, so neither the other folder nor the other letter case makes it new.
  EXPECT_FALSE(l.AddUnique("other\\APPLE"));
  EXPECT_EQ(Paths(l), (std::vector<std::string>{"y\\apple", "z\\banana", "cherry", "x\\mango"}));
  EXPECT_STREQ(l.FindName("BANANA"), "z\\banana");
  EXPECT_EQ(l.FindName("kiwi"), nullptr);
  EXPECT_EQ(l.LowerBound("aaa"), 0);
  // Beyond the last name the result is the last index, 3, and not the count of 4. A caller
  // therefore has to compare the entry it gets before taking it for a match.
  EXPECT_EQ(l.LowerBound("zzz"), 3);
  EXPECT_EQ(l.LowerBound("c"), 2);
  // A path of 260 characters is too long and is refused.
  EXPECT_FALSE(l.AddUnique(std::string(260, 'p').c_str()));
  // Z sorts after a although folder a comes before b: folders play no part in the order.
  EXPECT_GT(CompareFileNames("a\\Z", "b\\a"), 0);
  EXPECT_GT(CompareFileNames("a\\b", "z\\A"), 0);
  EXPECT_EQ(CompareFileNames("one\\Same", "two\\sAME"), 0);
  // With false, whole paths are compared without regard to case. With true, the folder and the
  // extension are ignored as well, so x\a.txt and y\A.bmp are the same.
  EXPECT_TRUE(SameFileName("A.TXT", "a.txt", false));
  EXPECT_FALSE(SameFileName("x\\a.txt", "y\\a.txt", false));
  EXPECT_TRUE(SameFileName("x\\a.txt", "y\\A.bmp", true));
}

TEST_F(FileList, WideListsFallBackToTheArchives) {
  qimtest::TempDir t;
  t.WriteFile("Photos/\xC3\xA9t\xC3\xA9.jpg", "");
  t.WriteFile("Photos/b.JPG", "");
  RZ::CFileListW l;
  std::u16string folder = qim::Utf8ToUtf16(t.Join("Photos"));
  l.Scan(u"*.jpg", folder.c_str());
  // Only the accented name is listed, since b.JPG fails the case-sensitive pattern. The bytes C3
  // A9 in its UTF-8 name are U+00E9 in UTF-16.
  ASSERT_EQ(l.GetCount(), 1);
  EXPECT_EQ(std::u16string(GetFileNamePart(l.GetPath(0))), u"\u00e9t\u00e9.jpg");
  qimtest::PakWriter w;
  w.Add("Data\\Fonts\\packed.fnt", "");
  ASSERT_TRUE(MountPakImage("f.pak", Image(w)));
  ScopedChdir cd(t.path());
  RZ::CFileListW fonts;
  fonts.Scan(u"*.fnt", u"Data\\Fonts\\");  // no such folder on disk
  ASSERT_EQ(fonts.GetCount(), 1);
  EXPECT_EQ(std::u16string(fonts.GetPath(0)), u"packed.fnt");
}

TEST(Wildcard, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // For a*b*c against abcbc the first c is not the end of the name, so the matcher has to go back
  // and let a star take more. In *.*pak the second star may be empty, as in x.pak, but the dot is
  // required, so xpak fails.
  const Case cases[] = {
      {"*", "", true},           {"*", "abc", true},        {"?", "", false},           {"?", "a", true},
      {"a*b*c", "axbybc", true}, {"a*b*c", "abcbc", true},  {"a*b*c", "abx", false},    {"*.fnt", "a.fnt", true},
      {"*.fnt", "a.FNT", false}, {"*.*pak", "x.pak", true}, {"*.*pak", "x.cpak", true}, {"*.*pak", "xpak", false},
      {"a??", "ab", false},      {"a**", "a", true},        {"*x", "xxxx", true},       {"", "", true},
      {"", "a", false},          {"abc", "abc", true},      {"abc", "abcd", false},     {"*a*", "bbb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  EXPECT_TRUE(MatchWildcardW(u"*.jpg", u"\u00e9.jpg"));
  EXPECT_FALSE(MatchWildcard(nullptr, "a"));
}

TEST_F(FileList, NameIndexCountsVariantsUpToTheFirstGap) {
  qimtest::TempDir t;
  // The dog files skip 03, so their count stops at 3 although 04 exists. The letter at index 3
  // sends the cat files to Sub, which shows that sub-folders are scanned, and notes_v00.txt has
  // the wrong extension.
  for (const char* n : {"aa_dog_v00.anm", "aa_dog_v01.anm", "aa_dog_v02.anm", "aa_dog_v04.anm", "aa_cat_v00.anm",
                        "aa_cat_V01.anm", "notes_v00.txt"})
    t.WriteFile(std::string("Data/Animations/AutoAnimated/") + (n[3] == 'c' ? "Sub/" : "") + n, "");
  qimtest::PakWriter w;
  w.Add("Data\\Animations\\AutoAnimated\\aa_bird_v00.anm", "");
  w.Add("Data\\Animations\\AutoAnimated\\aa_bird_v01.anm", "");
  ASSERT_TRUE(MountPakImage("a.pak", Image(w)));
  ScopedChdir cd(t.path());
  RZ::CNameIndex index;
  index.ScanVersioned("Data\\Animations\\AutoAnimated\\", ".anm", false);
  EXPECT_EQ(index.GetCount("aa_dog_v00.anm"), 3);
  EXPECT_EQ(index.GetCount("aa_cat_v00.anm"), 2);  // listed names are lower-cased
  EXPECT_EQ(index.GetCount("aa_bird_v00.anm"), 2);
  // One entry per group, dog, cat and bird, under the name that ends in v00.
  EXPECT_EQ(index.Size(), 3);
  // Present on neither disk nor archive, so it shows that passing true below empties the index
  // before scanning.
  index.Insert("only_one_v00.anm", 1);
  index.ScanVersioned("Data\\Animations\\AutoAnimated\\", ".anm", true);
  EXPECT_EQ(index.Size(), 3);
  EXPECT_EQ(index.GetCount("only_one_v00.anm"), 0);
}

TEST(NameIndex, InsertKeepsByteOrder) {
  RZ::CNameIndex index;
  index.Insert("m", 1);
  index.Insert("z", 2);
  index.Insert("p", 3);  // between the two
  index.Insert("A", 4);  // upper case sorts first in byte order
  // A name inserted twice is kept twice, so the index ends up with six entries.
  index.Insert("m", 5);
  // Names are cut to 31 characters, and the lookup below uses the cut form.
  index.Insert(std::string(40, 'q').c_str(), 6);
  ASSERT_EQ(index.Size(), 6);
  std::vector<std::string> names;
  for (int i = 0; i < index.Size(); ++i) names.push_back(index.At(i).name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "m", "m", "p", std::string(31, 'q'), "z"}));
  EXPECT_EQ(index.GetCount("p"), 3);
  EXPECT_EQ(index.GetCount(std::string(31, 'q').c_str()), 6);
  // Lookups are case-sensitive, as the byte order is: "p" is present and "P" is not.
  EXPECT_EQ(index.Find("P"), nullptr);
  index.Clear();
  EXPECT_EQ(index.Size(), 0);
}

}  // namespace
