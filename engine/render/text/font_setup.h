// "FontSetup.txt" in the fonts folder: which fonts are loaded at start, in which order, and how
// many glyph pages of which size they and the shared page sets may use.
//
// One entry per line: a line holding "global" sets the shared record, a line holding
// "default_font" adds an entry whose face is the text between its first two double quotes. The
// tokens "bigtextures" n, "smalltextures" n and "texture_dims" w h give the numbers. Lines are
// lower-cased; a number that is missing or not a number leaves the default: pages of 128 x 128
// and no pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/small_string.h"

namespace RZ {

struct FontSetup {
  CSmallString face;
  int32_t bigPages = -1;
  int32_t smallPages = -1;
  int32_t pageWidth = -1;
  int32_t pageHeight = -1;

  // Width and height into 128..512, page counts into 0..16.
  void Clamp();
};

// The folder of the fonts and of the set-up file.
constexpr const char* kFontsFolder = "Data\\Fonts\\";

// Parses the bytes of a set-up file into the global record and the entries (in file order), then
// clamps them all.
void ParseFontSetup(const char* text, size_t size, FontSetup* global, std::vector<FontSetup>* entries);

// Reads "Data\Fonts\FontSetup.txt" into the set-up list; false (and no entries, the global
// record clamped from nothing) when the file cannot be opened.
bool LoadFontSetup();
void FreeFontSetupList();
const std::vector<FontSetup>& FontSetupEntries();
const FontSetup& GlobalFontSetup();

// C-library atol: blanks skipped, a sign, the digits; 0 when there are none.
int32_t ParseLong(const char* text);

}  // namespace RZ
