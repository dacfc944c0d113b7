// The glyph cache: 2048 slots (8 groups of 256) remembering which glyph of which font sits where
// in the glyph pages, and the pages themselves (16-bit A4R4G4B4 textures, filled band by band).
//
// A slot holds one character of one font, with a place for its big glyph and one for its small
// glyph (half the big size). Pages fill band after band; when a page set is full, glyphs not used
// since the last generation change are dropped to make room, but never a glyph drawn in the
// current frame or in the text being laid out, and a cell that does not fit its band or page is
// refused rather than written past the texture.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace RZ {

class CFont;
struct FontSetup;
struct CFontPageTexture;

// Band heights in texels, cells per band are width / 16 (big) or width / 8 (small).
constexpr int32_t kBigBandHeight = 41;
constexpr int32_t kSmallBandHeight = 21;
constexpr int32_t kGlyphSlotCount = 2048;
constexpr int32_t kMaxPagesPerSet = 16;

enum EGlyphKind : int32_t { kBigGlyph = 0, kSmallGlyph = 1 };

// Per font: a bit per character code and kind, set while that glyph holds a slot.
struct CGlyphBits {
  std::bitset<65536> bits[2];
};

struct CGlyphPlace {
  uint8_t page = 0;
  uint8_t band = 0;
  uint16_t x = 0;
  uint8_t generation = 0;
  uint32_t useFrame = 0;  // frame counter at the last use
  uint32_t useText = 0;   // layout serial at the last use
};

struct CGlyphSlot {
  uint16_t code = 0;  // 0 = empty
  int32_t glyph = -1;
  CFont* font = nullptr;
  uint8_t present = 0;  // bit 0 big, bit 1 small
  CGlyphPlace place[2];
};

struct CFontCacheBand {
  std::vector<uint16_t> slots;  // slot indices, left to right
  int32_t usedWidth = 0;
};

// One page texture.
class CFontCachePage {
 public:
  CFontCachePage(int32_t width, int32_t height, EGlyphKind kind);
  ~CFontCachePage();
  CFontCachePage(const CFontCachePage&) = delete;
  CFontCachePage& operator=(const CFontCachePage&) = delete;

  // Texels of the locked page and the pitch in texels; null when the page has no texture.
  uint16_t* Lock(int32_t* pitchTexels);
  void Unlock();
  bool IsLocked() const { return locked_.pBits != nullptr; }

  int32_t width;
  int32_t height;
  int32_t bandCount;
  int32_t bandCapacity;
  float halfTexel;   // 0.5 / width
  float bandHeight;  // band height in texture units
  std::vector<CFontCacheBand> bands;
  CFontPageTexture* texture = nullptr;

 private:
  D3DLOCKED_RECT locked_{};
};

// The pages of one kind (big or small) of one font set-up.
class CFontPageSet {
 public:
  CFontPageSet(int32_t width, int32_t height, int32_t pageLimit, EGlyphKind kind);
  ~CFontPageSet();
  CFontPageSet(const CFontPageSet&) = delete;
  CFontPageSet& operator=(const CFontPageSet&) = delete;

  // Empties every band (the slots are the caller's business) and rewinds the cursor.
  void ClearBands();

  int32_t width;
  int32_t height;
  int32_t pageLimit;
  EGlyphKind kind;
  std::vector<std::unique_ptr<CFontCachePage>> pages;
  int32_t cursorPage = 0;
  int32_t cursorBand = 0;
  uint8_t generation = 0;
};

class CFontSys {
 public:
  // Font-system start and stop (text_system.cpp).
  static void Init();
  static void Shutdown();

  // The permutation behind the hash, the same in every run.
  static void ShuffleHashTable();
  static const uint8_t* HashTable();
  // First slot probed for a (code, font id) pair.
  static int32_t HashGlyph(uint16_t code, int32_t fontId);

  // The slot of a glyph, placing it when needed; "?" when the glyph cannot be had; null when
  // "?" cannot be had either.
  static CGlyphSlot* AllocGlyphSlot(uint16_t code, CFont* font, bool small);
  static CGlyphSlot* FindCachedGlyph(uint16_t code, CFont* font, bool small);
  static CGlyphSlot* Slot(int32_t index);
  static int32_t SlotIndex(const CGlyphSlot* slot);

  // Empties all slots, every band of the shared and the fonts' page sets, every font's bits.
  static void ClearGlyphCache();
  // Frees the slots of a font's glyphs and takes them out of their bands.
  static void RemoveFontGlyphs(CFont* font);
  // Fonts (font.cpp). GetFont: the font of that name (letter case aside), else a new one while
  // fewer than 15 exist, else (or when it cannot be loaded) the default font.
  static CFont* GetFont(const char* name, const FontSetup* setup);
  // The same without the fallback: null when the font cannot be had.
  static CFont* LoadFont(const char* name, const FontSetup* setup);
  // A font read from bytes in memory under a name (tests and tools); null as LoadFont.
  static CFont* AddFontFromMemory(const char* name, const uint8_t* data, size_t size, const FontSetup* setup);
  static CFont* FindFont(const char* name);
  static std::string BuildFontPath(const char* name);
  // Clears the cache and deletes every font.
  static void DestroyAllFonts();
  static CFont* FirstFont();
  static int32_t FontCount();
  static CFont* DefaultFont();
  static CFont* SecondDefaultFont();
  static void SetDefaultFonts(CFont* first, CFont* second);

  // The page sets fonts without their own set-up use.
  static void CreateSharedPageSets(int32_t bigPages, int32_t smallPages, int32_t width, int32_t height);
  static void DestroySharedPageSets();
  static CFontPageSet* SharedPageSet(EGlyphKind kind);

  // Glyphs stamped with the current frame (the frame clock's counter) are never dropped.
  static uint32_t CurrentFrame();
  // Starts a new text layout: glyphs used from now on belong to it until the next one starts.
  static void BeginTextLayout();
  // Ends it: every glyph may be dropped again (frame stamps aside).
  static void EndTextLayout();
};

namespace testing {
// Off: frame stamps protect no glyph, so only the text being laid out keeps its own (eviction
// inside one frame, as fuzzing needs it). On by default.
void SetGlyphFramePins(bool on);
}  // namespace testing

}  // namespace RZ
