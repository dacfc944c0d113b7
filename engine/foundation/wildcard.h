// File-name patterns: "?" matches any one character, "*" any run (also an empty one); every other
// character matches itself exactly (case-sensitive).
#pragma once

bool MatchWildcard(const char* pattern, const char* name);
bool MatchWildcardW(const char16_t* pattern, const char16_t* name);
