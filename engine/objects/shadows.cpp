/*
 * Manages the slots that hold projected shadows from one frame to the next and decides which
 * objects are in view. After InitShadows, each frame starts with ResetDynamicShadows;
 * AllocShadowSlot then hands out slots, ComputeShadow fills them, and FindShadowSlots and
 * DrawShadows read them back. A slot and its car owner point at each other, and the slot holds a
 * reference until it is reset or released. Slot pointers go into the pool vectors, so they die
 * with ReleaseShadows.
 */
#include "engine/objects/shadows.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/foundation/engine_settings.h"
#include "engine/foundation/frame_clock.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/objects/object_mesh_draw.h"
#include "engine/objects/shadow_raster.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/texture_cache.h"

namespace RZ {
namespace {

constexpr int kPooledSlotCount = 40;

std::vector<CShadowSlot> g_Dynamic;
std::vector<CShadowSlot> g_Pooled;
// The coverage buffers of the two posing threads: the main thread's and the worker's.
std::vector<uint8_t> g_Coverage[2];
TRef<CMeshRecord> g_CharacterCaster;
bool g_GroundShadowsOff = false;

bool DynamicShadowsOn() {
  const CEngineSettings* settings = GetEngineSettings();
  return settings == nullptr || settings->m_ShadowMode != 0;
}

// Negative means no override; 0 is a real count and leaves the dynamic pool empty.
int g_SlotCountOverride = -1;

void FreeSlot(CShadowSlot& slot) {
  slot.ReleaseOwner();
  if (slot.texture != nullptr) {
    ReleaseTexture(slot.texture);
    slot.texture = nullptr;
  }
}

// A slot's texture, made once on the main thread and reused every frame after.
void EnsureTexture(CShadowSlot& slot) {
  if (slot.texture != nullptr || (slot.flags & kSlotPooled) != 0) return;
  slot.texture = MakeShadowTexture(ChooseShadowFormat());
}

}  // namespace

void CShadowSlot::SetOwner(Object* object) {
  if (object == nullptr) return;
  const CMeshRecord* first = object->GetPartMesh(0);
  if (first == nullptr || (first->m_Flags & kMeshCarBody) == 0) return;
  // The same owner set twice keeps its single reference and only has its placement refreshed. An
  // object turned away above leaves the present owner in place.
  if (owner != object) {
    ReleaseOwner();
    object->AddRef();
    owner = object;
  }
  ownerWorld = object->World();
  object->m_ShadowSlot = this;
}

void CShadowSlot::FollowOwner(Object* object) {
  if (object == nullptr || object != owner) return;
  const CCamera& camera = GetCamera();
  const CVector3 before = ownerWorld.Translation();
  const CVector3 now = object->World().Translation();
  // The matrix follows rotation as well as movement, while the rectangle is only shifted: an owner
  // going from x = 10 to x = 12 moves both x bounds by 2. ownerWorld is updated last because both
  // steps need the old placement, and the next call continues from the new one.
  textureMatrix =
      FollowOwnerTextureMatrix(textureMatrix, camera.m_View, camera.m_InverseView, ownerWorld, object->World());
  rect[0] += now.x - before.x;
  rect[2] += now.x - before.x;
  rect[1] += now.y - before.y;
  rect[3] += now.y - before.y;
  ownerWorld = object->World();
}

void CShadowSlot::ReleaseOwner() {
  if (owner == nullptr) return;
  Object* o = owner;
  // Both links are cut before Release, which may destroy the object if this was the last
  // reference. The object's field is cleared only if it still names this slot, as another slot may
  // have claimed it since.
  owner = nullptr;
  if (o->m_ShadowSlot == this) o->m_ShadowSlot = nullptr;
  o->Release();
}

void InitShadows() {
  const CEngineSettings* settings = GetEngineSettings();
  int count = settings != nullptr ? settings->m_ShadowSlotCount : 40;
  if (g_SlotCountOverride >= 0) count = g_SlotCountOverride;
  if (count < 0) count = 0;
  // Assigning overwrites the slots without freeing anything, so textures and owners from an
  // earlier start must already have gone through ReleaseShadows.
  g_Dynamic.assign(static_cast<size_t>(count), CShadowSlot{});
  g_Pooled.assign(kPooledSlotCount, CShadowSlot{});
  for (CShadowSlot& slot : g_Pooled) slot.flags = kSlotFree | kSlotPooled;
  for (std::vector<uint8_t>& c : g_Coverage) c.assign(kCoverageBytes, 255);
  g_CharacterCaster = GetMesh("shadowman.msh", true);
  if (g_CharacterCaster && !g_CharacterCaster->m_Materials.empty()) {
    CMaterial& m = g_CharacterCaster->m_Materials[0];
    m.m_ShadingType = 8;
    m.m_Flags &= static_cast<uint8_t>(~kMaterialZWrite);
  }
}

void ReleaseShadows() {
  for (CShadowSlot& slot : g_Dynamic) FreeSlot(slot);
  for (CShadowSlot& slot : g_Pooled) FreeSlot(slot);
  g_Dynamic.clear();
  g_Pooled.clear();
  // Assigning a new vector gives the memory back, which clear() would not. The empty size also
  // makes ComputeShadow refuse to run.
  for (std::vector<uint8_t>& c : g_Coverage) c = std::vector<uint8_t>();
  g_CharacterCaster = nullptr;
}

int DynamicShadowSlotCount() { return static_cast<int>(g_Dynamic.size()); }

CMeshRecord* CharacterShadowCaster() { return g_CharacterCaster.Get(); }

CShadowSlot* AllocShadowSlot(bool dynamic, Object* object) {
  std::vector<CShadowSlot>* pool = &g_Pooled;
  if (dynamic) {
    if (!DynamicShadowsOn() || !IsDrawingAnimatedList() || object == nullptr) return nullptr;
    pool = &g_Dynamic;
  }
  // The first free slot wins, so slot 0 is the first one taken after a reset; AnyDynamicShadow
  // looks at that slot alone.
  for (CShadowSlot& slot : *pool) {
    if ((slot.flags & kSlotFree) == 0) continue;
    slot.flags &= ~kSlotFree;
    EnsureTexture(slot);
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
    // The texture stays with the slot for its next use. kSlotInUse is not cleared, so readers have
    // to test kSlotFree too.
    slot.flags |= kSlotFree;
    slot.ReleaseOwner();
  }
}

void ComputeShadow(CShadowSlot* slot, bool character, Object* object, const CMatrix43* matrices, CClipBuffer*) {
  if (slot == nullptr) return;
  // Slots with and without kSlotWorker use different buffers, which lets the two threads compute
  // at the same time. Two slots of the same kind must not be computed at once.
  std::vector<uint8_t>& coverage = g_Coverage[(slot->flags & kSlotWorker) != 0 ? 1 : 0];
  if (object == nullptr || coverage.size() != static_cast<size_t>(kCoverageBytes)) {
    slot->flags |= kSlotFree;
    return;
  }
  // A car's shadow made from its outline follows the car while its parts are placed.
  const CMeshRecord* first = object->GetPartMesh(0);
  if (!object->IsThirtyBoneCharacter() && first != nullptr && (first->m_Flags & kMeshCarBody) != 0 && first->m_Caster) {
    slot->SetOwner(object);
  }
  ComputeObjectShadow(slot, character, object, matrices, coverage.data(), g_CharacterCaster.Get());
}

void SetGroundShadowsOff(bool off) { g_GroundShadowsOff = off; }
bool GroundShadowsOff() { return g_GroundShadowsOff; }

void DrawShadows() {
  if (g_GroundShadowsOff) return;
  std::vector<CShadowQuad> quads;
  for (const CShadowSlot& slot : g_Dynamic) {
    if ((slot.flags & kSlotFree) != 0 || slot.texture == nullptr) continue;
    CShadowQuad q;
    q.texture = slot.texture;
    for (int i = 0; i < 4; ++i) q.rect[i] = slot.rect[i];
    quads.push_back(q);
  }
  // Pooled slots have no texture of their own and nothing takes them; they draw nothing.
  DrawShadowQuads(quads.data(), static_cast<int32_t>(quads.size()));
}

int FindShadowSlots(const float rect[4], bool dynamic, CShadowSlot** out, int max) {
  std::vector<CShadowSlot>& pool = dynamic ? g_Dynamic : g_Pooled;
  int n = 0;
  for (CShadowSlot& slot : pool) {
    if (n >= max) break;
    if ((slot.flags & kSlotFree) != 0 || (slot.flags & kSlotInUse) == 0) continue;
    if (!RectsOverlap(slot.rect, rect)) continue;
    out[n++] = &slot;
  }
  return n;
}

bool AnyDynamicShadow() { return !g_Dynamic.empty() && (g_Dynamic[0].flags & kSlotFree) == 0; }

bool IsObjectVisible(const CBoundingBox& box, Object* object) {
  if (object == nullptr) return false;
  const CCamera& camera = GetCamera();
  const float radius = box.m_Radius * object->m_Scale;
  CVector3 centre = box.m_Centre;
  object->World().TransformPoint(centre);
  const CAnimController* controller = object->FindAnimController();
  const CMeshRecord* mesh = object->GetPartMesh(0);
  // A skeleton can carry the body away from its placement, so a tracked point replaces the box
  // centre. It is used only if the object was drawn recently enough: at frame 100, in frame 99 or
  // later.
  if (controller != nullptr && !object->HasFlag(kObjVisibilityByBounds) && mesh != nullptr &&
      (mesh->m_Flags & kMeshHasSkeleton) != 0 && controller->TrackedPointsValid() &&
      object->m_LastDrawnFrame >= static_cast<int32_t>(FrameCounter()) - 1) {
    centre = controller->TrackedPoint(0);
  }
  CVector3 s = centre;
  camera.m_ScreenProjection.TransformPoint(s);
  if (s.z + radius < camera.m_Near) return false;
  // With the eye inside the sphere the object is in view whatever the side planes say.
  if (VectorLengthSquared(centre - camera.m_Eye) < radius * radius) return true;
  const CPlane* plane;
  // Only the side plane towards which the centre lies furthest off axis is tested. A sphere beyond
  // a different plane can still pass, so the answer may keep too much. Distances grow outwards,
  // and a sphere that crosses the plane counts as visible.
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
