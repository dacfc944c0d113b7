// Drawing one mesh record for the current object: the normal pass (or the outline pass while the
// mesh's outline flag is raised), the shadow-receiver pass of list 3, and the pick test of the
// mouse ray against the mesh's triangles. The object sets the current object and the world
// matrix before each call.
#pragma once

namespace RZ {

class CMeshRecord;

void DrawMesh(CMeshRecord* mesh);
void DrawMeshShadowReceiver(CMeshRecord* mesh);
// True when the pick ray under the pointer meets the mesh; distance is lowered to the hit's.
bool PickMesh(CMeshRecord* mesh, float* distance);

// The scale of the outline shells, set by the object before its outline pass.
void SetOutlineScale(float scale);
float GetOutlineScale();

namespace testing {
// Counts of the calls above (the drawing paths themselves only count until they draw).
struct CMeshDrawCounts {
  int draws = 0;
  int outlineDraws = 0;
  int receiverDraws = 0;
  int picks = 0;
};
CMeshDrawCounts& MeshDrawCounts();
// Called for every DrawMesh with the mesh (tests watch the current object's state then).
void SetMeshDrawObserver(void (*observer)(CMeshRecord* mesh, void* context), void* context);
}  // namespace testing

}  // namespace RZ
