#include "platform/d3d9/device_control.h"

namespace qim::d3d9 {
IDirect3D9* CreateGLDirect3D9() { return nullptr; }
}  // namespace qim::d3d9
