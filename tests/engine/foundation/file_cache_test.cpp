/*
 * Checks a cache that keeps whole files in memory, finds them by path whatever the letter case,
 * and stays within a byte budget by dropping the least recently used. The tests tell a cached read
 * from a disk read by deleting the file or by asking IsFileCached, and they follow the number of
 * entries and bytes. Cache and budget are global, so the fixture clears the one and sets the other
 * to 3 MB before and after its tests.
 */
#include "engine/foundation/file_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/foundation/system_checks.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t kMB = 1 << 20;

std::string Pattern(size_t n, char seed) {
  std::string s(n, 0);
  // The offsets run through 13 different values before repeating, so a shift that is not a
  // multiple of 13 shows up as a mismatch. Seed 'a' gives a, h, b, i and so on.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7) % 13);
  return s;
}

class FileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFileCache();
    SetCacheBudgetBytes(3145728);
  }
  void TearDown() override {
    ClearFileCache();
    SetCacheBudgetBytes(3145728);
  }
  std::string Read(const std::string& path, int32_t n, int32_t* count) {
    std::string out(static_cast<size_t>(n), '\0');
    *count = ReadCachedFile(path.c_str(), out.data(), n);
    // Cuts the text to what was read; a count of 0 or less gives an empty string instead of a huge
    // size.
    out.resize(static_cast<size_t>(*count > 0 ? *count : 0));
    return out;
  }
  qimtest::TempDir dir_;
};

TEST_F(FileCacheTest, SecondReadComesFromMemory) {
  const std::string content = Pattern(5000, 'a');
  const std::string path = dir_.WriteFile("Anims/Walk.anm", content);
  int32_t count = 0;
  EXPECT_EQ(Read(path, 5000, &count), content);
  EXPECT_EQ(count, 5000);
  ASSERT_EQ(unlink(path.c_str()), 0);  // the disk no longer has it
  EXPECT_EQ(Read(path, 5000, &count), content);
  EXPECT_EQ(GetCachedFileLength(path.c_str()), 5000);
  EXPECT_EQ(GetCacheEntryCount(), 1);
}

TEST_F(FileCacheTest, KeysIgnoreLetterCase) {
  const std::string path = dir_.WriteFile("Mixed/Case.ANM", "abcdef");
  std::string upper = path;
  // Changes the whole path, folders included. On a case-sensitive disk no such file exists, so the
  // second read can only be served by the cache.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  int32_t count = 0;
  EXPECT_EQ(Read(path, 6, &count), "abcdef");
  EXPECT_EQ(Read(upper, 6, &count), "abcdef");
  EXPECT_EQ(GetCacheEntryCount(), 1);
  EXPECT_TRUE(IsFileCached(upper.c_str()));
}

TEST_F(FileCacheTest, ShortCopyKeepsTheWholeFile) {
  const std::string content = Pattern(1000, 'k');
  const std::string path = dir_.WriteFile("f.bin", content);
  int32_t count = 0;
  EXPECT_EQ(Read(path, 10, &count), content.substr(0, 10));
  // Only 10 bytes were asked for, but all 1000 were loaded and count against the budget.
  EXPECT_EQ(GetCacheTotalBytes(), 1000);
  EXPECT_EQ(Read(path, 4000, &count), content);  // n above the size copies the size
  // A null buffer and a negative count both copy nothing and return 0.
  EXPECT_EQ(ReadCachedFile(path.c_str(), nullptr, 10), 0);
  char one;
  EXPECT_EQ(ReadCachedFile(path.c_str(), &one, -5), 0);
}

TEST_F(FileCacheTest, TwoFilesOfTwoMegabytesAgainstThreeMegabytes) {
  const std::string a = dir_.WriteFile("a.anm", Pattern(2 * kMB, 'a'));
  const std::string b = dir_.WriteFile("b.anm", Pattern(2 * kMB, 'b'));
  int32_t count = 0;
  Read(a, 2 * kMB, &count);
  EXPECT_EQ(count, 2 * kMB);
  EXPECT_TRUE(IsFileCached(a.c_str()));
  // Both files together would take 4 MB of the 3 MB budget, so keeping b means dropping a.
  EXPECT_EQ(Read(b, 2 * kMB, &count), Pattern(2 * kMB, 'b'));
  EXPECT_FALSE(IsFileCached(a.c_str()));  // the least recently used went
  EXPECT_TRUE(IsFileCached(b.c_str()));
  EXPECT_EQ(GetCacheTotalBytes(), 2 * kMB);
}

TEST_F(FileCacheTest, EvictionFollowsUse) {
  SetCacheBudgetBytes(2500);
  const std::string a = dir_.WriteFile("a", Pattern(1000, 'a'));
  const std::string b = dir_.WriteFile("b", Pattern(1000, 'b'));
  const std::string c = dir_.WriteFile("c", Pattern(1000, 'c'));
  int32_t n = 0;
  Read(a, 1000, &n);
  Read(b, 1000, &n);
  Read(a, 1000, &n);  // a is now the most recently used
  // A third file would make 3000 bytes against a budget of 2500. Dropping b alone brings the total
  // to 2000.
  Read(c, 1000, &n);
  EXPECT_TRUE(IsFileCached(a.c_str()));
  EXPECT_FALSE(IsFileCached(b.c_str()));
  EXPECT_TRUE(IsFileCached(c.c_str()));
  EXPECT_EQ(GetCacheTotalBytes(), 2000);
}

TEST_F(FileCacheTest, AFileLargerThanTheBudgetIsReadButNotKept) {
  SetCacheBudgetBytes(1 * kMB);
  const std::string small = dir_.WriteFile("small", Pattern(1000, 's'));
  const std::string big = dir_.WriteFile("big", Pattern(2 * kMB, 'B'));
  int32_t n = 0;
  Read(small, 1000, &n);
  EXPECT_EQ(Read(big, 2 * kMB, &n), Pattern(2 * kMB, 'B'));
  EXPECT_EQ(n, 2 * kMB);
  EXPECT_FALSE(IsFileCached(big.c_str()));
  // Reading the oversized file pushes out the small one, although nothing is kept in its place.
  EXPECT_FALSE(IsFileCached(small.c_str()));
  EXPECT_LE(GetCacheTotalBytes(), 1 * kMB);
  EXPECT_EQ(GetCachedFileLength(big.c_str()), 2 * kMB);                    // from the disk, agreeing with the read
  EXPECT_EQ(Read(big, 2 * kMB, &n).size(), static_cast<size_t>(2 * kMB));  // and again
}

TEST_F(FileCacheTest, MissingAndEmptyFilesLeaveNoEntry) {
  const std::string empty = dir_.WriteFile("empty", "");
  int32_t n = 0;
  Read(dir_.Join("missing"), 10, &n);
  EXPECT_EQ(n, 0);
  Read(empty, 10, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ReadCachedFile(nullptr, nullptr, 0), 0);
  // An entry kept for a failed read would hide the file written below.
  EXPECT_EQ(GetCacheEntryCount(), 0);
  EXPECT_EQ(GetCachedFileLength(dir_.Join("missing").c_str()), 0);
  EXPECT_EQ(GetCachedFileLength(nullptr), 0);
  // A file that appears later is found then.
  dir_.WriteFile("missing", "now");
  Read(dir_.Join("missing"), 10, &n);
  EXPECT_EQ(n, 3);
}

TEST_F(FileCacheTest, ClearFreesEverything) {
  int32_t n = 0;
  Read(dir_.WriteFile("x", "xyz"), 3, &n);
  ClearFileCache();
  EXPECT_EQ(GetCacheEntryCount(), 0);
  EXPECT_EQ(GetCacheTotalBytes(), 0);
}

TEST(FileCacheBudget, ByMemoryClass) {
  // The three budgets are 3, 12 and 30 MB.
  EXPECT_EQ(CacheBudgetForMemoryClass(0), 3145728);
  EXPECT_EQ(CacheBudgetForMemoryClass(1), 12582912);
  EXPECT_EQ(CacheBudgetForMemoryClass(2), 31457280);
  SetCacheBudget();
  EXPECT_EQ(GetCacheBudget(), CacheBudgetForMemoryClass(GetMemoryClass()));
  // This test runs without the fixture, so it puts the 3 MB back itself.
  SetCacheBudgetBytes(3145728);
}

}  // namespace
