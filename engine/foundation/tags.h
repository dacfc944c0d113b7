// Tags inside object names: a tag name, ":" or "=", a value and a closing "]"
// (for example "Door[open:0.5]").
#pragma once

#include "engine/foundation/small_string.h"

// The value of the first occurrence of the tag name in text, when a ":" (or else an "=") follows
// it directly and a "]" closes it within 31 characters; empty otherwise.
CSmallString FindTagValue(const char* text, const char* name);
// The tag's value as a decimal number (never locale-dependent). False when the text is null, the
// value is empty or it is not a whole number text.
bool ReadTagFloat(const char* text, const char* name, float* out);
