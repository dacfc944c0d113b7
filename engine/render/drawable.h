// The reference-counted base of everything drawn through the draw lists (objects, free-form
// descriptions, transparent primitives).
//
// A drawable starts with one reference (its maker's). Each draw-list membership holds one more for
// one frame. The count changes atomically, since the posing worker thread releases objects too;
// the last release runs the destructor and happens on the main thread in practice.
#pragma once

#include <atomic>
#include <cstdint>

namespace RZ {

class CDrawable {
 public:
  enum Flags : uint16_t {
    kListed = 0x1,  // in a draw list
    kConstructed = 0x2,
    kMoved = 0x4,  // remembered for list 2 while list 1 is drawn
  };

  CDrawable() = default;
  CDrawable(const CDrawable&) = delete;
  CDrawable& operator=(const CDrawable&) = delete;

  // The depth the draw lists sort by, taken when the drawable is added to a list.
  virtual float GetDepth() = 0;
  virtual void Draw() = 0;
  // Objects answer true; only then are ObjectFlags and DrawShadowReceiver meaningful.
  virtual bool IsObject() { return false; }
  // An object's flags (0x200: outlined, drawn in list 2). 0 for other drawables.
  virtual uint32_t ObjectFlags() { return 0; }
  // The shadow-receiver pass of list 3 (objects only).
  virtual void DrawShadowReceiver() {}

  // Atomic increment; returns the new count.
  int32_t AddRef() { return m_RefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Atomic decrement; at 0 the drawable is deleted with the deleting flag raised for the call.
  // Returns the new count.
  int32_t Release();
  int32_t RefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

  bool IsListed() const { return (m_Flags & kListed) != 0; }

  // List bookkeeping, kept by the draw lists.
  CDrawable* m_NextInBucket = nullptr;
  float m_Depth = 0.0f;
  CDrawable* m_NextInList = nullptr;
  uint16_t m_SortKey = 0;
  uint16_t m_Flags = kConstructed;

 protected:
  // Takes the drawable out of its draw list when it dies listed with no reference left while
  // the deleting flag is raised (a release that went one too far).
  virtual ~CDrawable();

 private:
  std::atomic<int32_t> m_RefCount{1};
};

// Raised while a deleting destructor runs from a release, on the thread running it.
bool IsDeletingDrawable();

}  // namespace RZ
