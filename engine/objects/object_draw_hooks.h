// The hooks the mesh drawing paths call back into the object floor through: the linked placement
// of sub-objects carried by (or following a locator of) a linked object, and the binding of an
// object's part textures around a deferred transparent primitive. Installed at engine start.
#pragma once

#include <cstdint>

#include "engine/foundation/matrix.h"

namespace RZ {

class CMeshRecord;

// Installs the hooks below (the noise overlay takes the engine's "noise.dds" by itself).
void InstallObjectDrawHooks();

// The placement of sub-object index of the mesh drawn for the current object: the carrier's
// locator, the pivots, the carrier's or the object's world matrix; stores the sub-object's
// override and moves a carried object. False when no carrier places it.
bool PlaceLinkedSubMesh(CMeshRecord& mesh, int32_t index, CMatrix43& world, void* context);

}  // namespace RZ
