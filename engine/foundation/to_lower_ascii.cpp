/*
 * Walks a zero-terminated string once, overwriting each unit with its LowerAscii form.
 */
#include "engine/foundation/to_lower_ascii.h"

void ToLowerAscii(char* text) {
  if (text == nullptr) return;
  for (; *text != 0; ++text) *text = LowerAscii(*text);
}

void ToLowerAsciiW(char16_t* text) {
  if (text == nullptr) return;
  for (; *text != 0; ++text) *text = LowerAscii(*text);
}
