// Laying out, measuring and drawing texts with a font: line breaks, the length limit, glyph quads,
// small glyphs, clipping, the text matrix and the fifteen-font limit.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/text/font.h"
#include "engine/render/text/font_setup.h"
#include "engine/render/text/glyph_cache.h"
#include "engine/render/text/text_draw.h"
#include "engine/render/text/text_state.h"
#include "tests/engine/render/text_fixture.h"
#include "tests/fixtures/fnt_writer.h"

namespace {

using qimtest::FntFont;
using qimtest::SolidGlyph;

class FontText : public qimtest::CapturedTextTest {
 protected:
  FontText() : CapturedTextTest(4, 512) {}
  // Raw, size 20: A is 10 wide with A = 1, C = 2; B is 6 wide; space advances 5.
  static FntFont Font20(int size = 20) {
    FntFont f;
    f.size = size;
    f.glyphs = {SolidGlyph(u' ', 0, size, 0, 0.0f, 5.0f), SolidGlyph(u'?', 8, size, 90, 0.0f, 0.0f),
                SolidGlyph(u'A', 10, size, 200, 1.0f, 2.0f), SolidGlyph(u'B', 6, size, 100, 0.0f, 1.0f)};
    return f;
  }
  static void Render(RZ::CFont* font, const std::u16string& text, float x, float y, float h, bool clip = false) {
    font->RenderText(text.c_str(), static_cast<int32_t>(text.size()), x, y, h, 0xFF112233u, clip);
  }
};

TEST_F(FontText, LineFeedStartsTheNextLineAtTheTextStart) {
  RZ::CFont* font = Add("f", Font20(40));
  ASSERT_NE(font, nullptr);
  Render(font, u"A\nB", 100, 50, 40);
  const auto& d = RZ::CapturedTextDraws();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].vertices.size(), 8u);
  // A at x + A, B at the start of the line below (B has A = 0), one line height down.
  EXPECT_FLOAT_EQ(d[0].vertices[0].x, 101.0f);
  EXPECT_FLOAT_EQ(d[0].vertices[0].y, 50.0f);
  EXPECT_FLOAT_EQ(d[0].vertices[4].x, 100.0f);
  EXPECT_FLOAT_EQ(d[0].vertices[4].y, 90.0f);
  EXPECT_EQ(d[0].colour, 0xFF112233u);
}

TEST_F(FontText, GlyphQuadsFollowTheQuadOrderAndSampleTheirCell) {
  RZ::CFont* font = Add("f", Font20(40));
  Render(font, u"A B", 10.0f, 20.0f, 20.4f);  // m = 20, scale 0.5
  const auto& v = RZ::CapturedTextDraws().at(0).vertices;
  ASSERT_EQ(v.size(), 8u);
  const float x0 = 10.0f + 0.5f * 1.0f, y0 = 20.0f;
  const float x1 = x0 + 10 * 0.5f + 1.5f, y1 = y0 + 20.0f - 1.0f;
  EXPECT_FLOAT_EQ(v[0].x, x0);
  EXPECT_FLOAT_EQ(v[0].y, y0);
  EXPECT_FLOAT_EQ(v[1].x, x0);
  EXPECT_FLOAT_EQ(v[1].y, y1);
  EXPECT_FLOAT_EQ(v[2].x, x1);
  EXPECT_FLOAT_EQ(v[2].y, y1);
  EXPECT_FLOAT_EQ(v[3].x, x1);
  EXPECT_FLOAT_EQ(v[3].y, y0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].z, 0.0f);
    EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
  }
  // The cell of A: 12 texels from x = 0, 40 rows of band 0, sampled at texel centres only.
  EXPECT_FLOAT_EQ(v[0].u, 0.5f / 512);
  EXPECT_FLOAT_EQ(v[2].u, 11.5f / 512);
  EXPECT_FLOAT_EQ(v[0].v, 0.5f / 512);
  EXPECT_FLOAT_EQ(v[2].v, 39.5f / 512);
  // B after A's advance (13 * 0.5) and the space (5 * 0.5).
  EXPECT_FLOAT_EQ(v[4].x, 10.0f + 6.5f + 2.5f);
  EXPECT_FLOAT_EQ(v[4].u, 12.5f / 512);
}

TEST_F(FontText, TextsOf1023CharactersDrawAndLongerOnesDoNot) {
  RZ::CFont* font = Add("f", Font20());
  Render(font, std::u16string(1023, u'B'), 0, 0, 20);
  Render(font, std::u16string(1024, u'B'), 0, 0, 20);
  Render(font, u"", 0, 0, 20);
  const auto& d = RZ::CapturedTextDraws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].vertices.size(), 4u * 1023);
}

TEST_F(FontText, MeasuresTheWidestLineAtTheGivenHeight) {
  RZ::CFont* font = Add("f", Font20());
  float w = 0, h = 0;
  const std::u16string text = u"AB\nA A\r\xF8FE";
  font->MeasureText(text.c_str(), static_cast<int32_t>(text.size()), 40.0f, &w, &h);
  // Lines: "AB" = 13 + 7 = 20, "A A" = 13 + 5 + 13 = 31, and an empty one (0xF8FE skipped).
  EXPECT_FLOAT_EQ(w, 31.0f * 40.0f / 20.0f);
  EXPECT_FLOAT_EQ(h, 120.0f);
  // Codes the font lacks measure as "?".
  font->MeasureText(u"ZZ", 2, 20.0f, &w, &h);
  EXPECT_FLOAT_EQ(w, 16.0f);
}

TEST_F(FontText, SmallGlyphsForSmallHeights) {
  RZ::CFont* raw20 = Add("raw20", Font20(20));
  RZ::CFont* raw21 = Add("raw21", Font20(21));
  FntFont rle = Font20(40);
  rle.mode = 0;
  for (auto& g : rle.glyphs) std::fill(g.pixels.begin(), g.pixels.end(), 1);
  RZ::CFont* rle40 = Add("rle40", rle);
  EXPECT_TRUE(raw20->IsSmallHeight(100.0f));
  EXPECT_FALSE(raw21->IsSmallHeight(5.0f));
  EXPECT_TRUE(rle40->IsSmallHeight(11.9f));  // line height 20: below 12 is small
  EXPECT_FALSE(rle40->IsSmallHeight(12.0f));
  Render(rle40, u"A", 0, 0, 10);
  const auto& d = RZ::CapturedTextDraws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].small);
  // A small run-length cell: 10 / 4 + 2 = 4 texels, 40 / 4 = 10 rows.
  EXPECT_FLOAT_EQ(d[0].vertices[2].u - d[0].vertices[0].u, 3.0f / 512);
  EXPECT_FLOAT_EQ(d[0].vertices[2].v - d[0].vertices[0].v, 9.0f / 512);
}

TEST_F(FontText, ClippedQuadsAreDroppedOrCutInProportion) {
  RZ::CFont* font = Add("f", Font20());
  RZ::SetTextClipRect(CRect(0, 0, 100, 100));
  Render(font, u"A", 200, 10, 20, true);   // outside: dropped
  Render(font, u"A", 95, 10, 20, true);    // crosses the right edge
  Render(font, u"A", 200, 10, 20, false);  // not clipped
  const auto& d = RZ::CapturedTextDraws();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_TRUE(d[0].vertices.empty());
  ASSERT_EQ(d[1].vertices.size(), 4u);
  const auto& v = d[1].vertices;
  EXPECT_FLOAT_EQ(v[2].x, 100.0f);
  // x from 96 to 107.5 was cut at 100: u keeps 4 / 11.5 of its span.
  EXPECT_NEAR(v[2].u - v[0].u, (11.0f / 512) * 4.0f / 11.5f, 1e-6);
  EXPECT_EQ(d[2].vertices.size(), 4u);
}

TEST_F(FontText, RaisedTextMatrixMovesTheCorners) {
  RZ::CFont* font = Add("f", Font20());
  RZ::CMatrix43 m;
  m.m[0][0] = 2.0f;
  m.m[1][1] = 2.0f;
  m.m[3][0] = 5.0f;
  RZ::SetTextMatrix(m);
  RZ::SetTextMatrixRaised(true);
  Render(font, u"B", 10, 10, 20);
  const auto& v = RZ::CapturedTextDraws().at(0).vertices;
  EXPECT_FLOAT_EQ(v[0].x, 25.0f);
  EXPECT_FLOAT_EQ(v[0].y, 20.0f);
  EXPECT_FLOAT_EQ(v[2].x, 5.0f + 2.0f * (10.0f + 6.0f + 1.5f));
  EXPECT_FLOAT_EQ(v[2].y, 2.0f * (10.0f + 19.0f));
}

TEST_F(FontText, TheSixteenthFaceGivesTheDefaultFont) {
  RZ::CFont* first = nullptr;
  for (int i = 0; i < 15; ++i) {
    RZ::CFont* f = Add(("face" + std::to_string(i)).c_str(), Font20());
    ASSERT_NE(f, nullptr) << i;
    EXPECT_EQ(f->Id(), i);
    if (i == 0) first = f;
  }
  RZ::CFontSys::SetDefaultFonts(first, first);
  EXPECT_EQ(Add("face15", Font20()), nullptr);
  EXPECT_EQ(RZ::CFontSys::GetFont("face15", nullptr), first);
  EXPECT_EQ(RZ::CFontSys::GetFont("FACE3", nullptr)->Name().View(), "face3");
  EXPECT_EQ(RZ::CFontSys::FontCount(), 15);
}

}  // namespace
