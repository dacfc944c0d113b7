// The golden picture of the fixture character: two part meshes posed by a fixture animation,
// outlined, casting a projected shadow on a receiving floor, with a transparent visor drawn in
// list 4. The frame must match the recorded 8 x 8 block averages within a few steps; the same
// scene with one bone turned further must not. QIM_RECORD_GOLDEN=1 records the picture again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/engine/objects/character_scene.h"

namespace {

using chartest::kSceneBlock;
using chartest::kSceneHeight;
using chartest::kSceneWidth;

constexpr int kBlocksX = kSceneWidth / kSceneBlock;
constexpr int kBlocksY = kSceneHeight / kSceneBlock;

std::string GoldenPath() {
  const char* source = std::getenv("QIM_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/tests/engine/objects/golden/character_160x120.ppm";
}

bool ReadPpm(const std::string& path, std::vector<uint8_t>* rgb) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  if (!(f >> magic >> w >> h >> max) || magic != "P6" || w != kBlocksX || h != kBlocksY || max != 255) return false;
  f.get();
  rgb->resize(static_cast<size_t>(w) * h * 3);
  return static_cast<bool>(f.read(reinterpret_cast<char*>(rgb->data()), static_cast<std::streamsize>(rgb->size())));
}

// Blocks off by more than the tolerance, and the worst difference.
int BlocksOff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int* worst) {
  int off = 0;
  *worst = 0;
  for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
    int d = 0;
    for (size_t k = 0; k < 3; ++k) d = std::max(d, std::abs(static_cast<int>(a[i + k]) - static_cast<int>(b[i + k])));
    *worst = std::max(*worst, d);
    if (d > 4) ++off;
  }
  return off;
}

TEST(CharacterGolden, ThePosedOutlinedShadowedCharacterMatchesTheGoldenPicture) {
  std::vector<uint32_t> picture;
  std::string error;
  if (!chartest::RenderCharacterScene(&picture, &error, 0.0f)) GTEST_SKIP() << error;
  const std::vector<uint8_t> got = chartest::BlockAverages(picture, kSceneWidth, kSceneHeight, kSceneBlock);
  const char* record = std::getenv("QIM_RECORD_GOLDEN");
  if (record != nullptr && std::string(record) == "1") {
    std::ofstream f(GoldenPath(), std::ios::binary);
    f << "P6\n" << kBlocksX << " " << kBlocksY << "\n255\n";
    f.write(reinterpret_cast<const char*>(got.data()), static_cast<std::streamsize>(got.size()));
  }
  if (const char* full = std::getenv("QIM_DEBUG_PICTURE")) {
    std::ofstream f(full, std::ios::binary);
    f << "P6\n" << kSceneWidth << " " << kSceneHeight << "\n255\n";
    for (uint32_t c : picture) f << static_cast<char>(c >> 16) << static_cast<char>(c >> 8) << static_cast<char>(c);
  }
  std::vector<uint8_t> golden;
  ASSERT_TRUE(ReadPpm(GoldenPath(), &golden)) << GoldenPath();
  int worst = 0;
  EXPECT_EQ(BlocksOff(got, golden, &worst), 0) << "worst difference " << worst;

  // One bone turned 15 degrees further changes the picture beyond the tolerance.
  std::vector<uint32_t> bent;
  ASSERT_TRUE(chartest::RenderCharacterScene(&bent, &error, 15.0f)) << error;
  EXPECT_GT(BlocksOff(chartest::BlockAverages(bent, kSceneWidth, kSceneHeight, kSceneBlock), golden, &worst), 3);
}

}  // namespace
