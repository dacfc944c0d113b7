// Triangle lists shared by byte size and key between meshes, reference-counted, uploaded on first
// use into a range of an index pool and drawn from there.
#pragma once

#include <cstdint>

#include "engine/render/geometry_pool.h"

namespace RZ {

class CSharedTriangleList {
 public:
  // A referenced list: the first one chained with equal byte size and key gets one more
  // reference; a key of -1 always makes a new list. A new list keeps its own copy of the
  // triangles (three 16-bit indices each). Null for zero triangles or no memory.
  static CSharedTriangleList* Get(int32_t byteSize, int32_t key, int32_t triangleCount, const uint16_t* triangles);
  // Drops one reference; at zero the list leaves the chain and is freed with its pool range.
  void Release();
  // Makes the list the device's index source, uploading it first when it has no pool range;
  // false when it is empty or no room is found. Stores the frame counter on every call.
  bool MakeCurrent();

  // The first index of the list in its pool (valid after a successful MakeCurrent).
  int32_t StartIndex() const { return m_Range.firstElement; }
  int32_t TriangleCount() const { return m_TriangleCount; }
  const uint16_t* Triangles() const { return m_Triangles; }
  int32_t RefCount() const { return m_RefCount; }
  CIndexRange& Range() { return m_Range; }
  const CIndexRange& Range() const { return m_Range; }

  // Chain inspection (tests).
  static CSharedTriangleList* First();
  CSharedTriangleList* Next() const { return m_Next; }

 private:
  CSharedTriangleList() = default;
  ~CSharedTriangleList();

  int32_t m_ByteSize = 0;
  int32_t m_Key = 0;
  int32_t m_RefCount = 1;
  uint32_t m_Flags = 0;
  int32_t m_TriangleCount = 0;
  uint16_t* m_Triangles = nullptr;
  CSharedTriangleList* m_Next = nullptr;
  CIndexRange m_Range;
};

}  // namespace RZ
