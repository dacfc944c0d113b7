// Small strings: the engine's 8-bit text (`CSmallString`) and UTF-16 text (`CSmallWString`).
//
// Short texts live in an inline buffer (20 chars, or 10 UTF-16 units); longer ones move to a heap
// block whose capacity is (length + 32) rounded down to a multiple of 32. A string never shrinks:
// once on the heap it keeps its block until it is destroyed.
//
// Copies follow the bounded C-string copy rule: a copy of n characters stops at a zero character
// and fills the remaining positions with zeros, yet the length becomes n. Callers pass exact
// lengths (fixed-width file fields are measured with a bounded strlen first).
//
// Every operation is safe when its source points into the string itself (s.Append(s.Text()),
// s.AssignN(s.Text() + 3, 5)): the source is copied before the old block is released.
#pragma once

#include <cstdint>
#include <string_view>

namespace qim_detail {

template <typename Derived, typename Char, uint32_t kInline>
class BasicSmallString {
 public:
  static constexpr uint32_t kInlineCapacity = kInline;

  BasicSmallString() { inline_[0] = 0; }
  // length < 0: up to the terminator. A null text gives an empty string.
  BasicSmallString(const Char* text, int length = -1) {
    inline_[0] = 0;
    AssignN(text, length < 0 ? CountUnits(text) : static_cast<uint32_t>(length));
  }
  // The part of source from start, at most count characters; empty when start >= its length.
  BasicSmallString(const BasicSmallString& source, uint32_t start, uint32_t count) {
    inline_[0] = 0;
    if (start < source.length_) {
      uint32_t n = source.length_ - start;
      AssignN(source.text_ + start, count < n ? count : n);
    }
  }
  BasicSmallString(const BasicSmallString& other) {
    inline_[0] = 0;
    AssignN(other.text_, other.length_);
  }
  BasicSmallString(BasicSmallString&& other) noexcept { TakeFrom(other); }
  ~BasicSmallString() { Release(); }

  BasicSmallString& operator=(const BasicSmallString& other) {
    AssignString(other);
    return *this;
  }
  BasicSmallString& operator=(BasicSmallString&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }

  // Replaces the text with n characters from p; returns the text.
  const Char* AssignN(const Char* p, uint32_t n);
  const Char* Assign(const Char* text) { return AssignN(text, CountUnits(text)); }
  const Char* AssignString(const BasicSmallString& other) { return AssignN(other.text_, other.length_); }
  // Appends n characters from p.
  void AppendN(const Char* p, uint32_t n);
  void Append(const Char* text) { AppendN(text, CountUnits(text)); }
  void AppendString(const BasicSmallString& other) { AppendN(other.text_, other.length_); }

  // A new string: empty when start >= length, else min(count, length - start) characters.
  Derived Substring(uint32_t start, uint32_t count) const {
    Derived out;
    if (start < length_) {
      uint32_t n = length_ - start;
      out.AssignN(text_ + start, count < n ? count : n);
    }
    return out;
  }

  // Lower-cases A to Z in place; every other character stays.
  void MakeLower() {
    for (uint32_t i = 0; i < length_; ++i) {
      if (text_[i] >= 'A' && text_[i] <= 'Z') text_[i] = static_cast<Char>(text_[i] + 32);
    }
  }

  // Index of the first character at or after start that occurs in set[0..setLength); -1 when
  // the set is empty, start >= length, or nothing matches.
  int FindFirstOf(const Char* set, uint32_t setLength, uint32_t start) const {
    if (set == nullptr || setLength == 0) return -1;
    for (uint32_t i = start; i < length_; ++i) {
      for (uint32_t k = 0; k < setLength; ++k) {
        if (text_[i] == set[k]) return static_cast<int>(i);
      }
    }
    return -1;
  }

  const Char* Text() const { return text_; }
  Char* Data() { return text_; }
  uint32_t Length() const { return length_; }
  uint32_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return length_ == 0; }
  bool OnHeap() const { return capacity_ > kInline; }
  std::basic_string_view<Char> View() const { return {text_, length_}; }
  Char operator[](uint32_t i) const { return text_[i]; }

  friend bool operator==(const BasicSmallString& a, const BasicSmallString& b) { return a.View() == b.View(); }

  static uint32_t CountUnits(const Char* text) {
    if (text == nullptr) return 0;
    uint32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
  }

 private:
  static uint32_t GrownCapacity(uint32_t n) { return (n + 32u) & ~31u; }
  // Bounded copy: up to n units from src, stopping at a zero, the rest zero-filled. The regions
  // may overlap (the copy moves as memmove does).
  static void CopyBounded(Char* dst, const Char* src, uint32_t n);
  void Release() {
    if (capacity_ > kInline) delete[] text_;
    text_ = inline_;
    capacity_ = kInline;
    length_ = 0;
    inline_[0] = 0;
  }
  void TakeFrom(BasicSmallString& other) {
    if (other.capacity_ > kInline) {
      text_ = other.text_;
      capacity_ = other.capacity_;
      length_ = other.length_;
      other.text_ = other.inline_;
      other.capacity_ = kInline;
      other.length_ = 0;
      other.inline_[0] = 0;
    } else {
      text_ = inline_;
      capacity_ = kInline;
      length_ = other.length_;
      for (uint32_t i = 0; i <= length_; ++i) inline_[i] = other.inline_[i];
    }
  }

  Char* text_ = inline_;
  uint32_t length_ = 0;
  uint32_t capacity_ = kInline;
  Char inline_[kInline];
};

}  // namespace qim_detail

// 8-bit text: file names, paths, keys, settings strings.
class CSmallString : public qim_detail::BasicSmallString<CSmallString, char, 20> {
 public:
  using BasicSmallString::BasicSmallString;
  CSmallString() = default;
};

// UTF-16 text: everything shown on screen, user folders, capture-device names.
class CSmallWString : public qim_detail::BasicSmallString<CSmallWString, char16_t, 10> {
 public:
  using BasicSmallString::BasicSmallString;
  CSmallWString() = default;
};

extern template class qim_detail::BasicSmallString<CSmallString, char, 20>;
extern template class qim_detail::BasicSmallString<CSmallWString, char16_t, 10>;

// Conversions; each returns a new string, and a null input gives an empty string.

// UTF-16 to the system's 8-bit code page, which is UTF-8 here (lossless, so paths round-trip).
CSmallString WideToAnsi(const char16_t* text);
CSmallString WideToAnsi(const CSmallWString& text);
// Every unit below 256 becomes the byte of the same value; when any unit is 256 or above the
// result is empty.
CSmallString WideStringToAnsi(const CSmallWString& text);
// Each byte becomes the unit of the same value (0 to 255).
CSmallWString AnsiToWide(const CSmallString& text);
// 8-bit to UTF-16: UTF-8 when utf8 is 1, else the system code page, which is UTF-8 as well.
// A byte that starts no valid UTF-8 sequence becomes the unit U+00xx of that byte.
CSmallWString MultiByteToWide(const char* text, int utf8);
