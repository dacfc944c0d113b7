#include "engine/objects/mesh_draw.h"

#include "engine/objects/mesh_record.h"
#include "engine/objects/object_mesh_draw.h"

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

void DrawMeshShadowReceiver(CMeshRecord* mesh) {
  if (mesh != nullptr) ++g_Counts.receiverDraws;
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
