// UTF-16 <-> UTF-8 conversion, without the C runtime's locale.
//
// Game text and user folders are UTF-16 (char16_t); file-system paths are UTF-8. On this system the
// "ANSI code page" of the original design is UTF-8, so paths converted either way round-trip.
#pragma once

#include <string>
#include <string_view>

namespace qim {

// Surrogate pairs become one four-byte sequence; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Each byte that does not start a valid UTF-8 sequence (bad lead byte, missing continuation,
// overlong form, surrogate code point, value above U+10FFFF) becomes the unit U+00xx of that byte,
// so any byte string converts without loss of length information.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace qim
