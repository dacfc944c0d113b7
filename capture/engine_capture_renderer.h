// The capture renderer side over the engine's renderer: textures through the texture cache, quads
// with a material made per call, text styles with box fitting. The composition root registers it
// after engine start: SetCaptureRenderer(GetEngineCaptureRenderer()).
#pragma once

#include "capture/capture_renderer.h"

namespace RZ {

ICaptureRenderer* GetEngineCaptureRenderer();

}  // namespace RZ
