/*
 * Keeps the loaded fonts in a linked list and turns UTF-16 text into textured quads. RenderText
 * chooses the big or small glyph kind, LayoutText gives each character a cache slot and a
 * position, and BuildGlyphQuad turns each placed glyph into four vertices, grouped by cache page
 * for DrawTextBatch. The layout and the batch are shared static buffers, so only one text can be
 * rendered at a time.
 */
#include "engine/render/text/font.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/render/text/font_setup.h"
#include "engine/render/text/text_draw.h"
#include "engine/render/text/text_state.h"

namespace RZ {
namespace {

CFont* g_fonts = nullptr;
int32_t g_fontCount = 0;
CFont* g_defaultFont = nullptr;
CFont* g_secondDefaultFont = nullptr;

// Folds ASCII letters only. The loop stops at the end of b, so a shorter b is not read past its
// terminator, and the last test rejects a longer one: "Arial" does not match "arial2".
bool SameNameIgnoringCase(const CSmallString& a, const char* b) {
  const uint32_t n = a.Length();
  for (uint32_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (y == 0) return false;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return b[n] == 0;
}

void LinkFont(CFont* font) {
  font->next = g_fonts;
  g_fonts = font;
  ++g_fontCount;
}

void UnlinkFont(CFont* font) {
  // A font that was never linked, such as one whose load failed, is not found, and the count stays
  // right.
  for (CFont** p = &g_fonts; *p != nullptr; p = &(*p)->next) {
    if (*p == font) {
      *p = font->next;
      font->next = nullptr;
      --g_fontCount;
      return;
    }
  }
}

CTextLayout g_layout;
CTextBatch g_batch;

}  // namespace

CFont::CFont(const char* name, int32_t id) : name_(name), id_(id), bits_(std::make_unique<CGlyphBits>()) {}

CFont::~CFont() {
  // The glyph slots refer to this font and its pages, so they are removed before the page sets are
  // deleted. Shared sets belong to CFontSys and are left alone.
  UnlinkFont(this);
  CFontSys::RemoveFontGlyphs(this);
  if (!sharedSets_) {
    delete sets_[0];
    delete sets_[1];
  }
  if (g_defaultFont == this) g_defaultFont = nullptr;
  if (g_secondDefaultFont == this) g_secondDefaultFont = nullptr;
}

void CFont::TakePageSets(const FontSetup* setup) {
  raw_ = file_.IsRaw();
  if (setup != nullptr) {
    // Clamping works on a copy, so the caller's setup is not changed.
    FontSetup s = *setup;
    s.Clamp();
    sets_[kBigGlyph] = new CFontPageSet(s.pageWidth, s.pageHeight, s.bigPages, kBigGlyph);
    sets_[kSmallGlyph] = new CFontPageSet(s.pageWidth, s.pageHeight, s.smallPages, kSmallGlyph);
    sharedSets_ = false;
  } else {
    sets_[kBigGlyph] = CFontSys::SharedPageSet(kBigGlyph);
    sets_[kSmallGlyph] = CFontSys::SharedPageSet(kSmallGlyph);
    sharedSets_ = true;
  }
}

// Must run after the shared page sets are replaced, or the font would keep pointers to the old
// ones. Fonts with their own sets are unaffected.
void CFont::RebindSharedPageSets() {
  if (!sharedSets_) return;
  sets_[kBigGlyph] = CFontSys::SharedPageSet(kBigGlyph);
  sets_[kSmallGlyph] = CFontSys::SharedPageSet(kSmallGlyph);
}

bool CFont::Load(const char* name, const FontSetup* setup) {
  const std::string path = CFontSys::BuildFontPath(name);
  if (!file_.Load(path.c_str())) return false;
  TakePageSets(setup);
  return true;
}

bool CFont::LoadFromMemory(const uint8_t* data, size_t size, const FontSetup* setup) {
  if (!file_.LoadFromMemory(data, size)) return false;
  TakePageSets(setup);
  return true;
}

bool CFont::IsSmallHeight(float height) const {
  // A raw font has one fixed kind, set by its file size. Others switch by height: with a line
  // height of 40, anything below 24 uses the small glyphs.
  if (raw_) return file_.Size() <= 20;
  return height < 0.6f * static_cast<float>(file_.LineHeight());
}

void CFont::MeasureText(const char16_t* text, int32_t count, float height, float* width, float* outHeight) {
  const bool small = IsSmallHeight(height);
  float widest = 0.0f, line = 0.0f;
  int32_t lines = 1;
  for (int32_t i = 0; i < count; ++i) {
    const char16_t code = text[i];
    // Each of the two codes starts a line on its own, so a pair of them counts as two breaks.
    if (code == 10 || code == 13) {
      widest = std::max(widest, line);
      line = 0.0f;
      ++lines;
    } else if (code == 32) {
      line += file_.SpaceAdvance();
    } else if (code != 0xF8FE) {
      // Measuring also takes cache slots, because the slot is what tells which glyph record
      // belongs to the code.
      const CGlyphSlot* slot = CFontSys::AllocGlyphSlot(code, this, small);
      if (slot != nullptr) {
        const CGlyphRecord& g = file_.Glyph(slot->glyph);
        line += g.a + g.b + g.c;
      }
    }
  }
  // The last line has no break to record it. Widths are summed in file units and then scaled: 100
  // units at file size 50 and height 25 give 50.
  widest = std::max(widest, line);
  *width = widest * height / static_cast<float>(file_.Size());
  *outHeight = height * static_cast<float>(lines);
}

void LayoutText(CFont* font, const char16_t* text, int32_t count, float x, float y, float scale, float lineAdvance,
                bool small, CTextLayout* layout) {
  std::fill(std::begin(layout->pageGlyphs), std::end(layout->pageGlyphs), 0);
  const EGlyphKind kind = small ? kSmallGlyph : kBigGlyph;
  const CFontFile& file = font->File();
  float px = 0.0f, py = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const char16_t code = text[i];
    if (code == 10 || code == 13) {
      px = 0.0f;
      py += lineAdvance;
      continue;
    }
    if (code == 32) {
      px += scale * file.SpaceAdvance();
      continue;
    }
    if (code == 0xF8FE) continue;
    const CGlyphSlot* slot = CFontSys::AllocGlyphSlot(code, font, small);
    if (slot == nullptr) continue;
    const CGlyphRecord& g = file.Glyph(slot->glyph);
    // Glyphs are sorted by cache page so that each page's quads can be drawn together with one
    // texture.
    const int32_t page = slot->place[kind].page;
    int32_t& n = layout->pageGlyphs[page];
    // A glyph that finds its page list full is dropped, but the pen still advances, so the rest
    // keep their places.
    if (n < kMaxTextLength) {
      layout->glyphs[page][n] =
          CLaidOutGlyph{static_cast<uint16_t>(CFontSys::SlotIndex(slot)), x + px + scale * g.a, y + py};
      ++n;
    }
    px += scale * (g.a + g.b + g.c);
  }
}

bool BuildGlyphQuad(CFont* font, bool small, const CLaidOutGlyph& glyph, float scale, float m, bool clip,
                    CGlyphVertex out[4]) {
  const EGlyphKind kind = small ? kSmallGlyph : kBigGlyph;
  const CGlyphSlot& slot = *CFontSys::Slot(glyph.slot);
  // The slot may since have gone to another font or lack a cell of this kind; the glyph is then
  // skipped.
  if (slot.font != font || (slot.present & (1u << kind)) == 0) return false;
  const CGlyphPlace& place = slot.place[kind];
  const CFontCachePage& page = *font->PageSet(kind)->pages[place.page];
  const CGlyphRecord& g = font->File().Glyph(slot.glyph);
  int32_t cellWidth = g.width + 2, rows = font->File().Size();
  if (!font->IsRaw()) {
    // Cached glyphs are stored at half or quarter size plus two columns: width 40 takes 22 columns
    // when big and 12 when small.
    cellWidth = kind == kBigGlyph ? g.width / 2 + 2 : g.width / 4 + 2;
    rows = kind == kBigGlyph ? font->File().Size() / 2 : font->File().Size() / 4;
  }
  float x0 = glyph.x, y0 = glyph.y;
  float x1 = x0 + static_cast<float>(g.width) * scale + 1.5f, y1 = y0 + m - 1.0f;
  // Texel centres of the cell's first and last columns and rows, so only the cell is sampled.
  const float pw = static_cast<float>(page.width), ph = static_cast<float>(page.height);
  float u0 = static_cast<float>(place.x) / pw + page.halfTexel;
  float v0 = static_cast<float>(place.band) * page.bandHeight + 0.5f / ph;
  float u1 = u0 + static_cast<float>(cellWidth - 1) / pw;
  float v1 = v0 + static_cast<float>(std::max(rows - 1, 0)) / ph;
  if (TextMatrixRaised()) {
    // Only two opposite corners are transformed and the quad is rebuilt from them, so it stays
    // parallel to the axes whatever the matrix.
    CVector3 a{x0, y0, 0.0f}, b{x1, y1, 0.0f};
    GetTextMatrix().TransformPoint(a);
    GetTextMatrix().TransformPoint(b);
    x0 = a.x;
    y0 = a.y;
    x1 = b.x;
    y1 = b.y;
  }
  if (clip) {
    const CRect& r = GetTextClipRect();
    if (x1 <= r.x1 || x0 >= r.x2 || y1 <= r.y1 || y0 >= r.y2) return false;
    // Texture distance per pixel, so trimming an edge moves its coordinate in step. For x 10 to 30
    // and u 0 to 0.2, a clip at 15 moves u0 to 0.05. An empty side gives 0 instead of a division
    // by zero.
    const float du = x1 != x0 ? (u1 - u0) / (x1 - x0) : 0.0f;
    const float dv = y1 != y0 ? (v1 - v0) / (y1 - y0) : 0.0f;
    if (x0 < r.x1) {
      u0 += (r.x1 - x0) * du;
      x0 = r.x1;
    }
    if (x1 > r.x2) {
      u1 -= (x1 - r.x2) * du;
      x1 = r.x2;
    }
    if (y0 < r.y1) {
      v0 += (r.y1 - y0) * dv;
      y0 = r.y1;
    }
    if (y1 > r.y2) {
      v1 -= (y1 - r.y2) * dv;
      y1 = r.y2;
    }
  }
  out[0] = {x0, y0, 0.0f, 1.0f, u0, v0};
  out[1] = {x0, y1, 0.0f, 1.0f, u0, v1};
  out[2] = {x1, y1, 0.0f, 1.0f, u1, v1};
  out[3] = {x1, y0, 0.0f, 1.0f, u1, v0};
  return true;
}

void CFont::RenderText(const char16_t* text, int32_t count, float x, float y, float height, uint32_t colour,
                       bool clip) {
  if (text == nullptr || count > kMaxTextLength || count < 1) return;
  // Whole-pixel heights: 17.6 becomes 18, and with a file size of 36 the scale is 0.5.
  const float m = std::floor(height + 0.5f);
  const float scale = m / static_cast<float>(file_.Size());
  const bool small = IsSmallHeight(m);
  CFontSys::BeginTextLayout();
  LayoutText(this, text, count, x, y, scale, m, small, &g_layout);
  CFontSys::EndTextLayout();

  // Texture coordinates are taken once every glyph of the text has its cell, so no cell the text
  // uses can move under it.
  CTextBatch& batch = g_batch;  // the vertices are written before they are read: only the header is reset
  batch.vertexQuads = 0;
  std::fill(std::begin(batch.pageQuads), std::end(batch.pageQuads), 0);
  batch.font = this;
  batch.small = small;
  batch.colour = colour;
  for (int32_t p = 0; p < kMaxPagesPerSet; ++p) {
    for (int32_t i = 0; i < g_layout.pageGlyphs[p]; ++i) {
      CGlyphVertex* v = batch.vertices + 4 * batch.vertexQuads;
      // A rejected quad does not advance the counter, so the next one overwrites it and the pages
      // stay consecutive runs in the vertex array.
      if (BuildGlyphQuad(this, small, g_layout.glyphs[p][i], scale, m, clip, v)) {
        ++batch.vertexQuads;
        ++batch.pageQuads[p];
      }
    }
  }
  // An upper bound, since a character yields at most one quad.
  batch.lockQuads = count;
  DrawTextBatch(batch);
}

std::string CFontSys::BuildFontPath(const char* name) {
  return std::string(kFontsFolder) + (name != nullptr ? name : "") + ".fnt";
}

CFont* CFontSys::FindFont(const char* name) {
  if (name == nullptr) return nullptr;
  for (CFont* f = g_fonts; f != nullptr; f = f->next) {
    if (SameNameIgnoringCase(f->Name(), name)) return f;
  }
  return nullptr;
}

CFont* CFontSys::LoadFont(const char* name, const FontSetup* setup) {
  if (name == nullptr) return nullptr;
  // A font already loaded is returned as it is, and the setup passed in is ignored.
  if (CFont* f = FindFont(name)) return f;
  if (g_fontCount >= kMaxFonts) return nullptr;
  auto* font = new CFont(name, g_fontCount);
  if (!font->Load(name, setup)) {
    delete font;
    return nullptr;
  }
  LinkFont(font);
  return font;
}

CFont* CFontSys::AddFontFromMemory(const char* name, const uint8_t* data, size_t size, const FontSetup* setup) {
  // Unlike LoadFont, a name already in use gives null rather than the existing font.
  if (name == nullptr || FindFont(name) != nullptr || g_fontCount >= kMaxFonts) return nullptr;
  auto* font = new CFont(name, g_fontCount);
  if (!font->LoadFromMemory(data, size, setup)) {
    delete font;
    return nullptr;
  }
  LinkFont(font);
  return font;
}

CFont* CFontSys::GetFont(const char* name, const FontSetup* setup) {
  CFont* f = LoadFont(name, setup);
  // Still null when no default font has been set.
  return f != nullptr ? f : g_defaultFont;
}

void CFontSys::DestroyAllFonts() {
  // The cache is emptied while the fonts still exist. Each delete then unlinks the head through
  // the destructor, which is what ends the loop below.
  ClearGlyphCache();
  while (g_fonts != nullptr) delete g_fonts;
  g_fontCount = 0;
  g_defaultFont = nullptr;
  g_secondDefaultFont = nullptr;
}

CFont* CFontSys::FirstFont() { return g_fonts; }
int32_t CFontSys::FontCount() { return g_fontCount; }
CFont* CFontSys::DefaultFont() { return g_defaultFont; }
CFont* CFontSys::SecondDefaultFont() { return g_secondDefaultFont; }
// The pointers are not owned; a font's destructor clears them when it is the one they name.
void CFontSys::SetDefaultFonts(CFont* first, CFont* second) {
  g_defaultFont = first;
  g_secondDefaultFont = second;
}

}  // namespace RZ
