// The object floor's side of RZ::IObjectServices: what engine start and stop, the frame tick and
// the draw-list passes ask of objects, meshes, animations, shadows and the posing worker. The
// composition root registers ObjectFloorServices() once, before engine start.
#pragma once

#include "engine/render/object_services.h"

namespace RZ {

class CMeshRecord;

IObjectServices& ObjectFloorServices();

// The renderer keeps meshes (its list of meshes with animated materials) as opaque CMesh
// handles: a handle is a mesh record's address and is only ever turned back into one here.
inline CMesh* ToMeshHandle(CMeshRecord* mesh) { return reinterpret_cast<CMesh*>(mesh); }
inline CMeshRecord* FromMeshHandle(CMesh* mesh) { return reinterpret_cast<CMeshRecord*>(mesh); }
inline const CMeshRecord* FromMeshHandle(const CMesh* mesh) { return reinterpret_cast<const CMeshRecord*>(mesh); }

}  // namespace RZ
