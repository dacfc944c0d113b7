/*
 * Builds skeletons from a mesh file's bone records and shares them by id through a global linked
 * list. Get searches the list before it makes a new entry, and the destructor takes the entry out,
 * so the list needs only plain pointers.
 */
#include "engine/objects/skeleton.h"

#include <cstring>
#include <new>

namespace RZ {
namespace {
CSkeleton* g_First = nullptr;
int32_t g_Live = 0;
}  // namespace

TRef<CSkeleton> CSkeleton::Get(uint32_t id, const std::vector<CBoneRecord>& bones) {
  for (CSkeleton* s = g_First; s != nullptr; s = s->m_Next) {
    if (s->m_Id == id) return TRef<CSkeleton>(s);
  }
  auto* s = new (std::nothrow) CSkeleton;
  if (s == nullptr) return {};
  ++g_Live;
  s->m_Id = id;
  // The mask keeps the count in the low byte of m_Flags, clear of the layout bits: 260 records
  // give 4 bones and 256 give none.
  const uint32_t count = static_cast<uint32_t>(bones.size()) & kSkeletonBoneCountMask;
  s->m_Flags = count;
  if (count == 30) s->m_Flags |= kSkeleton30Bones;
  if (count == 52) s->m_Flags |= kSkeleton52Bones;
  if (count == 59) s->m_Flags |= kSkeleton59Bones;
  s->m_Bones.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    CBone& b = s->m_Bones[i];
    const CBoneRecord& r = bones[i];
    // strnlen stops at the field's 32 bytes, so a name without a terminator is not read past its
    // end.
    b.m_Name.AssignN(r.name, static_cast<uint32_t>(strnlen(r.name, sizeof r.name)));
    b.m_Index = static_cast<int32_t>(i);
    // Posing chains each bone to its parent's finished matrix: only earlier bones can be parents.
    b.m_Parent = (r.parent >= 0 && r.parent < static_cast<int32_t>(i)) ? r.parent : -1;
    b.m_Bind = r.matrix;
    b.m_InverseBind.SetInverse(r.matrix);
  }
  s->m_Next = g_First;
  g_First = s;
  return TRef<CSkeleton>(s);
}

CSkeleton::~CSkeleton() {
  // Walking the links instead of the nodes lets the first entry be removed like any other.
  CSkeleton** link = &g_First;
  while (*link != nullptr && *link != this) link = &(*link)->m_Next;
  if (*link == this) *link = m_Next;
  --g_Live;
}

int32_t CSkeleton::FindBone(const char* name) const {
  if (name == nullptr) return -1;
  for (const CBone& b : m_Bones) {
    if (std::strcmp(b.m_Name.Text(), name) == 0) return b.m_Index;
  }
  return -1;
}

int32_t CSkeleton::LiveCount() { return g_Live; }

}  // namespace RZ
