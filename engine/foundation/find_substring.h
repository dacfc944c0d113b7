// Plain byte search in a C string.
#pragma once

// Index of the first occurrence of pattern in text (byte compare); -1 when absent or when either
// is null; an empty pattern gives 0.
int FindSubstring(const char* text, const char* pattern);
