// The file-name part of an engine path.
#pragma once

// Pointer just behind the last backslash of path; path itself when it has none. Forward slashes
// are not separators here (engine paths keep backslashes). Null gives null.
const char* GetFileNamePart(const char* path);
const char16_t* GetFileNamePart(const char16_t* path);
