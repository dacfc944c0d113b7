// Matches a pattern against a name: the input up to its first zero byte is the pattern.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/foundation/wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t zero = in.find('\0');
  std::string pattern = zero == std::string::npos ? in : in.substr(0, zero);
  std::string name = zero == std::string::npos ? in : in.substr(zero + 1);
  MatchWildcard(pattern.c_str(), name.c_str());
  std::u16string wp(pattern.begin(), pattern.end()), wn(name.begin(), name.end());
  MatchWildcardW(wp.c_str(), wn.c_str());
  return 0;
}
