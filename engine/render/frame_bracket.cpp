/*
 * Holds the renderer's current device, viewport and table of end-of-frame callbacks, and drives a
 * frame from scene opening to presentation. BeginFrame opens the device scene, EndFrame runs the
 * callbacks and closes it, and PresentFrame shows the picture and runs the per-frame tick.
 * PushViewport and PopViewport nest a smaller view inside a frame, changing the device, the
 * remembered viewport and the camera together. Without a device the device calls are skipped, but
 * the bookkeeping, callbacks and tick still run.
 */
#include "engine/render/frame_bracket.h"

#include <time.h>

#include "engine/foundation/clock.h"
#include "engine/foundation/raw_file_cache.h"
#include "engine/render/device.h"
#include "engine/render/material.h"
#include "engine/render/object_services.h"
#include "engine/render/shell_services.h"
#include "engine/render/texture_cache.h"
#include "engine/render/water.h"

namespace RZ {
namespace {

IDirect3DDevice9* g_Device = nullptr;
FrameLayer g_Layers[kFrameLayerCount];
bool g_InScene = false;
ClockHands g_Hands;
bool (*g_LocalTime)(std::tm*) = nullptr;
D3DVIEWPORT9 g_Viewport{0, 0, 800, 600, 0.0f, 1.0f};

bool SystemLocalTime(std::tm* out) {
  const time_t now = time(nullptr);
  return localtime_r(&now, out) != nullptr;
}

// Numbers the slots before any callback is set. It works on g_Layers because objects in one source
// file are initialised in the order they are defined.
struct LayerTableInit {
  LayerTableInit() {
    for (int i = 0; i < kFrameLayerCount; ++i) g_Layers[i].slot = static_cast<uint32_t>(i);
  }
};
const LayerTableInit g_LayerTableInit;

}  // namespace

IDirect3DDevice9* DrawDevice() { return g_Device; }
// Stores the bare pointer without AddRef, so it does not keep the device alive; whoever releases
// the device must also set null here.
void SetDrawDevice(IDirect3DDevice9* device) { g_Device = device; }

void SetFrameLayer(int slot, FrameLayerCallback callback, uint32_t argument, uint32_t flags) {
  if (slot < 0 || slot >= kFrameLayerCount) return;
  g_Layers[slot] = {callback, static_cast<uint32_t>(slot), argument, flags};
}

// An out-of-range slot yields slot 0 instead of failing, while SetFrameLayer ignores such a slot.
const FrameLayer& GetFrameLayer(int slot) {
  if (slot < 0 || slot >= kFrameLayerCount) slot = 0;
  return g_Layers[slot];
}

void ClearFrameLayers() {
  for (int i = 0; i < kFrameLayerCount; ++i) g_Layers[i] = {nullptr, static_cast<uint32_t>(i), 0, 0};
}

// Callbacks stay registered after they run, so a second call in the same frame runs them again on
// whatever has been queued since.
void RunFrameLayers() {
  for (const FrameLayer& layer : g_Layers) {
    if (layer.callback != nullptr) layer.callback(layer.argument);
  }
}

ClockHands ClockHandsOf(const std::tm& local) {
  constexpr float kFourPi = 12.566371f;
  ClockHands h;
  const float hour = static_cast<float>(local.tm_hour);
  const float minute = static_cast<float>(local.tm_min);
  const float second = static_cast<float>(local.tm_sec);
  // The hour hand turns twice a day, hence 4 pi over 24 hours, and the angle is not wrapped: 15:00
  // gives 15 / 24 * 12.566 = 7.854, a full turn plus a quarter.
  h.hour = (hour + minute / 60.0f) / 24.0f * kFourPi;
  h.minute = minute / 60.0f * 6.2831855f;
  h.second = second / 60.0f * 6.2831855f;
  return h;
}

const ClockHands& GetClockHands() { return g_Hands; }
void SetLocalTimeSource(bool (*source)(std::tm* out)) { g_LocalTime = source; }

void BeginDeviceScene() {
  g_InScene = true;
  std::tm local{};
  // When the time source fails, the hands keep their last angles.
  if ((g_LocalTime != nullptr ? g_LocalTime : SystemLocalTime)(&local)) g_Hands = ClockHandsOf(local);
  if (g_Device != nullptr) g_Device->BeginScene();
}

void EndDeviceScene() {
  g_InScene = false;
  if (g_Device != nullptr) g_Device->EndScene();
}

bool IsInDeviceScene() { return g_InScene; }

bool BeginFrame() {
  BeginDeviceScene();
  return true;
}

bool EndFrame() {
  // The callbacks draw, so they must run before the scene is closed.
  RunFrameLayers();
  EndDeviceScene();
  return true;
}

bool PresentFrame() {
  ShellServices().BeforePresent();
  if (g_Device != nullptr) {
    const HRESULT hr = g_Device->Present(nullptr, nullptr, nullptr, nullptr);
    if (hr == D3DERR_DEVICELOST) HandleDeviceLost();
  }
  FrameTick();
  return true;
}

bool ClearTarget(D3DCOLOR argb, bool withDepth) {
  if (g_Device != nullptr) {
    const DWORD flags = D3DCLEAR_TARGET | (withDepth ? D3DCLEAR_ZBUFFER : 0u);
    g_Device->Clear(0, nullptr, flags, argb, 1.0f, 0);
  }
  return true;
}

bool ClearDepth(float z) {
  if (g_Device != nullptr) g_Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, z, 0);
  return true;
}

// Saves the device viewport, and the camera parameters unless keepCamera is set, before changing
// either. Each push needs its own CSavedViewport, handed back to PopViewport in reverse order.
void PushViewport(CSavedViewport& saved, int32_t width, int32_t height, int32_t x, int32_t y, bool keepCamera) {
  saved.width = width;
  saved.height = height;
  saved.x = x;
  saved.y = y;
  saved.previous = D3DVIEWPORT9{};
  if (g_Device != nullptr) g_Device->GetViewport(&saved.previous);
  saved.camera.reset();
  if (!keepCamera) {
    saved.camera = std::make_unique<CCameraParams>();
    GetCamera().SaveParams(*saved.camera);
  }
  // The device takes no negative origin; the camera puts both coordinates at 0 then, and so
  // does the device viewport, so the two agree.
  const bool negative = x < 0 || y < 0;
  // One negative coordinate zeroes both: x = -10, y = 20 gives origin 0, 0, with width and height
  // not reduced. The depth range carries over from the previous viewport.
  D3DVIEWPORT9 vp{negative ? 0u : static_cast<DWORD>(x),
                  negative ? 0u : static_cast<DWORD>(y),
                  width > 0 ? static_cast<DWORD>(width) : 0u,
                  height > 0 ? static_cast<DWORD>(height) : 0u,
                  saved.previous.MinZ,
                  saved.previous.MaxZ};
  if (g_Device != nullptr) g_Device->SetViewport(&vp);
  g_Viewport = vp;
  GetCamera().SetViewport(width, height, x, y, false);
}

void PopViewport(CSavedViewport& saved) {
  const D3DVIEWPORT9& p = saved.previous;
  if (g_Device != nullptr) g_Device->SetViewport(&p);
  g_Viewport = p;
  GetCamera().SetViewport(static_cast<int32_t>(p.Width), static_cast<int32_t>(p.Height), static_cast<int32_t>(p.X),
                          static_cast<int32_t>(p.Y), false);
  if (saved.camera != nullptr) {
    // Comes after SetViewport, so the saved parameters have the last word over anything that call
    // changed in the camera.
    GetCamera().RestoreParams(*saved.camera);
    saved.camera.reset();
  }
}

const D3DVIEWPORT9& CurrentViewport() { return g_Viewport; }
void SetCurrentViewport(const D3DVIEWPORT9& viewport) {
  g_Viewport = viewport;
  if (g_Device != nullptr) g_Device->SetViewport(&viewport);
}

void RestoreViewAfterReset() {
  ApplyCameraTransforms();
  if (g_Device != nullptr) g_Device->SetViewport(&g_Viewport);
  ForgetWorldTransform();
  SetWorldTransform(GetCamera().m_World);
}

void FrameTick() {
  IObjectServices& objects = ObjectServices();
  // These use the dt of the frame before.
  objects.ResetDynamicShadows();
  AnimateMaterials();
  objects.UpdateAnimatedObjects();
  AnimateWater();

  // The clock moves only after the animation steps above, and before the caches are swept, so the
  // sweeps see the new frame.
  AdvanceFrameClock();

  TrimRawFileCache();
  objects.PurgeUnusedMeshes();
  SweepTextures();
}

}  // namespace RZ
