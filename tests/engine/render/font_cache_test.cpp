// The glyph cache: cell texels of raw and run-length glyphs, the "?" fallback, cells that do not
// fit, eviction by generation that spares glyphs of the current frame and text, the hash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/frame_clock.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/text/font.h"
#include "engine/render/text/font_file.h"
#include "engine/render/text/font_setup.h"
#include "engine/render/text/glyph_cache.h"
#include "engine/render/text/text_draw.h"
#include "engine/render/text/text_state.h"
#include "engine/render/text/text_style.h"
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

// The glyph hash and its permutation computed a second way; glyph texels in the pages, eviction
// within a frame, and the colour, outline and box-fitting rules of text drawn through small pages.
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

TEST(GlyphHash, PermutationAndStartSlotFollowTheirDefinitions) {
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

class GlyphPagesTest : public qimtest::CapturedTextTest {
 protected:
  GlyphPagesTest() : CapturedTextTest(2, 128) {}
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

TEST_F(GlyphPagesTest, RunLengthTexelsCountTheirTwoByTwoBlocksAndSmallCellsAverageThem) {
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

TEST_F(GlyphPagesTest, RawTexelsKeepTheHighNibbleOfTheirCoverage) {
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

TEST_F(GlyphPagesTest, EvictionKeepsThisFramesGlyphsAndRedrawsThemWhereTheyMoved) {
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

TEST_F(GlyphPagesTest, FitTextToBoxScalesAboutTheBoxCornerAndCentres) {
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

TEST_F(GlyphPagesTest, ShadowAndOutlineColoursFollowTheTextColour) {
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
