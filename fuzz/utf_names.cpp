// The UTF-8 / UTF-16 conversions that file and camera names go through: any bytes, read both as
// UTF-8 (a path or a camera name from the system) and as little-endian UTF-16 units (a stored
// camera name). Valid text survives a round trip; any text converts without running past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/foundation/small_string.h"
#include "platform/fs/utf.h"

namespace {

bool IsValidUtf16(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0xD800 && s[i] < 0xDC00) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] >= 0xE000) return false;
      ++i;
    } else if (s[i] >= 0xDC00 && s[i] < 0xE000) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // As UTF-8: every byte converts to at least one unit, and valid UTF-8 comes back unchanged.
  const std::u16string wide = qim::Utf8ToUtf16(bytes);
  if (wide.size() > bytes.size()) std::abort();
  const std::string narrow = qim::Utf16ToUtf8(wide);
  if (IsValidUtf16(wide) && qim::Utf8ToUtf16(narrow) != wide) std::abort();
  // As UTF-16 units, as a stored camera name is read.
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  const std::string utf8 = qim::Utf16ToUtf8(units);
  if (IsValidUtf16(units) && qim::Utf8ToUtf16(utf8) != units) std::abort();
  // The engine's string forms of both (a zero unit ends a C string).
  std::u16string terminated = units;
  terminated.push_back(0);
  const CSmallWString name(terminated.c_str());
  const CSmallString ansi = WideToAnsi(name);
  const CSmallString lowered = WideStringToAnsi(name);
  std::string text(bytes);
  const CSmallWString back = MultiByteToWide(text.c_str(), 1);
  const CSmallWString latin = MultiByteToWide(text.c_str(), 0);
  // A text never gives more units than bytes, and both code-page choices decode alike here.
  const size_t cLength = std::strlen(text.c_str());
  if (back.Length() > cLength || !(latin.View() == back.View())) std::abort();
  // The narrowing keeps every unit up to U+00FF as its byte and refuses anything above.
  if (lowered.Length() != 0 && lowered.Length() != name.Length()) std::abort();
  if (name.Length() != 0 && ansi.Length() == 0) std::abort();
  return 0;
}
