// Rounds a pointer inside a file image up to the next multiple of 4.
#pragma once

#include <cstdint>

// Unchanged when already aligned. File images come from new/malloc (16-aligned), so rounding the
// address equals rounding the offset from the image start.
template <typename T>
inline T* AlignPointer4(T* p) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<T*>((v + 3u) & ~static_cast<uintptr_t>(3u));
}
