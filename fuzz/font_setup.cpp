// "FontSetup.txt": any bytes. Every entry that comes out, clamped, lies in the ranges the glyph
// pages accept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/render/text/font_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RZ::FontSetup global;
  std::vector<RZ::FontSetup> entries;
  RZ::ParseFontSetup(reinterpret_cast<const char*>(data), size, &global, &entries);
  entries.push_back(global);
  for (RZ::FontSetup& e : entries) {
    e.Clamp();
    if (e.pageWidth < 128 || e.pageWidth > 512 || e.pageHeight < 128 || e.pageHeight > 512) std::abort();
    if (e.bigPages < 0 || e.bigPages > 16 || e.smallPages < 0 || e.smallPages > 16) std::abort();
  }
  return 0;
}
