/*
 * Exercises CMotionMask without any key or camera: sizing it, filling it from memory or a file,
 * and stamping its set cells on a byte grid. Alloc fixes the size, and both ways of loading then
 * accept only data of exactly that many bytes. Load fetches its bytes through a process-wide
 * reader, which one test replaces and must reset to null afterwards. Paint results are compared as
 * whole grids, so stray cells show up too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/motion_mask.h"
#include "tests/support/temp_dir.h"

namespace {

using RZ::CMotionMask;

// Each side has to be checked by itself: -3 times -4 is a positive 12, and 65536 * 65536 wraps to
// 0 in 32 bits. A refused size leaves both sides 0 and no buffer.
TEST(MotionMask, AllocSizes) {
  struct Case {
    int32_t w, h, gotW, gotH;
  };
  const Case cases[] = {{7, 7, 7, 7},   {1, 1, 1, 1},  {0, 5, 0, 0},         {5, 0, 0, 0},
                        {-3, -4, 0, 0}, {-3, 4, 0, 0}, {65536, 65536, 0, 0}, {INT32_MAX, 2, 0, 0}};
  for (const Case& c : cases) {
    CMotionMask mask;
    mask.Alloc(c.w, c.h);
    EXPECT_EQ(mask.width(), c.gotW) << c.w << "x" << c.h;
    EXPECT_EQ(mask.height(), c.gotH) << c.w << "x" << c.h;
    EXPECT_EQ(mask.bits() != nullptr, c.gotW > 0) << c.w << "x" << c.h;
    if (mask.bits()) {
      for (int32_t i = 0; i < c.gotW * c.gotH; ++i) EXPECT_EQ(mask.bits()[i], 0);
    }
  }
}

TEST(MotionMask, LoadNeedsExactlyTheMaskSize) {
  CMotionMask mask;
  mask.Alloc(7, 7);
  std::vector<uint8_t> bytes(49);
  for (int i = 0; i < 49; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  EXPECT_FALSE(mask.LoadFromBuffer(bytes.data(), 48));
  EXPECT_FALSE(mask.LoadFromBuffer(bytes.data(), 50));
  EXPECT_FALSE(mask.LoadFromBuffer(nullptr, 49));
  // One byte too few, one too many and a null buffer are all refused before anything is copied, so
  // the mask keeps its zeros.
  for (int i = 0; i < 49; ++i) ASSERT_EQ(mask.bits()[i], 0);
  EXPECT_TRUE(mask.LoadFromBuffer(bytes.data(), 49));
  EXPECT_EQ(mask.bits()[48], 49);
  EXPECT_TRUE(mask.At(6, 6));
  CMotionMask empty;
  EXPECT_FALSE(empty.LoadFromBuffer(bytes.data(), 0));
}

std::string g_lastPath;
std::vector<uint8_t> g_fileBytes;
// Notes the path before judging it, so a test can see what Load asked for, and serves only one
// name with whatever bytes the test has put in g_fileBytes.
bool FakeReader(const std::string& path, std::vector<uint8_t>& bytes) {
  g_lastPath = path;
  if (path != "Data\\Mask\\sphere_7.raw") return false;
  bytes = g_fileBytes;
  return true;
}

// Mask files through the game's files: "Data\Mask\<name>" below the working folder.
TEST(MotionMask, LoadReadsMaskFilesFromTheDataFolder) {
  qimtest::TempDir dir;
  dir.WriteFile("Data/Mask/sphere_7.raw", std::string(49, '\x01'));
  dir.WriteFile("Data/Mask/short.raw", std::string(48, '\x01'));
  dir.WriteFile("Data/Mask/empty.raw", "");
  // The working folder belongs to the whole process and is put back on the last line. The checks
  // in between are EXPECTs, because a failing ASSERT would leave the function before that.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  CMotionMask mask;
  mask.Alloc(7, 7);
  EXPECT_FALSE(mask.Load("short.raw"));
  EXPECT_FALSE(mask.Load("empty.raw"));
  EXPECT_FALSE(mask.Load("missing.raw"));
  EXPECT_EQ(mask.bits()[0], 0);
  EXPECT_TRUE(mask.Load("SPHERE_7.RAW"));  // names are found whatever their case
  EXPECT_EQ(mask.bits()[48], 1);
  CMotionMask wide;
  wide.Alloc(7, 8);
  // The file is found, but its 49 bytes do not fill a 7 x 8 mask, which needs 56.
  EXPECT_FALSE(wide.Load("sphere_7.raw"));
  std::filesystem::current_path(previous);
}

TEST(MotionMask, LoadGoesThroughAReaderPutInPlace) {
  CMotionMask mask;
  mask.Alloc(7, 7);
  RZ::SetMaskFileReader(&FakeReader);
  g_fileBytes.assign(48, 1);
  EXPECT_FALSE(mask.Load("sphere_7.raw"));
  EXPECT_EQ(g_lastPath, "Data\\Mask\\sphere_7.raw");
  EXPECT_EQ(mask.bits()[0], 0);
  g_fileBytes.assign(49, 1);
  EXPECT_TRUE(mask.Load("sphere_7.raw"));
  EXPECT_EQ(mask.bits()[0], 1);
  EXPECT_FALSE(mask.Load("missing.raw"));
  CMotionMask unsized;  // the size never comes from the file
  EXPECT_FALSE(unsized.Load("sphere_7.raw"));
  EXPECT_EQ(unsized.width(), 0);
  RZ::SetMaskFileReader(nullptr);
}

// Paint takes the row before the column, and zero cells of the mask leave the target alone.
// Wrapping adds or subtracts the grid size once: row -40 becomes -8 and column 100 becomes 58,
// both still outside, so nothing is painted.
TEST(MotionMask, PaintClipsOrWrapsOnTheGrid) {
  CMotionMask mask;
  mask.Alloc(3, 2);
  const uint8_t shape[6] = {1, 0, 1, 0, 1, 1};
  ASSERT_TRUE(mask.LoadFromBuffer(shape, 6));
  struct Case {
    int32_t row, column;
    bool wrap;
    std::vector<std::pair<int32_t, int32_t>> cells;
  };
  const Case cases[] = {
      {5, 10, false, {{10, 5}, {12, 5}, {11, 6}, {12, 6}}},
      {31, 40, false, {{40, 31}}},                           // the rest falls off
      {31, 40, true, {{40, 31}, {0, 31}, {41, 0}, {0, 0}}},  // around both edges
      {-1, -2, false, {{0, 0}}},
      {-1, -2, true, {{40, 31}, {0, 31}, {41, 0}, {0, 0}}},
      {-40, 100, true, {}},  // one wrap is not enough
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> target(1344, 0);
    mask.Paint(target.data(), 42, 32, c.row, c.column, 9, c.wrap);
    std::vector<uint8_t> want(1344, 0);
    for (auto [x, y] : c.cells) want[y * 42 + x] = 9;
    EXPECT_EQ(target, want) << c.row << "," << c.column << (c.wrap ? " wrap" : "");
  }
}

TEST(MotionMask, WrapUsesTheGridSizeWhateverTheTarget) {
  CMotionMask mask;
  mask.Alloc(1, 1);
  mask.bits()[0] = 1;
  std::vector<uint8_t> target(10 * 10, 0);
  mask.Paint(target.data(), 10, 10, 0, -1, 5, true);  // column -1 wraps to 41: off this target
  // Wrapping by the target's own 10 columns would have put -1 on column 9, and this count would
  // have found it.
  EXPECT_EQ(std::count(target.begin(), target.end(), 5), 0);
  mask.Paint(target.data(), 10, 10, 0, 44, 5, true);  // 44 wraps to 2
  EXPECT_EQ(target[2], 5);
}

}  // namespace
