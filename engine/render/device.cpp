/*
 * Keeps the Direct3D object, the device and what was learned about them in one record, g_State,
 * which creation, adoption, recovery and release all work on. Creation and adoption fill it by
 * different routes but end in the same FinishDeviceSetUp. The present parameters stored there are
 * used again for each reset, so a recovered device gets the same set-up. Recovery and release both
 * give up what hangs on the device before they touch the device itself.
 */
#include "engine/render/device.h"

#include "engine/render/camera.h"
#include "engine/render/display_formats.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shell_services.h"
#include "engine/render/texture_cache.h"
#include "engine/render/water.h"

namespace RZ {
namespace {

// backBuffer and depthBuffer each own a COM reference while not null. capsKept tells whether caps
// holds a real answer, and busy is raised while HandleDeviceLost runs.
struct DeviceState {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  HWND window = nullptr;
  D3DDISPLAYMODE desktop{};
  D3DPRESENT_PARAMETERS params{};
  D3DCAPS9 caps{};
  bool capsKept = false;
  IDirect3DSurface9* backBuffer = nullptr;
  IDirect3DSurface9* depthBuffer = nullptr;
  uint32_t formatBits = 0;
  bool fullscreen = false;
  bool multithreaded = false;
  bool busy = false;
};

DeviceState g_State;
CNameIndex g_AutoAnimated;

// The pointers are cleared after the release, so a second call, such as the one at the start of
// TakeSurfaces, does not drop a reference twice.
void ReleaseSurfaces() {
  if (g_State.backBuffer != nullptr) g_State.backBuffer->Release();
  if (g_State.depthBuffer != nullptr) g_State.depthBuffer->Release();
  g_State.backBuffer = nullptr;
  g_State.depthBuffer = nullptr;
}

// Both getters add a reference to the surface they return, so the old pair is released before its
// pointers are overwritten. A getter that fails leaves its pointer null.
void TakeSurfaces() {
  ReleaseSurfaces();
  if (g_State.device == nullptr) return;
  g_State.device->GetRenderTarget(0, &g_State.backBuffer);
  g_State.device->GetDepthStencilSurface(&g_State.depthBuffer);
}

// Steps after the device exists: clear, capabilities, format bits, surfaces, geometry pools.
void FinishDeviceSetUp() {
  IDirect3DDevice9* device = g_State.device;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  // When the query fails, capsKept stays false and GetRenderDeviceCaps asks the device on each
  // call instead.
  g_State.capsKept = SUCCEEDED(device->GetDeviceCaps(&g_State.caps));
  // Needs the Direct3D object and the desktop format already in g_State. Without a Direct3D object
  // the bits stay 0.
  QueryTextureFormats();
  TakeSurfaces();
  SetDrawDevice(device);
  CreateGeomBuffers();
}

}  // namespace

CNameIndex& GetAutoAnimatedIndex() { return g_AutoAnimated; }
// Read only when CreateRenderDeviceFor builds the creation flags, so a change has no effect on a
// device that exists.
void SetRenderMultithreaded(bool on) { g_State.multithreaded = on; }
IDirect3D9* GetDirect3D() { return g_State.d3d; }
IDirect3DDevice9* GetRenderDevice() { return g_State.device; }
const D3DPRESENT_PARAMETERS& GetPresentParameters() { return g_State.params; }
const D3DDISPLAYMODE& GetDesktopMode() { return g_State.desktop; }
uint32_t TextureFormatBits() { return g_State.formatBits; }
bool IsDeviceLossHandlerBusy() { return g_State.busy; }
void ClearDeviceLossBusyFlag() { g_State.busy = false; }

bool GetRenderDeviceCaps(D3DCAPS9* caps) {
  if (caps == nullptr) return false;
  // The kept capabilities describe the device in g_State, so they answer only while that is also
  // the draw device. With another draw device set, that one is asked.
  if (g_State.capsKept && g_State.device != nullptr && g_State.device == DrawDevice()) {
    *caps = g_State.caps;
    return true;
  }
  IDirect3DDevice9* device = DrawDevice();
  return device != nullptr && SUCCEEDED(device->GetDeviceCaps(caps));
}

void QueryTextureFormats() {
  g_State.formatBits = 0;
  if (g_State.d3d == nullptr) return;
  const auto check = [](D3DFORMAT f) {
    return SUCCEEDED(g_State.d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, g_State.desktop.Format, 0, D3DRTYPE_TEXTURE, f));
  };
  if (check(D3DFMT_L8)) g_State.formatBits |= kTextureFormatL8;
  if (check(D3DFMT_X1R5G5B5)) g_State.formatBits |= kTextureFormatX1R5G5B5;
  if (check(D3DFMT_V8U8)) g_State.formatBits |= kTextureFormatV8U8;
}

bool CreateRenderDevice(HWND window, bool want32) {
  return CreateRenderDeviceFor(window, want32, EngineScreenWidth(), EngineScreenHeight(), IsEngineFullscreen());
}

bool CreateRenderDeviceFor(HWND window, bool want32, int32_t width, int32_t height, bool fullscreen) {
  g_AutoAnimated.ScanVersioned("Data\\Animations\\AutoAnimated\\", ".anm", false);
  ClearAnimatedMaterialMeshes();

  g_State.window = window;
  g_State.fullscreen = fullscreen;
  g_State.d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (g_State.d3d == nullptr) return false;
  if (FAILED(g_State.d3d->GetAdapterDisplayMode(0, &g_State.desktop))) return false;

  BuildDisplayModeLists(g_State.d3d, want32, width, height);

  D3DPRESENT_PARAMETERS& pp = g_State.params;
  pp = D3DPRESENT_PARAMETERS{};
  if (fullscreen) {
    // A negative size becomes 0 here, since the cast to UINT would turn it into a huge number.
    pp.BackBufferWidth = width > 0 ? static_cast<UINT>(width) : 0;
    pp.BackBufferHeight = height > 0 ? static_cast<UINT>(height) : 0;
    // Relies on BuildDisplayModeLists having run above. It gives each list a format even when no
    // mode was found, namely its first candidate.
    pp.BackBufferFormat = static_cast<D3DFORMAT>(want32 ? DisplayModes32().m_Format : DisplayModes16().m_Format);
  } else {
    // The back-buffer size stays 0 in a window, which makes Direct3D take the size of the window's
    // client area.
    pp.BackBufferFormat = g_State.desktop.Format;
  }
  pp.BackBufferCount = 1;
  pp.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  // With no device window named, Direct3D presents to the focus window passed to CreateDevice.
  pp.hDeviceWindow = nullptr;
  pp.Windowed = fullscreen ? FALSE : TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

  const DWORD threads = g_State.multithreaded ? D3DCREATE_MULTITHREADED : 0u;
  IDirect3DDevice9* device = nullptr;
  // Hardware vertex processing is tried first, software second. Both attempts pass the stored
  // parameters by pointer, so sizes that Direct3D fills in are still there for a later reset.
  if (FAILED(g_State.d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING | threads, &pp,
                                       &device)) ||
      device == nullptr) {
    device = nullptr;
    if (FAILED(g_State.d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING | threads, &pp,
                                         &device)) ||
        device == nullptr)
      return false;
  }
  // Stored only after success, so after a failure the record holds at most the Direct3D object for
  // ReleaseDevice to free.
  g_State.device = device;
  FinishDeviceSetUp();
  return true;
}

void AdoptRenderDevice(IDirect3D9* d3d, IDirect3DDevice9* device, HWND window, const D3DPRESENT_PARAMETERS& params,
                       bool fullscreen) {
  // Overwrites the pointers without releasing the old ones, so an earlier device must go through
  // ReleaseDevice first.
  g_State.d3d = d3d;
  g_State.device = device;
  g_State.window = window;
  g_State.params = params;
  g_State.fullscreen = fullscreen;
  g_State.busy = false;
  if (d3d != nullptr) d3d->GetAdapterDisplayMode(0, &g_State.desktop);
  if (device != nullptr) FinishDeviceSetUp();
}

bool ReleaseDevice() {
  g_AutoAnimated.Clear();
  FreeGeomBuffers();
  ReleaseSurfaces();
  if (g_State.device != nullptr) {
    // The draw device is cleared only when it is this one; a different device set for drawing
    // stays in place.
    if (DrawDevice() == g_State.device) SetDrawDevice(nullptr);
    g_State.device->Release();
    g_State.device = nullptr;
  }
  if (g_State.d3d != nullptr) {
    g_State.d3d->Release();
    g_State.d3d = nullptr;
  }
  g_State.capsKept = false;
  g_State.busy = false;
  return true;
}

void HandleDeviceLost() {
  IDirect3DDevice9* device = g_State.device;
  // The busy test turns away a nested call, for example one made while messages are pumped below.
  if (g_State.busy || device == nullptr || !g_State.fullscreen) return;
  g_State.busy = true;

  IShellServices& shell = ShellServices();
  HRESULT answer = device->TestCooperativeLevel();
  bool first = true;
  // Only "not reset" leads out of the loop to the reset. If that is the first answer, the window
  // is not minimised and there is no wait.
  while (answer != D3DERR_DEVICENOTRESET) {
    if (answer == D3D_OK) {
      // Nothing to reset: the device came back by itself.
      g_State.busy = false;
      return;
    }
    if (answer != D3DERR_DEVICELOST) {
      // A driver error: waiting would never end.
      shell.RequestQuit();
      return;
    }
    if (first) {
      shell.MinimizeWindow(g_State.window);
      first = false;
    }
    shell.PumpMessages(g_State.window);
    shell.SleepMs(200);
    answer = device->TestCooperativeLevel();
    if (shell.IsWindowClosed(g_State.window)) return;
  }

  // Reset fails while default-pool resources or references to the old back buffer exist, so all of
  // them are given up first. A lock still open on the dynamic vertices is ended before their
  // buffer goes.
  if (AreDynamicVerticesLocked()) UnlockDynamicVertices();
  ReleaseGeomBuffers(true);
  ResetRenderTargets(true);
  ReleaseWaterResources();
  ReleaseSurfaces();

  // Remembered before EndScene so that the scene is reopened at the end only if one was open on
  // entry.
  const bool inScene = IsInDeviceScene();
  if (inScene) device->EndScene();
  device->Reset(&g_State.params);
  TakeSurfaces();

  // Reset puts the device's render states back to their defaults, so they are set again before
  // drawing resumes.
  FillRenderStateCache();
  SetMainLight(kDefaultSunPosition);
  // A reset loses every transform and the viewport too.
  RestoreViewAfterReset();
  ResetRenderTargets(false);
  ReleaseGeomBuffers(false);

  g_State.busy = false;
  if (inScene) device->BeginScene();
}

}  // namespace RZ
