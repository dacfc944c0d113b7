/*
 * Cuts the value of a named tag out of a longer text and can turn it into a number; ReadTagFloat
 * builds on FindTagValue, whose empty result stands for a missing tag, a malformed one and an
 * empty value alike.
 */
#include "engine/foundation/tags.h"

#include <charconv>
#include <cstring>

#include "engine/foundation/find_substring.h"

CSmallString FindTagValue(const char* text, const char* name) {
  if (!text || !name || !*name) return {};
  // Only this occurrence is tried: in "Reopen[open:1]" the name "open" is met inside "Reopen", a
  // "[" follows it, and the result is empty.
  int at = FindSubstring(text, name);
  if (at < 0) return {};
  const char* after = text + at + std::strlen(name);
  // The first ":" from the occurrence must stand right after the name; else the first "=".
  const char* colon = std::strchr(text + at, ':');
  const char* value = nullptr;
  if (colon == after) {
    value = after + 1;
  } else {
    const char* equals = std::strchr(text + at, '=');
    if (equals == after) value = after + 1;
  }
  if (!value) return {};
  const char* close = std::strchr(value, ']');
  if (!close || close - value >= 32) return {};
  return CSmallString(value, static_cast<int>(close - value));
}

bool ReadTagFloat(const char* text, const char* name, float* out) {
  if (!text) return false;
  CSmallString v = FindTagValue(text, name);
  if (v.IsEmpty()) return false;
  const char* p = v.Text();
  const char* end = p + v.Length();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  while (end > p && (end[-1] == ' ' || end[-1] == '\t')) --end;
  // from_chars accepts a leading minus but no plus, so a plus is stepped over here.
  if (p < end && *p == '+') ++p;
  float f = 0.0f;
  auto r = std::from_chars(p, end, f, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != end) return false;
  if (out) *out = f;
  return true;
}
