// Texts on the recording device: one ring lock per text, one draw per glyph page with the page
// texture, vertices as laid out, and glyph cells in the page textures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/render/geometry_pool.h"
#include "engine/render/text/font.h"
#include "engine/render/text/font_setup.h"
#include "engine/render/text/glyph_cache.h"
#include "engine/render/text/text_draw.h"
#include "platform/d3d9/device_control.h"
#include "tests/engine/render/frame_fixture.h"
#include "tests/engine/render/text_fixture.h"
#include "tests/fixtures/fnt_writer.h"

namespace {

using qim::d3d9::CallKind;
using qimtest::FntFont;
using qimtest::SolidGlyph;

class FontDraw : public qimtest::RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    RZ::CFontSys::DestroyAllFonts();
    RZ::CFontSys::CreateSharedPageSets(2, 2, 128, 128);
    RZ::SetTextDrawCapture(true);
    RZ::ClearCapturedTextDraws();
  }
  void TearDown() override {
    RZ::CFontSys::DestroyAllFonts();
    RZ::CFontSys::DestroySharedPageSets();
    RZ::SetTextDrawCapture(false);
    RZ::ClearCapturedTextDraws();
    RecordingRendererTest::TearDown();
  }
  RZ::CFont* Add(const char* name, int size, const std::u16string& codes) {
    FntFont f;
    f.size = size;
    for (char16_t c : codes) f.glyphs.push_back(SolidGlyph(c, 10, size, static_cast<uint8_t>(c)));
    return qimtest::AddFntFont(name, f);
  }
};

TEST_F(FontDraw, ATextIsOneRingLockAndOneDrawPerPage) {
  // 24 cells fit one 128 x 128 big page: 30 different glyphs spill onto the second page.
  std::u16string codes = u"?";
  for (char16_t c = u'A'; c < u'A' + 30; ++c) codes.push_back(c);
  RZ::CFont* font = Add("f", 30, codes);
  ASSERT_NE(font, nullptr);
  const std::u16string text = codes.substr(1) + u" ";
  qim::d3d9::ClearRecordedCalls(dev_);
  font->RenderText(text.c_str(), static_cast<int32_t>(text.size()), 5, 6, 30, 0x80FF0000u, false);

  const auto& captured = RZ::CapturedTextDraws();
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].pageQuads[0], 24);
  EXPECT_EQ(captured[0].pageQuads[1], 6);

  // One lock of the ring for the text's 31 characters.
  IDirect3DVertexBuffer9* ring = RZ::GetDynamicVertexBuffer();
  int ringLocks = 0;
  for (const auto& c : qim::d3d9::RecordedCalls(dev_))
    if (c.kind == CallKind::kLockBuffer && c.object == ring) {
      ++ringLocks;
      EXPECT_EQ(c.b, 31u * 4 * 24);
    }
  EXPECT_EQ(ringLocks, 1);

  const auto draws = Calls(CallKind::kDrawIndexedPrimitive);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].d, 96u);  // vertices
  EXPECT_EQ(draws[0].f, 48u);  // triangles
  EXPECT_EQ(draws[1].b, draws[0].b + 96);
  EXPECT_EQ(draws[1].d, 24u);
  EXPECT_EQ(draws[1].f, 12u);
  for (const auto& c : Calls(CallKind::kSetFVF)) EXPECT_EQ(c.a, 260u);
  for (const auto& c : Calls(CallKind::kSetStreamSource)) EXPECT_EQ(c.c, 24u);
  // The two draws use the two page textures.
  const auto textures = Calls(CallKind::kSetTexture);
  ASSERT_GE(textures.size(), 2u);
  EXPECT_NE(textures.front().object, textures.back().object);

  // The text material: the colour as the factor, alpha test at 8, no depth test.
  DWORD value = 0;
  dev_->GetRenderState(D3DRS_TEXTUREFACTOR, &value);
  EXPECT_EQ(value, 0x80FF0000u);
  dev_->GetRenderState(D3DRS_ALPHATESTENABLE, &value);
  EXPECT_EQ(value, 1u);
  dev_->GetRenderState(D3DRS_ALPHAREF, &value);
  EXPECT_EQ(value, 8u);
  dev_->GetRenderState(D3DRS_ZWRITEENABLE, &value);
  EXPECT_EQ(value, 0u);

  // The ring holds the laid-out vertices at the base vertex of the first draw.
  const auto bytes = Contents(ring, draws[0].b * 24, 30 * 4 * 24);
  ASSERT_EQ(bytes.size(), 30u * 4 * 24);
  EXPECT_EQ(std::memcmp(bytes.data(), captured[0].vertices.data(), bytes.size()), 0);
}

TEST_F(FontDraw, GlyphCellsAreWrittenIntoThePageTexture) {
  RZ::CFont* font = Add("f", 30, u"?Q");
  const RZ::CGlyphSlot* slot = RZ::CFontSys::AllocGlyphSlot(u'Q', font, false);
  ASSERT_NE(slot, nullptr);
  const auto creates = Calls(CallKind::kCreateTexture);
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].a, 128u);
  EXPECT_EQ(creates[0].b, 128u);
  EXPECT_EQ(creates[0].e, static_cast<uint32_t>(D3DFMT_A4R4G4B4));
  auto* texture = static_cast<IDirect3DTexture9*>(const_cast<void*>(creates[0].object));
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const uint16_t* row = static_cast<const uint16_t*>(locked.pBits);
  const int x = slot->place[0].x;
  EXPECT_EQ(row[x], 0x0FFF);
  EXPECT_EQ(row[x + 1], static_cast<uint16_t>((('Q' / 16) << 12) | 0x0FFF));
  EXPECT_EQ(row[x + 11], 0x0FFF);
  EXPECT_EQ(row[x + 12], 0);  // beyond the cell the page is still clear
  texture->UnlockRect(0);
}

class FontDrawWithoutPools : public FontDraw {
 protected:
  bool MakePools() const override { return false; }
};

TEST_F(FontDrawWithoutPools, NoRingDrawsNothing) {
  RZ::CFont* font = Add("f", 30, u"?A");
  const std::u16string text = u"AAA";
  font->RenderText(text.c_str(), 3, 0, 0, 30, 0xFFFFFFFFu, false);
  EXPECT_EQ(Calls(CallKind::kDrawIndexedPrimitive).size(), 0u);
  EXPECT_FALSE(RZ::AreDynamicVerticesLocked());
}

}  // namespace
