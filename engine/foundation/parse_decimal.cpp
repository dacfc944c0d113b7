/*
 * Reads the run of digits at the start of a text as a number; "12ab" gives 12 with a count of 2.
 */
#include "engine/foundation/parse_decimal.h"

#include <cstdint>

bool ParseDecimal(const char* text, int* value, int* digitCount) {
  if (text == nullptr) return false;
  uint32_t v = 0;
  int count = 0;
  while (text[count] >= '0' && text[count] <= '9') {
    v = v * 10u + static_cast<uint32_t>(text[count] - '0');
    ++count;
  }
  if (value != nullptr) *value = static_cast<int>(v);
  if (digitCount != nullptr) *digitCount = count;
  return true;
}
