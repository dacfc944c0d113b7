// The ".fnt" font file: one face at one size, as a table of pre-rendered glyph bitmaps.
//
// Layout (little-endian): a 280-byte header (table offset at 4, base offset at 8, mode at 12,
// size at 16, a 128-unit UTF-16 face name at 20, glyph count at 276), then a table of 28-byte
// glyph records sorted by character code (code, bitmap width, A, B, C metrics as floats, data
// offset relative to the base offset, data length). Mode 1 glyphs are width x size coverage
// bytes; any other mode stores run lengths of one-bit pixels at twice the drawn resolution.
//
// Every count, offset and length is checked against the file's size when the font is read; a
// glyph whose data lies outside the file stays in the table but reads as a failure (an empty
// cell). The file stays open for the font's life so glyphs are read when first drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/foundation/small_string.h"

namespace RZ {

struct CGlyphRecord {
  uint16_t code = 0;
  uint16_t width = 0;   // bitmap width in pixels
  float a = 0.0f;       // space before the glyph
  float b = 0.0f;       // glyph box width
  float c = 0.0f;       // space after the glyph
  uint64_t offset = 0;  // absolute data offset in the file
  uint32_t length = 0;  // data length in bytes
};

// Limits past which a file is refused: the glyph count and the bitmap height.
constexpr uint32_t kMaxFontGlyphs = 65536;
constexpr int32_t kMaxFontSize = 1024;
constexpr size_t kFontHeaderBytes = 280;
constexpr size_t kGlyphRecordBytes = 28;

class CFontFile {
 public:
  CFontFile() = default;
  ~CFontFile() { Release(); }
  CFontFile(const CFontFile&) = delete;
  CFontFile& operator=(const CFontFile&) = delete;

  // Releases what was held, then reads the header and the glyph table of a disk file (the
  // engine's path form) and keeps it open. False when the file is missing, cannot be opened, or
  // its header or table is damaged.
  bool Load(const char* path);
  // The same over bytes held in memory (tools, tests and the fuzz target).
  bool LoadFromMemory(const uint8_t* data, size_t size);
  // Closes the file and forgets the table.
  void Release();

  // Index of the glyph of a code, or -1 (binary search on the sorted codes).
  int32_t FindGlyph(uint16_t code) const;

  // The glyph's pixels as width x size bytes, row by row: coverage 0..255 in raw mode, 0 or 1 in
  // run-length mode. Data shorter than the bitmap leaves zeroes. False, with out all zero, when
  // the data cannot be read.
  bool ReadGlyphPixels(int32_t index, std::vector<uint8_t>& out);

  bool IsLoaded() const { return loaded_; }
  bool IsRaw() const { return mode_ == 1; }
  uint32_t Mode() const { return mode_; }
  int32_t Size() const { return size_; }
  int32_t LineHeight() const { return lineHeight_; }
  const CSmallWString& FaceName() const { return faceName_; }
  int32_t GlyphCount() const { return static_cast<int32_t>(glyphs_.size()); }
  const CGlyphRecord& Glyph(int32_t index) const { return glyphs_[static_cast<size_t>(index)]; }
  bool HasSpace() const { return hasSpace_; }
  // A + B + C of the space glyph (0 when the font has none).
  float SpaceAdvance() const { return spaceAdvance_; }

 private:
  bool Parse(const uint8_t* header, size_t fileSize, const uint8_t* table, size_t tableBytes, uint32_t count);
  bool ReadRange(uint64_t offset, uint32_t length, std::vector<uint8_t>& out);

  bool loaded_ = false;
  uint32_t mode_ = 0;
  int32_t size_ = 0;
  int32_t lineHeight_ = 0;
  CSmallWString faceName_;
  std::vector<CGlyphRecord> glyphs_;
  bool hasSpace_ = false;
  float spaceAdvance_ = 0.0f;
  uint64_t fileSize_ = 0;
  FILE* stream_ = nullptr;
  std::vector<uint8_t> memory_;  // the whole file when loaded from memory
  std::vector<uint8_t> scratch_;
};

// Decodes run lengths (off, on, off, ... starting with off; a byte, or 255 then a 16-bit length)
// into pixels 0/1. Runs never write past the pixel count; an escape without its two bytes ends the
// decoding. Pixels the runs do not reach stay 0.
void DecodeGlyphRuns(const uint8_t* runs, size_t runBytes, uint8_t* pixels, size_t pixelCount);

}  // namespace RZ
