// Engine start and stop: bring the renderer and the engine services up and down in a fixed order
// around the game's main function.
//
// The device set-up, texture cache, materials and lights, the font system and the object floor
// (animation system, shadows, meshes, posing worker) are reached through hooks that their owners
// register before engine start; a hook left null is skipped, so the renderer starts on its own in
// tests and before those services exist.
#pragma once

#include <cstdint>

#include "engine/foundation/vector.h"
#include "platform/d3d9/d3d9.h"

namespace RZ {

class CTextureRecord;

// Services of the device set-up, the texture cache, materials and lights.
struct EngineDeviceHooks {
  // Creates the device for the window (and, through it, the geometry pools); it must hand the
  // device to SetDrawDevice before CreateGeomBuffers.
  bool (*createRenderDevice)(HWND window, bool want32) = nullptr;
  bool (*releaseDevice)() = nullptr;
  void (*setTextureFolder)(const char* path) = nullptr;
  void (*fillRenderStateCache)() = nullptr;
  void (*setMainLight)(const CVector3& position) = nullptr;
  // The texture-format bits of the adapter (0x01 L8, 0x02 X1R5G5B5, 0x10 V8U8).
  uint32_t (*textureFormatBits)() = nullptr;
  CTextureRecord* (*getTexture)(const char* name, int32_t format) = nullptr;
  void (*releaseTexture)(CTextureRecord* record) = nullptr;
  void (*releaseWaterResources)() = nullptr;
  void (*releaseAllTextures)() = nullptr;
  // The end-of-frame slot of queued text.
  void (*flushText)(uint32_t argument) = nullptr;
  void (*fontSystemStart)() = nullptr;
  void (*fontSystemStop)() = nullptr;
};
void SetEngineDeviceHooks(const EngineDeviceHooks& hooks);

// Services of the object floor, in the order engine start and stop call them.
struct EngineObjectHooks {
  void (*setMeshFolder)(const char* path) = nullptr;
  void (*allocClipBuffer)() = nullptr;
  void (*freeFormInit)() = nullptr;
  void (*initAnimations)() = nullptr;
  void (*initShadows)() = nullptr;
  void (*clearAnimatedObjects)() = nullptr;
  void (*startAnimWorker)() = nullptr;
  void (*stopAnimWorker)() = nullptr;
  void (*releaseAnimatedMaterialMeshes)() = nullptr;
  // Drops the animated-object list's reference on each object and frees the list.
  void (*releaseAnimatedObjects)() = nullptr;
  void (*releasePendingTransparent)() = nullptr;
  void (*releaseShadows)() = nullptr;
  void (*freeListNodePool)() = nullptr;
  void (*freeFormShutdown)() = nullptr;
  void (*freeAllMeshes)() = nullptr;
  void (*shutdownAnimations)() = nullptr;
  void (*freeClipBuffer)() = nullptr;
};
void SetEngineObjectHooks(const EngineObjectHooks& hooks);

// False when the device cannot be made; the device is then released again.
bool EngineStart(int32_t width, int32_t height, HWND window, bool fullscreen, bool want32);
bool EngineStop();

// The screen size and fullscreen flag engine start was given.
int32_t EngineScreenWidth();
int32_t EngineScreenHeight();
bool IsEngineFullscreen();
// L8 when the adapter takes it, else X1R5G5B5, else A4R4G4B4.
D3DFORMAT ShadowTextureFormat();
CTextureRecord* EngineNoiseTexture();

}  // namespace RZ
