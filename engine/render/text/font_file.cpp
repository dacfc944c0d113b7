/*
 * Turns a font face, from a disk stream or a copy in memory, into a sorted glyph table, and glyph
 * data into one byte per pixel. Both loaders check the header's table offset and glyph count
 * against the data size, then call Parse, which sets the fields only once everything has been
 * read. Pixels come later: ReadGlyphPixels takes an index from FindGlyph, ReadRange fetches the
 * bytes and DecodeGlyphRuns expands them unless the font is raw. These reads move the one stream
 * and refill scratch_, so they must not overlap on one object.
 */
#include "engine/render/text/font_file.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/disk_file.h"
#include "platform/fs/byte_reader.h"

namespace RZ {

void CFontFile::Release() {
  if (stream_ != nullptr) CloseStream(stream_);
  stream_ = nullptr;
  memory_.clear();
  memory_.shrink_to_fit();
  glyphs_.clear();
  glyphs_.shrink_to_fit();
  faceName_ = CSmallWString();
  loaded_ = false;
  mode_ = 0;
  size_ = 0;
  lineHeight_ = 0;
  hasSpace_ = false;
  spaceAdvance_ = 0.0f;
  fileSize_ = 0;
}

bool CFontFile::Parse(const uint8_t* header, size_t fileSize, const uint8_t* table, size_t tableBytes, uint32_t count) {
  qim::ByteReader h(header, kFontHeaderBytes);
  uint32_t unused = 0, tableOffset = 0, baseOffset = 0, mode = 0;
  int32_t size = 0;
  h.U32(unused);
  h.U32(tableOffset);
  h.U32(baseOffset);
  h.U32(mode);
  h.I32(size);
  if (!h.ok() || size < 1 || size > kMaxFontSize) return false;

  // The 129th unit leaves room for the terminator when the name fills all 128 units of its field.
  char16_t name[129];
  size_t n = 0;
  for (; n < 128; ++n) {
    uint16_t unit = qim::LoadLE<uint16_t>(header + 20 + 2 * n);
    if (unit == 0) break;
    name[n] = static_cast<char16_t>(unit);
  }
  name[n] = 0;

  if (tableBytes < static_cast<size_t>(count) * kGlyphRecordBytes) return false;
  std::vector<CGlyphRecord> glyphs(count);
  qim::ByteReader t(table, tableBytes);
  for (uint32_t i = 0; i < count; ++i) {
    CGlyphRecord& g = glyphs[i];
    uint32_t skip = 0, offset = 0;
    t.U16(g.code);
    t.U16(g.width);
    t.U32(skip);
    t.F32(g.a);
    t.F32(g.b);
    t.F32(g.c);
    t.U32(offset);
    t.U32(g.length);
    // Added in 64 bits because two 32-bit offsets can sum past 4 GiB; ReadRange then refuses the
    // position instead of reading at a wrapped one.
    g.offset = static_cast<uint64_t>(baseOffset) + offset;
  }
  if (!t.ok()) return false;
  // The lookups search by code; a table out of order is put in order (equal codes keep theirs).
  if (!std::is_sorted(glyphs.begin(), glyphs.end(),
                      [](const CGlyphRecord& x, const CGlyphRecord& y) { return x.code < y.code; })) {
    // Stability matters for duplicates: FindGlyph returns the first of equal codes, so file order
    // decides which one is drawn.
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const CGlyphRecord& x, const CGlyphRecord& y) { return x.code < y.code; });
  }

  mode_ = mode;
  size_ = size;
  // Run-length bitmaps are twice the drawn height, so size 32 gives a line height of 16, or 32 in
  // mode 1.
  lineHeight_ = mode == 1 ? size : size / 2;
  faceName_ = CSmallWString(name, static_cast<int>(n));
  glyphs_ = std::move(glyphs);
  fileSize_ = fileSize;
  loaded_ = true;
  // FindGlyph searches glyphs_, so this must follow the move above.
  int32_t space = FindGlyph(32);
  if (space >= 0) {
    const CGlyphRecord& g = glyphs_[static_cast<size_t>(space)];
    hasSpace_ = true;
    spaceAdvance_ = g.a + g.b + g.c;
  }
  return true;
}

bool CFontFile::LoadFromMemory(const uint8_t* data, size_t size) {
  Release();
  if (data == nullptr || size < kFontHeaderBytes) return false;
  uint32_t tableOffset = qim::LoadLE<uint32_t>(data + 4);
  uint32_t count = qim::LoadLE<uint32_t>(data + 276);
  if (count > kMaxFontGlyphs) return false;
  const uint64_t tableBytes = static_cast<uint64_t>(count) * kGlyphRecordBytes;
  // Summed in 64 bits, so a table offset near 4 GiB cannot wrap to a small value and pass.
  if (static_cast<uint64_t>(tableOffset) + tableBytes > size) return false;
  if (!Parse(data, size, data + tableOffset, static_cast<size_t>(tableBytes), count)) return false;
  // The copy lets the caller free its buffer. ReadRange prefers memory_ whenever it is not empty.
  memory_.assign(data, data + size);
  return true;
}

bool CFontFile::Load(const char* path) {
  Release();
  if (path == nullptr || !DiskFileExists(path)) return false;
  FILE* stream = OpenFile(path, "rb");
  if (stream == nullptr) return false;
  int64_t fileSize = GetStreamSize(stream);
  uint8_t header[kFontHeaderBytes];
  if (fileSize < static_cast<int64_t>(kFontHeaderBytes) || ReadStream(stream, header, sizeof header) != sizeof header) {
    CloseStream(stream);
    return false;
  }
  uint32_t tableOffset = qim::LoadLE<uint32_t>(header + 4);
  uint32_t count = qim::LoadLE<uint32_t>(header + 276);
  const uint64_t tableBytes = static_cast<uint64_t>(count) * kGlyphRecordBytes;
  // Testing the count before the buffer is made bounds the allocation to 65536 * 28 = 1835008
  // bytes.
  if (count > kMaxFontGlyphs || static_cast<uint64_t>(tableOffset) + tableBytes > static_cast<uint64_t>(fileSize)) {
    CloseStream(stream);
    return false;
  }
  std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
  if (!SeekStream(stream, tableOffset, SEEK_SET) || ReadStream(stream, table.data(), table.size()) != table.size() ||
      !Parse(header, static_cast<size_t>(fileSize), table.data(), table.size(), count)) {
    // stream_ is still null here, so the stream is closed by hand and Release does not close it a
    // second time.
    CloseStream(stream);
    Release();
    return false;
  }
  // Ownership passes to the object only on success; from here Release closes the stream.
  stream_ = stream;
  return true;
}

int32_t CFontFile::FindGlyph(uint16_t code) const {
  // Narrows to the first record whose code is not below the wanted one. With codes 32, 65, 65, 97
  // a search for 65 ends at index 1.
  size_t lo = 0, hi = glyphs_.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (glyphs_[mid].code < code) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < glyphs_.size() && glyphs_[lo].code == code) return static_cast<int32_t>(lo);
  return -1;
}

bool CFontFile::ReadRange(uint64_t offset, uint32_t length, std::vector<uint8_t>& out) {
  // The offset is tested first so that the subtraction cannot wrap below zero.
  if (offset > fileSize_ || length > fileSize_ - offset) return false;
  out.resize(length);
  if (length == 0) return true;
  if (!memory_.empty()) {
    std::memcpy(out.data(), memory_.data() + offset, length);
    return true;
  }
  if (stream_ == nullptr || !SeekStream(stream_, static_cast<int64_t>(offset), SEEK_SET)) return false;
  return ReadStream(stream_, out.data(), length) == length;
}

void DecodeGlyphRuns(const uint8_t* runs, size_t runBytes, uint8_t* pixels, size_t pixelCount) {
  size_t at = 0;
  size_t i = 0;
  uint8_t value = 0;
  while (i < runBytes && at < pixelCount) {
    size_t run = runs[i++];
    // The bytes 3, 2, 255, 44, 1, 4 mean 3 off, 2 on, 300 off (44 + 1 * 256) and 4 on. A run of
    // exactly 255 needs the escape too.
    if (run == 255) {
      if (runBytes - i < 2) break;
      run = qim::LoadLE<uint16_t>(runs + i);
      i += 2;
    }
    size_t n = std::min(run, pixelCount - at);
    if (value != 0) std::memset(pixels + at, 1, n);
    at += n;
    // The value flips after a run of zero as well, so a leading 0 byte starts the bitmap with set
    // pixels.
    value ^= 1;
  }
}

bool CFontFile::ReadGlyphPixels(int32_t index, std::vector<uint8_t>& out) {
  if (index < 0 || static_cast<size_t>(index) >= glyphs_.size()) {
    out.clear();
    return false;
  }
  const CGlyphRecord& g = glyphs_[static_cast<size_t>(index)];
  const size_t pixelCount = static_cast<size_t>(g.width) * static_cast<size_t>(size_);
  out.assign(pixelCount, 0);
  if (!ReadRange(g.offset, g.length, scratch_)) return false;
  if (pixelCount == 0) return true;
  if (IsRaw()) {
    const size_t n = std::min(pixelCount, scratch_.size());
    if (n > 0) std::memcpy(out.data(), scratch_.data(), n);
  } else {
    DecodeGlyphRuns(scratch_.data(), scratch_.size(), out.data(), pixelCount);
  }
  return true;
}

}  // namespace RZ
