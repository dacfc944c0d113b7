// When a cached file texture's linger starts and what the sweep may take: the stamp is made only
// when the last user lets go, a record somebody holds survives any stamp, and records of other
// formats are never swept by age.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"
#include "tests/engine/render/device_fixture.h"
#include "tests/fixtures/dds_writer.h"

namespace {

using qim::d3d9::CallKind;

class ReviewTextureLingerTest : public qimtest::DeviceSetUpTest {};

TEST_F(ReviewTextureLingerTest, LingerStartsWhenTheLastUserLetsGo) {
  WriteTexture("FX/fx_glow.dds", qimtest::SolidArgbDds(2, 2, 0xFFFF0000));
  RZ::CTextureRecord* first = RZ::GetTexture("fx_glow.dds");
  RZ::CTextureRecord* second = RZ::GetTexture("FX_GLOW.DDS");
  ASSERT_EQ(first, second);
  ASSERT_EQ(first->m_RefCount, 3);
  const int32_t start = qimtest::TextureNow();
  RZ::ReleaseTexture(first);  // one user left: no stamp yet
  EXPECT_EQ(first->m_RefCount, 2);
  qimtest::SetTextureNow(start + 5000);
  RZ::ReleaseTexture(second);
  EXPECT_EQ(second->m_LastRelease, start + 5000);
  // 12 s after the first release but only 7 s after the last one: kept.
  qimtest::SetTextureNow(start + 12000);
  RZ::SweepTextures();
  ASSERT_EQ(RZ::TextureRecordCount(), 1);
  EXPECT_NE(first->m_Texture, nullptr);
  qimtest::SetTextureNow(start + 15001);
  RZ::SweepTextures();
  EXPECT_EQ(RZ::TextureRecordCount(), 0);
}

TEST_F(ReviewTextureLingerTest, AHeldRecordIsNeverSweptWhateverItsStamp) {
  WriteTexture("Hair/hair_long.dds", qimtest::SolidArgbDds(2, 2, 0xFF00FF00));
  RZ::CTextureRecord* r = RZ::GetTexture("hair_long.dds");
  RZ::ReleaseTexture(r);
  const int32_t stamp = r->m_LastRelease;
  RZ::CTextureRecord* again = RZ::GetTexture("hair_long.dds");
  ASSERT_EQ(again, r);
  const size_t loads = Count(CallKind::kCreateTexture);
  qimtest::SetTextureNow(stamp + 60000);
  RZ::SweepTextures();
  ASSERT_EQ(RZ::TextureRecordCount(), 1);
  EXPECT_EQ(r->m_RefCount, 2);
  EXPECT_NE(r->m_Texture, nullptr);
  EXPECT_EQ(Count(CallKind::kCreateTexture), loads);
  RZ::ReleaseTexture(again);
  EXPECT_EQ(r->m_LastRelease, stamp + 60000);  // stamped anew, so it lingers again
  RZ::SweepTextures();
  EXPECT_EQ(RZ::TextureRecordCount(), 1);
  qimtest::SetTextureNow(qimtest::TextureNow() + 10001);
  RZ::SweepTextures();
  EXPECT_EQ(RZ::TextureRecordCount(), 0);
}

TEST_F(ReviewTextureLingerTest, OtherFormatsAreNotSweptByAge) {
  WriteTexture("Bumps/waves.raw", std::string(16, 9));
  RZ::CTextureRecord* shadow = RZ::GetTexture("shadow", D3DFMT_L8, 8, 8);
  RZ::CTextureRecord* bump = RZ::GetTexture("waves.raw", RZ::kTextureFormatBump);
  RZ::CTextureRecord* target = RZ::GetTexture("target", RZ::kTextureFormatRenderTarget, 16, 16);
  ASSERT_NE(shadow, nullptr);
  ASSERT_NE(bump, nullptr);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(bump->m_RefCount, 1);
  EXPECT_EQ(bump->m_RequestedWidth, 4);
  qimtest::SetTextureNow(qimtest::TextureNow() + 100000);
  RZ::SweepTextures();
  EXPECT_EQ(RZ::TextureRecordCount(), 3);
  // Newest first.
  EXPECT_EQ(RZ::FirstTextureRecord(), target);
  EXPECT_EQ(target->m_Next, bump);
  EXPECT_EQ(bump->m_Next, shadow);
  for (auto* r : {shadow, bump, target}) RZ::ReleaseTexture(r);
  EXPECT_EQ(RZ::TextureRecordCount(), 0);
}

}  // namespace
