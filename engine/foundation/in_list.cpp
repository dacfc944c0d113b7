/*
 * Keeps the elements chained between two sentinels, so linking and unlinking need no special case
 * for an empty list or its ends.
 */
#include "engine/foundation/in_list.h"

namespace RZ {

void UnlinkListNode(ListLink* link) {
  if (!link || !link->m_Next || !link->m_Prev) return;
  link->m_Prev->m_Next = link->m_Next;
  link->m_Next->m_Prev = link->m_Prev;
  link->m_Prev = nullptr;
  link->m_Next = nullptr;
}

BaseList::BaseList() {
  m_Head.m_Next = &m_Tail;
  m_Tail.m_Prev = &m_Head;
}

BaseList::~BaseList() { ClearLinks(); }

int32_t BaseList::Count() const {
  int32_t n = 0;
  for (const ListLink* l = m_Head.m_Next; l != &m_Tail; l = l->m_Next) ++n;
  return n;
}

void BaseList::AppendLink(ListLink* link) {
  // Must come before m_Tail.m_Prev is read: a link that is already last would otherwise become its
  // own neighbour.
  UnlinkListNode(link);
  link->m_Prev = m_Tail.m_Prev;
  link->m_Next = &m_Tail;
  m_Tail.m_Prev->m_Next = link;
  m_Tail.m_Prev = link;
}

void BaseList::ClearLinks() {
  ListLink* l = m_Head.m_Next;
  while (l != &m_Tail) {
    // Saved first, because clearing the link wipes the way onward.
    ListLink* next = l->m_Next;
    l->m_Prev = nullptr;
    l->m_Next = nullptr;
    l = next;
  }
  m_Head.m_Next = &m_Tail;
  m_Tail.m_Prev = &m_Head;
}

}  // namespace RZ
