// Lower-casing that touches A to Z only, whatever locale a library has set.
#pragma once

// In place; null is allowed and does nothing.
void ToLowerAscii(char* text);
void ToLowerAsciiW(char16_t* text);

// One character.
constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr char16_t LowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
