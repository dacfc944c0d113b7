// The material record as it is made, and what its base texture's thumbnail flags do to it.
#include <gtest/gtest.h>

#include "engine/render/material.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"
#include "tests/engine/render/device_fixture.h"

namespace {

// Pins the values of a freshly built material, then follows what a base texture's name does to its
// shading type and second texture. The fixture adds nothing to the device set-up; each test builds
// its materials locally. Texture records are counted, so the table test gives back both the
// material's holds and those it got from GetTexture.
class ReviewMaterialRecordTest : public qimtest::DeviceSetUpTest {};

TEST_F(ReviewMaterialRecordTest, ANewMaterialHoldsTheDefaults) {
  const RZ::CMaterial m;
  EXPECT_EQ(m.m_FactorColor, 0xFFFFFFFFu);
  EXPECT_EQ(m.m_SecondColor, 0u);
  for (uint8_t index : m.m_TextureIndex) EXPECT_EQ(index, 255);
  EXPECT_EQ(m.m_ShadingType, 0);
  EXPECT_EQ(m.m_AlphaRef, 100);
  EXPECT_EQ(m.m_USpeed, 0);
  EXPECT_EQ(m.m_VSpeed, 0);
  EXPECT_EQ(m.m_RotationSpeed, 0);
  EXPECT_EQ(m.m_Flags, 0x01 | 0x40 | 0x80);  // lighting, z-write, depth test
  // Only the low nine bits are compared; what the higher ones hold is left open.
  EXPECT_EQ(m.m_SecondFlags & 0x1FFu, 0u);
  EXPECT_EQ(m.m_BaseTexture, nullptr);
  EXPECT_EQ(m.m_SecondTexture, nullptr);
  EXPECT_EQ(m.m_ThirdTexture, nullptr);
  EXPECT_FALSE(m.IsSortedAlphaType());
}

TEST_F(ReviewMaterialRecordTest, EitherThumbnailFlagMakesTheThumbnailTypeAndDropsTheSecondTexture) {
  RZ::CTextureRecord* mask = RZ::GetTexture("mask", D3DFMT_A8R8G8B8, 1, 1);
  struct Row {
    const char* name;
    int type;  // the type afterwards (it was 5)
    bool keepsSecond;
  } rows[] = {
      {"thumbs/films/intro.dds", 38, false},
      {"Thumbs\\Sets\\garden.dds", 38, false},
      {"thumbsfilms.dds", 5, true},
      {"bd_sky.dds", 5, true},
  };
  for (const Row& r : rows) {
    RZ::CTextureRecord* picture = RZ::GetTexture(r.name);
    ASSERT_NE(picture, nullptr) << r.name;
    RZ::CMaterial m;
    m.m_ShadingType = 5;
    m.SetSecondTexture(mask);
    // Taken after SetSecondTexture, so the count includes the material's own hold. A thumbnail row
    // must give back exactly that one, and the test's own hold keeps the record readable
    // afterwards.
    const int32_t maskRefs = mask->m_RefCount;
    m.SetBaseTexture(picture);
    EXPECT_EQ(m.m_ShadingType, r.type) << r.name;
    EXPECT_EQ(m.m_BaseTexture, picture) << r.name;
    EXPECT_EQ(m.m_SecondTexture, r.keepsSecond ? mask : nullptr) << r.name;
    EXPECT_EQ(mask->m_RefCount, r.keepsSecond ? maskRefs : maskRefs - 1) << r.name;
    m.ReleaseTextures();
    RZ::ReleaseTexture(picture);
  }
  RZ::ReleaseTexture(mask);
}

}  // namespace
