// Geometry pools: every vertex and index the engine draws lives in a few large device buffers
// made when the device is created.
//
// Static geometry (shared triangle and vertex lists) is uploaded on first use into byte ranges
// of fixed-size pools (4 MB of vertices, 1 MB of indices), placed first fit and never moved; when
// no pool has room, the pool whose ranges went unused longest is emptied whole and reused.
// Per-frame geometry (quads, text, free forms, skinned vertices) is appended to one dynamic vertex
// ring and one dynamic index ring with no-overwrite locks; a ring restarts with a discard lock
// when full. All buffers are default-pool and write-only: released before a device reset and
// made again after it. Main thread only.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace RZ {

class CGeomPool;
class CSharedTriangleList;
class CMaterial;

constexpr int32_t kVertexPoolBytes = 4194304;
constexpr int32_t kIndexPoolBytes = 1048576;
constexpr int32_t kDynamicVertexBytes = 4194304;
constexpr int32_t kDynamicIndexCount = 524288;

// A byte range of a pool, embedded in the record that owns the data. A range with no owner has
// no valid data on the device: its owner uploads again before drawing.
struct CGeomRange {
  int32_t start = 0;
  int32_t end = -1;          // last byte, inclusive
  int32_t firstElement = 0;  // base vertex (start / stride) or start index (start / 2)
  uint32_t ageStamp = 0;     // frame counter of the last use, written by the owner
  CGeomPool* owner = nullptr;
  CGeomRange* next = nullptr;

  // Leaves the owner's list (nothing when not placed).
  void Free();
};
using CVertexRange = CGeomRange;
using CIndexRange = CGeomRange;

// Start and inclusive end byte of free room.
struct CGeomGap {
  int32_t start = 0;
  int32_t end = -1;
};

// The fit test: fails when the gap starts past the pool or is empty; else its start is rounded
// up to a multiple of the stride, and the gap becomes the n elements from there when they fit.
bool FitRangeInGap(int32_t n, int32_t stride, CGeomGap& gap, int32_t poolSize);

class CGeomPool {
 public:
  virtual ~CGeomPool() = default;

  // First fit of n elements of the stride: the gap before the first range, between neighbours,
  // after the last.
  bool FindGap(int32_t n, int32_t stride, CGeomGap* gap) const;
  // Makes this pool the range's owner and links it by start byte (after ranges of equal start).
  void InsertRange(CGeomRange* range);
  // Clears the range's owner and unlinks it (nothing when it is not here).
  void RemoveRange(CGeomRange* range);
  // Every range loses its owner and link; the pool becomes empty.
  void DetachAll();
  // Mean of (frame - age stamp) over the ranges, unsigned; 1000000 with no ranges.
  uint32_t StaleScore(uint32_t frame) const;

  int32_t size = 0;
  bool locked = false;
  CGeomRange* firstRange = nullptr;
};

class CVertexPool : public CGeomPool {
 public:
  CVertexPool* next = nullptr;
  IDirect3DVertexBuffer9* buffer = nullptr;

  bool FindGap(int32_t n, int32_t stride, CGeomGap* gap) const { return CGeomPool::FindGap(n, stride, gap); }
  // Locks the gap's bytes and places the range there; the write pointer, or null (the range then
  // stays unplaced).
  void* LockRange(int32_t stride, CVertexRange* range, const CGeomGap& gap);
  void Unlock();
};

class CIndexPool : public CGeomPool {
 public:
  IDirect3DIndexBuffer9* buffer = nullptr;
  CIndexPool* next = nullptr;

  bool FindGap(int32_t n, CGeomGap* gap) const { return CGeomPool::FindGap(n, 2, gap); }
  void* LockRange(CIndexRange* range, const CGeomGap& gap);
  void Unlock();
};

// The dynamic vertex ring; callers of different strides share it, the cursor counts bytes.
class CDynamicVertexBuffer {
 public:
  enum Flags : uint32_t { kLocked = 1, kRestartPending = 2 };

  CDynamicVertexBuffer* next = nullptr;
  IDirect3DVertexBuffer9* buffer = nullptr;
  int32_t capacity = kDynamicVertexBytes;
  int32_t cursor = 0;
  uint32_t flags = kRestartPending;

  bool FindRoom(int32_t n, int32_t stride, CGeomGap* range);
  void* LockRange(int32_t stride, int32_t* firstVertex, const CGeomGap& range);
  void* Lock(int32_t n, int32_t* firstVertex, int32_t stride);
  void Unlock();
};

// The dynamic index ring; the cursor counts indices.
class CDynamicIndexBuffer {
 public:
  enum Flags : uint32_t { kLocked = 1, kRestartPending = 2 };

  IDirect3DIndexBuffer9* buffer = nullptr;
  CDynamicIndexBuffer* next = nullptr;
  int32_t capacity = kDynamicIndexCount;
  int32_t cursor = 0;
  uint32_t flags = kRestartPending;

  // n 16-bit indices, or null.
  uint16_t* Lock(int32_t n, int32_t* firstIndex);
  void Unlock();
};

// Set-up and device events.
void CreateGeomBuffers();
// true: device lost, every pool's ranges detached and every buffer released; false: after a
// reset, every buffer made again with its old size (ring cursors and flags kept).
void ReleaseGeomBuffers(bool release);
// Device release: the static quad index list, then every pool and ring.
void FreeGeomBuffers();

// The pool lists (newest at the head) and the stalest pool of each kind (null without pools).
CVertexPool* FirstVertexPool();
CIndexPool* FirstIndexPool();
CVertexPool* FindStalestVertexPool();
CIndexPool* FindStalestIndexPool();

// Static placement: finds room for n elements in the pools of the kind (first fit; when none has
// room, the stalest pool is emptied and searched again), locks it and places the range. Null when
// the request can never fit a pool, there is no pool, or the lock failed; *pool receives the pool
// to unlock after writing.
void* LockStaticVertices(CVertexRange* range, int32_t n, int32_t stride, CVertexPool** pool);
void* LockStaticIndices(CIndexRange* range, int32_t n, CIndexPool** pool);

// The dynamic rings. LockDynamicVertices checks the device first (recovering a lost one), then
// locks n vertices of the stride; *firstVertex is the base vertex to draw with, the ring's buffer
// the stream source at offset 0.
void* LockDynamicVertices(int32_t n, int32_t* firstVertex, int32_t stride);
void UnlockDynamicVertices();
bool AreDynamicVerticesLocked();
CDynamicVertexBuffer* GetDynamicVertexRing();
CDynamicIndexBuffer* GetDynamicIndexRing();
IDirect3DVertexBuffer9* GetDynamicVertexBuffer();
IDirect3DIndexBuffer9* GetDynamicIndexBuffer();
void UnlockDynamicIndexBuffer();

// The 512-quad index list made with the pools (null before or without them).
CSharedTriangleList* GetStaticQuadIndexList();
constexpr int32_t kStaticQuadCount = 512;

// A free-form description as the draw paths read it: vertices of 24 bytes (position, colour,
// u, v), triangles of three 16-bit indices, flags (0x4 screen path, 0x8 identity world matrix).
struct CFreeFormVertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
static_assert(sizeof(CFreeFormVertex) == 24);
constexpr uint32_t kFreeFormScreen = 0x4;
constexpr uint32_t kFreeFormIdentityWorld = 0x8;
struct CFreeFormTriangles {
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;
  const CFreeFormVertex* vertices = nullptr;
  const uint16_t* triangles = nullptr;
  uint32_t flags = 0;
  CMaterial* material = nullptr;
};
// The world path, the screen path (0x4) and, for a screen free form whose material has shading
// type 37, the refraction path with screen-mapped second coordinates.
void DrawFreeFormTriangles(const CFreeFormTriangles& form);

// The screen mapping of the refraction path: s = (x + offset x) * scale x, t likewise.
void SetRefractionScreenMapping(float offsetX, float offsetY, float scaleX, float scaleY);

}  // namespace RZ
