// The present parameters the tests create their devices with: a 32-bit back buffer of the given
// size, one buffer, discard swap, a 16-bit depth buffer.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace qimtest {

inline D3DPRESENT_PARAMETERS PresentParameters(UINT width, UINT height, bool windowed) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = windowed ? TRUE : FALSE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  return pp;
}

}  // namespace qimtest
