// What the layer offers beyond Direct3D 9's own interfaces: the recording backend, its log of
// calls, fault injection for device loss, the window-to-back-buffer mapping of the mouse, and a
// few counters. Every function accepts any device made by this layer and answers a neutral value
// for a null device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace qim::d3d9 {

// The recording backend: the full state block, CPU textures and buffers, a log of the calls
// that change something, no drawing. Its "adapter" has a 1024x768 X8R8G8B8 desktop.
IDirect3D9* CreateRecordingDirect3D9();
// The OpenGL backend (what Direct3DCreate9 gives unless QIM_D3D9_BACKEND=recording).
IDirect3D9* CreateGLDirect3D9();

// A recording device with a width x height X8R8G8B8 back buffer and a 16-bit depth buffer, for
// code that needs a device but no window (fuzz targets, benchmarks). `logCalls` starts the call
// log. The device holds its Direct3D object; releasing the device frees both. Null on failure.
IDirect3DDevice9* CreateRecordingDevice(UINT width, UINT height, bool logCalls);

enum class CallKind : uint8_t {
  kSetRenderState,        // a = state, b = value
  kSetTextureStageState,  // a = stage, b = type, c = value
  kSetSamplerState,       // a = sampler, b = type, c = value
  kSetTexture,            // a = stage, object = texture
  kSetTransform,          // a = transform state
  kSetViewport,           // a = X, b = Y, c = Width, d = Height
  kSetMaterial,
  kSetLight,              // a = index
  kLightEnable,           // a = index, b = enable
  kSetFVF,                // a = fvf
  kSetStreamSource,       // a = stream, b = offset, c = stride, object = buffer
  kSetIndices,            // object = buffer
  kDrawPrimitive,         // a = type, b = start vertex, c = primitive count
  kDrawIndexedPrimitive,  // a = type, b = base vertex, c = min index, d = vertex count, e = start index, f = count
  kClear,                 // a = flags, b = colour, c = z as float bits
  kBeginScene,
  kEndScene,
  kPresent,
  kReset,
  kCreateTexture,       // a = width, b = height, c = levels, d = usage, e = format, f = pool, object = texture
  kCreateVertexBuffer,  // a = length, b = usage, c = fvf, d = pool, object = buffer
  kCreateIndexBuffer,   // a = length, b = usage, c = format, d = pool, object = buffer
  kLockRect,            // a = level, b = flags, object = texture
  kUnlockRect,          // a = level, object = texture
  kLockBuffer,          // a = offset, b = size, c = flags, object = buffer
  kUnlockBuffer,        // object = buffer
};

struct RecordedCall {
  CallKind kind;
  uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  const void* object = nullptr;
};

// Text of a call, for test messages ("SetRenderState(137, 0)").
std::string Describe(const RecordedCall& call);

// Logging: on by default on the recording backend, off on the GL one.
void SetRecording(IDirect3DDevice9* device, bool on);
std::vector<RecordedCall> RecordedCalls(IDirect3DDevice9* device);
void ClearRecordedCalls(IDirect3DDevice9* device);
// Number of logged calls of one kind.
size_t CountCalls(IDirect3DDevice9* device, CallKind kind);

// Device loss: from now on Present answers D3DERR_DEVICELOST, and TestCooperativeLevel answers
// the given sequence, one value per call (D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3D_OK, or any
// other error), then D3DERR_DEVICENOTRESET until Reset. Reset succeeds only once the device has
// reported D3DERR_DEVICENOTRESET (or D3D_OK), and only with no default-pool resource left alive.
void InjectDeviceLoss(IDirect3DDevice9* device, const std::vector<HRESULT>& cooperativeAnswers);

// Maps a point in window pixels to back-buffer pixels through the letterbox of Present; false
// when the point lies in the bars (the result is then clamped to the back buffer).
bool WindowToBackBuffer(IDirect3DDevice9* device, int windowX, int windowY, int* backX, int* backY);

struct DeviceStats {
  uint64_t glStateCalls = 0;  // GL state calls sent by the draw-time translation
  uint64_t draws = 0;
  uint64_t textureUploads = 0;
  uint64_t bufferUploads = 0;
  uint64_t presents = 0;
};
DeviceStats GetDeviceStats(IDirect3DDevice9* device);
void ResetDeviceStats(IDirect3DDevice9* device);

// The recording backend's back buffer: Clear fills it (limited to the viewport) and tests may
// paint into it; the back-buffer surface reads it. A8R8G8B8, top row first. Null on GL devices.
uint32_t* RecordingBackBuffer(IDirect3DDevice9* device, UINT* width, UINT* height);

// GL backend: upload discarded and not-overwriting buffer locks through an unsynchronised mapping
// (the default) or through glBufferSubData. For measurements; both give the same pictures.
void SetMappedBufferUploads(IDirect3DDevice9* device, bool on);

// Present's frame pacing (GL backend): at most 60 pictures a second. The clock and the sleep can
// be replaced (microseconds on a monotonic scale; null restores the real ones), and pacing turned
// off (as QIM_NO_FRAME_PACING=1 does at device creation).
using PresentClock = int64_t (*)(void* user);
using PresentSleep = void (*)(void* user, int64_t untilMicros);
void SetPresentClock(IDirect3DDevice9* device, PresentClock clock, PresentSleep sleep, void* user);
void SetFramePacing(IDirect3DDevice9* device, bool on);

// Live resource counts (textures, vertex and index buffers, surfaces), for leak checks in tests.
int LiveResourceCount(IDirect3DDevice9* device);

}  // namespace qim::d3d9
