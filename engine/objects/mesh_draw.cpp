#include "engine/objects/mesh_draw.h"

#include "engine/objects/mesh_draw_state.h"
#include "engine/objects/mesh_drawing.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/objects/object_mesh_draw.h"
#include "engine/objects/shadow_raster.h"
#include "engine/objects/shadows.h"

namespace RZ {
namespace {
float g_OutlineScale = 0.0f;
testing::CMeshDrawCounts g_Counts;
void (*g_Observer)(CMeshRecord*, void*) = nullptr;
void* g_ObserverContext = nullptr;
}  // namespace

// A mesh draw goes through the group drawing paths with the current object's state; tests can
// count the draws and watch them.
void DrawMesh(CMeshRecord* mesh) {
  if (mesh == nullptr) return;
  ++g_Counts.draws;
  if ((mesh->m_Flags & kMeshOutlinePass) != 0) ++g_Counts.outlineDraws;
  if (g_Observer != nullptr) g_Observer(mesh, g_ObserverContext);
  DrawObjectMesh(mesh);
}

// The receiver pass: the mesh's bounds through the current object's placement give the ground it
// can receive on; the dynamic shadows over that ground are drawn onto it.
void DrawMeshShadowReceiver(CMeshRecord* mesh) {
  if (mesh == nullptr) return;
  ++g_Counts.receiverDraws;
  if ((mesh->m_Flags & kMeshShadowReceiver) == 0 || !mesh->IsReady() || !AnyDynamicShadow()) return;
  Object* object = GetCurrentObject();
  const CMatrix43 world = object != nullptr ? object->World() : CMatrix43();
  float rect[4];
  GetShadowReceiverRect(rect, mesh->m_Bounds, world);
  if (rect[0] > rect[2] || rect[1] > rect[3]) return;
  constexpr int kMaxReceived = 64;
  CShadowSlot* slots[kMaxReceived];
  const int n = FindShadowSlots(rect, true, slots, kMaxReceived);
  if (n == 0) return;
  CReceiverShadow shadows[kMaxReceived];
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (slots[i]->texture == nullptr) continue;
    shadows[count].texture = slots[i]->texture;
    shadows[count].textureMatrix = &slots[i]->textureMatrix.m[0][0];
    ++count;
  }
  CMeshDrawState state;
  if (object != nullptr) FillMeshDrawState(*object, state);
  const CMeshDrawState* previous = GetMeshDrawState();
  SetMeshDrawState(object != nullptr ? &state : nullptr);
  DrawMeshShadowReceiverPass(mesh, shadows, count);
  SetMeshDrawState(previous);
}

bool PickMesh(CMeshRecord* mesh, float* distance) {
  if (mesh == nullptr) return false;
  ++g_Counts.picks;
  return PickObjectMesh(mesh, distance);
}

void SetOutlineScale(float scale) { g_OutlineScale = scale; }
float GetOutlineScale() { return g_OutlineScale; }

namespace testing {
CMeshDrawCounts& MeshDrawCounts() { return g_Counts; }
void SetMeshDrawObserver(void (*observer)(CMeshRecord*, void*), void* context) {
  g_Observer = observer;
  g_ObserverContext = context;
}
}  // namespace testing

}  // namespace RZ
