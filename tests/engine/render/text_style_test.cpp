// Text styles: sizes in points and pixels, the face rules, the drop-shadow and outline colours,
// FitTextToBox, and drawing items.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/text/font.h"
#include "engine/render/text/glyph_cache.h"
#include "engine/render/text/text_draw.h"
#include "engine/render/text/text_state.h"
#include "engine/render/text/text_style.h"
#include "tests/engine/render/text_fixture.h"
#include "tests/fixtures/fnt_writer.h"

namespace {

using qimtest::FntFont;
using qimtest::SolidGlyph;

// Checks how a style turns a face name and a point size into a font, a pixel size and an outline
// ring, and how items are then drawn with it. The tests add small made-up fonts, name the default
// fonts and only then build styles, because a style looks its font up when it is made. Drawing is
// judged by the captured draws, their colours and their vertices. FitTextToBox works through the
// shared text matrix, so each test starts with that matrix plain.
class TextStyle : public qimtest::CapturedTextTest {
 protected:
  TextStyle() : CapturedTextTest(4, 512) {}
  void SetUp() override {
    CapturedTextTest::SetUp();
    // The base set-up only lowers the matrix and leaves its contents, so a fit made by an earlier
    // test would otherwise remain.
    RZ::SetTextMatrix(RZ::CMatrix43());
  }
  // Hides the base class's Add, which takes a finished font; this one builds the font from a line
  // height.
  static RZ::CFont* Add(const char* name, int size = 20) {
    FntFont f;
    f.size = size;
    // W measures 10 wide at the font's size.
    f.glyphs = {SolidGlyph(u'?', 4, size, 9), SolidGlyph(u'W', 10, size, 200, 0.0f, 0.0f)};
    return qimtest::AddFntFont(name, f);
  }
};

TEST(TextSizes, MulDivRoundsHalfAwayFromZero) {
  struct Case {
    int32_t a, b, c, expected;
  };
  // The product is divided and rounded to the nearest whole number: 10 * 96 / 72 = 13.33 gives 13,
  // 3 / 2 gives 2, -3 / 2 gives -2 and -21 / -2 = 10.5 gives 11. A zero divisor returns -1, and so
  // does a result too large for 32 bits, as 0x40000000 * 8 / 2 = 2^32 is.
  const Case cases[] = {{18, 96, 72, 24}, {10, 96, 72, 13}, {100, 96, 72, 133},     {3, 1, 2, 2},
                        {-3, 1, 2, -2},   {5, 7, 0, -1},    {0x40000000, 8, 2, -1}, {-7, 3, -2, 11}};
  for (const Case& c : cases) EXPECT_EQ(RZ::MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
  // The way back is pixels * 72 / 96, so 80 gives 60.
  EXPECT_EQ(RZ::PixelsToPoints(80.0f), 60);
  EXPECT_EQ(RZ::PixelsToPoints(24.0f), 18);
  EXPECT_EQ(RZ::PixelsToPoints(20.0f), 15);
}

TEST_F(TextStyle, PointsBecomePixelsAndMinusOneTakesTheLineHeight) {
  RZ::CFont* font = Add("face", 30);
  RZ::CFontSys::SetDefaultFonts(font, font);
  RZ::CTextStyle s18("face", 18, 0, 0);
  EXPECT_EQ(s18.font, font);
  EXPECT_FLOAT_EQ(s18.pixelSize, 24.0f);
  RZ::CTextStyle own("face", -1, 0, 0);
  EXPECT_FLOAT_EQ(own.pixelSize, 30.0f);
  // The points are worked back from the line height: 30 * 72 / 96 = 22.5, rounded up to 23.
  EXPECT_EQ(own.points, 23);
  // The outline ring: radius 1 + 0.2 (s - 14) with s clamped to 14..24.
  EXPECT_NEAR(s18.ring[0][0], 3.0f, 1e-5);
  // The ring has twelve offsets, 30 degrees apart, starting to the right: entry 3 lies straight
  // down and entry 6 to the left.
  EXPECT_NEAR(s18.ring[3][1], 3.0f, 1e-5);
  EXPECT_NEAR(s18.ring[6][0], -3.0f, 1e-5);
  RZ::CTextStyle tiny("face", 12, 0, 0);  // 16 px
  // At 16 pixels the radius is 1 + 0.2 * 2 = 1.4.
  EXPECT_NEAR(tiny.ring[0][0], 1.4f, 1e-5);
}

TEST_F(TextStyle, SmallSizesUseTheSmallFontAtHalfItsLineHeight) {
  RZ::CFont* def = Add("default");
  RZ::CFontSys::SetDefaultFonts(def, def);
  // With no font called "small" loaded, the size is plain arithmetic: 10 points are 13.33 pixels,
  // rounded to 13.
  RZ::CTextStyle without("anything", 10, 0, 0);
  EXPECT_EQ(without.font, def);
  EXPECT_FLOAT_EQ(without.pixelSize, 13.0f);
  RZ::CFont* small = Add("small", 16);
  RZ::CTextStyle with("anything", 10, 0, 0);
  EXPECT_EQ(with.font, small);
  // Once "small" exists it replaces the named face, and the requested size no longer counts: half
  // of its line height 16 is 8 pixels, which is 6 points.
  EXPECT_FLOAT_EQ(with.pixelSize, 8.0f);
  EXPECT_EQ(with.points, 6);
}

TEST_F(TextStyle, FaceRulesAndTheSecondDefaultFont) {
  RZ::CFont* def = Add("default");
  RZ::CFont* second = Add("second");
  RZ::CFont* bold = Add("default_bold");
  RZ::CFontSys::SetDefaultFonts(def, second);
  // Two particular face names lead to "default_bold", although no fonts of those names are loaded.
  // Other unknown faces fall back to the default font.
  EXPECT_EQ(RZ::CTextStyle("Lithograph", 20, 0, 0).font, bold);
  EXPECT_EQ(RZ::CTextStyle("Arial Rounded MT Ex Bd", 20, 0, 0).font, bold);
  EXPECT_EQ(RZ::CTextStyle("missing face", 20, 0, 0).font, def);
  // The flag wins over the face name, even though "default_bold" is loaded and would be found.
  EXPECT_EQ(RZ::CTextStyle("default_bold", 20, RZ::kTextStyleSecondFont, 0).font, second);
  EXPECT_EQ(RZ::CTextStyle("default_bold", 8, RZ::kTextStyleSecondFont, 0).font, second);
}

struct ColourCase {
  uint32_t item;
  uint32_t outline;  // style's outline colour
  uint32_t shadow;   // expected shadow colour, 0 for none
  uint32_t ring;     // expected outline colour, 0 for none
};

TEST_F(TextStyle, ShadowAndOutlineColoursFollowTheTextColour) {
  RZ::CFont* font = Add("face");
  RZ::CFontSys::SetDefaultFonts(font, font);
  const ColourCase cases[] = {
      // R + G + B at most 224: white shadow; 225: black.
      {0xFF4A4B4Bu, 0, 0xFFFFFFFFu, 0},
      {0xFF4B4B4Bu, 0, 0xFF000000u, 0},
      // Alpha 128: shadow alpha trunc((128/255)^2 * 255) = 64, outline alpha 128 * 128 / 255 = 64.
      {0x80000000u, 0, 0x40FFFFFFu, 0},
      // Automatic outline: R + G + B 383 gives white, 384 the dark grey.
      {0xFF7F7F81u, RZ::kAutomaticOutline, 0xFF000000u, 0xFFFFFFFFu},
      {0xFF808080u, RZ::kAutomaticOutline, 0xFF000000u, 0xFF303F3Fu},
      {0x80FFFFFFu, RZ::kAutomaticOutline, 0x40000000u, 0x40303F3Fu},
      // A given outline draws with the item's alpha squared; alpha 0 means none.
      {0xFFFFFFFFu, 0xFF123456u, 0xFF000000u, 0xFF123456u},
      {0xFFFFFFFFu, 0x00123456u, 0xFF000000u, 0},
  };
  const std::u16string text = u"W";
  for (const ColourCase& c : cases) {
    RZ::CTextStyle style("face", 18, RZ::kTextStyleShadow, c.outline);
    RZ::CTextItem item(text.c_str());
    item.style = &style;
    item.colour = c.item;
    item.x = 10.7f;
    item.y = 20.2f;
    RZ::ClearCapturedTextDraws();
    RZ::DrawTextItem(item);
    const auto& d = RZ::CapturedTextDraws();
    // One draw for the shadow, twelve for the ring if there is an outline, and one for the text:
    // 14 or 2. The order matters, since later draws cover earlier ones and the text must end on
    // top.
    const size_t expectedDraws = 1 + 1 + (c.ring != 0 ? 12 : 0);
    ASSERT_EQ(d.size(), expectedDraws) << std::hex << c.item;
    EXPECT_EQ(d.front().colour, c.shadow) << std::hex << c.item;
    EXPECT_FLOAT_EQ(d.front().vertices[0].x, 9.0f);  // floor(x) - 1
    EXPECT_FLOAT_EQ(d.front().vertices[0].y, 19.0f);
    if (c.ring != 0) {
      for (size_t i = 1; i < 13; ++i) EXPECT_EQ(d[i].colour, c.ring) << std::hex << c.item;
      // The position is cut to whole pixels first, 10.7 to 10, and the first ring offset then adds
      // the radius 3 of a 24-pixel style.
      EXPECT_NEAR(d[1].vertices[0].x, 10.0f + 3.0f, 1e-4);
    }
    EXPECT_EQ(d.back().colour, c.item);
    EXPECT_FLOAT_EQ(d.back().vertices[0].x, 10.0f);
    EXPECT_FLOAT_EQ(d.back().vertices[0].y, 20.0f);
  }
}

TEST_F(TextStyle, FitTextToBoxScalesAboutTheCornerAndCentres) {
  RZ::CFont* font = Add("face");
  RZ::CFontSys::SetDefaultFonts(font, font);
  RZ::CTextStyle style("face", 15, 0, 0);  // 20 px: ten W measure 100 x 20
  ASSERT_FLOAT_EQ(style.pixelSize, 20.0f);
  const std::u16string text(10, u'W');
  float w = 0, h = 0;
  style.MeasureText(&w, &h, text.c_str());
  ASSERT_FLOAT_EQ(w, 100.0f);
  ASSERT_FLOAT_EQ(h, 20.0f);
  // The box is 50 x 40 and the text 100 x 20, so the scales are 0.5 across and 2 down. The smaller
  // one, 0.5, is used for both directions to keep the proportions.
  EXPECT_TRUE(style.FitTextToBox(30, 40, 80, 80, text.c_str()));  // 50 x 40
  EXPECT_TRUE(RZ::TextMatrixRaised());
  // The corners of the unscaled text placed at the box's corner: 30 + 100 across and 40 + 20 down.
  CVector3 topLeft(30, 40, 0), bottomRight(130, 60, 0);
  RZ::GetTextMatrix().TransformPoint(topLeft);
  RZ::GetTextMatrix().TransformPoint(bottomRight);
  EXPECT_FLOAT_EQ(topLeft.x, 30.0f);
  EXPECT_FLOAT_EQ(topLeft.y, 55.0f);  // 50 x 10, centred 15 below the top
  EXPECT_FLOAT_EQ(bottomRight.x, 80.0f);
  EXPECT_FLOAT_EQ(bottomRight.y, 65.0f);
  // A box wider than the text: the height decides, centred across.
  EXPECT_FALSE(style.FitTextToBox(0, 0, 400, 40, text.c_str()));
  CVector3 p(0, 0, 0);
  RZ::GetTextMatrix().TransformPoint(p);
  // The scales are 400 / 100 = 4 and 40 / 20 = 2. At 2 the text is 200 wide, which leaves 200
  // over, half of it on the left.
  EXPECT_FLOAT_EQ(p.x, 100.0f);
  EXPECT_FLOAT_EQ(p.y, 0.0f);
  RZ::SetTextMatrixRaised(false);
}

TEST_F(TextStyle, FitTextToBoxWithoutAFontKeepsThePlainMatrix) {
  RZ::CFontSys::SetDefaultFonts(nullptr, nullptr);
  RZ::CTextStyle none("missing", 20, 0, 0);
  EXPECT_EQ(none.font, nullptr);
  const std::u16string text = u"W";
  EXPECT_FALSE(none.FitTextToBox(0, 0, 50, 40, text.c_str()));
  // Without a font there is nothing to measure and so no scale; the matrix must remain usable for
  // whatever is drawn next.
  EXPECT_TRUE(RZ::GetTextMatrix() == RZ::CMatrix43());
  EXPECT_FALSE(none.FitTextToBox(0, 0, 50, 40, u""));
  EXPECT_FALSE(none.FitTextToBox(0, 0, 50, 40, nullptr));
  RZ::CTextItem item(text.c_str());
  item.style = &none;
  RZ::DrawTextItem(item);  // no font: nothing, and no crash
  // An item with no style at all is passed over in the same way as one whose style has no font.
  item.style = nullptr;
  RZ::DrawTextItem(item);
  EXPECT_TRUE(RZ::CapturedTextDraws().empty());
  RZ::SetTextMatrixRaised(false);
}

TEST_F(TextStyle, ItemScaleMultipliesTheStyleSize) {
  RZ::CFont* font = Add("face");
  RZ::CFontSys::SetDefaultFonts(font, font);
  RZ::CTextStyle style("face", 15, 0, 0);
  const std::u16string text = u"W";
  RZ::CTextItem item(text.c_str());
  item.style = &style;
  // The style's 15 points are 20 pixels, so the item is drawn at 40.
  item.scale = 2.0f;
  RZ::DrawTextItem(item);
  const auto& v = RZ::CapturedTextDraws().at(0).vertices;
  EXPECT_FLOAT_EQ(v[1].y - v[0].y, 39.0f);  // m - 1 with m = 40
}

}  // namespace
