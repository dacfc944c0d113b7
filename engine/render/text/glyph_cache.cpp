/*
 * Keeps glyphs drawn into texture pages, with one hash table slot per character and font that can
 * hold a big and a small form. AllocGlyphSlot looks a glyph up through the font's bit set and
 * FindSlot; on a miss PlaceGlyph gets room from FindBand and DrawGlyphIntoCell writes the texels.
 * Slots, band lists and bit sets describe the same glyphs, so code that drops one must update all
 * three. Glyphs stamped by the text being laid out, or by default in the current frame, are not
 * evicted. All this state is global and has no lock.
 */
#include "engine/render/text/glyph_cache.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/frame_clock.h"
#include "engine/render/text/font.h"
#include "engine/render/text/glyph_page_texture.h"

namespace RZ {
namespace {

// An open-addressed table with linear probing, where code 0 marks a free slot. Bands refer to
// slots by index, so a slot in use must not move.
CGlyphSlot g_slots[kGlyphSlotCount];
uint8_t g_hashTable[256];
bool g_hashShuffled = false;
std::unique_ptr<CFontPageSet> g_shared[2];
bool g_framePins = true;
uint32_t g_textSerial = 1;
bool g_inLayout = false;
// Working buffers shared by all fonts and refilled for each glyph built.
std::vector<uint8_t> g_pixels;
std::vector<uint16_t> g_cellTexels;

constexpr uint16_t kEmptyTexel = 0x0FFF;
// Indexed by the number of set pixels in a 2x2 block: 2 of 4 gives 0x8FFF. Only the top four bits,
// the alpha, vary.
constexpr uint16_t kCoverageTexel[5] = {0x0FFF, 0x4FFF, 0x8FFF, 0xCFFF, 0xFFFF};

uint16_t Rotl16(uint16_t v, int n) { return static_cast<uint16_t>((v << n) | (v >> (16 - n))); }

int32_t BandHeight(EGlyphKind kind) { return kind == kBigGlyph ? kBigBandHeight : kSmallBandHeight; }

// Cell width and rows of a glyph in a kind of page.
void CellSize(const CFont* font, const CGlyphRecord& g, EGlyphKind kind, int32_t* width, int32_t* rows) {
  const int32_t size = font->File().Size();
  // The two extra columns are the empty borders left and right. A run-length glyph 20 wide at size
  // 32 takes 12 x 16 texels big and 7 x 8 small; a raw glyph keeps its full size in both kinds.
  if (font->IsRaw()) {
    *width = g.width + 2;
    *rows = size;
  } else if (kind == kBigGlyph) {
    *width = g.width / 2 + 2;
    *rows = size / 2;
  } else {
    *width = g.width / 4 + 2;
    *rows = size / 4;
  }
}

bool IsPinned(const CGlyphPlace& p) {
  // The serial alone would still match after EndTextLayout, so the flag is needed to let the last
  // text's glyphs go.
  if (g_inLayout && p.useText == g_textSerial) return true;
  return g_framePins && p.useFrame == FrameCounter();
}

void Stamp(CGlyphPlace& p, const CFontPageSet* set) {
  // Taking the set's present generation marks the glyph as recently used for the eviction in
  // FindBand.
  if (set != nullptr) p.generation = set->generation;
  p.useFrame = CFontSys::CurrentFrame();
  p.useText = g_textSerial;
}

void EmptySlot(CGlyphSlot& s) {
  // Code 0 makes the slot free for AllocOne. Band entries and font bits are not touched here, so
  // callers have to clear those themselves.
  s.code = 0;
  s.glyph = -1;
  s.font = nullptr;
  s.present = 0;
}

// Builds the cell texels of a glyph (cell width x rows, row by row) from the font file. A glyph
// whose data cannot be read gives an empty cell.
void BuildCellTexels(CFont* font, int32_t glyph, EGlyphKind kind, int32_t cellWidth, int32_t rows,
                     std::vector<uint16_t>& cell) {
  cell.assign(static_cast<size_t>(cellWidth) * static_cast<size_t>(rows), kEmptyTexel);
  CFontFile& file = font->File();
  if (!file.ReadGlyphPixels(glyph, g_pixels)) return;
  const int32_t w = file.Glyph(glyph).width;
  const int32_t cols = cellWidth - 2;
  if (font->IsRaw()) {
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* src = g_pixels.data() + static_cast<size_t>(r) * w;
      // Starting one texel in leaves the border column empty, so bitmaps in neighbouring cells are
      // at least two texels apart.
      uint16_t* dst = cell.data() + static_cast<size_t>(r) * cellWidth + 1;
      // Coverage 0..255 is cut to sixteen steps: 200 / 16 = 12 gives 0xCFFF.
      for (int32_t c = 0; c < cols; ++c) dst[c] = static_cast<uint16_t>(((src[c] / 16) << 12) | kEmptyTexel);
    }
    return;
  }
  // Run-length glyphs: each big texel counts the set pixels of a 2x2 block.
  const int32_t bigCols = w / 2;
  // Halving rounds down, so an odd last row or column is left out and bigCount never reads past
  // the bitmap.
  const int32_t bigRows = file.Size() / 2;
  auto bigCount = [&](int32_t r, int32_t c) {
    const uint8_t* p = g_pixels.data() + static_cast<size_t>(2 * r) * w + 2 * c;
    return p[0] + p[1] + p[w] + p[w + 1];
  };
  if (kind == kBigGlyph) {
    for (int32_t r = 0; r < rows && r < bigRows; ++r) {
      uint16_t* dst = cell.data() + static_cast<size_t>(r) * cellWidth + 1;
      for (int32_t c = 0; c < cols && c < bigCols; ++c) dst[c] = kCoverageTexel[bigCount(r, c)];
    }
    return;
  }
  // Small cells halve the big texels once more: the four alpha nibbles added, so their average.
  for (int32_t r = 0; r < rows; ++r) {
    uint16_t* dst = cell.data() + static_cast<size_t>(r) * cellWidth + 1;
    for (int32_t c = 0; c < cols; ++c) {
      int32_t sum = 0;
      for (int32_t dr = 0; dr < 2; ++dr) {
        for (int32_t dc = 0; dc < 2; ++dc) sum += kCoverageTexel[bigCount(2 * r + dr, 2 * c + dc)] >> 12;
      }
      // Dividing by 4 and shifting by 12 equals shifting by 10; the two remainder bits fall under
      // the mask that is already set. Nibbles 4, 8, 15 and 15 add up to 42, which gives 0xAFFF,
      // alpha 10.
      dst[c] = static_cast<uint16_t>((sum << 10) | kEmptyTexel);
    }
  }
}

// Copies a glyph into its cell of a page.
void DrawGlyphIntoCell(CFontCachePage& page, CGlyphSlot& slot, EGlyphKind kind) {
  // The slot's font, glyph index, band and x must be set before this call. It serves new glyphs
  // from PlaceGlyph and those moved by FindBand, and decodes the font data again each time.
  const CGlyphPlace& p = slot.place[kind];
  int32_t cellWidth = 0, rows = 0;
  CellSize(slot.font, slot.font->File().Glyph(slot.glyph), kind, &cellWidth, &rows);
  BuildCellTexels(slot.font, slot.glyph, kind, cellWidth, rows, g_cellTexels);
  int32_t pitch = 0;
  uint16_t* texels = page.Lock(&pitch);
  if (texels == nullptr) return;
  const int32_t y0 = p.band * BandHeight(kind);
  for (int32_t r = 0; r < rows; ++r) {
    // The pitch is counted in texels and may exceed the page width, so each row is copied
    // separately.
    std::memcpy(texels + static_cast<size_t>(y0 + r) * pitch + p.x,
                g_cellTexels.data() + static_cast<size_t>(r) * cellWidth, sizeof(uint16_t) * cellWidth);
  }
  page.Unlock();
}

// The band of a page set that takes a cell of this width: a band with room from the cursor on, a
// new page, or room made by dropping glyphs not used lately. False when nothing has room.
bool FindBand(CFontPageSet& set, int32_t cellWidth, int32_t* pageOut, int32_t* bandOut) {
  const int32_t pageCount = static_cast<int32_t>(set.pages.size());
  if (pageCount > 0) {
    for (int32_t i = 0; i < pageCount; ++i) {
      const int32_t pi = (set.cursorPage + i) % pageCount;
      CFontCachePage& page = *set.pages[static_cast<size_t>(pi)];
      // Only the cursor page starts at the cursor band; the modulo below wraps round, so its
      // earlier bands are tried as well.
      const int32_t startBand = i == 0 ? set.cursorBand : 0;
      for (int32_t j = 0; j < page.bandCount; ++j) {
        const int32_t bi = (startBand + j) % page.bandCount;
        const CFontCacheBand& band = page.bands[static_cast<size_t>(bi)];
        // The strict comparison leaves the last column unused: on a page 128 wide, a cell of 20
        // fits only while usedWidth is at most 107.
        if (static_cast<int32_t>(band.slots.size()) < page.bandCapacity && band.usedWidth < page.width - cellWidth) {
          set.cursorPage = pi;
          set.cursorBand = bi;
          *pageOut = pi;
          *bandOut = bi;
          return true;
        }
      }
    }
  }
  // Pages are made on demand, and a new one is preferred to evicting glyphs while the limit allows
  // it.
  if (pageCount < set.pageLimit) {
    set.pages.push_back(std::make_unique<CFontCachePage>(set.width, set.height, set.kind));
    set.cursorPage = pageCount;
    set.cursorBand = 0;
    *pageOut = pageCount;
    *bandOut = 0;
    return true;
  }
  const EGlyphKind kind = set.kind;
  // Each pass drops unpinned glyphs stamped in an older generation, band by band, and stops at the
  // first band with enough room.
  for (int32_t pass = 0; pass < pageCount; ++pass) {
    for (int32_t pi = 0; pi < pageCount; ++pi) {
      CFontCachePage& page = *set.pages[static_cast<size_t>(pi)];
      for (int32_t bi = 0; bi < page.bandCount; ++bi) {
        CFontCacheBand& band = page.bands[static_cast<size_t>(bi)];
        bool lost = false;
        size_t keep = 0;
        for (size_t k = 0; k < band.slots.size(); ++k) {
          CGlyphSlot& s = g_slots[band.slots[k]];
          CGlyphPlace& place = s.place[kind];
          if (place.generation != set.generation && !IsPinned(place)) {
            // Only this kind's form is dropped. The slot stays in use while the other form is
            // present, and is freed when neither is left.
            s.present = static_cast<uint8_t>(s.present & ~(1u << kind));
            s.font->Bits().bits[kind].reset(s.code);
            if (s.present == 0) EmptySlot(s);
            lost = true;
          } else {
            band.slots[keep++] = band.slots[k];
          }
        }
        if (!lost) continue;
        band.slots.resize(keep);
        // The glyphs left move to the left and are drawn again into their new cells.
        band.usedWidth = 0;
        for (uint16_t index : band.slots) {
          CGlyphSlot& s = g_slots[index];
          int32_t w = 0, rows = 0;
          CellSize(s.font, s.font->File().Glyph(s.glyph), kind, &w, &rows);
          // Order is kept, so cells can only move left; those before the first gap keep their x
          // and need no redraw.
          if (s.place[kind].x != band.usedWidth) {
            s.place[kind].x = static_cast<uint16_t>(band.usedWidth);
            DrawGlyphIntoCell(page, s, kind);
          }
          band.usedWidth += w;
        }
        if (static_cast<int32_t>(band.slots.size()) < page.bandCapacity && band.usedWidth < page.width - cellWidth) {
          set.cursorPage = pi;
          set.cursorBand = bi;
          *pageOut = pi;
          *bandOut = bi;
          return true;
        }
      }
    }
    // After a pass without success every earlier stamp counts as old, so the next pass can drop
    // glyphs that this one kept, except pinned ones.
    ++set.generation;
  }
  return false;
}

// Places the glyph of a slot in the pages of a kind. False when the font lacks it or no band
// can hold its cell.
bool PlaceGlyph(CGlyphSlot& slot, EGlyphKind kind) {
  CFont* font = slot.font;
  const int32_t glyph = font->File().FindGlyph(slot.code);
  if (glyph < 0) return false;
  CFontPageSet* set = font->PageSet(kind);
  if (set == nullptr) return false;
  int32_t cellWidth = 0, rows = 0;
  CellSize(font, font->File().Glyph(glyph), kind, &cellWidth, &rows);
  // A cell must lie inside its band and its page.
  if (rows > BandHeight(kind) || cellWidth >= set->width) return false;
  int32_t page = 0, band = 0;
  if (!FindBand(*set, cellWidth, &page, &band)) return false;
  CFontCachePage& p = *set->pages[static_cast<size_t>(page)];
  CFontCacheBand& b = p.bands[static_cast<size_t>(band)];
  // Set before drawing, because DrawGlyphIntoCell reads the glyph index and the place from the
  // slot.
  slot.glyph = glyph;
  CGlyphPlace& place = slot.place[kind];
  place.page = static_cast<uint8_t>(page);
  place.band = static_cast<uint8_t>(band);
  place.x = static_cast<uint16_t>(b.usedWidth);
  // The band list is what eviction walks; a glyph missing from it could not be dropped or moved.
  b.slots.push_back(static_cast<uint16_t>(CFontSys::SlotIndex(&slot)));
  b.usedWidth += cellWidth;
  slot.present = static_cast<uint8_t>(slot.present | (1u << kind));
  Stamp(place, set);
  DrawGlyphIntoCell(p, slot, kind);
  return true;
}

CGlyphSlot* FindSlot(uint16_t code, CFont* font, EGlyphKind kind) {
  int32_t at = CFontSys::HashGlyph(code, font->Id());
  // Freed slots leave holes in a probe chain, so an empty slot does not end the search; a miss
  // costs a walk through the whole table. The mask that wraps the index needs a power-of-two slot
  // count.
  for (int32_t i = 0; i < kGlyphSlotCount; ++i) {
    CGlyphSlot& s = g_slots[at];
    if (s.code == code && s.font == font && (s.present & (1u << kind)) != 0) return &s;
    at = (at + 1) & (kGlyphSlotCount - 1);
  }
  return nullptr;
}

CGlyphSlot* AllocOne(uint16_t code, CFont* font, EGlyphKind kind) {
  CGlyphBits& bits = font->Bits();
  // The bit answers most misses without that walk. If it is set but no slot is found, it is
  // cleared and the glyph is placed again.
  if (bits.bits[kind].test(code)) {
    CGlyphSlot* s = FindSlot(code, font, kind);
    if (s != nullptr) {
      Stamp(s->place[kind], font->PageSet(kind));
      return s;
    }
    bits.bits[kind].reset(code);
  }
  // Code 0 would make an occupied slot look free.
  if (code == 0 || code == 0xFFFF) return nullptr;
  const EGlyphKind other = kind == kBigGlyph ? kSmallGlyph : kBigGlyph;
  CGlyphSlot* slot = nullptr;
  // A glyph already cached in the other size shares its slot, so both forms are found under one
  // hash entry.
  if (bits.bits[other].test(code)) {
    slot = FindSlot(code, font, other);
  } else {
    int32_t at = CFontSys::HashGlyph(code, font->Id());
    for (int32_t i = 0; i < kGlyphSlotCount; ++i) {
      if (g_slots[at].code == 0) {
        slot = &g_slots[at];
        break;
      }
      at = (at + 1) & (kGlyphSlotCount - 1);
    }
    if (slot != nullptr) {
      slot->code = code;
      slot->font = font;
      slot->present = 0;
    }
  }
  if (slot == nullptr) return nullptr;
  bits.bits[kind].set(code);
  if (!PlaceGlyph(*slot, kind)) {
    bits.bits[kind].reset(code);
    // A slot that still holds the other form must survive the failure; only a newly taken one is
    // given back.
    if (slot->present == 0) EmptySlot(*slot);
    return nullptr;
  }
  return slot;
}

void ClearSetBands(CFontPageSet* set) {
  if (set != nullptr) set->ClearBands();
}

}  // namespace

// The band capacity allows for cells averaging 16 texels big or 8 small, so a page 256 wide takes
// at most 16 or 32 glyphs per band. halfTexel and bandHeight are fractions of the page, as texture
// coordinates are.
CFontCachePage::CFontCachePage(int32_t w, int32_t h, EGlyphKind kind)
    : width(w),
      height(h),
      bandCount(h / BandHeight(kind)),
      bandCapacity(kind == kBigGlyph ? w / 16 : w / 8),
      halfTexel(0.5f / static_cast<float>(w)),
      bandHeight(static_cast<float>(BandHeight(kind)) / static_cast<float>(h)),
      bands(static_cast<size_t>(h / BandHeight(kind))) {
  texture = CreateFontPageTexture(w, h);
}

CFontCachePage::~CFontCachePage() {
  // A page still locked is unlocked before its texture is released.
  Unlock();
  ReleaseFontPageTexture(texture);
}

uint16_t* CFontCachePage::Lock(int32_t* pitchTexels) {
  // A lock already held is reused, so repeated calls return the same pointer until Unlock.
  if (locked_.pBits == nullptr) {
    locked_ = D3DLOCKED_RECT{};
    if (!LockFontPageTexture(texture, &locked_) || locked_.pBits == nullptr) {
      locked_ = D3DLOCKED_RECT{};
      return nullptr;
    }
  }
  *pitchTexels = locked_.Pitch / 2;
  return static_cast<uint16_t*>(locked_.pBits);
}

void CFontCachePage::Unlock() {
  if (locked_.pBits == nullptr) return;
  UnlockFontPageTexture(texture);
  locked_ = D3DLOCKED_RECT{};
}

CFontPageSet::CFontPageSet(int32_t w, int32_t h, int32_t limit, EGlyphKind k)
    : width(w), height(h), pageLimit(std::clamp(limit, 0, kMaxPagesPerSet)), kind(k) {}

CFontPageSet::~CFontPageSet() = default;

// Pages and their textures are kept for reuse; only the lists of what they hold are emptied. Slots
// and font bits are left to the caller.
void CFontPageSet::ClearBands() {
  for (auto& page : pages) {
    for (CFontCacheBand& band : page->bands) {
      band.slots.clear();
      band.usedWidth = 0;
    }
  }
  cursorPage = 0;
  cursorBand = 0;
}

void CFontSys::ShuffleHashTable() {
  for (int32_t i = 0; i < 256; ++i) g_hashTable[i] = static_cast<uint8_t>(i);
  // The C library's generator from seed 1, so the permutation is the same in every run.
  uint32_t state = 1;
  for (int32_t i = 0, n = 256; n >= 2; ++i, --n) {
    // The first step gives 2745024, whose upper bits are 41, so entries 0 and 41 are swapped
    // first.
    state = state * 214013u + 2531011u;
    const int32_t r = static_cast<int32_t>((state >> 16) & 0x7FFF);
    // Since entries are only swapped, the table keeps each value 0..255 exactly once, whatever the
    // random numbers are.
    std::swap(g_hashTable[i], g_hashTable[r % n]);
  }
  g_hashShuffled = true;
}

const uint8_t* CFontSys::HashTable() {
  if (!g_hashShuffled) ShuffleHashTable();
  return g_hashTable;
}

int32_t CFontSys::HashGlyph(uint16_t a, int32_t fontId) {
  const uint8_t* perm = HashTable();
  const uint16_t c = static_cast<uint16_t>(fontId);
  const uint16_t d = Rotl16(a, 5);
  // The font id enters the low byte here, so the same character tends to land in different slots
  // for different fonts.
  const uint16_t e = static_cast<uint16_t>(((a ^ d) & 0xFF00) | ((a ^ d ^ c) & 0xFF));
  const uint16_t f = Rotl16(e, 3);
  const uint16_t notD = static_cast<uint16_t>(~d);
  const uint16_t low = static_cast<uint16_t>(static_cast<uint16_t>(notD ^ f) >> 11);
  // Picks one of eight groups of 256 slots, so the result is 0..2047. For 'A' (65) and an id below
  // 32, 65 ^ 2 ^ 8 = 75, and 75 & 7 = 3: slots 768..1023.
  const int32_t group = (a ^ (c >> 5) ^ (a >> 5) ^ (a >> 3)) & 7;
  return group * 256 + perm[(d ^ f ^ low) & 0xFF];
}

CGlyphSlot* CFontSys::AllocGlyphSlot(uint16_t code, CFont* font, bool small) {
  if (font == nullptr) return nullptr;
  const EGlyphKind kind = small ? kSmallGlyph : kBigGlyph;
  CGlyphSlot* slot = AllocOne(code, font, kind);
  // A character that is missing, too large for its band or without room is shown as a question
  // mark; null comes back only if that fails too.
  if (slot == nullptr && code != u'?') slot = AllocOne(u'?', font, kind);
  return slot;
}

CGlyphSlot* CFontSys::FindCachedGlyph(uint16_t code, CFont* font, bool small) {
  if (font == nullptr) return nullptr;
  const EGlyphKind kind = small ? kSmallGlyph : kBigGlyph;
  // A pure lookup: it neither places nor stamps, so asking for a glyph does not protect it from
  // eviction.
  if (!font->Bits().bits[kind].test(code)) return nullptr;
  return FindSlot(code, font, kind);
}

CGlyphSlot* CFontSys::Slot(int32_t index) {
  if (index < 0 || index >= kGlyphSlotCount) return nullptr;
  return &g_slots[index];
}

// Valid only for pointers into g_slots, as it subtracts addresses.
int32_t CFontSys::SlotIndex(const CGlyphSlot* slot) { return static_cast<int32_t>(slot - g_slots); }

void CFontSys::ClearGlyphCache() {
  for (CGlyphSlot& s : g_slots) {
    // Must run before EmptySlot, which forgets the font whose bits have to be cleared.
    if (s.font != nullptr) {
      s.font->Bits().bits[0].reset();
      s.font->Bits().bits[1].reset();
    }
    EmptySlot(s);
  }
  ClearSetBands(g_shared[0].get());
  ClearSetBands(g_shared[1].get());
  for (CFont* f = CFontSys::FirstFont(); f != nullptr; f = f->next) {
    f->Bits().bits[0].reset();
    f->Bits().bits[1].reset();
    // Fonts on the shared sets are skipped, since those sets were cleared above.
    if (f->HasOwnPageSets()) {
      ClearSetBands(f->PageSet(kBigGlyph));
      ClearSetBands(f->PageSet(kSmallGlyph));
    }
  }
}

void CFontSys::RemoveFontGlyphs(CFont* font) {
  for (int32_t k = 0; k < 2; ++k) {
    CFontPageSet* set = font->PageSet(static_cast<EGlyphKind>(k));
    if (set == nullptr) continue;
    for (auto& page : set->pages) {
      for (CFontCacheBand& band : page->bands) {
        // Band entries go first: the test reads the slot's font, which the loop further down sets
        // to null.
        band.slots.erase(std::remove_if(band.slots.begin(), band.slots.end(),
                                        [font](uint16_t i) { return g_slots[i].font == font; }),
                         band.slots.end());
      }
    }
  }
  for (CGlyphSlot& s : g_slots) {
    if (s.font == font) EmptySlot(s);
  }
  font->Bits().bits[0].reset();
  font->Bits().bits[1].reset();
}

namespace {

// Fonts on the shared sets lose their glyphs before the sets go, then take the new sets.
void ReplaceSharedPageSets(std::unique_ptr<CFontPageSet> big, std::unique_ptr<CFontPageSet> small) {
  // This loop needs the old sets alive, because RemoveFontGlyphs walks their bands through the
  // fonts' plain pointers.
  for (CFont* f = CFontSys::FirstFont(); f != nullptr; f = f->next) {
    if (!f->HasOwnPageSets()) CFontSys::RemoveFontGlyphs(f);
  }
  g_shared[0] = std::move(big);
  g_shared[1] = std::move(small);
  // Without this step those fonts would keep pointers to the sets just destroyed.
  for (CFont* f = CFontSys::FirstFont(); f != nullptr; f = f->next) f->RebindSharedPageSets();
}

}  // namespace

void CFontSys::CreateSharedPageSets(int32_t bigPages, int32_t smallPages, int32_t width, int32_t height) {
  ReplaceSharedPageSets(std::make_unique<CFontPageSet>(width, height, bigPages, kBigGlyph),
                        std::make_unique<CFontPageSet>(width, height, smallPages, kSmallGlyph));
}

// Fonts on the shared sets now have null sets, so PlaceGlyph fails for them until new ones are
// created.
void CFontSys::DestroySharedPageSets() { ReplaceSharedPageSets(nullptr, nullptr); }

CFontPageSet* CFontSys::SharedPageSet(EGlyphKind kind) { return g_shared[kind].get(); }

uint32_t CFontSys::CurrentFrame() { return FrameCounter(); }

namespace testing {
// With pins off, only the text being laid out protects its glyphs, so eviction can happen within
// one frame.
void SetGlyphFramePins(bool on) { g_framePins = on; }
}  // namespace testing

void CFontSys::BeginTextLayout() {
  // A new serial releases the glyphs of the previous text while protecting those stamped from here
  // on.
  ++g_textSerial;
  g_inLayout = true;
}

void CFontSys::EndTextLayout() { g_inLayout = false; }

}  // namespace RZ
