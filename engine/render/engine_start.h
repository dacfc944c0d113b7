// Engine start and stop: bring the renderer and the engine services up and down in a fixed order
// around the game's main function.
//
// The renderer's own services (device set-up, texture cache, materials, lights, water, fonts) are
// called directly; the object floor (animation system, shadows, meshes, posing worker) through the
// registered RZ::IObjectServices, and the shell through RZ::IShellServices. Both must be registered
// before engine start (the null implementations where a program has no such floor); in debug
// builds a start without them stops with a message naming the missing registration, in other
// builds it logs it and goes on with the null implementation.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace RZ {

class CTextureRecord;

// False when the device cannot be made; the device is then released again.
bool EngineStart(int32_t width, int32_t height, HWND window, bool fullscreen, bool want32);
// Always true.
bool EngineStop();

// The screen size and fullscreen flag engine start was given.
int32_t EngineScreenWidth();
int32_t EngineScreenHeight();
bool IsEngineFullscreen();
// L8 when the adapter takes it, else X1R5G5B5, else A4R4G4B4: the choice engine start made, and
// the rule itself over the texture-format bits (kTextureFormat*).
D3DFORMAT ShadowTextureFormat();
D3DFORMAT ShadowTextureFormatFor(uint32_t textureFormatBits);
CTextureRecord* EngineNoiseTexture();

}  // namespace RZ
