// Queries a parameter text. The first line of the input is the key; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/foundation/param_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t nl = in.find('\n');
  std::string key = nl == std::string::npos ? in.substr(0, 8) : in.substr(0, nl);
  std::string text = nl == std::string::npos ? in : in.substr(nl + 1);
  key = key.c_str();  // a key is a C string
  RZ::CParamFile p;
  p.SetText(text.data(), text.size());
  uint32_t start = size ? data[0] : 0;
  p.HasKey(key.c_str(), start);
  p.GetNumber(key.c_str(), 0, -1.0f);
  p.GetInt(key.c_str(), start, 3);
  p.GetQuotedText(key.c_str());
  p.GetQuotedText("");
  p.GetNumber("", start, 0.0f);
  return 0;
}
