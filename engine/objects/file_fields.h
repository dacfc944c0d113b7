#pragma once
// Field readers shared by the object floor's file formats (".msh", ".inf").

#include "engine/foundation/matrix.h"
#include "platform/fs/byte_reader.h"

namespace RZ {

// Twelve floats, row by row (three axis rows and the translation).
inline bool ReadMatrix43(qim::ByteReader& r, CMatrix43& m) {
  for (auto& row : m.m) {
    for (float& v : row) {
      if (!r.F32(v)) return false;
    }
  }
  return true;
}

}  // namespace RZ
