// Drawing a mesh record for the object being drawn (CMeshDrawState): the outline pass, the
// mirrored pass of reflecting meshes, the normal pass over the sub-objects with their hide/show
// numbers and placements, the noise overlay, and the shadow-receiver pass of list 3 with the
// projected shadow textures. The caller sets the world matrix (the camera's) first. Main thread
// only.
#pragma once

#include <cstdint>

#include "engine/foundation/matrix.h"
#include "engine/foundation/vector.h"

namespace RZ {

class CMeshRecord;
class CSubMesh;
class CTextureRecord;

// Draws the mesh for the current draw state: with mesh flag 0x8 the outline pass, else the
// mirrored pass (flag 0x4) and the normal pass, then the noise overlay (flag 0x80000000).
// Nothing unless the mesh is ready.
void DrawMeshRecord(CMeshRecord* mesh);
// One sub-object (index i of the mesh): hidden or shown by the hide mask, placed by its override
// or the linked placement hook, then every group drawn.
void DrawSubMesh(CMeshRecord& mesh, int32_t index, bool mirrored, bool outline);

// Whether a sub-object is drawn with the hide mask in this pass.
bool IsSubMeshShown(const CSubMesh& sub, uint32_t hideMask, bool mirrored);

// The linked placement of a sub-object (the object floor: carriers found among linked objects,
// W the sub-object's world matrix). Return true to draw the sub-object with W; false when it is
// not placed that way.
using LinkedPlacementHook = bool (*)(CMeshRecord& mesh, int32_t index, CMatrix43& world, void* context);
void SetLinkedPlacementHook(LinkedPlacementHook hook, void* context);

// A wheel sub-object's world matrix: W moved into the object's space, its translation shifted by
// the pivot's translation minus the wheel's reference point, and moved back.
CMatrix43 PlaceWheel(const CMatrix43& w, const CMatrix43& objectWorld, const CMatrix43& objectInverse,
                     const CVector3& pivotTranslation, uint32_t subMeshFlags);
// The wheel reference points by sub-object flag (0x40 front left, 0x80 front right, 0x100 rear).
CVector3 WheelReferencePoint(uint32_t subMeshFlags);

// The noise overlay's texture ("noise.dds", taken at engine start) and the overlay alpha byte.
void SetNoiseTexture(CTextureRecord* texture);
void SetNoiseOverlayAlpha(uint8_t alpha);
uint8_t GetNoiseOverlayAlpha();

// One projected shadow for the receiver pass: its texture and its camera-space texture matrix.
struct CReceiverShadow {
  CTextureRecord* texture = nullptr;
  const float* textureMatrix = nullptr;  // 16 floats, row vectors
};
// The list-3 pass of a receiver mesh (mesh flag 0x4000): in batches of as many shadows as the
// device has texture stages, each stage's coordinates from the camera-space position through its
// matrix, clamped, shading type 14; the groups with flag 0x40000 of the shown sub-objects drawn
// from their shared lists.
void DrawMeshShadowReceiverPass(CMeshRecord* mesh, const CReceiverShadow* shadows, int32_t count);

}  // namespace RZ
