// The frame bracket: every picture is drawn between BeginFrame and EndFrame; closing the frame
// runs the 21 end-of-frame slots in slot order (1 draw lists, 6 queued quads, 13 queued text);
// PresentFrame calls the shell's BeforePresent (IShellServices), presents, recovers a lost device
// and ends with the frame tick, which runs the per-frame work of the object floor
// (IObjectServices) and of the renderer, moves the frame clock on and sweeps the caches.
//
// A frame as screens draw it: ClearTarget, BeginFrame, 2-D drawing and draw-list submissions,
// optionally PushViewport / camera / RunFrameLayers / PopViewport, more 2-D, EndFrame, PresentFrame.
// Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

#include "engine/foundation/frame_clock.h"
#include "engine/render/camera.h"
#include "platform/d3d9/d3d9.h"

namespace RZ {

// The device the renderer draws with (null when there is none). Set by engine start once the
// device exists, cleared at device release; tests set a recording device directly.
IDirect3DDevice9* DrawDevice();
void SetDrawDevice(IDirect3DDevice9* device);

// One end-of-frame slot.
using FrameLayerCallback = void (*)(uint32_t argument);
struct FrameLayer {
  FrameLayerCallback callback = nullptr;  // null: empty slot
  uint32_t slot = 0;
  uint32_t argument = 0;
  uint32_t flags = 0;
};
constexpr int kFrameLayerCount = 21;
constexpr int kSlotDrawLists = 1;
constexpr int kSlotQuads = 6;
constexpr int kSlotText = 13;
void SetFrameLayer(int slot, FrameLayerCallback callback, uint32_t argument, uint32_t flags);
const FrameLayer& GetFrameLayer(int slot);
void ClearFrameLayers();

bool BeginFrame();
bool EndFrame();
// Slots 0..20 in order; also called in the middle of a frame for a scene in a pushed viewport.
void RunFrameLayers();
void BeginDeviceScene();
void EndDeviceScene();
bool IsInDeviceScene();
bool PresentFrame();
// The whole render target (and the depth buffer to 1.0 with withDepth).
bool ClearTarget(D3DCOLOR argb, bool withDepth);
bool ClearDepth(float z);

struct CSavedViewport {
  int32_t width = 0, height = 0, x = 0, y = 0;
  D3DVIEWPORT9 previous{};
  std::unique_ptr<CCameraParams> camera;  // absent when the camera was kept
};
void PushViewport(CSavedViewport& saved, int32_t width, int32_t height, int32_t x, int32_t y, bool keepCamera);
void PopViewport(CSavedViewport& saved);
// The viewport last set through the frame bracket (the whole screen after engine start).
const D3DVIEWPORT9& CurrentViewport();
void SetCurrentViewport(const D3DVIEWPORT9& viewport);
// After a device reset: the camera's view and projection, the current viewport and the world
// matrix go to the device again, since a reset loses them.
void RestoreViewAfterReset();

// The per-frame step, run by PresentFrame: the object floor's and the renderer's per-frame work,
// the frame clock (engine/foundation/frame_clock.h) moved on, then the caches swept.
void FrameTick();

// Clock hands of the local time, radians: the hour hand turns once in 12 hours, the minute hand
// moves at whole minutes. Recomputed at every scene opening.
struct ClockHands {
  float hour = 0.0f;
  float minute = 0.0f;
  float second = 0.0f;
};
const ClockHands& GetClockHands();
ClockHands ClockHandsOf(const std::tm& local);
// Replaces the local-time source (tests); null restores time and localtime_r.
void SetLocalTimeSource(bool (*source)(std::tm* out));

}  // namespace RZ
