#include "engine/render/engine_start.h"

#include "engine/foundation/clock.h"
#include "engine/foundation/engine_settings.h"
#include "engine/foundation/raw_file_cache.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/quad.h"

namespace RZ {
namespace {

EngineDeviceHooks g_Device;
EngineObjectHooks g_Objects;
int32_t g_Width = 800;
int32_t g_Height = 600;
bool g_Fullscreen = false;
D3DFORMAT g_ShadowFormat = D3DFMT_A4R4G4B4;
CTextureRecord* g_Noise = nullptr;

template <class F, class... A>
void Call(F f, A... args) {
  if (f != nullptr) f(args...);
}

}  // namespace

void SetEngineDeviceHooks(const EngineDeviceHooks& hooks) { g_Device = hooks; }
void SetEngineObjectHooks(const EngineObjectHooks& hooks) { g_Objects = hooks; }

int32_t EngineScreenWidth() { return g_Width; }
int32_t EngineScreenHeight() { return g_Height; }
bool IsEngineFullscreen() { return g_Fullscreen; }
D3DFORMAT ShadowTextureFormat() { return g_ShadowFormat; }
CTextureRecord* EngineNoiseTexture() { return g_Noise; }

bool EngineStart(int32_t width, int32_t height, HWND window, bool fullscreen, bool want32) {
  g_Fullscreen = fullscreen;
  g_Width = width;
  g_Height = height;

  if (g_Device.createRenderDevice == nullptr || !g_Device.createRenderDevice(window, want32)) {
    Call(g_Device.releaseDevice);
    SetDrawDevice(nullptr);
    return false;
  }

  Call(g_Device.setTextureFolder, "Data\\Textures");
  Call(g_Objects.setMeshFolder, "Data\\Meshes");
  Call(g_Device.fillRenderStateCache);

  const D3DVIEWPORT9 screen{
      0, 0, static_cast<DWORD>(width > 0 ? width : 0), static_cast<DWORD>(height > 0 ? height : 0), 0.0f, 1.0f};
  SetCurrentViewport(screen);
  GetCamera().SetViewport(width, height, 0, 0, true);

  Call(g_Objects.allocClipBuffer);
  ResetFrameClock();
  Call(g_Device.fontSystemStart);
  ResetFrameCounter();

  SetFrameLayer(kSlotText, g_Device.flushText, 0, 3);
  SetFrameLayer(kSlotQuads, FlushQuads, 0, 3);
  SetFrameLayer(kSlotDrawLists, RenderDrawLists, 0, 3);

  Call(g_Device.setMainLight, CVector3(7100.0f, -9300.0f, 14800.0f));

  const uint32_t formats = g_Device.textureFormatBits != nullptr ? g_Device.textureFormatBits() : 0;
  g_ShadowFormat = (formats & 0x01) != 0 ? D3DFMT_L8 : (formats & 0x02) != 0 ? D3DFMT_X1R5G5B5 : D3DFMT_A4R4G4B4;

  Call(g_Objects.freeFormInit);
  Call(g_Objects.initAnimations);
  Call(g_Objects.initShadows);
  ClearDrawLists();
  InitTimer();
  FreeDepthItems();
  ResetRawFileCache();
  Call(g_Objects.clearAnimatedObjects);
  Call(g_Objects.startAnimWorker);

  g_Noise = g_Device.getTexture != nullptr ? g_Device.getTexture("noise.dds", 0) : nullptr;
  return true;
}

bool EngineStop() {
  if (g_Noise != nullptr) {
    Call(g_Device.releaseTexture, g_Noise);
    g_Noise = nullptr;
  }
  Call(g_Objects.stopAnimWorker);
  Call(g_Objects.releaseAnimatedMaterialMeshes);
  Call(g_Objects.releaseAnimatedObjects);

  Call(g_Objects.releasePendingTransparent);
  ClearRawFileCache();
  FreeDepthBuckets();
  ClearDrawLists();
  Call(g_Objects.releaseShadows);

  Call(g_Objects.freeListNodePool);

  Call(g_Objects.freeFormShutdown);
  Call(g_Objects.freeAllMeshes);
  Call(g_Objects.shutdownAnimations);
  Call(g_Device.fontSystemStop);
  Call(g_Device.releaseWaterResources);
  Call(g_Device.releaseDevice);
  SetDrawDevice(nullptr);
  Call(g_Device.releaseAllTextures);

  Call(g_Objects.freeClipBuffer);
  if (CEngineSettings* settings = GetEngineSettings()) {
    settings->m_Modes16.Clear();
    settings->m_Modes32.Clear();
  }
  return true;
}

}  // namespace RZ
