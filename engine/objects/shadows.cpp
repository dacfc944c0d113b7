#include "engine/objects/shadows.h"

#include <cmath>
#include <vector>

#include "engine/foundation/engine_settings.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/foundation/frame_clock.h"

namespace RZ {
namespace {

constexpr int kPooledSlotCount = 40;

std::vector<CShadowSlot> g_Dynamic;
std::vector<CShadowSlot> g_Pooled;

void ReleaseSlotOwner(CShadowSlot& slot) {
  if (slot.owner == nullptr) return;
  Object* owner = slot.owner;
  slot.owner = nullptr;
  if (owner->m_ShadowSlot == &slot) owner->m_ShadowSlot = nullptr;
  owner->Release();
}

bool DynamicShadowsOn() {
  const CEngineSettings* settings = GetEngineSettings();
  return settings == nullptr || settings->m_ShadowMode != 0;
}

int g_SlotCountOverride = -1;

}  // namespace

void InitShadows() {
  const CEngineSettings* settings = GetEngineSettings();
  int count = settings != nullptr ? settings->m_ShadowSlotCount : 40;
  if (g_SlotCountOverride >= 0) count = g_SlotCountOverride;
  if (count < 0) count = 0;
  g_Dynamic.assign(static_cast<size_t>(count), CShadowSlot{});
  g_Pooled.assign(kPooledSlotCount, CShadowSlot{});
  for (CShadowSlot& slot : g_Pooled) slot.flags = kSlotFree | kSlotPooled;
}

void ReleaseShadows() {
  for (CShadowSlot& slot : g_Dynamic) ReleaseSlotOwner(slot);
  for (CShadowSlot& slot : g_Pooled) ReleaseSlotOwner(slot);
  g_Dynamic.clear();
  g_Pooled.clear();
}

int DynamicShadowSlotCount() { return static_cast<int>(g_Dynamic.size()); }

CShadowSlot* AllocShadowSlot(bool dynamic, Object* object) {
  std::vector<CShadowSlot>* pool = &g_Pooled;
  if (dynamic) {
    if (!DynamicShadowsOn() || !IsDrawingAnimatedList() || object == nullptr) return nullptr;
    pool = &g_Dynamic;
  }
  for (CShadowSlot& slot : *pool) {
    if ((slot.flags & kSlotFree) == 0) continue;
    slot.flags &= ~kSlotFree;
    if (dynamic) {
      slot.flags |= kSlotInUse;
    } else {
      slot.flags &= ~kSlotInUse;
    }
    return &slot;
  }
  return nullptr;
}

void ResetDynamicShadows() {
  for (CShadowSlot& slot : g_Dynamic) {
    slot.flags |= kSlotFree;
    ReleaseSlotOwner(slot);
  }
}

// The silhouette rasteriser and the slot textures are not in yet: a computed shadow covers no
// ground, so nothing is drawn for it.
void ComputeShadow(CShadowSlot* slot, bool, Object*, const CMatrix43*, CClipBuffer*) {
  if (slot == nullptr) return;
  slot->rect[0] = slot->rect[1] = slot->rect[2] = slot->rect[3] = 0.0f;
}

void DrawShadows() {}

bool IsObjectVisible(const CBoundingBox& box, Object* object) {
  if (object == nullptr) return false;
  const CCamera& camera = GetCamera();
  const float radius = box.m_Radius * object->m_Scale;
  CVector3 centre = box.m_Centre;
  object->World().TransformPoint(centre);
  const CAnimController* controller = object->FindAnimController();
  const CMeshRecord* mesh = object->GetPartMesh(0);
  if (controller != nullptr && !object->HasFlag(kObjVisibilityByBounds) && mesh != nullptr &&
      (mesh->m_Flags & kMeshHasSkeleton) != 0 && controller->TrackedPointsValid() &&
      object->m_LastDrawnFrame >= static_cast<int32_t>(FrameCounter()) - 1) {
    centre = controller->TrackedPoint(0);
  }
  CVector3 s = centre;
  camera.m_ScreenProjection.TransformPoint(s);
  if (s.z + radius < camera.m_Near) return false;
  if (VectorLengthSquared(centre - camera.m_Eye) < radius * radius) return true;
  const CPlane* plane;
  if (std::fabs(s.x) > std::fabs(s.y)) {
    plane = s.x > 0.0f ? &camera.m_Frustum[3] : &camera.m_Frustum[2];
  } else {
    plane = s.y > 0.0f ? &camera.m_Frustum[0] : &camera.m_Frustum[1];
  }
  return !(plane->Distance(centre) > radius);
}

namespace testing {
void SetDynamicShadowSlotCount(int count) { g_SlotCountOverride = count; }
}  // namespace testing

}  // namespace RZ
