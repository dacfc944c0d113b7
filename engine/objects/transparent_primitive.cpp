/*
 * Defers a transparent group: MakeTransparentPrimitive captures what the draw needs, adds the
 * primitive to the draw list and links it into a doubly linked pending list. Draw or
 * ReleasePending later unlinks it and gives up the maker's reference. Through the pending list,
 * primitives that were queued but not drawn can still be found and released.
 */
#include "engine/objects/transparent_primitive.h"

#include "engine/objects/group_paths.h"
#include "engine/objects/mesh_record.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"

namespace RZ {
namespace {

CPrimitiveTransparent* g_Pending = nullptr;
int32_t g_PendingCount = 0;
void (*g_Binder)(CDrawable*, CMeshRecord*, bool) = nullptr;
constexpr int kTransparentList = 4;

}  // namespace

CPrimitiveTransparent* MakeTransparentPrimitive(CMeshPart& part, const CGroupDrawContext& ctx) {
  const CMeshDrawState* state = ctx.state;
  if (state != nullptr && !state->transitions && ctx.subMesh != nullptr &&
      (ctx.subMesh->m_Flags & kSubMeshCarBody) != 0) {
    return nullptr;
  }
  auto* p = new CPrimitiveTransparent;
  p->m_Part = &part;
  p->m_SubMesh = ctx.subMesh;
  // Later draws change the camera's world matrix, so it is copied here and Draw sets it again.
  p->m_World = GetCamera().m_World;
  if (ctx.mesh != nullptr) {
    ctx.mesh->AddRef();
    p->m_Mesh = ctx.mesh;
  }
  if (state != nullptr) {
    p->m_State = *state;
    p->m_HasState = true;
    p->m_Level = state->DetailLevel();
    if (state->object != nullptr) {
      state->object->AddRef();
      p->m_Object = state->object;
    }
  }
  p->m_NextPending = g_Pending;
  if (g_Pending != nullptr) g_Pending->m_PrevPending = p;
  g_Pending = p;
  p->m_Pending = true;
  ++g_PendingCount;
  AddToDrawList(p, kTransparentList);
  // The list holds it now; the maker's reference is dropped when it is drawn or released.
  return p;
}

void CPrimitiveTransparent::UnlinkPending() {
  // Draw and ReleasePending unlink before they release, and the destructor unlinks once more; the
  // flag makes that second call do nothing, so the count drops once per primitive.
  if (!m_Pending) return;
  if (m_PrevPending != nullptr) m_PrevPending->m_NextPending = m_NextPending;
  if (m_NextPending != nullptr) m_NextPending->m_PrevPending = m_PrevPending;
  if (g_Pending == this) g_Pending = m_NextPending;
  m_PrevPending = m_NextPending = nullptr;
  m_Pending = false;
  --g_PendingCount;
}

CPrimitiveTransparent::~CPrimitiveTransparent() {
  UnlinkPending();
  if (m_Object != nullptr) m_Object->Release();
  if (m_Mesh != nullptr) m_Mesh->Release();
}

float CPrimitiveTransparent::GetDepth() {
  const int32_t order = m_Part != nullptr ? m_Part->BlendOrder() : 0;
  // A nonzero order replaces the object's depth instead of adjusting it: a group of order 1 sorts
  // at 3 however far away its object is.
  if (order != 0) return static_cast<float>(4 - order);
  return m_HasState ? m_State.depth : 0.0f;
}

void CPrimitiveTransparent::Draw() {
  GetCamera().SetWorldMatrix(m_World, true);
  CGroupDrawContext ctx;
  ctx.mesh = m_Mesh;
  ctx.subMesh = m_SubMesh;
  ctx.state = m_HasState ? &m_State : nullptr;
  ctx.drawingTransparent = true;
  ctx.transparentLevel = m_Level;
  if (g_Binder != nullptr && m_Object != nullptr) g_Binder(m_Object, m_Mesh, true);
  if (m_Part != nullptr && m_Mesh != nullptr) DrawMeshPart(*m_Part, ctx);
  if (g_Binder != nullptr && m_Object != nullptr) g_Binder(m_Object, m_Mesh, false);
  UnlinkPending();
  // This can destroy the primitive, so no member may be touched after it.
  Release();
}

void CPrimitiveTransparent::ReleasePending() {
  // UnlinkPending moves the head on, so each pass sees a new primitive and the loop ends. The draw
  // list entry goes before the reference does, or the list could keep a pointer to a destroyed
  // primitive.
  while (g_Pending != nullptr) {
    CPrimitiveTransparent* p = g_Pending;
    p->UnlinkPending();
    if (p->IsListed()) RemoveFromDrawLists(p);
    p->Release();
  }
}

int32_t CPrimitiveTransparent::PendingCount() { return g_PendingCount; }

void SetTransparentTextureBinder(void (*bind)(CDrawable*, CMeshRecord*, bool)) { g_Binder = bind; }

}  // namespace RZ
