// The object floor's side of RZ::IObjectServices: what engine start and stop, the frame tick and
// the draw-list passes ask of objects, meshes, animations, shadows and the posing worker. The
// composition root registers ObjectFloorServices() once, before engine start.
#pragma once

#include "engine/render/object_services.h"

namespace RZ {

IObjectServices& ObjectFloorServices();

}  // namespace RZ
