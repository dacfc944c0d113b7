#include "engine/objects/list_node.h"

#include <bit>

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

void FreeListNodePool() {
  while (g_FirstBlock != nullptr) {
    CListNodeBlock* next = g_FirstBlock->next;
    delete g_FirstBlock;
    g_FirstBlock = next;
  }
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
