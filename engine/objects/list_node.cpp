/*
 * Hands out and takes back list nodes, with one mask bit per node telling what is free.
 * Allocation, the final release and the counters walk one chain from g_FirstBlock. AllocListNode
 * stores the block in each node as its owner, so FreeListNode finds the right mask without a
 * search. FreeListNodePool deletes just the blocks whose mask is full again.
 */
#include "engine/objects/list_node.h"

#include <bit>

#include "engine/foundation/log.h"

namespace RZ {
namespace {
CListNodeBlock* g_FirstBlock = nullptr;
}  // namespace

CListNode* AllocListNode() {
  CListNodeBlock* block = g_FirstBlock;
  while (block != nullptr && block->freeMask == 0) block = block->next;
  if (block == nullptr) {
    block = new CListNodeBlock;
    for (CListNode& node : block->nodes) node.owner = block;
    block->next = g_FirstBlock;
    g_FirstBlock = block;
  }
  // The mask is not zero here, so the slot lies in 0..63: a mask ending in binary 1000 gives slot
  // 3.
  const int slot = std::countr_zero(block->freeMask);
  block->freeMask &= ~(uint64_t{1} << slot);
  CListNode* node = &block->nodes[slot];
  node->item = nullptr;
  node->next = nullptr;
  return node;
}

void FreeListNode(CListNode* node) {
  if (node == nullptr || node->owner == nullptr) return;
  CListNodeBlock* block = node->owner;
  const auto slot = static_cast<int>(node - block->nodes);
  node->item = nullptr;
  node->next = nullptr;
  block->freeMask |= uint64_t{1} << slot;
}

int FreeListNodePool() {
  int kept = 0;
  for (CListNodeBlock** link = &g_FirstBlock; *link != nullptr;) {
    CListNodeBlock* block = *link;
    if (block->freeMask != ~uint64_t{0}) {
      // Nodes of objects still alive: their owners free them later.
      kept += std::popcount(~block->freeMask);
      // Only a kept block advances the link; after a removal the link already points at the next
      // block.
      link = &block->next;
      continue;
    }
    *link = block->next;
    delete block;
  }
  if (kept > 0) QIM_LOG("objects", "%d list nodes still in use at engine stop (objects not released)", kept);
  return kept;
}

namespace testing {
int ListNodeBlockCount() {
  int n = 0;
  for (CListNodeBlock* b = g_FirstBlock; b != nullptr; b = b->next) ++n;
  return n;
}
int ListNodesInUse() {
  int n = 0;
  for (CListNodeBlock* b = g_FirstBlock; b != nullptr; b = b->next) n += std::popcount(~b->freeMask);
  return n;
}
}  // namespace testing

}  // namespace RZ
