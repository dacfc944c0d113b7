/*
 * Keeps one parameter text in memory and answers each query by scanning it afresh; no table of
 * keys is built. The constructor or SetText fills the text and its length, and the queries share
 * Search, then walk on from the end of the key to the first digit or quote. While no text is held,
 * Search finds nothing, so queries give their defaults or an empty string.
 */
#include "engine/foundation/param_file.h"

#include <cstring>
#include <new>
#include <string>

#include "engine/foundation/files.h"

namespace RZ {

namespace {
constexpr uint32_t kPadding = 256;
constexpr uint32_t kMaxQuoted = 255;
}  // namespace

CParamFile::CParamFile(const char* fileName) {
  std::string path = std::string("Data\\Parameters\\") + (fileName ? fileName : "");
  int32_t size = GetFileLength(path.c_str());
  if (size <= 0) return;
  // The size is checked by GetFileLength against what the disk or archive can really hold; memory
  // that cannot be had makes a missing file, not an abort.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size) + kPadding]);
  if (!buffer) return;
  int32_t got = ReadWholeFile(path.c_str(), buffer.get(), size);
  if (got <= 0) return;
  text_ = std::move(buffer);
  length_ = static_cast<uint32_t>(got);
  // The read may deliver fewer bytes than the size asked for, so the zero tail starts after the
  // bytes that arrived.
  std::memset(text_.get() + length_, 0, kPadding);
}

void CParamFile::SetText(const void* data, size_t size) {
  // The old text goes before the new one is copied, so data must not point into this object's own
  // text.
  text_.reset();
  length_ = 0;
  // The upper bound keeps size + kPadding within 32 bits, so length_ can hold any accepted size.
  if (!data || size == 0 || size > UINT32_MAX - kPadding) return;
  text_.reset(new (std::nothrow) char[size + kPadding]);
  if (!text_) return;
  std::memset(text_.get() + size, 0, kPadding);
  std::memcpy(text_.get(), data, size);
  length_ = static_cast<uint32_t>(size);
}

int64_t CParamFile::Search(const char* key, uint32_t start, bool stopAtMark) const {
  if (!key || !text_) return -1;
  const size_t keyLen = std::strlen(key);
  const char* t = text_.get();
  for (uint64_t i = start; i < length_; ++i) {
    // The key is tested before the mark, so a key that itself starts with "////" is still found.
    // The length test keeps the comparison inside the text.
    if (keyLen <= length_ - i && std::memcmp(t + i, key, keyLen) == 0) return static_cast<int64_t>(i);
    if (stopAtMark && length_ - i >= 4 && std::memcmp(t + i, "////", 4) == 0) return -1;
  }
  return -1;
}

bool CParamFile::HasKey(const char* key, uint32_t start) const { return Search(key, start, true) >= 0; }

float CParamFile::GetNumber(const char* key, uint32_t start, float defaultValue) const {
  int64_t at = Search(key, start, true);
  if (at < 0) return defaultValue;
  size_t i = static_cast<size_t>(at) + std::strlen(key);
  const char* t = text_.get();
  while (i < length_ && !(t[i] >= '0' && t[i] <= '9')) ++i;
  if (i >= length_) return 1.0f;
  // Digits accumulate modulo 2^32, as a 32-bit counter would, then read as signed.
  uint32_t v = 0;
  // Example: "4294967295" accumulates to 0xFFFFFFFF and comes back as -1.
  for (; i < length_ && t[i] >= '0' && t[i] <= '9'; ++i) v = v * 10u + static_cast<uint32_t>(t[i] - '0');
  return static_cast<float>(static_cast<int32_t>(v));
}

int32_t CParamFile::GetInt(const char* key, uint32_t start, int32_t defaultValue) const {
  float f = GetNumber(key, start, static_cast<float>(defaultValue));
  // A default of INT32_MAX becomes 2147483648.0f as a float, too large to cast back; this line
  // returns INT32_MAX for it.
  if (!(f < 2147483648.0f)) return INT32_MAX;
  if (f < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

CSmallString CParamFile::GetQuotedText(const char* key) const {
  int64_t at = Search(key, 0, false);
  if (at < 0) return {};
  const char* t = text_.get();
  size_t i = static_cast<size_t>(at) + std::strlen(key);
  while (i < length_ && t[i] != '"') ++i;
  if (i >= length_) return {};
  size_t open = ++i;
  while (i < length_ && t[i] != '"') ++i;
  if (i >= length_) return {};
  size_t n = i - open;
  if (n > kMaxQuoted) n = kMaxQuoted;
  return CSmallString(t + open, static_cast<int>(n));
}

}  // namespace RZ
