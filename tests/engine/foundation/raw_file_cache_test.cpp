/*
 * Checks a cache that loads whole files into blocks, stamps them with the frame time and frees old
 * ones when the total grows too large. GetFileData makes a new block on each successful call, even
 * for a path loaded before, and hands out a pointer to its content. That pointer is also the key
 * for asking about the block. The list and the clock are global, so the fixture resets both around
 * each test, and a test sets the time before it loads.
 */
#include "engine/foundation/raw_file_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/frame_clock.h"
#include "tests/support/temp_dir.h"

namespace {

// Blocks are stamped with the frame clock's frame time.
void SetNow(int32_t ms) { RZ::testing::SetFrameClock(77, ms); }

class RawFileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests in one process share the list, so counts and totals must start from zero.
    ResetRawFileCache();
    SetNow(0);
  }
  void TearDown() override {
    ClearRawFileCache();
    // Puts the clock back so that tests outside this fixture do not inherit a stamp time.
    RZ::testing::SetFrameClock(0, 0);
  }
  qimtest::TempDir dir_;
};

TEST_F(RawFileCacheTest, ABlockCountsItsSizePlusTheHeader) {
  const std::string content(10000, 'q');
  const std::string path = dir_.WriteFile("Data/Scenes/Scene.FLM", content);
  SetNow(1234);
  int32_t size = -1;
  uint8_t* data = GetFileData(path.c_str(), &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 10000);
  EXPECT_EQ(std::memcmp(data, content.data(), content.size()), 0);
  // 10000 bytes of content plus 48 of header.
  EXPECT_EQ(GetRawFileCacheTotal(), 10048);
  char name[32];
  uint32_t stamp = 0;
  ASSERT_TRUE(GetRawFileBlockInfo(data, name, &stamp));
  // The block keeps the file name without its folder and in lower case.
  EXPECT_STREQ(name, "scene.flm");
  EXPECT_EQ(stamp, 1234u);
}

TEST_F(RawFileCacheTest, NothingForMissingEmptyOrNullPaths) {
  const std::string empty = dir_.WriteFile("empty.seq", "");
  // A nonzero start value shows that the size is set to 0 when nothing is loaded.
  int32_t size = 5;
  EXPECT_EQ(GetFileData(nullptr, &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(GetFileData(empty.c_str(), &size), nullptr);
  EXPECT_EQ(GetFileData(dir_.Join("missing.seq").c_str()), nullptr);
  EXPECT_EQ(GetRawFileBlockCount(), 0);
  EXPECT_EQ(GetRawFileCacheTotal(), 0);
}

TEST_F(RawFileCacheTest, SameNamesInOtherFoldersAreNeverConfused) {
  const std::string a = dir_.WriteFile("one/level.seq", "first");
  const std::string b = dir_.WriteFile("two/level.seq", "second");
  uint8_t* da = GetFileData(a.c_str());
  uint8_t* db = GetFileData(b.c_str());
  ASSERT_TRUE(da && db);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(da)), "first");  // images end with zero padding
  EXPECT_EQ(std::string(reinterpret_cast<char*>(db)), "second");
  // The short names are equal, so two blocks with different contents prove that a load is not
  // answered by name.
  EXPECT_EQ(GetRawFileBlockCount(), 2);
}

TEST_F(RawFileCacheTest, LongNamesAreCutInTheNameFieldOnly) {
  const std::string longName = "a_very_long_sequence_file_name_indeed.seq";
  const std::string path = dir_.WriteFile(longName, "data");
  uint8_t* d = GetFileData(path.c_str());
  ASSERT_NE(d, nullptr);
  // Room for 31 characters and the terminator, the length at which the stored name is cut.
  char name[32];
  ASSERT_TRUE(GetRawFileBlockInfo(d, name, nullptr));
  EXPECT_EQ(std::string(name), longName.substr(0, 31));
}

TEST_F(RawFileCacheTest, TrimFreesOneBlockPerFrameOnceAbove102399Bytes) {
  const std::string path = dir_.WriteFile("b.flm", std::string(10000, 'x'));
  // Ten blocks: 100,480 bytes, below the mark.
  std::vector<uint8_t*> blocks;
  // The same path is loaded repeatedly to fill the cache, with stamps running from 100 to 109.
  for (int i = 0; i < 10; ++i) {
    SetNow(100 + i);
    blocks.push_back(GetFileData(path.c_str()));
  }
  TrimRawFileCache();
  EXPECT_EQ(GetRawFileBlockCount(), 10);
  // An eleventh, stamped earliest of all: 110,528 bytes.
  SetNow(50);
  uint8_t* oldest = GetFileData(path.c_str());
  EXPECT_EQ(GetRawFileCacheTotal(), 110528);
  TrimRawFileCache();
  EXPECT_EQ(GetRawFileBlockCount(), 10);  // one block per call
  // The old pointer serves purely as a lookup key here; its memory must not be read after the
  // trim.
  EXPECT_FALSE(GetRawFileBlockInfo(oldest, nullptr, nullptr));
  // This block was loaded first but has stamp 100, so its survival shows that the stamp decides
  // and not the order of loading.
  EXPECT_TRUE(GetRawFileBlockInfo(blocks[0], nullptr, nullptr));
  EXPECT_EQ(GetRawFileCacheTotal(), 100480);
  TrimRawFileCache();  // below the mark again: nothing
  EXPECT_EQ(GetRawFileBlockCount(), 10);
}

TEST_F(RawFileCacheTest, AmongEqualStampsTheNewestGoesFirst) {
  const std::string path = dir_.WriteFile("big.flm", std::string(60000, 'x'));
  SetNow(7);
  uint8_t* first = GetFileData(path.c_str());
  uint8_t* second = GetFileData(path.c_str());
  // Two blocks of 60048 bytes make 120096, above the mark, and both carry stamp 7.
  TrimRawFileCache();
  EXPECT_TRUE(GetRawFileBlockInfo(first, nullptr, nullptr));
  EXPECT_FALSE(GetRawFileBlockInfo(second, nullptr, nullptr));
}

TEST_F(RawFileCacheTest, ResetAndClearEmptyTheList) {
  const std::string path = dir_.WriteFile("s.seq", "abc");
  GetFileData(path.c_str());
  GetFileData(path.c_str());
  ResetRawFileCache();
  EXPECT_EQ(GetRawFileBlockCount(), 0);
  GetFileData(path.c_str());
  ClearRawFileCache();
  EXPECT_EQ(GetRawFileCacheTotal(), 0);
}

}  // namespace
