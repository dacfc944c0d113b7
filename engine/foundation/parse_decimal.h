// Leading decimal digits of a text.
#pragma once

// Reads the leading digits 0 to 9 of text into value (no sign). A text that begins with a
// non-digit gives 0 with a count of 0 and true; false only for a null text. Digits beyond the
// range of a 32-bit number wrap (modulo 2^32) rather than overflow. digitCount may be null.
bool ParseDecimal(const char* text, int* value, int* digitCount = nullptr);
