// The pool of list nodes that chain an object's parts (and the shadow receivers' slot lists):
// nodes come from blocks of 64 with a 64-bit free mask, the blocks are chained from one head
// and are kept until engine stop, so once warm no list change allocates memory. Main thread only.
#pragma once

#include <cstdint>

namespace RZ {

struct CListNodeBlock;

struct CListNode {
  void* item = nullptr;
  CListNode* next = nullptr;
  CListNodeBlock* owner = nullptr;
};

struct CListNodeBlock {
  static constexpr int kNodeCount = 64;
  CListNode nodes[kNodeCount];
  uint64_t freeMask = ~uint64_t{0};  // bit set: node free
  CListNodeBlock* next = nullptr;
};

// The lowest free node of the first block with one, or of a new block put at the head of the
// chain; the node comes back cleared (item and next null).
CListNode* AllocListNode();
// Clears the node and gives it back to its block. Null does nothing.
void FreeListNode(CListNode* node);
// Engine stop: frees every block. A block with nodes still in use (objects that were never
// released, such as two objects linked to each other) is kept, so that their later release frees
// valid memory; the count of such nodes is logged and returned.
int FreeListNodePool();

namespace testing {
int ListNodeBlockCount();
int ListNodesInUse();
}  // namespace testing

}  // namespace RZ
