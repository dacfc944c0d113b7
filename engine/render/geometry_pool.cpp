/*
 * Hands out vertex and index memory from Direct3D buffers in two ways. Static pools place ranges
 * that stay until freed or evicted: a request takes the first gap that fits and, when no pool has
 * one, empties the pool whose ranges are oldest on average. Dynamic rings serve short-lived data
 * by moving a cursor forward and discarding the buffer when it starts over; DrawFreeFormTriangles
 * locks, fills and unlocks them, then draws. The buffers are in the default memory pool, which a
 * device reset does not preserve, so ReleaseGeomBuffers can drop and remake them while the pool
 * and ring objects stay.
 */
#include "engine/render/geometry_pool.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/shared_triangle_list.h"
#include "engine/render/vertex_layouts.h"

namespace RZ {
namespace {

// Heads of singly linked chains. CreateGeomBuffers pushes at the front, so the pool made last is
// searched first.
CVertexPool* g_VertexPools = nullptr;
CIndexPool* g_IndexPools = nullptr;
CDynamicVertexBuffer* g_VertexRings = nullptr;
CDynamicIndexBuffer* g_IndexRings = nullptr;
CSharedTriangleList* g_QuadIndexList = nullptr;
bool g_DynamicVerticesLocked = false;
float g_RefractOffsetX = 0.0f, g_RefractOffsetY = 0.0f, g_RefractScaleX = 1.0f, g_RefractScaleY = 1.0f;

// Gives null when there is no device. Callers store the result as it is, and the lock methods test
// for a null buffer.
IDirect3DVertexBuffer9* MakeVertexBuffer(int32_t bytes, DWORD usage) {
  IDirect3DDevice9* device = DrawDevice();
  IDirect3DVertexBuffer9* buffer = nullptr;
  if (device != nullptr)
    device->CreateVertexBuffer(static_cast<UINT>(bytes), usage, 0, D3DPOOL_DEFAULT, &buffer, nullptr);
  return buffer;
}

IDirect3DIndexBuffer9* MakeIndexBuffer(int32_t bytes, DWORD usage) {
  IDirect3DDevice9* device = DrawDevice();
  IDirect3DIndexBuffer9* buffer = nullptr;
  if (device != nullptr) {
    device->CreateIndexBuffer(static_cast<UINT>(bytes), usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &buffer, nullptr);
  }
  return buffer;
}

// Takes the pointer by reference to leave it null, which ReleaseGeomBuffers(false) reads as a
// buffer to be remade.
template <class T>
void ReleaseBuffer(T*& buffer) {
  if (buffer != nullptr) buffer->Release();
  buffer = nullptr;
}

// A lost device is brought back before a ring is touched.
void CheckDevice() {
  IDirect3DDevice9* device = DrawDevice();
  if (device == nullptr || device->TestCooperativeLevel() == D3D_OK) return;
  HandleDeviceLost();
}

// The smallest multiple of stride not below v, for v of at least 0: RoundUp(100, 24) is 123 / 24 *
// 24 = 120 in whole numbers. 64 bits keep the sum from overflowing.
int64_t RoundUp(int64_t v, int64_t stride) { return (v + stride - 1) / stride * stride; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Static pools
// ---------------------------------------------------------------------------------------------

bool FitRangeInGap(int32_t n, int32_t stride, CGeomGap& gap, int32_t poolSize) {
  // On success the gap shrinks to exactly the bytes used, both ends inclusive; on failure it is
  // untouched. Ten elements of 24 bytes in the gap 100..399 give 120..359, while a gap ending at
  // 358 would be refused.
  if (n <= 0 || stride <= 0) return false;
  if (gap.start > poolSize - 1 || gap.end < gap.start) return false;
  // The start must be a multiple of the stride because ranges are addressed by element number,
  // start / stride, and not by byte offset.
  const int64_t start = RoundUp(gap.start, stride);
  const int64_t end = start + static_cast<int64_t>(n) * stride - 1;
  if (end > gap.end) return false;
  gap.start = static_cast<int32_t>(start);
  gap.end = static_cast<int32_t>(end);
  return true;
}

// A range with no owner is not placed anywhere, so freeing it does nothing and may be repeated.
void CGeomRange::Free() {
  if (owner != nullptr) owner->RemoveRange(this);
}

// First fit over the space before, between and after the placed ranges. It relies on the list
// being sorted by start, and writes *gap only on success.
bool CGeomPool::FindGap(int32_t n, int32_t stride, CGeomGap* gap) const {
  CGeomGap g;
  if (firstRange == nullptr) {
    g = {0, size - 1};
    if (!FitRangeInGap(n, stride, g, size)) return false;
    *gap = g;
    return true;
  }
  if (firstRange->start > 0) {
    g = {0, firstRange->start - 1};
    if (FitRangeInGap(n, stride, g, size)) {
      *gap = g;
      return true;
    }
  }
  // After the loop this is the range furthest into the pool. With a single range the loop body
  // never runs and it stays firstRange.
  const CGeomRange* last = firstRange;
  for (const CGeomRange* a = firstRange; a->next != nullptr; a = a->next) {
    const CGeomRange* b = a->next;
    g = {a->end + 1, b->start - 1};
    if (FitRangeInGap(n, stride, g, size)) {
      *gap = g;
      return true;
    }
    last = b;
  }
  g = {last->end + 1, size - 1};
  if (!FitRangeInGap(n, stride, g, size)) return false;
  *gap = g;
  return true;
}

// Keeps the list in ascending order of start, which FindGap depends on. Walking a pointer to the
// link makes insertion at the head the same case as insertion in the middle.
void CGeomPool::InsertRange(CGeomRange* range) {
  range->owner = this;
  CGeomRange** link = &firstRange;
  while (*link != nullptr && (*link)->start <= range->start) link = &(*link)->next;
  range->next = *link;
  *link = range;
}

// Only list links and owner change; the range keeps its old start and end, so the owner is what
// tells whether it is placed.
void CGeomPool::RemoveRange(CGeomRange* range) {
  CGeomRange** link = &firstRange;
  while (*link != nullptr && *link != range) link = &(*link)->next;
  if (*link == range) *link = range->next;
  range->owner = nullptr;
  range->next = nullptr;
}

// Evicts all ranges at once. Each loses its owner, so a later Free on it does not touch this pool
// again.
void CGeomPool::DetachAll() {
  CGeomRange* r = firstRange;
  while (r != nullptr) {
    CGeomRange* next = r->next;
    r->owner = nullptr;
    r->next = nullptr;
    r = next;
  }
  firstRange = nullptr;
}

// Average age of the ranges in frames: at frame 100, stamps 90 and 70 give (10 + 30) / 2 = 20. An
// empty pool gets a large fixed score so that it is preferred for recycling.
uint32_t CGeomPool::StaleScore(uint32_t frame) const {
  if (firstRange == nullptr) return 1000000;
  uint64_t sum = 0, count = 0;
  for (const CGeomRange* r = firstRange; r != nullptr; r = r->next) {
    // The 32-bit unsigned difference stays right when the frame counter wraps: frame 2 less stamp
    // 4294967290 is 8.
    sum += static_cast<uint32_t>(frame - r->ageStamp);
    ++count;
  }
  return static_cast<uint32_t>(sum / count);
}

// The gap must come from FindGap on this pool with the same stride. The range is entered in the
// list only once the buffer lock has succeeded; on failure it is left unplaced with firstElement
// 0. A successful call must be followed by Unlock.
void* CVertexPool::LockRange(int32_t stride, CVertexRange* range, const CGeomGap& gap) {
  // A range still placed elsewhere leaves that pool first, so no list keeps a stale link to it.
  range->Free();
  range->firstElement = 0;
  if (buffer == nullptr || stride <= 0) return nullptr;
  void* p = nullptr;
  const UINT length = static_cast<UINT>(gap.end - gap.start + 1);
  if (FAILED(buffer->Lock(static_cast<UINT>(gap.start), length, &p, D3DLOCK_NOSYSLOCK)) || p == nullptr) return nullptr;
  locked = true;
  range->start = gap.start;
  range->end = gap.end;
  range->firstElement = gap.start / stride;
  InsertRange(range);
  return p;
}

void CVertexPool::Unlock() {
  if (locked && buffer != nullptr) {
    buffer->Unlock();
    locked = false;
  }
}

void* CIndexPool::LockRange(CIndexRange* range, const CGeomGap& gap) {
  range->Free();
  range->firstElement = 0;
  if (buffer == nullptr) return nullptr;
  void* p = nullptr;
  const UINT length = static_cast<UINT>(gap.end - gap.start + 1);
  if (FAILED(buffer->Lock(static_cast<UINT>(gap.start), length, &p, D3DLOCK_NOSYSLOCK)) || p == nullptr) return nullptr;
  locked = true;
  range->start = gap.start;
  range->end = gap.end;
  // Indices are 16 bits wide, so a range starting at byte 600 begins at index 300.
  range->firstElement = gap.start / 2;
  InsertRange(range);
  return p;
}

void CIndexPool::Unlock() {
  if (locked && buffer != nullptr) {
    buffer->Unlock();
    locked = false;
  }
}

CVertexPool* FirstVertexPool() { return g_VertexPools; }
CIndexPool* FirstIndexPool() { return g_IndexPools; }

namespace {
// The first of equally stale pools wins. The null test lets a pool with score 0 be chosen, so the
// result is null only when the chain is empty.
template <class Pool>
Pool* FindStalest(Pool* head) {
  const uint32_t frame = FrameCounter();
  Pool* best = nullptr;
  uint32_t bestScore = 0;
  for (Pool* p = head; p != nullptr; p = p->next) {
    const uint32_t score = p->StaleScore(frame);
    if (best == nullptr || score > bestScore) {
      best = p;
      bestScore = score;
    }
  }
  return best;
}
}  // namespace

CVertexPool* FindStalestVertexPool() { return FindStalest(g_VertexPools); }
CIndexPool* FindStalestIndexPool() { return FindStalest(g_IndexPools); }

void* LockStaticVertices(CVertexRange* range, int32_t n, int32_t stride, CVertexPool** pool) {
  *pool = nullptr;
  // A request larger than a whole pool can never be placed: fail before recycling anything, so
  // that drawing it does not evict good geometry every frame.
  if (n <= 0 || stride <= 0 || static_cast<int64_t>(n) * stride > kVertexPoolBytes) return nullptr;
  CGeomGap gap;
  CVertexPool* found = nullptr;
  // The first pool with a fitting gap is taken, even if a later one would fit more tightly.
  for (CVertexPool* p = g_VertexPools; p != nullptr; p = p->next) {
    if (p->FindGap(n, stride, &gap)) {
      found = p;
      break;
    }
  }
  if (found == nullptr) {
    found = FindStalestVertexPool();
    if (found == nullptr) return nullptr;
    // Eviction is all or nothing: every range in the stalest pool loses its place, and its
    // geometry has to be uploaded again before it can be drawn from a pool.
    found->DetachAll();
    if (!found->FindGap(n, stride, &gap)) return nullptr;
  }
  void* p = found->LockRange(stride, range, gap);
  // *pool stays null unless data can be written, so a caller can use it to find the pool it must
  // unlock.
  if (p != nullptr) *pool = found;
  return p;
}

void* LockStaticIndices(CIndexRange* range, int32_t n, CIndexPool** pool) {
  *pool = nullptr;
  // At two bytes per index, an oversized request is turned away before any pool is emptied, as for
  // vertices.
  if (n <= 0 || static_cast<int64_t>(n) * 2 > kIndexPoolBytes) return nullptr;
  CGeomGap gap;
  CIndexPool* found = nullptr;
  for (CIndexPool* p = g_IndexPools; p != nullptr; p = p->next) {
    if (p->FindGap(n, &gap)) {
      found = p;
      break;
    }
  }
  if (found == nullptr) {
    found = FindStalestIndexPool();
    if (found == nullptr) return nullptr;
    found->DetachAll();
    if (!found->FindGap(n, &gap)) return nullptr;
  }
  void* p = found->LockRange(range, gap);
  if (p != nullptr) *pool = found;
  return p;
}

// ---------------------------------------------------------------------------------------------
// Dynamic rings
// ---------------------------------------------------------------------------------------------

bool CDynamicVertexBuffer::FindRoom(int32_t n, int32_t stride, CGeomGap* range) {
  // Picks the place but does not lock. A request that does not fit behind the cursor restarts at
  // 0: with capacity 1000 and cursor 900, ten vertices of 24 bytes would need 912..1151, so they
  // get 0..239.
  if (n <= 0 || stride <= 0) return false;
  const int64_t bytes = static_cast<int64_t>(n) * stride;
  if (bytes > capacity) return false;
  CGeomGap g{cursor, capacity - 1};
  if (!FitRangeInGap(n, stride, g, capacity)) {
    cursor = 0;
    flags |= kRestartPending;
    g = {0, static_cast<int32_t>(bytes - 1)};
  }
  *range = g;
  return true;
}

void* CDynamicVertexBuffer::LockRange(int32_t stride, int32_t* firstVertex, const CGeomGap& range) {
  if (buffer == nullptr) return nullptr;
  // No-overwrite promises the driver that data already handed out is left alone, so it need not
  // wait for draws still reading it. That holds because the cursor only moves forward between
  // restarts.
  DWORD lockFlags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
  if ((flags & kRestartPending) != 0 || range.start < cursor) {
    flags &= ~kRestartPending;
    cursor = 0;
    // Starting over would overwrite data that pending draws may still read. Discard makes the
    // driver supply fresh memory while those draws keep the old contents.
    lockFlags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
  }
  void* p = nullptr;
  const UINT length = static_cast<UINT>(range.end - range.start + 1);
  if (FAILED(buffer->Lock(static_cast<UINT>(range.start), length, &p, lockFlags)) || p == nullptr) return nullptr;
  flags |= kLocked;
  *firstVertex = range.start / stride;
  // The cursor is a byte position, rounded up to the next stride on the following request, so
  // layouts of different strides can share the ring.
  cursor = range.end + 1;
  return p;
}

void* CDynamicVertexBuffer::Lock(int32_t n, int32_t* firstVertex, int32_t stride) {
  CGeomGap range;
  if (!FindRoom(n, stride, &range)) return nullptr;
  return LockRange(stride, firstVertex, range);
}

void CDynamicVertexBuffer::Unlock() {
  if ((flags & kLocked) != 0 && buffer != nullptr) buffer->Unlock();
  flags &= ~kLocked;
}

uint16_t* CDynamicIndexBuffer::Lock(int32_t n, int32_t* firstIndex) {
  // Here cursor and capacity count indices, not bytes; they are doubled only for the buffer lock.
  if (n <= 0 || n > capacity || buffer == nullptr) return nullptr;
  DWORD lockFlags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
  // A request that would end exactly at the capacity also restarts: with capacity 1000 and cursor
  // 900, 99 indices still fit but 100 go back to 0.
  if ((flags & kRestartPending) != 0 || static_cast<int64_t>(cursor) + n >= capacity) {
    flags &= ~kRestartPending;
    cursor = 0;
    lockFlags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
  }
  void* p = nullptr;
  if (FAILED(buffer->Lock(static_cast<UINT>(cursor) * 2, static_cast<UINT>(n) * 2, &p, lockFlags)) || p == nullptr) {
    return nullptr;
  }
  flags |= kLocked;
  *firstIndex = cursor;
  cursor += n;
  return static_cast<uint16_t*>(p);
}

void CDynamicIndexBuffer::Unlock() {
  if ((flags & kLocked) != 0 && buffer != nullptr) buffer->Unlock();
  flags &= ~kLocked;
}

void* LockDynamicVertices(int32_t n, int32_t* firstVertex, int32_t stride) {
  CheckDevice();
  if (g_VertexRings == nullptr) return nullptr;
  void* p = g_VertexRings->Lock(n, firstVertex, stride);
  // Raised whether or not the lock gave a pointer, so a caller that gets null must still call
  // UnlockDynamicVertices to lower it.
  g_DynamicVerticesLocked = true;
  return p;
}

void UnlockDynamicVertices() {
  CheckDevice();
  if (g_VertexRings == nullptr) return;
  g_VertexRings->Unlock();
  g_DynamicVerticesLocked = false;
}

bool AreDynamicVerticesLocked() { return g_DynamicVerticesLocked; }
CDynamicVertexBuffer* GetDynamicVertexRing() { return g_VertexRings; }
CDynamicIndexBuffer* GetDynamicIndexRing() { return g_IndexRings; }
IDirect3DVertexBuffer9* GetDynamicVertexBuffer() { return g_VertexRings != nullptr ? g_VertexRings->buffer : nullptr; }
IDirect3DIndexBuffer9* GetDynamicIndexBuffer() { return g_IndexRings != nullptr ? g_IndexRings->buffer : nullptr; }
void UnlockDynamicIndexBuffer() {
  if (g_IndexRings != nullptr) g_IndexRings->Unlock();
}

CSharedTriangleList* GetStaticQuadIndexList() { return g_QuadIndexList; }

// ---------------------------------------------------------------------------------------------
// Set-up and device events
// ---------------------------------------------------------------------------------------------

void CreateGeomBuffers() {
  IDirect3DDevice9* device = DrawDevice();
  if (device == nullptr) return;
  const uint32_t available = device->GetAvailableTextureMem();
  // About a third of the reported texture memory goes to static geometry, split 70 to 30 between
  // vertices and indices. With 300,000,000 bytes, some 99,000,000 are taken and about 29,700,000
  // go to indices, which makes 28 index pools.
  const auto c = static_cast<uint32_t>(static_cast<float>(available) * 0.33f);
  const auto vertexBytes = static_cast<int32_t>(static_cast<float>(c) * 0.7f);
  const auto indexBytes = static_cast<uint32_t>(static_cast<float>(c) * (1.0f - 0.7f));
  int32_t vertexPools = vertexBytes / kVertexPoolBytes;
  // At least one pool of each kind is made even when little memory is reported, since the static
  // locks have nothing to search or recycle without one.
  if (vertexPools < 1) vertexPools = 1;
  uint32_t indexPools = indexBytes >> 20;
  if (indexPools < 1) indexPools = 1;

  for (int32_t i = 0; i < vertexPools; ++i) {
    auto* pool = new CVertexPool;
    pool->size = kVertexPoolBytes;
    pool->buffer = MakeVertexBuffer(kVertexPoolBytes, D3DUSAGE_WRITEONLY);
    pool->next = g_VertexPools;
    g_VertexPools = pool;
  }
  for (uint32_t i = 0; i < indexPools; ++i) {
    auto* pool = new CIndexPool;
    pool->size = kIndexPoolBytes;
    pool->buffer = MakeIndexBuffer(kIndexPoolBytes, D3DUSAGE_WRITEONLY);
    pool->next = g_IndexPools;
    g_IndexPools = pool;
  }

  auto* vring = new CDynamicVertexBuffer;
  vring->buffer = MakeVertexBuffer(kDynamicVertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
  vring->next = g_VertexRings;
  g_VertexRings = vring;
  auto* iring = new CDynamicIndexBuffer;
  iring->buffer = MakeIndexBuffer(kDynamicIndexCount * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
  iring->next = g_IndexRings;
  g_IndexRings = iring;

  std::vector<uint16_t> indices(static_cast<size_t>(kStaticQuadCount) * 6);
  for (int32_t q = 0; q < kStaticQuadCount; ++q) {
    // Each quad owns four consecutive vertices and is cut into two triangles along its first and
    // third corners: quad 1 gives 4, 5, 6 and 4, 6, 7.
    const auto v = static_cast<uint16_t>(q * 4);
    uint16_t* out = &indices[static_cast<size_t>(q) * 6];
    out[0] = v;
    out[1] = static_cast<uint16_t>(v + 1);
    out[2] = static_cast<uint16_t>(v + 2);
    out[3] = v;
    out[4] = static_cast<uint16_t>(v + 2);
    out[5] = static_cast<uint16_t>(v + 3);
  }
  // A private list (key -1): no mesh ever shares the quad pattern.
  g_QuadIndexList = CSharedTriangleList::Get(static_cast<int32_t>(indices.size() * sizeof(uint16_t)), -1,
                                             kStaticQuadCount * 2, indices.data());
}

void ReleaseGeomBuffers(bool release) {
  // With true, the buffers go but the pool and ring objects stay, keeping their sizes for the
  // later call with false. The ranges are detached because their contents vanish with the buffers.
  if (release) {
    for (CVertexPool* p = g_VertexPools; p != nullptr; p = p->next) {
      p->DetachAll();
      p->locked = false;
      ReleaseBuffer(p->buffer);
    }
    for (CIndexPool* p = g_IndexPools; p != nullptr; p = p->next) {
      p->DetachAll();
      p->locked = false;
      ReleaseBuffer(p->buffer);
    }
    for (CDynamicVertexBuffer* r = g_VertexRings; r != nullptr; r = r->next) ReleaseBuffer(r->buffer);
    for (CDynamicIndexBuffer* r = g_IndexRings; r != nullptr; r = r->next) ReleaseBuffer(r->buffer);
    return;
  }
  for (CVertexPool* p = g_VertexPools; p != nullptr; p = p->next) {
    // Only missing buffers are made, so a repeated call with false neither leaks nor replaces a
    // live one.
    if (p->buffer == nullptr) p->buffer = MakeVertexBuffer(p->size, D3DUSAGE_WRITEONLY);
  }
  for (CIndexPool* p = g_IndexPools; p != nullptr; p = p->next) {
    if (p->buffer == nullptr) p->buffer = MakeIndexBuffer(p->size, D3DUSAGE_WRITEONLY);
  }
  for (CDynamicVertexBuffer* r = g_VertexRings; r != nullptr; r = r->next) {
    if (r->buffer == nullptr) r->buffer = MakeVertexBuffer(r->capacity, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
  }
  for (CDynamicIndexBuffer* r = g_IndexRings; r != nullptr; r = r->next) {
    // The ring's capacity is in indices, hence the doubling to bytes.
    if (r->buffer == nullptr) r->buffer = MakeIndexBuffer(r->capacity * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
  }
}

namespace {

// Frees a chain of pools or rings: ranges let go (pools only), lock dropped, buffer released.
template <typename T>
void FreeChain(T*& head) {
  while (head != nullptr) {
    T* item = head;
    // The head moves on before the delete, since next belongs to the item being freed.
    head = item->next;
    // Rings have no DetachAll, so the test at compile time leaves this call out for them and one
    // template serves both kinds.
    if constexpr (requires { item->DetachAll(); }) item->DetachAll();
    item->Unlock();
    ReleaseBuffer(item->buffer);
    delete item;
  }
}

}  // namespace

void FreeGeomBuffers() {
  if (g_QuadIndexList != nullptr) {
    g_QuadIndexList->Release();
    g_QuadIndexList = nullptr;
  }
  FreeChain(g_VertexPools);
  FreeChain(g_VertexRings);
  FreeChain(g_IndexRings);
  FreeChain(g_IndexPools);
  // Cleared by hand because the ring's own Unlock in FreeChain does not touch this flag.
  g_DynamicVerticesLocked = false;
}

// ---------------------------------------------------------------------------------------------
// Free-form paths
// ---------------------------------------------------------------------------------------------

void SetRefractionScreenMapping(float offsetX, float offsetY, float scaleX, float scaleY) {
  // Maps a screen position to the second texture coordinate as (position + offset) * scale: offset
  // 0 with scale 1/800 takes x = 400 to 0.5. The values stay in force for later refraction draws
  // until set again.
  g_RefractOffsetX = offsetX;
  g_RefractOffsetY = offsetY;
  g_RefractScaleX = scaleX;
  g_RefractScaleY = scaleY;
}

void DrawFreeFormTriangles(const CFreeFormTriangles& form) {
  const int32_t v = form.vertexCount;
  const int32_t n = form.triangleCount;
  if (v <= 0 || n <= 0 || form.vertices == nullptr || form.triangles == nullptr) return;
  const bool screen = (form.flags & kFreeFormScreen) != 0;
  // Refraction needs screen positions to derive its second coordinate pair, so a world-space form
  // with such a material takes the plain 24-byte layout.
  const bool refraction = screen && form.material != nullptr && form.material->m_ShadingType == kShadingRefraction;
  // Stride and vertex format must change together, since the stride decides both where the ring
  // places the vertices and how the device steps through them.
  int32_t stride = 24;
  DWORD fvf = FvfOfType(kVertexColorTex1);
  if (refraction) {
    stride = 36;
    fvf = FvfOfType(kVertexScreenTex2);
  } else if (screen) {
    stride = 28;
    fvf = FvfOfType(kVertexScreenTex1);
  }

  int32_t firstVertex = 0;
  void* vp = LockDynamicVertices(v, &firstVertex, stride);
  if (vp == nullptr) {
    // Nothing was written, but the call is needed to lower the flag that LockDynamicVertices
    // raised.
    UnlockDynamicVertices();
    return;
  }
  int32_t firstIndex = 0;
  uint16_t* ip = GetDynamicIndexRing() != nullptr ? GetDynamicIndexRing()->Lock(n * 3, &firstIndex) : nullptr;
  if (ip == nullptr) {
    // The vertices are locked by now, so they must be unlocked before giving up on the indices.
    UnlockDynamicVertices();
    return;
  }
  if (!screen) {
    // A plain copy works only while CFreeFormVertex matches the 24-byte layout chosen above.
    std::memcpy(vp, form.vertices, static_cast<size_t>(v) * sizeof(CFreeFormVertex));
  } else if (refraction) {
    auto* out = static_cast<CVertexScreenTex2*>(vp);
    for (int32_t i = 0; i < v; ++i) {
      const CFreeFormVertex& s = form.vertices[i];
      // Screen vertices are already in pixels, so depth is 0 and the fourth component 1.
      out[i] = {s.x,
                s.y,
                0.0f,
                1.0f,
                s.color,
                s.u,
                s.v,
                (s.x + g_RefractOffsetX) * g_RefractScaleX,
                (s.y + g_RefractOffsetY) * g_RefractScaleY};
    }
  } else {
    auto* out = static_cast<CVertexScreenTex1*>(vp);
    for (int32_t i = 0; i < v; ++i) {
      const CFreeFormVertex& s = form.vertices[i];
      out[i] = {s.x, s.y, 0.0f, 1.0f, s.color, s.u, s.v};
    }
  }
  std::memcpy(ip, form.triangles, static_cast<size_t>(n) * 3 * sizeof(uint16_t));
  UnlockDynamicIndexBuffer();
  UnlockDynamicVertices();

  // Only world-space forms are affected, as screen vertices bypass the transforms. Without the
  // flag the world matrix already in force applies.
  if (!screen && (form.flags & kFreeFormIdentityWorld) != 0) GetCamera().SetWorldMatrix(IdentityMatrix43(), true);
  IDirect3DDevice9* device = DrawDevice();
  if (device == nullptr) return;
  device->SetFVF(fvf);
  device->SetStreamSource(0, GetDynamicVertexBuffer(), 0, static_cast<UINT>(stride));
  device->SetIndices(GetDynamicIndexBuffer());
  if (form.material != nullptr) form.material->Apply();
  // The form's indices count from its own first vertex. Passing firstVertex as the base lets them
  // be copied unchanged wherever the ring placed the vertices: index 2 with base 50 reads vertex
  // 52.
  device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, firstVertex, 0, static_cast<UINT>(v), static_cast<UINT>(firstIndex),
                               static_cast<UINT>(n));
}

}  // namespace RZ
