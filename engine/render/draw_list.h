// The five draw lists of 3-D drawables, sorted by depth with a two-pass radix sort and drawn by
// end-of-frame slot 1; and the fine 1024-bucket depth sort of transparent triangles.
//
// Lists: 0 opaque objects (near to far), 1 animated objects (near to far, posed by the worker),
// 2 outlined objects (near to far, moved from lists 0 and 1 while they draw), 3 shadow receivers
// (near to far), 4 transparent drawables (far to near). A list holds one reference on each member
// for one frame. The object floor's part (the ground shadows before list 3, the posing worker's
// batches for list 1) is reached through RZ::IObjectServices. Main thread only.
#pragma once

#include <cstdint>

#include "engine/render/drawable.h"

namespace RZ {

constexpr int kDrawListCount = 5;
// Object flag of outlined objects (drawn in list 2).
constexpr uint32_t kObjectFlagOutlined = 0x200;

struct CDrawList {
  CDrawable* head = nullptr;  // the most recently added first
  float nearest = 0.0f;
  float farthest = 0.0f;
};

// Nothing for null or an already listed drawable; an index outside 0..4 means list 0. Takes a
// reference and reads the drawable's depth.
void AddToDrawList(CDrawable* drawable, int list);
// Takes a listed drawable out of its list and drops the list's reference.
void RemoveFromDrawLists(CDrawable* drawable);
// Unlinks without releasing (the dying drawable's own destructor).
void UnlinkFromDrawLists(CDrawable* drawable);
// Removes every drawable from every list (engine start and stop).
void ClearDrawLists();
// Sorts one list into the bucket order that RenderDrawLists walks; stores each sort key.
void SortDrawList(int list);
// End-of-frame slot 1: draws and empties the five lists.
void RenderDrawLists(uint32_t argument);
void DrawAnimatedObjectList();
void DrawShadowReceiverList();

// The list being drawn (-1 outside slot 1), and whether list 1 is being drawn.
int CurrentDrawList();
bool IsDrawingAnimatedList();

// Inspection (tests): the list record, and the drawables of a sorted list in drawing order.
const CDrawList& GetDrawList(int list);
// Calls visit(drawable) for each drawable of a list sorted by SortDrawList, in drawing order.
void ForEachSorted(int list, void (*visit)(CDrawable*, void*), void* context);

// The 16-bit key of a depth within [lo, hi]: 0 for a value that is not finite or an empty range.
uint16_t DepthSortKey(float depth, float lo, float hi);

// The fine depth sort: items with float keys go into 1024 buckets, bucket 0 holding the largest
// keys.
struct CDepthItem {
  void* item;
  float key;
  CDepthItem* next;
};
constexpr int kDepthBucketCount = 1024;
void ResetDepthBuckets();
void AddToDepthBuckets(void* item, float key);
void FillDepthBuckets();
void FreeDepthItems();
void FreeDepthBuckets();
// After FillDepthBuckets: the first item of a bucket (null when empty); items chain by next.
const CDepthItem* DepthBucketHead(int bucket);
int DepthItemCount();
int DepthItemCapacity();
// The bucket an item of this key goes to, given the smallest and largest key.
int DepthBucketOf(float key, float smallest, float largest);

}  // namespace RZ
