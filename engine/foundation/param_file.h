// Parameter files: a text from "Data\Parameters\" searched for keys followed by a number or by a
// quoted text. Everything after a "////" mark is hidden from the number queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/foundation/small_string.h"

namespace RZ {

class CParamFile {
 public:
  CParamFile() = default;
  // Reads "Data\Parameters\" + fileName whole (disk or archives).
  explicit CParamFile(const char* fileName);

  // Takes a text directly (what the constructor does with the file's bytes).
  void SetText(const void* data, size_t size);

  // True when the key occurs at or after start and before the first "////" mark (case-sensitive;
  // the key may stand inside a longer word).
  bool HasKey(const char* key, uint32_t start = 0) const;
  // The first decimal digit run after the key (no sign, no fraction; 1 when no digit follows);
  // the default when the key is null or not found.
  float GetNumber(const char* key, uint32_t start, float defaultValue) const;
  int32_t GetInt(const char* key, uint32_t start, int32_t defaultValue) const;
  // The text between the two double quotes after the key (searched over the whole text), at most
  // 255 characters; empty when the key or either quote is missing.
  CSmallString GetQuotedText(const char* key) const;

  uint32_t GetLength() const { return length_; }
  const char* GetText() const { return text_.get(); }

 private:
  // Position of the key at or after start, before any "////" when stopAtMark; -1 when absent.
  int64_t Search(const char* key, uint32_t start, bool stopAtMark) const;

  std::unique_ptr<char[]> text_;  // length_ bytes and 256 zero bytes, null when empty
  uint32_t length_ = 0;
};

}  // namespace RZ
