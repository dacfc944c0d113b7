// The golden picture of the fixture character: two part meshes posed by a fixture animation,
// outlined, casting a projected shadow on a receiving floor, with a transparent visor drawn in
// list 4. The frame must match the recorded 8 x 8 block averages within a few steps; the same
// scene with one bone turned further must not. QIM_RECORD_GOLDEN=1 records the picture again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/engine/objects/character_scene.h"
#include "tests/support/picture.h"

namespace {

using chartest::kSceneBlock;
using chartest::kSceneHeight;
using chartest::kSceneWidth;

constexpr int kBlocksX = kSceneWidth / kSceneBlock;
constexpr int kBlocksY = kSceneHeight / kSceneBlock;

std::string GoldenPath() { return qimtest::GoldenPath("tests/engine/objects/golden/character_160x120.ppm"); }

// The golden's block averages; false when it is missing or of another size.
bool ReadGolden(std::vector<uint8_t>* rgb) {
  int w = 0, h = 0;
  return qimtest::ReadPpm(GoldenPath(), &w, &h, rgb) && w == kBlocksX && h == kBlocksY;
}

// Blocks off by more than the tolerance, and the worst difference.
int BlocksOff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int* worst) {
  return qimtest::BlocksOff(a, b, 4, worst);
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
  ASSERT_TRUE(ReadGolden(&golden)) << GoldenPath();
  int worst = 0;
  EXPECT_EQ(BlocksOff(got, golden, &worst), 0) << "worst difference " << worst;

  // One bone turned 15 degrees further changes the picture beyond the tolerance.
  std::vector<uint32_t> bent;
  ASSERT_TRUE(chartest::RenderCharacterScene(&bent, &error, 15.0f)) << error;
  EXPECT_GT(BlocksOff(chartest::BlockAverages(bent, kSceneWidth, kSceneHeight, kSceneBlock), golden, &worst), 3);
}

}  // namespace
