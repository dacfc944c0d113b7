#include "engine/objects/mesh_draw.h"

#include "engine/objects/mesh_record.h"

namespace RZ {
namespace {
float g_OutlineScale = 0.0f;
testing::CMeshDrawCounts g_Counts;
void (*g_Observer)(CMeshRecord*, void*) = nullptr;
void* g_ObserverContext = nullptr;
}  // namespace

// The group drawing paths are not in yet: a mesh draw only counts and tells its observer.
void DrawMesh(CMeshRecord* mesh) {
  if (mesh == nullptr) return;
  ++g_Counts.draws;
  if ((mesh->m_Flags & kMeshOutlinePass) != 0) ++g_Counts.outlineDraws;
  if (g_Observer != nullptr) g_Observer(mesh, g_ObserverContext);
}

void DrawMeshShadowReceiver(CMeshRecord* mesh) {
  if (mesh != nullptr) ++g_Counts.receiverDraws;
}

bool PickMesh(CMeshRecord* mesh, float*) {
  if (mesh != nullptr) ++g_Counts.picks;
  return false;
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
