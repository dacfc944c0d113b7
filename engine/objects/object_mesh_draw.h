// The object floor's side of mesh drawing: the drawing state of an RZ::Object (hide mask, flags,
// pose, world matrix, outline, phase, sub-object overrides) handed to the mesh drawing paths, the
// pick of a part mesh through the object's placement, and a shadow slot filled from the object's
// caster. These are what the object's mesh draw, pick and shadow calls forward to. Main thread,
// except ComputeObjectShadow (either posing thread, with its own coverage buffer).
#pragma once

#include <cstdint>

#include "engine/foundation/matrix.h"

namespace RZ {

class CMeshRecord;
class Object;
struct CClipBuffer;
struct CMeshDrawState;
struct CShadowSlot;

// The state the drawing paths read of the object (its current bone matrices when posed).
void FillMeshDrawState(Object& object, CMeshDrawState& out);
// Draws the mesh for the calling thread's current object (GetCurrentObject; none: a plain static
// draw).
void DrawObjectMesh(CMeshRecord* mesh);
// The pick of the mesh under the pointer through the camera's world matrix (the object's
// placement of the part).
bool PickObjectMesh(CMeshRecord* mesh, float* distance);
// Fills the slot with the object's shadow: the character caster (30-bone characters), the caster
// block's outline (cars) or the largest part mesh, skinned by the matrices; the slot is set free
// again when no shadow can be made. The coverage is the calling thread's (124 x 124).
void ComputeObjectShadow(CShadowSlot* slot, bool character, Object* object, const CMatrix43* matrices,
                         uint8_t* coverage, CMeshRecord* characterCaster);

}  // namespace RZ
