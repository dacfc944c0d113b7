/*
 * Gathers drawables into linked lists, sorts each list by depth when its turn comes and draws it,
 * dropping the list's reference afterwards. The links sit inside the drawables, so a drawable can
 * be in one list at a time, and the listed flag guards this. The bucket tables are shared, so only
 * the list sorted last can be walked. A separate depth sort for single items follows the order
 * reset, add, fill, read.
 */
#include "engine/render/draw_list.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/render/object_services.h"

namespace RZ {
namespace {

CDrawList g_Lists[kDrawListCount];
CDrawable* g_FirstPass[256];
CDrawable* g_SecondPass[256];
// The list whose order g_SecondPass holds, or -1 when the table must not be walked.
int g_SortedList = -1;
int g_CurrentList = -1;
bool g_DrawingList1 = false;

// The range starts inverted so that the first finite key sets both ends. The heads point into the
// items array, so they are valid only as long as that block stays where it is.
struct DepthBuckets {
  CDepthItem* items = nullptr;
  int capacity = 0;
  int count = 0;
  float smallest = FLT_MAX;
  float largest = -FLT_MAX;
  CDepthItem** heads = nullptr;
};
DepthBuckets g_Depth;

// Pushes at the head of a list and widens its depth range. A depth that is not a number never
// sets the range, so one bad depth cannot spoil the keys of the others.
void LinkAtHead(CDrawable* d, int list) {
  CDrawList& l = g_Lists[list];
  const float depth = d->GetDepth();
  d->m_Depth = depth;
  // An empty list starts a new range, so values from the last frame do not linger. A NaN in
  // nearest means that only NaN depths came before, and the first real depth replaces it.
  if (l.head == nullptr || std::isnan(l.nearest)) {
    l.nearest = depth;
    l.farthest = depth;
  } else if (depth < l.nearest) {
    l.nearest = depth;
  } else if (depth > l.farthest) {
    l.farthest = depth;
  }
  d->m_NextInList = l.head;
  l.head = d;
}

}  // namespace

void AddToDrawList(CDrawable* drawable, int list) {
  if (drawable == nullptr || drawable->IsListed()) return;
  if (list < 0 || list >= kDrawListCount) list = 0;
  drawable->AddRef();
  drawable->m_Flags |= CDrawable::kListed;
  LinkAtHead(drawable, list);
}

void UnlinkFromDrawLists(CDrawable* drawable) {
  if (drawable == nullptr || !drawable->IsListed()) return;
  // The drawable does not record which list it is in, so each list is searched.
  for (CDrawList& l : g_Lists) {
    CDrawable** link = &l.head;
    while (*link != nullptr && *link != drawable) link = &(*link)->m_NextInList;
    if (*link == drawable) {
      *link = drawable->m_NextInList;
      drawable->m_NextInList = nullptr;
      break;
    }
  }
  drawable->m_Flags &= static_cast<uint16_t>(~CDrawable::kListed);
}

void RemoveFromDrawLists(CDrawable* drawable) {
  if (drawable == nullptr || !drawable->IsListed()) return;
  UnlinkFromDrawLists(drawable);
  drawable->Release();
}

void ClearDrawLists() {
  for (CDrawList& l : g_Lists) {
    CDrawable* d = l.head;
    // The list is detached first, and each successor is read before Release, which may destroy the
    // drawable. The flag is cleared before that too, so a destructor that unlinks finds nothing to
    // do.
    l.head = nullptr;
    while (d != nullptr) {
      CDrawable* next = d->m_NextInList;
      d->m_NextInList = nullptr;
      d->m_Flags &= static_cast<uint16_t>(~CDrawable::kListed);
      d->Release();
      d = next;
    }
  }
  g_SortedList = -1;
  std::memset(g_SecondPass, 0, sizeof(g_SecondPass));
}

uint16_t DepthSortKey(float depth, float lo, float hi) {
  const float range = hi - lo;
  if (!std::isfinite(depth) || !std::isfinite(range) || !(range > 0.0f)) return 0;
  // For depth 10 between 0 and 40 this gives 65535 * 10 / 40 = 16383.75, cut to 16383 (0x3FFF).
  float k = 65535.0f * (depth - lo) / range;
  if (!(k > 0.0f)) return 0;  // also a NaN from an overflowing product
  if (k > 65535.0f) return 65535;
  return static_cast<uint16_t>(k);
}

void SortDrawList(int list) {
  if (list < 0 || list >= kDrawListCount) return;
  const CDrawList& l = g_Lists[list];
  // The margin gives a list of equal depths a range above zero. At a depth of 100000 it is lost in
  // float rounding, and all keys become 0.
  const float lo = l.nearest - 0.001f;
  const float hi = l.farthest + 0.001f;
  std::memset(g_FirstPass, 0, sizeof(g_FirstPass));
  std::memset(g_SecondPass, 0, sizeof(g_SecondPass));
  for (CDrawable* d = l.head; d != nullptr; d = d->m_NextInList) {
    const uint16_t key = DepthSortKey(d->m_Depth, lo, hi);
    d->m_SortKey = key;
    // First pass, by the low byte of the key. The second pass goes by the high byte and keeps the
    // low-byte order within each bucket.
    CDrawable*& bucket = g_FirstPass[key & 0xFF];
    d->m_NextInBucket = bucket;
    bucket = d;
  }
  const bool farToNear = list == 4;
  for (int i = 0; i < 256; ++i) {
    // Pushing at the head reverses the order, so this table is walked opposite to the drawing
    // direction. Near to far, 0x0105 is pushed before 0x0102, which leaves 0x0102 in front. Equal
    // keys are reversed twice and come out most recently added first.
    const int b = farToNear ? i : 255 - i;
    CDrawable* d = g_FirstPass[b];
    while (d != nullptr) {
      CDrawable* next = d->m_NextInBucket;
      CDrawable*& bucket = g_SecondPass[d->m_SortKey >> 8];
      d->m_NextInBucket = bucket;
      bucket = d;
      d = next;
    }
  }
  g_SortedList = list;
}

void ForEachSorted(int list, void (*visit)(CDrawable*, void*), void* context) {
  if (list != g_SortedList) return;
  // Transparent drawables blend over what is already there, so the far ones come first.
  const bool farToNear = list == 4;
  for (int i = 0; i < 256; ++i) {
    const int b = farToNear ? 255 - i : i;
    // The link is read after the visit, so the visitor must not destroy the drawable or sort a
    // list.
    for (CDrawable* d = g_SecondPass[b]; d != nullptr; d = d->m_NextInBucket) visit(d, context);
  }
}

namespace {

// Takes the sorted members of a list into `out` in drawing order and empties the list, so
// drawables added to it while it draws wait for the next pass instead of being dropped.
bool TakeSorted(int list, std::vector<CDrawable*>& out) {
  out.clear();
  SortDrawList(list);
  ForEachSorted(
      list, [](CDrawable* d, void* c) { static_cast<std::vector<CDrawable*>*>(c)->push_back(d); }, &out);
  // Only the head is dropped. The references now belong to the members in `out`, and whoever draws
  // them releases them.
  g_Lists[list].head = nullptr;
  g_SortedList = -1;
  for (CDrawable* d : out) {
    if (!d->IsListed()) return false;
  }
  return true;
}

void ClearListed(CDrawable* d) { d->m_Flags &= static_cast<uint16_t>(~CDrawable::kListed); }

std::vector<CDrawable*>& Scratch() {
  static std::vector<CDrawable*> s;
  return s;
}

// Reused from frame to frame, one per list.
std::vector<CDrawable*>& Members(int list) {
  static std::vector<CDrawable*> s[kDrawListCount];
  return s[list];
}

bool DrawPlainList(int list) {
  std::vector<CDrawable*>& members = Members(list);
  if (!TakeSorted(list, members)) return false;
  for (CDrawable* d : members) {
    // Cleared before drawing, because AddToDrawList ignores a drawable that is still listed, and
    // the move to list 2 would be lost.
    ClearListed(d);
    if (list == 0 && d->IsObject() && (d->ObjectFlags() & kObjectFlagOutlined) != 0) {
      AddToDrawList(d, 2);
    } else if (list == 3) {
      d->DrawShadowReceiver();
    } else {
      d->Draw();
    }
    // Comes last: a drawable moved to list 2 has its new reference by now, so its count does not
    // touch zero in between.
    d->Release();
  }
  return true;
}

}  // namespace

void DrawAnimatedObjectList() {
  std::vector<CDrawable*>& members = Members(1);
  if (!TakeSorted(1, members)) return;
  g_DrawingList1 = true;
  IObjectServices& objects = ObjectServices();
  // Asked once, so the whole list goes either to the worker's batches or to direct drawing.
  const bool worker = objects.IsAnimWorkerRunning();
  if (worker) objects.ClearAnimBatches();
  std::vector<CDrawable*>& remembered = Scratch();
  remembered.clear();
  for (CDrawable* d : members) {
    ClearListed(d);
    // The list itself holds one reference, so a count above 1 means that someone else keeps the
    // object too. Unlike in list 0, an outlined object is drawn here as well as passed on to list
    // 2.
    if (d->IsObject() && (d->ObjectFlags() & kObjectFlagOutlined) != 0 && d->RefCount() > 1) {
      d->AddRef();
      d->m_Flags |= CDrawable::kMoved;
      remembered.push_back(d);
    }
    if (worker) {
      objects.AddToAnimBatch(d);
    } else {
      d->Draw();
    }
    d->Release();
  }
  if (worker) objects.FlushAnimBatches();
  // Runs after the flush, so the objects join list 2 only when the batches are done. The extra
  // reference taken above carried them this far and is dropped once list 2 has its own.
  for (CDrawable* d : remembered) {
    d->m_Flags &= static_cast<uint16_t>(~CDrawable::kMoved);
    if (!d->IsListed()) AddToDrawList(d, 2);
    d->Release();
  }
  remembered.clear();
  g_DrawingList1 = false;
}

void DrawShadowReceiverList() { DrawPlainList(3); }

void RenderDrawLists(uint32_t) {
  // The rising order matters: lists 0 and 1 add to list 2, which is drawn later in the same call.
  for (int list = 0; list < kDrawListCount; ++list) {
    g_CurrentList = list;
    // Placed before the empty test, so the ground shadows are drawn even when there are no
    // receivers in list 3.
    if (list == 3) ObjectServices().DrawShadows();
    if (g_Lists[list].head == nullptr) continue;
    if (list == 1) {
      DrawAnimatedObjectList();
    } else if (!DrawPlainList(list)) {
      break;
    }
  }
  g_CurrentList = -1;
}

int CurrentDrawList() { return g_CurrentList; }
bool IsDrawingAnimatedList() { return g_DrawingList1; }

const CDrawList& GetDrawList(int list) {
  if (list < 0 || list >= kDrawListCount) list = 0;
  return g_Lists[list];
}

// ---------------------------------------------------------------------------------------------
// Fine depth sort
// ---------------------------------------------------------------------------------------------

void ResetDepthBuckets() {
  // Memory is allocated only when missing, so an array that has grown keeps its size from one
  // reset to the next.
  if (g_Depth.items == nullptr) {
    g_Depth.capacity = 1024;
    g_Depth.items = static_cast<CDepthItem*>(std::calloc(g_Depth.capacity, sizeof(CDepthItem)));
  }
  if (g_Depth.heads == nullptr) {
    g_Depth.heads = static_cast<CDepthItem**>(std::calloc(kDepthBucketCount, sizeof(CDepthItem*)));
  }
  g_Depth.smallest = FLT_MAX;
  g_Depth.largest = -FLT_MAX;
  g_Depth.count = 0;
  std::memset(g_Depth.heads, 0, sizeof(CDepthItem*) * kDepthBucketCount);
}

void AddToDepthBuckets(void* item, float key) {
  if (g_Depth.items == nullptr || g_Depth.heads == nullptr) ResetDepthBuckets();
  // Grows from 1024 to 1536, then 2048 and so on. The array moves, which would leave filled heads
  // pointing at the old block, so all items must be added before FillDepthBuckets. If the
  // allocation fails, the new item is dropped and the old ones stay.
  if (g_Depth.count == g_Depth.capacity) {
    const int grown = g_Depth.capacity + 512;
    auto* items = static_cast<CDepthItem*>(std::calloc(grown, sizeof(CDepthItem)));
    if (items == nullptr) return;
    std::memcpy(items, g_Depth.items, sizeof(CDepthItem) * g_Depth.count);
    std::free(g_Depth.items);
    g_Depth.items = items;
    g_Depth.capacity = grown;
  }
  g_Depth.items[g_Depth.count] = {item, key, nullptr};
  ++g_Depth.count;
  // An infinite or NaN key is stored but does not stretch the range; it ends up in the last
  // bucket.
  if (std::isfinite(key)) {
    if (key < g_Depth.smallest) g_Depth.smallest = key;
    if (key > g_Depth.largest) g_Depth.largest = key;
  }
}

int DepthBucketOf(float key, float smallest, float largest) {
  // One item, equal keys or no finite key at all leave no range to divide by: every item then
  // shares the last bucket, as the smallest key alone would.
  const float range = largest - smallest;
  if (!(range > 0.0f) || !std::isfinite(range) || !std::isfinite(key)) return kDepthBucketCount - 1;
  // The 0.5 rounds to the nearest step. With keys from 0 to 100, key 50 gives 512 and bucket 511,
  // key 100 gives bucket 0 and key 0 gives bucket 1023.
  const float f = (key - smallest) / range * 1023.0f + 0.5f;
  if (!(f > 0.0f)) return kDepthBucketCount - 1;
  if (f >= 1023.0f) return 0;
  return kDepthBucketCount - 1 - static_cast<int>(f);
}

// Run once per reset: a second run would link items already in a bucket again and close a chain
// into a loop. Items sharing a bucket are not sorted further; the one added last comes first.
void FillDepthBuckets() {
  if (g_Depth.heads == nullptr) return;
  for (int i = 0; i < g_Depth.count; ++i) {
    CDepthItem& it = g_Depth.items[i];
    const int b = DepthBucketOf(it.key, g_Depth.smallest, g_Depth.largest);
    it.next = g_Depth.heads[b];
    g_Depth.heads[b] = &it;
  }
}

void FreeDepthItems() {
  std::free(g_Depth.items);
  g_Depth.items = nullptr;
  g_Depth.capacity = 0;
  g_Depth.count = 0;
  // The heads point into the array just freed, so they are cleared with it. The key range is left
  // as it is, because the next add finds no array and resets everything.
  if (g_Depth.heads != nullptr) std::memset(g_Depth.heads, 0, sizeof(CDepthItem*) * kDepthBucketCount);
}

void FreeDepthBuckets() {
  FreeDepthItems();
  std::free(g_Depth.heads);
  g_Depth.heads = nullptr;
}

// The returned chain is valid until the next reset or free.
const CDepthItem* DepthBucketHead(int bucket) {
  if (g_Depth.heads == nullptr || bucket < 0 || bucket >= kDepthBucketCount) return nullptr;
  return g_Depth.heads[bucket];
}

int DepthItemCount() { return g_Depth.count; }
int DepthItemCapacity() { return g_Depth.capacity; }

}  // namespace RZ
