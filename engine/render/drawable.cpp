#include "engine/render/drawable.h"

#include "engine/render/draw_list.h"

namespace RZ {
namespace {
// Per thread: both posing threads release drawables, and each must see only its own deletes.
thread_local bool t_Deleting = false;
}  // namespace

bool IsDeletingDrawable() { return t_Deleting; }

int32_t CDrawable::Release() {
  int32_t left = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    bool was = t_Deleting;
    t_Deleting = true;
    delete this;
    t_Deleting = was;
  }
  return left;
}

CDrawable::~CDrawable() {
  if (t_Deleting && IsListed() && RefCount() == 0) UnlinkFromDrawLists(this);
}

}  // namespace RZ
