/*
 * Brings the renderer up and down around one Direct3D 9 device, and keeps the screen size, shadow
 * format and noise texture that other code reads through the getters. EngineStart checks both
 * registered services, creates the device, and only then sets viewports, end-of-frame slots and
 * shadows and starts the posing worker. EngineStop stops the worker before it frees what objects
 * and lists hold, and releases the device after the fonts and water that used it.
 */
#include "engine/render/engine_start.h"

#include "engine/foundation/clock.h"
#include "engine/foundation/engine_settings.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/log.h"
#include "engine/foundation/raw_file_cache.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/draw_list.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/object_services.h"
#include "engine/render/quad.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shell_services.h"
#include "engine/render/text/text_system.h"
#include "engine/render/texture_cache.h"
#include "engine/render/water.h"

namespace RZ {
namespace {

int32_t g_Width = 800;
int32_t g_Height = 600;
bool g_Fullscreen = false;
D3DFORMAT g_ShadowFormat = D3DFMT_A4R4G4B4;
CTextureRecord* g_Noise = nullptr;

// A service the upper floors must register before engine start: a debug build stops here with
// its name; other builds say so and go on with the null implementation.
void RequireService(bool registered, const char* service, const char* registration) {
  if (registered) return;
  QIM_LOG("engine", "engine start without %s: register it with %s (the null implementation where there is none)",
          service, registration);
#if defined(QIM_DEBUG)
  AssertFailed("service registered before engine start", __FILE__, __LINE__);
#endif
}

}  // namespace

int32_t EngineScreenWidth() { return g_Width; }
int32_t EngineScreenHeight() { return g_Height; }
bool IsEngineFullscreen() { return g_Fullscreen; }
D3DFORMAT ShadowTextureFormat() { return g_ShadowFormat; }
CTextureRecord* EngineNoiseTexture() { return g_Noise; }

// L8 is tested first, so it wins when both bits are set. With neither bit the answer equals the
// initial value of g_ShadowFormat.
D3DFORMAT ShadowTextureFormatFor(uint32_t bits) {
  if ((bits & kTextureFormatL8) != 0) return D3DFMT_L8;
  if ((bits & kTextureFormatX1R5G5B5) != 0) return D3DFMT_X1R5G5B5;
  return D3DFMT_A4R4G4B4;
}

bool EngineStart(int32_t width, int32_t height, HWND window, bool fullscreen, bool want32) {
  RequireService(HasObjectServices(), "the object services (RZ::IObjectServices)", "RZ::SetObjectServices");
  RequireService(HasShellServices(), "the shell services (RZ::IShellServices)", "RZ::SetShellServices");
  IObjectServices& objects = ObjectServices();

  // CreateRenderDevice is passed neither the size nor the fullscreen flag, so these are stored
  // before it. They keep the new values even when the start fails.
  g_Fullscreen = fullscreen;
  g_Width = width;
  g_Height = height;

  if (!CreateRenderDevice(window, want32)) {
    ReleaseDevice();
    SetDrawDevice(nullptr);
    return false;
  }

  SetTextureFolder("Data\\Textures");
  objects.SetMeshFolder("Data\\Meshes");
  FillRenderStateCache();

  // A negative size becomes 0 here, because casting -1 to DWORD would give 4294967295.
  const D3DVIEWPORT9 screen{
      0, 0, static_cast<DWORD>(width > 0 ? width : 0), static_cast<DWORD>(height > 0 ? height : 0), 0.0f, 1.0f};
  SetCurrentViewport(screen);
  GetCamera().SetViewport(width, height, 0, 0, true);

  objects.AllocClipBuffer();
  ResetFrameClock();
  ::FontSystemStart();
  ResetFrameCounter();

  // The order of these three calls does not matter: RunFrameLayers goes by slot number, so draw
  // lists come first, then quads, then text on top.
  SetFrameLayer(kSlotText, ::FlushText, 0, 3);
  SetFrameLayer(kSlotQuads, FlushQuads, 0, 3);
  SetFrameLayer(kSlotDrawLists, RenderDrawLists, 0, 3);

  SetMainLight(CVector3(7100.0f, -9300.0f, 14800.0f));

  // Chosen before InitShadows, so that anything asking ShadowTextureFormat during that call gets
  // this start's choice.
  g_ShadowFormat = ShadowTextureFormatFor(TextureFormatBits());

  objects.FreeFormInit();
  objects.InitAnimations();
  objects.InitShadows();
  ClearDrawLists();
  InitTimer();
  FreeDepthItems();
  ResetRawFileCache();
  objects.ClearAnimatedObjects();
  // The worker starts after the lists, timer and animated objects have been reset, so none of
  // those resets runs beside it.
  objects.StartAnimWorker();

  g_Noise = GetTexture("noise.dds", 0);
  return true;
}

bool EngineStop() {
  IObjectServices& objects = ObjectServices();
  if (g_Noise != nullptr) {
    ReleaseTexture(g_Noise);
    g_Noise = nullptr;
  }
  objects.StopAnimWorker();
  ReleaseAnimatedMaterialMeshes();
  objects.ReleaseAnimatedObjects();

  objects.ReleasePendingTransparent();
  ClearRawFileCache();
  FreeDepthBuckets();
  // List membership holds references to drawables, so the lists are emptied while the meshes and
  // animations still exist.
  ClearDrawLists();
  objects.ReleaseShadows();

  objects.FreeListNodePool();

  objects.FreeFormShutdown();
  objects.FreeAllMeshes();
  objects.ShutdownAnimations();
  ::FontSystemStop();
  ReleaseWaterResources();
  ReleaseDevice();
  SetDrawDevice(nullptr);
  ReleaseAllTextures();

  objects.FreeClipBuffer();
  if (CEngineSettings* settings = GetEngineSettings()) {
    settings->m_Modes16.Clear();
    settings->m_Modes32.Clear();
  }
  return true;
}

}  // namespace RZ
