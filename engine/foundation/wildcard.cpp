#include "engine/foundation/wildcard.h"

namespace {

// Left to right; at each "*" the position after it and the next name position are remembered,
// and a later mismatch returns there with the star taking one more character.
template <typename Char>
bool Match(const Char* p, const Char* n) {
  if (!p || !n) return false;
  const Char* star = nullptr;
  const Char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (!*p) return true;  // a trailing star takes the rest at once
      star = p;
      resume = n;
    } else if (*p && (*p == '?' || *p == *n)) {
      ++p;
      ++n;
    } else if (star) {
      p = star;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return !*p;
}

}  // namespace

bool MatchWildcard(const char* pattern, const char* name) { return Match(pattern, name); }
bool MatchWildcardW(const char16_t* pattern, const char16_t* name) { return Match(pattern, name); }
