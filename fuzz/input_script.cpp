// Parses an input script from the given bytes: a bad line is reported with its number, and every
// event read has a known kind, a frame from 1 and, for keys, a virtual key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "game/shell/test_switches.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<CInputEvent> events;
  int32_t line = 0;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ParseInputScript(text, &events, &line, &error)) {
    if (line < 1 || error.empty()) std::abort();
    return 0;
  }
  for (const CInputEvent& e : events) {
    if (e.frame < 1) std::abort();
    const bool key = e.kind == CInputEvent::Kind::kKey || e.kind == CInputEvent::Kind::kKeyDown ||
                     e.kind == CInputEvent::Kind::kKeyUp;
    if (key && (e.key == 0 || e.key > 255)) std::abort();
  }
  return 0;
}
