// ".fnt" font files: any bytes as a font, then every glyph of its table placed into glyph pages
// (big and small cells) and a text of its codes laid out and measured. The reader must refuse or
// accept without reading outside the input, and no cell may be written outside its page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/render/text/font.h"
#include "engine/render/text/font_setup.h"
#include "engine/render/text/glyph_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No frame clock: only the text being laid out keeps its glyphs, so eviction runs too.
  RZ::testing::SetGlyphFramePins(false);
  RZ::FontSetup setup;
  setup.bigPages = 1;
  setup.smallPages = 1;
  setup.pageWidth = 128;
  setup.pageHeight = 128;
  RZ::CFont* font = RZ::CFontSys::AddFontFromMemory("fuzz", data, size, &setup);
  if (font == nullptr) return 0;
  const RZ::CFontFile& file = font->File();
  if (file.Size() < 1 || file.Size() > RZ::kMaxFontSize) std::abort();
  std::vector<char16_t> text;
  const int32_t count = file.GlyphCount() < 300 ? file.GlyphCount() : 300;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t code = file.Glyph(i).code;
    text.push_back(static_cast<char16_t>(code));
    for (bool small : {false, true}) {
      const RZ::CGlyphSlot* slot = RZ::CFontSys::AllocGlyphSlot(code, font, small);
      if (slot != nullptr && slot->font != font) std::abort();
    }
  }
  text.push_back(u'\n');
  text.push_back(u' ');
  float w = 0.0f, h = 0.0f;
  font->MeasureText(text.data(), static_cast<int32_t>(text.size()), 17.0f, &w, &h);
  font->RenderText(text.data(), static_cast<int32_t>(text.size()), 3.0f, 4.0f, 17.0f, 0xFFFFFFFFu, true);
  font->RenderText(text.data(), static_cast<int32_t>(text.size()), 3.0f, 4.0f, 5.0f, 0xFFFFFFFFu, false);
  RZ::CFontSys::DestroyAllFonts();
  return 0;
}
