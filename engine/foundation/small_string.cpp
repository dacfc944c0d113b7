/*
 * Implements the string members that change stored text, then the conversions between 8-bit and
 * UTF-16 text. Assigning and appending share one pattern: a result that fits is copied in place, a
 * longer one is built in a new heap block before the old block is freed. Both write the length and
 * the terminator last, once CopyBounded has read its source. The conversions build a standard
 * string first and hand its data and exact length to a small string.
 */
#include "engine/foundation/small_string.h"

#include <string>

#include "platform/fs/utf.h"

namespace qim_detail {

template <typename Derived, typename Char, uint32_t kInline>
void BasicSmallString<Derived, Char, kInline>::CopyBounded(Char* dst, const Char* src, uint32_t n) {
  // The length is measured before anything is written, since an overlapping copy could overwrite
  // the source's terminator.
  uint32_t used = 0;
  while (used < n && src[used] != 0) ++used;
  if (dst < src) {
    for (uint32_t i = 0; i < used; ++i) dst[i] = src[i];
  } else if (dst > src) {
    // A destination above the source is filled from the end: appending "ab" to itself writes
    // positions 3 and 2 from 1 and 0.
    for (uint32_t i = used; i-- > 0;) dst[i] = src[i];
  }
  for (uint32_t i = used; i < n; ++i) dst[i] = 0;
}

template <typename Derived, typename Char, uint32_t kInline>
const Char* BasicSmallString<Derived, Char, kInline>::AssignN(const Char* p, uint32_t n) {
  if (p == nullptr) n = 0;
  // Equality grows too, because the terminator needs a place: 20 characters in the inline 20 move
  // to a block of (20 + 32) & ~31 = 32.
  if (n >= capacity_) {
    // The source may lie in the old block: fill the new block before releasing the old one.
    uint32_t capacity = GrownCapacity(n);
    Char* block = new Char[capacity];
    CopyBounded(block, p, n);
    if (capacity_ > kInline) delete[] text_;
    text_ = block;
    capacity_ = capacity;
  } else if (n > 0) {
    CopyBounded(text_, p, n);
  }
  length_ = n;
  text_[n] = 0;
  return text_;
}

template <typename Derived, typename Char, uint32_t kInline>
void BasicSmallString<Derived, Char, kInline>::AppendN(const Char* p, uint32_t n) {
  if (p == nullptr || n == 0) return;
  uint32_t m = length_ + n;
  if (m >= capacity_) {
    uint32_t capacity = GrownCapacity(m);
    Char* block = new Char[capacity];
    // A plain loop keeps characters that follow a zero inside the current length; CopyBounded
    // would stop there.
    for (uint32_t i = 0; i < length_; ++i) block[i] = text_[i];
    // Copy the appended part while the old block (which p may point into) still lives.
    CopyBounded(block + length_, p, n);
    if (capacity_ > kInline) delete[] text_;
    text_ = block;
    capacity_ = capacity;
  } else {
    CopyBounded(text_ + length_, p, n);
  }
  length_ = m;
  text_[m] = 0;
}

}  // namespace qim_detail

// AssignN, AppendN and CopyBounded are defined only here, so a further character type or inline
// size needs its own line.
template class qim_detail::BasicSmallString<CSmallString, char, 20>;
template class qim_detail::BasicSmallString<CSmallWString, char16_t, 10>;

CSmallString WideToAnsi(const char16_t* text) {
  if (text == nullptr) return CSmallString();
  std::string utf8 = qim::Utf16ToUtf8(std::u16string_view(text));
  return CSmallString(utf8.data(), static_cast<int>(utf8.size()));
}

CSmallString WideToAnsi(const CSmallWString& text) {
  std::string utf8 = qim::Utf16ToUtf8(text.View());
  return CSmallString(utf8.data(), static_cast<int>(utf8.size()));
}

CSmallString WideStringToAnsi(const CSmallWString& text) {
  std::string bytes;
  bytes.reserve(text.Length());
  for (uint32_t i = 0; i < text.Length(); ++i) {
    if (text[i] > 0xFF) return CSmallString();
    bytes.push_back(static_cast<char>(static_cast<unsigned char>(text[i])));
  }
  return CSmallString(bytes.data(), static_cast<int>(bytes.size()));
}

CSmallWString AnsiToWide(const CSmallString& text) {
  std::u16string wide;
  wide.reserve(text.Length());
  for (uint32_t i = 0; i < text.Length(); ++i) {
    // Without the step through unsigned char, a signed char 0xE9 would widen to 0xFFE9 instead of
    // 0x00E9.
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
  }
  return CSmallWString(wide.data(), static_cast<int>(wide.size()));
}

CSmallWString MultiByteToWide(const char* text, int utf8) {
  (void)utf8;  // The system code page is UTF-8 too, so both choices decode alike.
  if (text == nullptr) return CSmallWString();
  std::u16string wide = qim::Utf8ToUtf16(std::string_view(text));
  return CSmallWString(wide.data(), static_cast<int>(wide.size()));
}
