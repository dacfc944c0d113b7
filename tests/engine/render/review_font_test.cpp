// Font files read from bytes laid out by hand (not through the fixture writer), the glyph hash and
// its permutation computed a second way, glyph texels in the pages, and the colour, outline and
// box-fitting rules of text styles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/frame_clock.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/text/font.h"
#include "engine/render/text/font_file.h"
#include "engine/render/text/glyph_cache.h"
#include "engine/render/text/text_draw.h"
#include "engine/render/text/text_state.h"
#include "engine/render/text/text_style.h"
#include "tests/engine/render/text_fixture.h"
#include "tests/fixtures/fnt_writer.h"

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(b, at, v);
}

struct Rec {
  uint16_t code, width;
  float a, b, c;
  uint32_t offset, length;
};

// A file with its table at 300 (a gap after the header), base offset 1000 and the records as given.
std::vector<uint8_t> HandMadeFile(uint32_t mode, int32_t size, const std::u16string& face, const std::vector<Rec>& recs,
                                  size_t fileSize) {
  std::vector<uint8_t> b(fileSize, 0);
  Put32(b, 0, 0xDEADBEEF);
  Put32(b, 4, 300);
  Put32(b, 8, 1000);
  Put32(b, 12, mode);
  Put32(b, 16, static_cast<uint32_t>(size));
  for (size_t i = 0; i < face.size(); ++i) Put16(b, 20 + 2 * i, face[i]);
  Put32(b, 276, static_cast<uint32_t>(recs.size()));
  for (size_t i = 0; i < recs.size(); ++i) {
    const size_t r = 300 + 28 * i;
    Put16(b, r, recs[i].code);
    Put16(b, r + 2, recs[i].width);
    Put32(b, r + 4, 0xFFFFFFFF);
    PutF(b, r + 8, recs[i].a);
    PutF(b, r + 12, recs[i].b);
    PutF(b, r + 16, recs[i].c);
    Put32(b, r + 20, recs[i].offset);
    Put32(b, r + 24, recs[i].length);
  }
  return b;
}

TEST(Review2FontFile, EveryHeaderAndRecordFieldIsReadFromItsOwnOffset) {
  const std::vector<Rec> recs = {
      {66, 7, 0.5f, 7.0f, 1.25f, 40, 12}, {32, 0, 0.0f, 0.0f, 9.0f, 0, 0}, {65, 9, -1.0f, 9.0f, 2.0f, 10, 30}};
  const std::vector<uint8_t> bytes = HandMadeFile(0, 40, u"Face", recs, 1200);
  RZ::CFontFile f;
  ASSERT_TRUE(f.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(f.Mode(), 0u);
  EXPECT_FALSE(f.IsRaw());
  EXPECT_EQ(f.Size(), 40);
  EXPECT_EQ(f.LineHeight(), 20);  // run-length glyphs are stored at twice the drawn size
  const CSmallWString& name = f.FaceName();
  ASSERT_EQ(name.Length(), 4u);
  EXPECT_EQ(name[0], u'F');
  EXPECT_EQ(name[3], u'e');
  ASSERT_EQ(f.GlyphCount(), 3);
  // The table comes out sorted by code.
  struct Want {
    uint16_t code, width;
    float a, b, c;
    uint64_t offset;
    uint32_t length;
  };
  const Want want[] = {
      {32, 0, 0.0f, 0.0f, 9.0f, 1000, 0}, {65, 9, -1.0f, 9.0f, 2.0f, 1010, 30}, {66, 7, 0.5f, 7.0f, 1.25f, 1040, 12}};
  for (int i = 0; i < 3; ++i) {
    const RZ::CGlyphRecord& g = f.Glyph(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(g.code, want[i].code);
    EXPECT_EQ(g.width, want[i].width);
    EXPECT_FLOAT_EQ(g.a, want[i].a);
    EXPECT_FLOAT_EQ(g.b, want[i].b);
    EXPECT_FLOAT_EQ(g.c, want[i].c);
    EXPECT_EQ(g.offset, want[i].offset);
    EXPECT_EQ(g.length, want[i].length);
  }
  EXPECT_EQ(f.FindGlyph(65), 1);
  EXPECT_EQ(f.FindGlyph(67), -1);
  EXPECT_TRUE(f.HasSpace());
  EXPECT_FLOAT_EQ(f.SpaceAdvance(), 9.0f);
}

TEST(Review2FontFile, ModeOneIsRawWithTheFullLineHeight) {
  const std::vector<uint8_t> bytes = HandMadeFile(1, 17, u"R", {{65, 3, 0, 3, 0, 0, 51}}, 1100);
  RZ::CFontFile f;
  ASSERT_TRUE(f.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_TRUE(f.IsRaw());
  EXPECT_EQ(f.LineHeight(), 17);
  EXPECT_FALSE(f.HasSpace());
  // Any mode other than 1 is run-length.
  const std::vector<uint8_t> two = HandMadeFile(2, 17, u"R", {{65, 3, 0, 3, 0, 0, 5}}, 1100);
  ASSERT_TRUE(f.LoadFromMemory(two.data(), two.size()));
  EXPECT_FALSE(f.IsRaw());
  EXPECT_EQ(f.LineHeight(), 8);
}

// The hash written out a second way, in plain integers masked to 16 bits.
int ExpectedHash(unsigned a, unsigned c, const uint8_t* perm) {
  const unsigned d = ((a << 5) | (a >> 11)) & 0xFFFF;
  const unsigned e = ((a ^ d) & 0xFF00) | ((a ^ d ^ c) & 0xFF);
  const unsigned f = ((e << 3) | (e >> 13)) & 0xFFFF;
  const unsigned notD = (~d) & 0xFFFF;
  const unsigned low = ((notD ^ f) & 0xFFFF) >> 11;
  const unsigned group = (a ^ (c >> 5) ^ (a >> 5) ^ (a >> 3)) & 7;
  return static_cast<int>(group * 256 + perm[(d ^ f ^ low) & 0xFF]);
}

TEST(Review2GlyphHash, PermutationAndStartSlotFollowTheirDefinitions) {
  uint8_t perm[256];
  for (int i = 0; i < 256; ++i) perm[i] = static_cast<uint8_t>(i);
  uint32_t state = 1;
  for (int i = 0; i < 255; ++i) {
    state = state * 214013u + 2531011u;
    const unsigned r = (state >> 16) & 0x7FFF;
    std::swap(perm[i], perm[r % static_cast<unsigned>(256 - i)]);
  }
  RZ::CFontSys::ShuffleHashTable();
  const uint8_t* table = RZ::CFontSys::HashTable();
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], perm[i]) << i;
  const unsigned codes[] = {0, 1, 32, 63, 65, 0x7F, 0x80, 0xE9, 0x391, 0x4E2D, 0x8000, 0xF8FE, 0xFFFE, 0xFFFF};
  for (unsigned id = 0; id < 15; ++id) {
    for (unsigned a : codes) {
      EXPECT_EQ(RZ::CFontSys::HashGlyph(static_cast<uint16_t>(a), static_cast<int32_t>(id)), ExpectedHash(a, id, perm))
          << "code " << a << " font " << id;
    }
  }
}

class SmallPages : public qimtest::CapturedTextTest {
 protected:
  SmallPages() : CapturedTextTest(2, 128) {}
  // The texels of a glyph's cell: cell width x rows.
  static std::vector<uint16_t> Cell(RZ::CFont* font, const RZ::CGlyphSlot* slot, RZ::EGlyphKind kind, int width,
                                    int rows) {
    const RZ::CGlyphPlace& p = slot->place[kind];
    RZ::CFontCachePage& page = *font->PageSet(kind)->pages.at(p.page);
    int32_t pitch = 0;
    uint16_t* t = page.Lock(&pitch);
    std::vector<uint16_t> out;
    if (t == nullptr) return out;
    const int band = kind == RZ::kBigGlyph ? 41 : 21;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < width; ++c) out.push_back(t[(p.band * band + r) * pitch + p.x + c]);
    page.Unlock();
    return out;
  }
};

TEST_F(SmallPages, RunLengthTexelsCountTheirTwoByTwoBlocksAndSmallCellsAverageThem) {
  // Size 8, width 8: big cells are 4 + 2 texels by 4 rows, small cells 2 + 2 texels by 2 rows.
  const uint8_t bits[8][8] = {{0, 0, 1, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 0, 1, 1}, {1, 1, 0, 1, 0, 0, 1, 0},
                              {1, 0, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 1, 0},
                              {0, 1, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 1, 1, 0, 1}};
  qimtest::FntFont f;
  f.mode = 0;
  f.size = 8;
  qimtest::FntGlyph g;
  g.code = u'X';
  g.width = 8;
  g.a = 0;
  g.b = 8;
  g.c = 0;
  for (auto& row : bits)
    for (uint8_t v : row) g.pixels.push_back(v);
  f.glyphs = {g};
  RZ::CFont* font = Add("rle", f);
  ASSERT_NE(font, nullptr);
  const uint16_t byCount[5] = {0x0FFF, 0x4FFF, 0x8FFF, 0xCFFF, 0xFFFF};
  int count[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      count[r][c] = bits[2 * r][2 * c] + bits[2 * r][2 * c + 1] + bits[2 * r + 1][2 * c] + bits[2 * r + 1][2 * c + 1];

  const RZ::CGlyphSlot* big = RZ::CFontSys::AllocGlyphSlot(u'X', font, false);
  ASSERT_NE(big, nullptr);
  const std::vector<uint16_t> bigCell = Cell(font, big, RZ::kBigGlyph, 6, 4);
  ASSERT_EQ(bigCell.size(), 24u);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(bigCell[r * 6], 0x0FFF);
    EXPECT_EQ(bigCell[r * 6 + 5], 0x0FFF);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(bigCell[r * 6 + 1 + c], byCount[count[r][c]]) << r << "," << c;
  }

  const RZ::CGlyphSlot* small = RZ::CFontSys::AllocGlyphSlot(u'X', font, true);
  ASSERT_EQ(small, big);  // one slot holds both kinds
  const std::vector<uint16_t> smallCell = Cell(font, small, RZ::kSmallGlyph, 4, 2);
  ASSERT_EQ(smallCell.size(), 8u);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(smallCell[r * 4], 0x0FFF);
    EXPECT_EQ(smallCell[r * 4 + 3], 0x0FFF);
    for (int c = 0; c < 2; ++c) {
      int sum = 0;
      for (int dr = 0; dr < 2; ++dr)
        for (int dc = 0; dc < 2; ++dc) sum += byCount[count[2 * r + dr][2 * c + dc]] >> 12;
      EXPECT_EQ(smallCell[r * 4 + 1 + c], static_cast<uint16_t>((sum << 10) | 0x0FFF)) << r << "," << c;
    }
  }
}

TEST_F(SmallPages, RawTexelsKeepTheHighNibbleOfTheirCoverage) {
  qimtest::FntFont f;
  f.mode = 1;
  f.size = 2;
  qimtest::FntGlyph g;
  g.code = u'Y';
  g.width = 3;
  g.b = 3;
  g.pixels = {0x00, 0x0F, 0x10, 0x37, 0xEF, 0xFF};
  f.glyphs = {g};
  RZ::CFont* font = Add("raw", f);
  ASSERT_NE(font, nullptr);
  const RZ::CGlyphSlot* s = RZ::CFontSys::AllocGlyphSlot(u'Y', font, false);
  ASSERT_NE(s, nullptr);
  const std::vector<uint16_t> cell = Cell(font, s, RZ::kBigGlyph, 5, 2);
  const std::vector<uint16_t> want = {0x0FFF, 0x0FFF, 0x0FFF, 0x1FFF, 0x0FFF, 0x0FFF, 0x3FFF, 0xEFFF, 0xFFFF, 0x0FFF};
  EXPECT_EQ(cell, want);
}

void SetFrame(uint32_t frame) { RZ::testing::SetFrameClock(frame, 0); }

TEST_F(SmallPages, EvictionKeepsThisFramesGlyphsAndRedrawsThemWhereTheyMoved) {
  // One big page of 128 x 128: 3 bands of 8 cells of 14 texels (raw glyphs 12 wide).
  RZ::CFontSys::CreateSharedPageSets(1, 0, 128, 128);
  qimtest::FntFont f;
  f.size = 20;
  auto coverage = [](int k) { return static_cast<uint8_t>(((k % 15) + 1) * 16); };
  for (int k = 0; k < 26; ++k)
    f.glyphs.push_back(qimtest::SolidGlyph(static_cast<uint16_t>(u'A' + k), 12, 20, coverage(k)));
  RZ::CFont* font = Add("evict", f);
  ASSERT_NE(font, nullptr);
  auto texelOf = [&](int k) { return static_cast<uint16_t>(((coverage(k) / 16) << 12) | 0x0FFF); };
  auto checkCell = [&](char16_t code) {
    const RZ::CGlyphSlot* s = RZ::CFontSys::FindCachedGlyph(code, font, false);
    ASSERT_NE(s, nullptr) << static_cast<char>(code);
    const std::vector<uint16_t> cell = Cell(font, s, RZ::kBigGlyph, 14, 20);
    ASSERT_EQ(cell.size(), 280u);
    for (int r = 0; r < 20; ++r) {
      EXPECT_EQ(cell[r * 14], 0x0FFF);
      EXPECT_EQ(cell[r * 14 + 13], 0x0FFF);
      for (int c = 1; c < 13; ++c) ASSERT_EQ(cell[r * 14 + c], texelOf(code - u'A')) << static_cast<char>(code);
    }
  };

  SetFrame(1);
  for (int k = 0; k < 24; ++k)
    ASSERT_NE(RZ::CFontSys::AllocGlyphSlot(static_cast<uint16_t>(u'A' + k), font, false), nullptr) << k;
  SetFrame(2);
  for (char16_t code : {u'B', u'D', u'F', u'W'}) ASSERT_NE(RZ::CFontSys::AllocGlyphSlot(code, font, false), nullptr);
  // The first request after the set filled only advances the generation (one page, one pass);
  // the next drops every glyph not used in this frame.
  const RZ::CGlyphSlot* y = RZ::CFontSys::AllocGlyphSlot(u'Y', font, false);
  if (y == nullptr) y = RZ::CFontSys::AllocGlyphSlot(u'Y', font, false);
  ASSERT_NE(y, nullptr);
  for (char16_t code : {u'B', u'D', u'F', u'W', u'Y'}) checkCell(code);
  // The first band that has room after dropping ends the search: the glyphs of the first band
  // not used in this frame are gone, the later bands are untouched.
  for (char16_t code : {u'A', u'C', u'E', u'G', u'H'})
    EXPECT_EQ(RZ::CFontSys::FindCachedGlyph(code, font, false), nullptr) << static_cast<char>(code);
  for (char16_t code : {u'I', u'P', u'Q', u'X'})
    EXPECT_NE(RZ::CFontSys::FindCachedGlyph(code, font, false), nullptr) << static_cast<char>(code);
  // The kept glyphs of the first band moved to its left edge, side by side.
  EXPECT_EQ(RZ::CFontSys::FindCachedGlyph(u'B', font, false)->place[0].x, 0);
  EXPECT_EQ(RZ::CFontSys::FindCachedGlyph(u'D', font, false)->place[0].x, 14);
  EXPECT_EQ(RZ::CFontSys::FindCachedGlyph(u'F', font, false)->place[0].x, 28);
  EXPECT_EQ(y->place[0].band, 0);
  EXPECT_EQ(y->place[0].x, 42);
  RZ::testing::SetFrameClock(0, 0);
}

// A raw font of size 20 whose "A" spans 100 units (A 0, B 10, C 90) and "?" 10.
qimtest::FntFont WideFont() {
  qimtest::FntFont f;
  f.size = 20;
  f.glyphs = {qimtest::SolidGlyph(u'?', 10, 20, 255, 0.0f, 0.0f), qimtest::SolidGlyph(u'A', 10, 20, 255, 0.0f, 90.0f)};
  return f;
}

TEST_F(SmallPages, FitTextToBoxScalesAboutTheBoxCornerAndCentres) {
  RZ::CFont* font = Add("wide", WideFont());
  ASSERT_NE(font, nullptr);
  RZ::CTextStyle style("wide", -1, 0, 0);  // pixel size = the line height, 20
  ASSERT_EQ(style.font, font);
  ASSERT_FLOAT_EQ(style.pixelSize, 20.0f);
  float w = 0, h = 0;
  style.MeasureText(&w, &h, u"A");
  ASSERT_FLOAT_EQ(w, 100.0f);
  ASSERT_FLOAT_EQ(h, 20.0f);
  // 100 x 20 into 50 x 40: the width decides, f = 0.5, 50 x 10 centred 15 below the top.
  EXPECT_TRUE(style.FitTextToBox(10.0f, 30.0f, 60.0f, 70.0f, u"A"));
  EXPECT_TRUE(RZ::TextMatrixRaised());
  CVector3 corner{10.0f, 30.0f, 0.0f}, far{110.0f, 50.0f, 0.0f};
  RZ::GetTextMatrix().TransformPoint(corner);
  RZ::GetTextMatrix().TransformPoint(far);
  EXPECT_FLOAT_EQ(corner.x, 10.0f);
  EXPECT_FLOAT_EQ(corner.y, 45.0f);
  EXPECT_FLOAT_EQ(far.x, 60.0f);
  EXPECT_FLOAT_EQ(far.y, 55.0f);
  // 100 x 20 into 400 x 40: the height decides (f = 2), 200 wide, centred 100 from the left.
  EXPECT_FALSE(style.FitTextToBox(0.0f, 0.0f, 400.0f, 40.0f, u"A"));
  CVector3 p{0.0f, 0.0f, 0.0f}, q{100.0f, 20.0f, 0.0f};
  RZ::GetTextMatrix().TransformPoint(p);
  RZ::GetTextMatrix().TransformPoint(q);
  EXPECT_FLOAT_EQ(p.x, 100.0f);
  EXPECT_FLOAT_EQ(p.y, 0.0f);
  EXPECT_FLOAT_EQ(q.x, 300.0f);
  EXPECT_FLOAT_EQ(q.y, 40.0f);
  RZ::SetTextMatrixRaised(false);
}

struct ColourCase {
  uint32_t item;     // the item colour
  uint32_t outline;  // the style's outline colour
};

TEST_F(SmallPages, ShadowAndOutlineColoursFollowTheTextColour) {
  RZ::CFont* font = Add("wide", WideFont());
  ASSERT_NE(font, nullptr);
  const ColourCase cases[] = {
      {0xFF405060u, 1},            // dark (R + G + B <= 224): white shadow, automatic white outline
      {0x80404060u, 1},            // half alpha: shadow and outline alphas squared
      {0xFF404060u, 1},            // 224 exactly is still dark
      {0xFF414060u, 1},            // 225: black shadow, outline still white (not above 383)
      {0xFFFFFFFFu, 1},            // light, above 383: outline 0x303F3F
      {0xFF808000u, 1},            // 256: black shadow, white outline
      {0xFFFFFFFFu, 0x00123456u},  // an outline colour with alpha 0 draws no outline
      {0xC0FFFFFFu, 0x10123456u},  // any other alpha: the outline colour at the squared item alpha
  };
  for (const ColourCase& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.item << " " << k.outline);
    RZ::CTextStyle style("wide", -1, RZ::kTextStyleShadow, k.outline);
    RZ::CTextItem item(u"A");
    item.style = &style;
    item.colour = k.item;
    item.x = 20.7f;
    item.y = 10.2f;
    RZ::ClearCapturedTextDraws();
    RZ::DrawTextItem(item);
    const auto& d = RZ::CapturedTextDraws();
    const uint32_t a = k.item >> 24;
    const uint32_t shadowAlpha = static_cast<uint32_t>((a / 255.0f) * (a / 255.0f) * 255.0f);
    const uint32_t sum = ((k.item >> 16) & 0xFF) + ((k.item >> 8) & 0xFF) + (k.item & 0xFF);
    const uint32_t shadow = (shadowAlpha << 24) | (sum <= 224 ? 0xFFFFFFu : 0u);
    const bool outlined = k.outline == 1 || (k.outline >> 24) != 0;
    uint32_t ringRgb = k.outline == 1 ? (sum > 383 ? 0x303F3Fu : 0xFFFFFFu) : (k.outline & 0xFFFFFFu);
    ASSERT_EQ(d.size(), outlined ? 14u : 2u);
    EXPECT_EQ(d[0].colour, shadow);
    // The shadow is one pixel up and to the left of the floored position.
    ASSERT_FALSE(d[0].vertices.empty());
    EXPECT_FLOAT_EQ(d[0].vertices[0].x, 19.0f);
    EXPECT_FLOAT_EQ(d[0].vertices[0].y, 9.0f);
    if (outlined) {
      for (int i = 1; i <= 12; ++i) EXPECT_EQ(d[i].colour, ((a * a / 255) << 24) | ringRgb) << i;
      // Ring radius at 20 pixels: 1 + 0.2 x 6 = 2.2, offset 0 along x.
      EXPECT_NEAR(d[1].vertices[0].x, 20.0f + 2.2f, 1e-4);
      EXPECT_NEAR(d[1].vertices[0].y, 10.0f, 1e-4);
      EXPECT_NEAR(d[4].vertices[0].x, 20.0f, 1e-4);  // 90 degrees
      EXPECT_NEAR(d[4].vertices[0].y, 10.0f + 2.2f, 1e-4);
    }
    EXPECT_EQ(d.back().colour, k.item);
    EXPECT_FLOAT_EQ(d.back().vertices[0].x, 20.0f);
    EXPECT_FLOAT_EQ(d.back().vertices[0].y, 10.0f);
  }
}

}  // namespace
