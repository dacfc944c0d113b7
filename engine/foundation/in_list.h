// RZ::InList: the engine's intrusive doubly linked list. Elements carry their own link member
// (previous, next, owner); the list has head and tail sentinels, and new entries go at the tail.
// Destroying a list clears the links of its elements without deleting them.
#pragma once

#include <cstdint>

namespace RZ {

struct ListLink {
  ListLink* m_Prev = nullptr;
  ListLink* m_Next = nullptr;
  void* m_Owner = nullptr;  // the object that holds the link

  ListLink() = default;
  explicit ListLink(void* owner) : m_Owner(owner) {}
  ListLink(const ListLink&) = delete;
  ListLink& operator=(const ListLink&) = delete;
  // A link that is in no list has null neighbours.
  bool IsLinked() const { return m_Next != nullptr; }
};

// Takes the link out of its list (joining its neighbours) and clears it; nothing when unlinked.
void UnlinkListNode(ListLink* link);

class BaseList {
 public:
  BaseList();
  virtual ~BaseList();
  BaseList(const BaseList&) = delete;
  BaseList& operator=(const BaseList&) = delete;

  virtual const char* GetTypeName() const = 0;

  bool IsEmpty() const { return m_Head.m_Next == &m_Tail; }
  int32_t Count() const;
  // Puts the link before the tail sentinel (unlinking it first when it is in a list).
  void AppendLink(ListLink* link);
  // The first link (the tail sentinel when empty), and the sentinel that ends a walk.
  ListLink* FirstLink() const { return m_Head.m_Next; }
  const ListLink* EndLink() const { return &m_Tail; }
  // Unlinks and clears every element's link; deletes nothing.
  void ClearLinks();

 protected:
  ListLink m_Head;
  ListLink m_Tail;
};

template <class T, ListLink T::*Link>
class InList : public BaseList {
 public:
  explicit InList(const char* typeName) : m_TypeName(typeName) {}
  const char* GetTypeName() const override { return m_TypeName; }

  void Append(T* item) {
    ListLink& l = item->*Link;
    l.m_Owner = item;
    AppendLink(&l);
  }
  static void Remove(T* item) { UnlinkListNode(&(item->*Link)); }
  // Moves an element of the list to its tail (most recently used, for the LRU lists).
  void MoveToTail(T* item) { AppendLink(&(item->*Link)); }

  T* First() const { return FirstLink() == EndLink() ? nullptr : static_cast<T*>(FirstLink()->m_Owner); }
  T* Next(const T* item) const {
    const ListLink* n = (item->*Link).m_Next;
    return (n == nullptr || n == EndLink()) ? nullptr : static_cast<T*>(n->m_Owner);
  }

 private:
  const char* m_TypeName;
};

}  // namespace RZ
