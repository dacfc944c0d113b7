// Reads a tag from a name: the input up to its first zero byte is the tag name, the rest the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/foundation/tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t zero = in.find('\0');
  std::string name = zero == std::string::npos ? std::string("v") : in.substr(0, zero);
  std::string text = zero == std::string::npos ? in : in.substr(zero + 1);
  FindTagValue(text.c_str(), name.c_str());
  float f = 0.0f;
  ReadTagFloat(text.c_str(), name.c_str(), &f);
  return 0;
}
