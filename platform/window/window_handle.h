// The handle by which the rest of the program names the game window (the device renders to it,
// message handlers receive it). It is a pointer to our window object.
#pragma once

namespace qim {
class Window;
}

#ifndef QIM_HWND_DEFINED
#define QIM_HWND_DEFINED 1
using HWND = qim::Window*;
#endif
