/*
 * Walks the path once, moving the name's start past each backslash; a path ending in one gives the
 * empty string at its terminator.
 */
#include "engine/foundation/get_file_name_part.h"

namespace {
template <typename Char>
const Char* FileNamePart(const Char* path) {
  if (path == nullptr) return nullptr;
  const Char* name = path;
  for (const Char* p = path; *p != 0; ++p) {
    if (*p == '\\') name = p + 1;
  }
  return name;
}
}  // namespace

const char* GetFileNamePart(const char* path) { return FileNamePart(path); }
const char16_t* GetFileNamePart(const char16_t* path) { return FileNamePart(path); }
