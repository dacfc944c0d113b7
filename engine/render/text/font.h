// Fonts: one object per loaded ".fnt" face, with its glyph bits, the glyph page sets it uses and
// the layout, measuring and drawing of a UTF-16 text. At most 15 fonts exist at once; the font
// system (text_system.h) makes and destroys them.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/small_string.h"
#include "engine/render/text/font_file.h"
#include "engine/render/text/glyph_cache.h"

namespace RZ {

struct FontSetup;

constexpr int32_t kMaxFonts = 15;
constexpr int32_t kMaxTextLength = 1023;

// A glyph quad of a text: screen corners and texture corners (vertex type 10).
struct CGlyphVertex {
  float x, y, z, rhw, u, v;
};
static_assert(sizeof(CGlyphVertex) == 24, "glyph vertices are 24 bytes");

class CFont {
 public:
  CFont(const char* name, int32_t id);
  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // Reads "Data\Fonts\<name>.fnt". With a set-up the font gets page sets of its own sized from it;
  // without, it uses the shared ones.
  bool Load(const char* name, const FontSetup* setup);
  // The same from bytes in memory (tests, tools, the fuzz target).
  bool LoadFromMemory(const uint8_t* data, size_t size, const FontSetup* setup);

  // Width and height in pixels of a text drawn height pixels high.
  void MeasureText(const char16_t* text, int32_t count, float height, float* width, float* outHeight);
  // Draws a text at once; nothing for more than 1023 or fewer than 1 characters.
  void RenderText(const char16_t* text, int32_t count, float x, float y, float height, uint32_t colour, bool clip);

  // Whether a height in pixels uses the small glyphs.
  bool IsSmallHeight(float height) const;

  const CSmallString& Name() const { return name_; }
  int32_t Id() const { return id_; }
  CFontFile& File() { return file_; }
  const CFontFile& File() const { return file_; }
  CGlyphBits& Bits() { return *bits_; }
  CFontPageSet* PageSet(EGlyphKind kind) const { return sets_[kind]; }
  bool HasOwnPageSets() const { return !sharedSets_; }
  // A font on the shared page sets takes the current ones (after they were made again).
  void RebindSharedPageSets();
  bool IsRaw() const { return raw_; }
  int32_t LineHeight() const { return file_.LineHeight(); }

  CFont* next = nullptr;  // the font list

 private:
  void TakePageSets(const FontSetup* setup);

  CSmallString name_;
  int32_t id_;
  CFontFile file_;
  std::unique_ptr<CGlyphBits> bits_;
  CFontPageSet* sets_[2] = {nullptr, nullptr};
  bool sharedSets_ = true;
  bool raw_ = false;
};

// One glyph of a laid-out text, in the draw list of its page.
struct CLaidOutGlyph {
  uint16_t slot;
  float x, y;
};

// The result of laying out one text: a draw list per glyph page.
struct CTextLayout {
  int32_t pageGlyphs[kMaxPagesPerSet] = {};
  CLaidOutGlyph glyphs[kMaxPagesPerSet][kMaxTextLength];
};

// Lays a text out with a pen from (0, 0): line feed and carriage return start a new line,
// spaces advance by the space glyph, 0xF8FE is skipped, every other code is drawn at
// (x + pen x + scale * A, y + pen y) and advances by scale * (A + B + C).
void LayoutText(CFont* font, const char16_t* text, int32_t count, float x, float y, float scale, float lineAdvance,
                bool small, CTextLayout* layout);

// The quad of a laid-out glyph (the four corners in quad order). False when the clip rectangle
// drops it.
bool BuildGlyphQuad(CFont* font, bool small, const CLaidOutGlyph& glyph, float scale, float m, bool clip,
                    CGlyphVertex out[4]);

}  // namespace RZ
