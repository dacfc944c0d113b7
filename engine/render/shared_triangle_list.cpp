/*
 * Keeps live index lists in one global chain, so that Get can hand the same object to several
 * users and MakeCurrent need copy the indices into a pool only while the list has no range there.
 * The private copy of the triangles stays for the list's whole life, which lets a lost range be
 * filled again. Each Get must be paired with one Release.
 */
#include "engine/render/shared_triangle_list.h"

#include <cstring>
#include <new>

#include "engine/render/frame_bracket.h"

namespace RZ {
namespace {
CSharedTriangleList* g_First = nullptr;
}  // namespace

CSharedTriangleList* CSharedTriangleList::First() { return g_First; }

CSharedTriangleList* CSharedTriangleList::Get(int32_t byteSize, int32_t key, int32_t triangleCount,
                                              const uint16_t* triangles) {
  if (triangleCount <= 0 || triangles == nullptr) return nullptr;
  if (key != -1) {
    for (CSharedTriangleList* l = g_First; l != nullptr; l = l->m_Next) {
      // The triangles themselves are not compared, so callers must not use one size and key for
      // different contents.
      if (l->m_ByteSize == byteSize && l->m_Key == key) {
        ++l->m_RefCount;
        return l;
      }
    }
  }
  auto* list = new (std::nothrow) CSharedTriangleList;
  if (list == nullptr) return nullptr;
  const size_t count = static_cast<size_t>(triangleCount) * 3;
  list->m_Triangles = new (std::nothrow) uint16_t[count];
  if (list->m_Triangles == nullptr) {
    delete list;
    return nullptr;
  }
  std::memcpy(list->m_Triangles, triangles, count * sizeof(uint16_t));
  list->m_ByteSize = byteSize;
  list->m_Key = key;
  list->m_TriangleCount = triangleCount;
  // The reference count already starts at 1, for the caller.
  list->m_Next = g_First;
  g_First = list;
  return list;
}

CSharedTriangleList::~CSharedTriangleList() {
  m_Range.Free();
  delete[] m_Triangles;
}

void CSharedTriangleList::Release() {
  if (--m_RefCount > 0) return;
  // Walking the links rather than the nodes lets the head be removed like any other element.
  CSharedTriangleList** link = &g_First;
  while (*link != nullptr && *link != this) link = &(*link)->m_Next;
  if (*link == this) *link = m_Next;
  delete this;
}

bool CSharedTriangleList::MakeCurrent() {
  m_Range.ageStamp = FrameCounter();
  if (m_TriangleCount <= 0 || m_Triangles == nullptr) return false;
  IDirect3DDevice9* device = DrawDevice();
  if (m_Range.owner == nullptr) {
    CIndexPool* pool = nullptr;
    // Pool room is counted in indices, the copy in bytes: 2 triangles are 6 indices and 12 bytes.
    void* p = LockStaticIndices(&m_Range, m_TriangleCount * 3, &pool);
    if (p == nullptr) return false;
    std::memcpy(p, m_Triangles, static_cast<size_t>(m_TriangleCount) * 3 * sizeof(uint16_t));
    pool->Unlock();
  }
  auto* pool = static_cast<CIndexPool*>(m_Range.owner);
  if (pool == nullptr || pool->buffer == nullptr) return false;
  if (device != nullptr) device->SetIndices(pool->buffer);
  return true;
}

}  // namespace RZ
