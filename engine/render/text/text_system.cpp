/*
 * Brings the font system up and down and holds text items between frames. A start sets the clip
 * rectangle, loads the fonts through CFontSys::Init and then makes the default style; a stop drops
 * the style and the queue first and shuts the fonts down only if g_started is set. QueueTextItem
 * appends to g_queue, which FlushText empties as it draws.
 */
#include "engine/render/text/text_system.h"

#include <vector>

#include "engine/foundation/text/system_settings.h"
#include "engine/render/engine_start.h"
#include "engine/render/text/font.h"
#include "engine/render/text/font_setup.h"
#include "engine/render/text/text_material.h"
#include "engine/render/text/text_state.h"
#include "engine/render/text/text_style.h"

namespace RZ {
namespace {

bool g_started = false;
std::vector<CTextItem> g_queue;

}  // namespace

void CFontSys::Init() {
  // The set-up has to be loaded first, because the page sizes and the font entries below are read
  // from it.
  LoadFontSetup();
  DestroyAllFonts();
  const FontSetup& global = GlobalFontSetup();
  CreateSharedPageSets(global.bigPages, global.smallPages, global.pageWidth, global.pageHeight);
  CreateTextMaterial();
  ShuffleHashTable();
  ClearGlyphCache();
  // The default font is the first set-up entry that loads, the second default the next one.
  CFont* first = nullptr;
  CFont* second = nullptr;
  for (const FontSetup& entry : FontSetupEntries()) {
    CFont* font = LoadFont(entry.face.Text(), &entry);
    if (font == nullptr) continue;
    if (first == nullptr) {
      first = font;
    } else if (second == nullptr && font != first) {
      // Two entries can yield the same font; the repeat is skipped, so the second default is a
      // different font if one loads.
      second = font;
    }
  }
  if (first == nullptr) {
    FontSetup own;
    own.bigPages = 2;
    own.smallPages = 2;
    own.pageWidth = 256;
    own.pageHeight = 256;
    first = LoadFont(GetDefaultFontName().Text(), &own);
  }
  if (second == nullptr) second = first;
  SetDefaultFonts(first, second);
}

void CFontSys::Shutdown() {
  FreeFontSetupList();
  ClearGlyphCache();
  DestroyAllFonts();
  DestroyTextMaterial();
  DestroySharedPageSets();
}

}  // namespace RZ

void FontSystemStart(int32_t screenWidth, int32_t screenHeight) {
  RZ::SetTextClipRect(CRect(0.0f, 0.0f, static_cast<float>(screenWidth), static_cast<float>(screenHeight)));
  RZ::CFontSys::Init();
  RZ::g_started = true;
  delete RZ::GetDefaultTextStyle();
  RZ::SetDefaultTextStyle(nullptr);
  RZ::SetDefaultTextStyle(new RZ::CTextStyle("default", 18, 0, 0));
}

void FontSystemStart() { FontSystemStart(RZ::EngineScreenWidth(), RZ::EngineScreenHeight()); }

void FontSystemStop() {
  delete RZ::GetDefaultTextStyle();
  RZ::SetDefaultTextStyle(nullptr);
  RZ::g_queue.clear();
  if (!RZ::g_started) return;
  RZ::CFontSys::Shutdown();
  RZ::g_started = false;
}

bool FontSystemStarted() { return RZ::g_started; }

void FlushText(uint32_t) {
  // Swapping first leaves g_queue empty, so an item queued while drawing waits for the next flush
  // and cannot disturb this loop.
  std::vector<RZ::CTextItem> items;
  items.swap(RZ::g_queue);
  for (const RZ::CTextItem& item : items) RZ::DrawTextItem(item);
}

void QueueTextItem(const RZ::CTextItem& item) { RZ::g_queue.push_back(item); }
