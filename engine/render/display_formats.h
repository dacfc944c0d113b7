// The display-mode lists the options screen offers: one for 16-bit and one for 32-bit colour,
// filled from the adapter's modes of the accepted sizes.
#pragma once

#include <cstdint>

#include "engine/foundation/display_modes.h"
#include "platform/d3d9/d3d9.h"

namespace RZ {

// 800x600, 1024x768, 1152x864, 1280x960, 1280x1024 and 1600x1200; nothing else.
bool IsSupportedDisplaySize(int32_t width, int32_t height);

// The list's format := the first candidate; then candidates in order until one has produced a
// mode: each of its modes of an accepted size sets the list's format to it, raises the found
// flag and is added once per size (all of that candidate's modes are still enumerated).
void FillDisplayModeList(IDirect3D9* d3d, int32_t count, const D3DFORMAT* formats, CDisplayModeList& list);

// Both lists (16-bit from A1R5G5B5, X1R5G5B5, R5G6B5, A4R4G4B4, X4R4G4B4; 32-bit from A8R8G8B8,
// X8R8G8B8, R8G8B8), then the chosen mode for the size as both the current and the selected
// mode of the engine settings. Without an engine settings object the lists are kept here.
void BuildDisplayModeLists(IDirect3D9* d3d, bool want32, int32_t width, int32_t height);

// The lists in use: the engine settings' when there are any, else this file's own.
CDisplayModeList& DisplayModes16();
CDisplayModeList& DisplayModes32();

}  // namespace RZ
