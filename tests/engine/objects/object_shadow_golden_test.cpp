// A real object casting its projected shadow through the engine's own path: the caster in draw
// list 1 takes a dynamic slot, fills its coverage and texture, the ground quad is drawn before
// list 3 and the receiving floor draws its receiver pass with the slot's texture. The picture
// must match the recorded block averages; the caster moved must move the shadow, and with the
// ground quads switched off only the receiver pass darkens the floor. QIM_RECORD_GOLDEN=1 records
// the picture again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/objects/object_services.h"
#include "engine/objects/shadows.h"
#include "tests/engine/objects/character_scene.h"
#include "tests/support/picture.h"
#include "tests/support/engine_services.h"

namespace {

using chartest::kSceneBlock;
using chartest::kSceneHeight;
using chartest::kSceneWidth;

constexpr int kBlocksX = kSceneWidth / kSceneBlock;
constexpr int kBlocksY = kSceneHeight / kSceneBlock;

std::string GoldenPath() { return qimtest::GoldenPath("tests/engine/objects/golden/object_shadow_160x120.ppm"); }

// The golden's block averages; false when it is missing or of another size.
bool ReadGolden(std::vector<uint8_t>* rgb) {
  int w = 0, h = 0;
  return qimtest::ReadPpm(GoldenPath(), &w, &h, rgb) && w == kBlocksX && h == kBlocksY;
}

// Blocks off by more than the tolerance, and the worst difference.
int BlocksOff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int* worst) {
  return qimtest::BlocksOff(a, b, 4, worst);
}

// The sum of the block averages: darker pictures (more shadow) sum lower.
int Brightness(const std::vector<uint8_t>& blocks) {
  int sum = 0;
  for (uint8_t v : blocks) sum += v;
  return sum;
}

class ObjectShadowGolden : public ::testing::Test {
 protected:
  bool Render(const CVector3& at, bool groundOff, std::vector<uint8_t>* blocks) {
    std::vector<uint32_t> picture;
    std::string error;
    if (!chartest::RenderObjectShadowScene(&picture, &error, at, groundOff)) {
      m_Skip = error;
      return false;
    }
    *blocks = chartest::BlockAverages(picture, kSceneWidth, kSceneHeight, kSceneBlock);
    return true;
  }
  qimtest::ScopedEngineServices m_Services{RZ::ObjectFloorServices()};
  std::string m_Skip;
};

TEST_F(ObjectShadowGolden, AnObjectCastsItsShadowOnTheReceivingFloor) {
  std::vector<uint8_t> got;
  if (!Render(CVector3(0.0f, 0.0f, 0.0f), false, &got)) GTEST_SKIP() << m_Skip;
  if (std::getenv("QIM_RECORD_GOLDEN") != nullptr) {
    std::ofstream f(GoldenPath(), std::ios::binary);
    f << "P6\n" << kBlocksX << " " << kBlocksY << "\n255\n";
    f.write(reinterpret_cast<const char*>(got.data()), static_cast<std::streamsize>(got.size()));
  }
  std::vector<uint8_t> golden;
  ASSERT_TRUE(ReadGolden(&golden)) << GoldenPath();
  int worst = 0;
  EXPECT_EQ(BlocksOff(got, golden, &worst), 0) << "worst difference " << worst;
  // Every slot is back to free after the frame's reset, and none is left owned.
  EXPECT_FALSE(RZ::AnyDynamicShadow());
}

TEST_F(ObjectShadowGolden, TheShadowMovesWithItsCaster) {
  std::vector<uint8_t> here, there;
  if (!Render(CVector3(0.0f, 0.0f, 0.0f), false, &here)) GTEST_SKIP() << m_Skip;
  ASSERT_TRUE(Render(CVector3(1.2f, 0.8f, 0.0f), false, &there));
  int worst = 0;
  EXPECT_GT(BlocksOff(here, there, &worst), 3);
}

TEST_F(ObjectShadowGolden, WithoutGroundQuadsTheFloorIsLighterButStillShadowed) {
  std::vector<uint8_t> both, receiverOnly;
  if (!Render(CVector3(0.0f, 0.0f, 0.0f), false, &both)) GTEST_SKIP() << m_Skip;
  ASSERT_TRUE(Render(CVector3(0.0f, 0.0f, 0.0f), true, &receiverOnly));
  // Each pass multiplies the floor by the shadow: one pass darkens less than two.
  EXPECT_GT(Brightness(receiverOnly), Brightness(both));
}

}  // namespace
