/*
 * Exercises a doubly linked list whose links live inside the elements, so the list owns none of
 * them. Append sets the links and the owner pointer, First and Next walk them, and unlinking needs
 * just the node. An element has one link and can therefore be in one list at a time.
 */
#include "engine/foundation/in_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Item {
  explicit Item(int v) : value(v) {}
  int value;
  RZ::ListLink m_Link;
};

using ItemList = RZ::InList<Item, &Item::m_Link>;

// Copies the values in list order, so one comparison checks both membership and sequence.
std::vector<int> Walk(const ItemList& list) {
  std::vector<int> out;
  for (Item* i = list.First(); i; i = list.Next(i)) out.push_back(i->value);
  return out;
}

TEST(InList, AppendWalkUnlinkAndMove) {
  ItemList list("Item");
  EXPECT_STREQ(list.GetTypeName(), "Item");
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.First(), nullptr);
  Item a(1), b(2), c(3);
  list.Append(&a);
  list.Append(&b);
  list.Append(&c);
  EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.Count(), 3);
  // The link points back to its element, which is how a walk gets from node to Item.
  EXPECT_EQ(a.m_Link.m_Owner, &a);
  list.MoveToTail(&a);
  EXPECT_EQ(Walk(list), (std::vector<int>{2, 3, 1}));
  RZ::UnlinkListNode(&b.m_Link);
  EXPECT_FALSE(b.m_Link.IsLinked());
  EXPECT_EQ(b.m_Link.m_Prev, nullptr);
  EXPECT_EQ(Walk(list), (std::vector<int>{3, 1}));
  RZ::UnlinkListNode(&b.m_Link);  // unlinking twice does nothing
  ItemList::Remove(&c);
  ItemList::Remove(&a);
  EXPECT_TRUE(list.IsEmpty());
  // Unlinking leaves the node reusable, so b can join again without any reset.
  list.Append(&b);
  EXPECT_EQ(Walk(list), (std::vector<int>{2}));
}

TEST(InList, AppendingAMemberOfAnotherListMovesIt) {
  ItemList one("Item"), two("Item");
  Item a(1), b(2);
  one.Append(&a);
  one.Append(&b);
  // No removal from the first list is needed: Append unlinks a before linking it here.
  two.Append(&a);
  EXPECT_EQ(Walk(one), (std::vector<int>{2}));
  EXPECT_EQ(Walk(two), (std::vector<int>{1}));
}

TEST(InList, DestroyingTheListClearsLinksButKeepsElements) {
  // Allocated outside the inner scope so the elements outlive the list and their links can be
  // inspected after its destructor has run.
  auto a = std::make_unique<Item>(1);
  auto b = std::make_unique<Item>(2);
  {
    ItemList list("Item");
    list.Append(a.get());
    list.Append(b.get());
  }
  EXPECT_FALSE(a->m_Link.IsLinked());
  EXPECT_EQ(a->m_Link.m_Prev, nullptr);
  EXPECT_FALSE(b->m_Link.IsLinked());
  EXPECT_EQ(a->value + b->value, 3);
  RZ::UnlinkListNode(&a->m_Link);  // safe after the list is gone
}

}  // namespace
