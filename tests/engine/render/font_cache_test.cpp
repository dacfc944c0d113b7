// The glyph cache: cell texels of raw and run-length glyphs, the "?" fallback, cells that do not
// fit, eviction by generation that spares glyphs of the current frame and text, the hash.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/frame_clock.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/text/font.h"
#include "engine/render/text/font_setup.h"
#include "engine/render/text/glyph_cache.h"
#include "engine/render/text/text_draw.h"
#include "tests/engine/render/text_fixture.h"
#include "tests/fixtures/fnt_writer.h"

namespace {

using qimtest::FntFont;
using qimtest::FntGlyph;
using qimtest::SolidGlyph;

// Glyphs are stamped with the frame clock's counter.
void SetFrame(uint32_t frame) { RZ::testing::SetFrameClock(frame, 0); }

class FontCache : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::CFontSys::DestroyAllFonts();
    RZ::CFontSys::CreateSharedPageSets(2, 2, 256, 256);
    RZ::CFontSys::ShuffleHashTable();
    SetFrame(1);
  }
  void TearDown() override {
    RZ::CFontSys::DestroyAllFonts();
    RZ::CFontSys::DestroySharedPageSets();
    RZ::testing::SetFrameClock(0, 0);
    RZ::testing::SetGlyphFramePins(true);
    RZ::SetTextDrawCapture(false);
    RZ::ClearCapturedTextDraws();
  }

  static RZ::CFont* Add(const char* name, const FntFont& font, const RZ::FontSetup* setup = nullptr) {
    return qimtest::AddFntFont(name, font, setup);
  }

  // The texels of a slot's cell, row by row.
  static std::vector<uint16_t> Cell(RZ::CFont* font, const RZ::CGlyphSlot* slot, RZ::EGlyphKind kind, int w, int rows) {
    const RZ::CGlyphPlace& p = slot->place[kind];
    RZ::CFontCachePage& page = *font->PageSet(kind)->pages[p.page];
    int32_t pitch = 0;
    const uint16_t* t = page.Lock(&pitch);
    std::vector<uint16_t> out;
    const int band = kind == RZ::kBigGlyph ? RZ::kBigBandHeight : RZ::kSmallBandHeight;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < w; ++c) out.push_back(t[(p.band * band + r) * pitch + p.x + c]);
    page.Unlock();
    return out;
  }

  // A raw font of the given size with glyphs of width 10 for the codes, and "?".
  static FntFont RawFont(int size, const std::u16string& codes, uint16_t width = 10) {
    FntFont f;
    f.mode = 1;
    f.size = size;
    std::u16string all = codes + u"?";
    std::set<char16_t> sorted(all.begin(), all.end());
    for (char16_t c : sorted) f.glyphs.push_back(SolidGlyph(c, width, size, static_cast<uint8_t>(c)));
    return f;
  }
};

uint16_t RawTexel(uint8_t v) { return static_cast<uint16_t>(((v / 16) << 12) | 0x0FFF); }

TEST_F(FontCache, RawGlyphCellHoldsCoverageBetweenTransparentColumns) {
  FntFont f;
  f.mode = 1;
  f.size = 4;
  FntGlyph a = SolidGlyph(u'A', 2, 4, 0);
  a.pixels = {0, 255, 16, 32, 48, 64, 80, 96};
  f.glyphs = {a};
  RZ::CFont* font = Add("raw", f);
  ASSERT_NE(font, nullptr);
  const RZ::CGlyphSlot* slot = RZ::CFontSys::AllocGlyphSlot(u'A', font, false);
  ASSERT_NE(slot, nullptr);
  std::vector<uint16_t> expected;
  for (int r = 0; r < 4; ++r) {
    expected.push_back(0x0FFF);
    expected.push_back(RawTexel(a.pixels[2 * r]));
    expected.push_back(RawTexel(a.pixels[2 * r + 1]));
    expected.push_back(0x0FFF);
  }
  EXPECT_EQ(Cell(font, slot, RZ::kBigGlyph, 4, 4), expected);
  EXPECT_EQ(font->PageSet(RZ::kBigGlyph)->pages[0]->bands[0].usedWidth, 4);
}

TEST_F(FontCache, RunLengthGlyphIsDownsampledTwiceForSmallCells) {
  FntFont f;
  f.mode = 0;
  f.size = 4;
  FntGlyph g = SolidGlyph(u'B', 4, 4, 0);
  // 2x2 blocks of the big cell hold 0, 1 / 2, 4 set pixels on the first block row, 3, 4 / 4, 4
  // on the second; the small texel averages the four.
  g.pixels = {0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1};
  f.glyphs = {g};
  RZ::CFont* font = Add("rle", f);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->LineHeight(), 2);
  const RZ::CGlyphSlot* big = RZ::CFontSys::AllocGlyphSlot(u'B', font, false);
  ASSERT_NE(big, nullptr);
  // Blocks: (0,0) 0, (0,1) 1, (1,0) 3, (1,1) 4.
  EXPECT_EQ(Cell(font, big, RZ::kBigGlyph, 4, 2),
            (std::vector<uint16_t>{0x0FFF, 0x0FFF, 0x4FFF, 0x0FFF, 0x0FFF, 0xCFFF, 0xFFFF, 0x0FFF}));
  const RZ::CGlyphSlot* small = RZ::CFontSys::AllocGlyphSlot(u'B', font, true);
  ASSERT_EQ(small, big);  // one slot holds both kinds
  const uint16_t avg = static_cast<uint16_t>(((0 + 4 + 12 + 15) << 10) | 0x0FFF);
  EXPECT_EQ(Cell(font, small, RZ::kSmallGlyph, 3, 1), (std::vector<uint16_t>{0x0FFF, avg, 0x0FFF}));
}

TEST_F(FontCache, RunLengthFontOfSize40TakesCellsOfHalfWidthPlusTwo) {
  FntFont f;
  f.mode = 0;
  f.size = 40;
  f.glyphs = {SolidGlyph(u'W', 30, 40, 1)};
  RZ::CFont* font = Add("rle40", f);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->LineHeight(), 20);
  ASSERT_NE(RZ::CFontSys::AllocGlyphSlot(u'W', font, false), nullptr);
  EXPECT_EQ(font->PageSet(RZ::kBigGlyph)->pages[0]->bands[0].usedWidth, 17);
}

TEST_F(FontCache, MissingCodesShowQuestionMark) {
  RZ::CFont* font = Add("q", RawFont(16, u"AB"));
  ASSERT_NE(font, nullptr);
  for (char16_t code : {char16_t(u'Z'), char16_t(0), char16_t(0xFFFF)}) {
    const RZ::CGlyphSlot* slot = RZ::CFontSys::AllocGlyphSlot(code, font, false);
    ASSERT_NE(slot, nullptr) << int(code);
    EXPECT_EQ(slot->code, u'?');
  }
  EXPECT_EQ(RZ::CFontSys::FindCachedGlyph(u'Z', font, false), nullptr);
  FntFont noQuestion;
  noQuestion.glyphs = {SolidGlyph(u'A', 4, 16, 9)};
  RZ::CFont* bare = Add("bare", noQuestion);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(RZ::CFontSys::AllocGlyphSlot(u'Z', bare, false), nullptr);
  ASSERT_NE(RZ::CFontSys::AllocGlyphSlot(u'A', bare, false), nullptr);
}

TEST_F(FontCache, CellsThatDoNotFitTheirBandOrPageAreRefused) {
  struct Case {
    const char* what;
    uint32_t mode;
    int size;
    uint16_t width;
    bool small;
    bool fits;
  };
  const Case cases[] = {
      {"raw size 41 fills a big band", 1, 41, 8, false, true},
      {"raw size 42 is taller than a big band", 1, 42, 8, false, false},
      {"raw size 20 in a small band", 1, 20, 8, true, true},
      {"raw size 22 is taller than a small band", 1, 22, 8, true, false},
      {"run-length size 83 big", 0, 83, 8, false, true},
      {"run-length size 84 big", 0, 84, 8, false, false},
      {"run-length size 87 small", 0, 87, 8, true, true},
      {"run-length size 88 small", 0, 88, 8, true, false},
      {"raw size 200", 1, 200, 8, false, false},
      {"raw glyph as wide as the page", 1, 16, 254, false, false},
      {"raw glyph just narrower", 1, 16, 253, false, true},
      {"run-length glyph wider than the page", 0, 32, 600, false, false},
      {"raw glyph 65535 wide", 1, 2, 65535, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    FntFont f;
    f.mode = c.mode;
    f.size = c.size;
    f.glyphs = {SolidGlyph(u'?', c.width, c.size, 1), SolidGlyph(u'M', c.width, c.size, 1)};
    RZ::CFont* font = Add(("fit" + std::to_string(n++)).c_str(), f);
    ASSERT_NE(font, nullptr) << c.what;
    const RZ::CGlyphSlot* slot = RZ::CFontSys::AllocGlyphSlot(u'M', font, c.small);
    EXPECT_EQ(slot != nullptr, c.fits) << c.what;
    RZ::CFontSys::DestroyAllFonts();
  }
}

TEST_F(FontCache, FullPagesDropGlyphsNotUsedSinceTheGenerationChange) {
  RZ::FontSetup one;
  one.bigPages = 1;
  one.smallPages = 0;
  one.pageWidth = 128;
  one.pageHeight = 128;  // 3 bands of 8 cells
  std::u16string codes;
  for (char16_t c = u'A'; c < u'A' + 26; ++c) codes.push_back(c);
  RZ::CFont* font = Add("evict", RawFont(16, codes), &one);
  ASSERT_NE(font, nullptr);
  // 24 glyphs fill the page: "?" and A..W.
  std::u16string filled = u"?" + codes.substr(0, 23);
  for (char16_t c : filled) ASSERT_EQ(RZ::CFontSys::AllocGlyphSlot(c, font, false)->code, c);
  // Full, all glyphs of the current generation: the request fails once and the generation moves.
  SetFrame(2);
  const RZ::CGlyphSlot* s = RZ::CFontSys::AllocGlyphSlot(u'X', font, false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->code, u'?');
  // "?" was used just now, and A..C are used again: they survive the next eviction.
  SetFrame(3);
  for (char16_t c : std::u16string(u"ABC")) ASSERT_NE(RZ::CFontSys::AllocGlyphSlot(c, font, false), nullptr);
  SetFrame(4);
  s = RZ::CFontSys::AllocGlyphSlot(u'X', font, false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->code, u'X');
  // Band 0 held ?, A..G: D..G went, the rest moved left, X came after them.
  for (char16_t c : std::u16string(u"?ABC")) EXPECT_NE(RZ::CFontSys::FindCachedGlyph(c, font, false), nullptr);
  for (char16_t c : std::u16string(u"DEFG")) EXPECT_EQ(RZ::CFontSys::FindCachedGlyph(c, font, false), nullptr);
  // Bands 1 and 2 were not touched.
  for (char16_t c : std::u16string(u"HIJKLMNOPQRSTUVW"))
    EXPECT_NE(RZ::CFontSys::FindCachedGlyph(c, font, false), nullptr) << char(c);
  EXPECT_EQ(s->place[0].band, 0);
  EXPECT_EQ(s->place[0].x, 4 * 12);
  // The moved glyphs were drawn again into their new cells.
  const RZ::CGlyphSlot* c = RZ::CFontSys::FindCachedGlyph(u'C', font, false);
  EXPECT_EQ(c->place[0].x, 3 * 12);
  EXPECT_EQ(Cell(font, c, RZ::kBigGlyph, 12, 1)[1], RawTexel(u'C'));
}

TEST_F(FontCache, GlyphsOfTheCurrentFrameAreNeverDropped) {
  RZ::FontSetup one;
  one.bigPages = 1;
  one.smallPages = 0;
  one.pageWidth = 128;
  one.pageHeight = 128;
  std::u16string codes;
  for (char16_t c = u'A'; c < u'A' + 26; ++c) codes.push_back(c);
  RZ::CFont* font = Add("pin", RawFont(16, codes), &one);
  std::u16string filled = u"?" + codes.substr(0, 23);
  for (char16_t c : filled) ASSERT_NE(RZ::CFontSys::AllocGlyphSlot(c, font, false), nullptr);
  // Every glyph used in this frame, across several generation changes: nothing may go.
  SetFrame(7);
  for (int round = 0; round < 3; ++round) {
    for (char16_t c : filled) ASSERT_EQ(RZ::CFontSys::AllocGlyphSlot(c, font, false)->code, c);
    const RZ::CGlyphSlot* s = RZ::CFontSys::AllocGlyphSlot(u'Y', font, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->code, u'?');
  }
  for (char16_t c : filled) EXPECT_NE(RZ::CFontSys::FindCachedGlyph(c, font, false), nullptr);
}

TEST_F(FontCache, ATextNeverDropsItsOwnGlyphs) {
  RZ::SetTextDrawCapture(true);
  // No frame clock: only the text being laid out protects its glyphs.
  RZ::testing::SetGlyphFramePins(false);
  RZ::FontSetup one;
  one.bigPages = 1;
  one.smallPages = 0;
  one.pageWidth = 128;
  one.pageHeight = 128;
  std::u16string codes;
  for (char16_t c = u'A'; c <= u'Z'; ++c) codes.push_back(c);
  RZ::CFont* font = Add("own", RawFont(24, codes), &one);
  ASSERT_NE(font, nullptr);
  // Two passes over the alphabet within one text: more glyphs than cells.
  std::u16string text = codes + codes;
  for (int i = 0; i < 3; ++i)
    font->RenderText(text.c_str(), static_cast<int32_t>(text.size()), 0, 0, 24, 0xFFFFFFFF, false);
  const auto& draws = RZ::CapturedTextDraws();
  ASSERT_EQ(draws.size(), 3u);
  // Every letter occurs twice in the text, so every cell drawn must be drawn exactly twice: a
  // cell taken over by another glyph in the middle of the text would be drawn more often.
  for (const auto& d : draws) {
    std::map<std::pair<float, float>, int> cells;
    for (size_t q = 0; q < d.vertices.size(); q += 4) ++cells[{d.vertices[q].u, d.vertices[q].v}];
    EXPECT_EQ(cells.size(), 24u);
    for (const auto& [cell, n] : cells) EXPECT_EQ(n, 2);
  }
}

TEST_F(FontCache, HashPermutationIsFixedAndStartsInRange) {
  const uint8_t* t = RZ::CFontSys::HashTable();
  std::vector<uint8_t> first(t, t + 256);
  std::set<uint8_t> values(first.begin(), first.end());
  EXPECT_EQ(values.size(), 256u);
  RZ::CFontSys::ShuffleHashTable();
  EXPECT_EQ(std::vector<uint8_t>(t, t + 256), first);
  std::set<int32_t> starts;
  for (int32_t id = 0; id < 15; ++id) {
    for (uint32_t code = 0; code < 65536; code += 7) {
      const int32_t s = RZ::CFontSys::HashGlyph(static_cast<uint16_t>(code), id);
      ASSERT_GE(s, 0);
      ASSERT_LT(s, RZ::kGlyphSlotCount);
      starts.insert(s);
    }
  }
  EXPECT_GT(starts.size(), 2000u);  // the pairs spread over the whole cache
}

TEST_F(FontCache, MoreGlyphsThanSlotsFailWithoutHarm) {
  RZ::FontSetup big;
  big.bigPages = 16;
  big.smallPages = 0;
  big.pageWidth = 512;
  big.pageHeight = 512;
  FntFont f;
  f.size = 8;
  for (uint32_t c = 0x100; c < 0x100 + 2100; ++c) f.glyphs.push_back(SolidGlyph(static_cast<uint16_t>(c), 1, 8, 50));
  RZ::CFont* font = Add("many", f, &big);
  ASSERT_NE(font, nullptr);
  int placed = 0;
  for (uint32_t c = 0x100; c < 0x100 + 2100; ++c)
    placed += RZ::CFontSys::AllocGlyphSlot(static_cast<uint16_t>(c), font, false) != nullptr;
  EXPECT_EQ(placed, RZ::kGlyphSlotCount);
  RZ::CFontSys::ClearGlyphCache();
  EXPECT_EQ(RZ::CFontSys::FindCachedGlyph(0x100, font, false), nullptr);
  EXPECT_NE(RZ::CFontSys::AllocGlyphSlot(0x100, font, false), nullptr);
}

TEST_F(FontCache, DestroyingAFontTakesItsGlyphsOutOfTheSharedBands) {
  RZ::CFont* a = Add("a", RawFont(16, u"AB"));
  RZ::CFont* b = Add("b", RawFont(16, u"AB"));
  ASSERT_NE(RZ::CFontSys::AllocGlyphSlot(u'A', a, false), nullptr);
  ASSERT_NE(RZ::CFontSys::AllocGlyphSlot(u'A', b, false), nullptr);
  RZ::CFontPageSet* shared = RZ::CFontSys::SharedPageSet(RZ::kBigGlyph);
  EXPECT_EQ(shared->pages[0]->bands[0].slots.size(), 2u);
  delete a;
  EXPECT_EQ(shared->pages[0]->bands[0].slots.size(), 1u);
  EXPECT_EQ(RZ::CFontSys::FontCount(), 1);
  EXPECT_NE(RZ::CFontSys::FindCachedGlyph(u'A', b, false), nullptr);
}

TEST_F(FontCache, FontsOnTheSharedSetsFollowWhenTheSetsAreMadeAgain) {
  RZ::CFont* font = Add("shared", RawFont(16, u"AB"));
  ASSERT_NE(RZ::CFontSys::AllocGlyphSlot(u'A', font, false), nullptr);
  RZ::CFontSys::CreateSharedPageSets(1, 1, 128, 128);
  EXPECT_EQ(font->PageSet(RZ::kBigGlyph), RZ::CFontSys::SharedPageSet(RZ::kBigGlyph));
  EXPECT_EQ(RZ::CFontSys::FindCachedGlyph(u'A', font, false), nullptr);
  const RZ::CGlyphSlot* slot = RZ::CFontSys::AllocGlyphSlot(u'A', font, false);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->code, u'A');
  // Without shared sets nothing can be placed, and nothing breaks.
  RZ::CFontSys::DestroySharedPageSets();
  EXPECT_EQ(font->PageSet(RZ::kBigGlyph), nullptr);
  EXPECT_EQ(RZ::CFontSys::AllocGlyphSlot(u'B', font, false), nullptr);
  RZ::SetTextDrawCapture(true);
  font->RenderText(u"AB", 2, 0, 0, 16, 0xFFFFFFFFu, false);
  ASSERT_EQ(RZ::CapturedTextDraws().size(), 1u);
  EXPECT_TRUE(RZ::CapturedTextDraws()[0].vertices.empty());
}

}  // namespace
