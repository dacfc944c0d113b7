/*
 * Searches with strstr and turns the pointer it finds into an index.
 */
#include "engine/foundation/find_substring.h"

#include <cstring>

int FindSubstring(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return -1;
  const char* hit = std::strstr(text, pattern);
  return hit == nullptr ? -1 : static_cast<int>(hit - text);
}
