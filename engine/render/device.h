// The one Direct3D 9 device of the program: creation for the game window, the texture-format
// support bits, recovery after the device was lost, and release. Main thread only.
#pragma once

#include <cstdint>

#include "engine/foundation/name_index.h"
#include "platform/d3d9/d3d9.h"

namespace RZ {

// Texture-format bits (CheckDeviceFormat against the desktop format).
enum TextureFormatBit : uint32_t {
  kTextureFormatL8 = 0x01,
  kTextureFormatX1R5G5B5 = 0x02,
  kTextureFormatV8U8 = 0x10,
};

// Creates Direct3D and the device for the window (the size and the fullscreen flag are engine
// start's), then the geometry pools. False when Direct3D, the desktop mode or a device in either
// vertex-processing mode cannot be had; the caller then releases what was made.
bool CreateRenderDevice(HWND window, bool want32);
// The same with the size and fullscreen flag given (tests, tools).
bool CreateRenderDeviceFor(HWND window, bool want32, int32_t width, int32_t height, bool fullscreen);
// Takes over a device made elsewhere (pixel tests on their own window): the present parameters
// it was made with are kept for resets; then the same steps as after creation (clear, caps,
// format bits, saved surfaces, geometry pools). The references are the caller's to give: both
// are released by ReleaseDevice.
void AdoptRenderDevice(IDirect3D9* d3d, IDirect3DDevice9* device, HWND window, const D3DPRESENT_PARAMETERS& params,
                       bool fullscreen);
// Releases the auto-animated index, the geometry buffers, the saved surfaces, the device and the
// Direct3D object, in this order. Always true.
bool ReleaseDevice();

IDirect3D9* GetDirect3D();
IDirect3DDevice9* GetRenderDevice();
// The capabilities kept at creation; false (caps untouched) without them. Without kept ones the
// current draw device is asked.
bool GetRenderDeviceCaps(D3DCAPS9* caps);
const D3DPRESENT_PARAMETERS& GetPresentParameters();
const D3DDISPLAYMODE& GetDesktopMode();

// Recomputes the texture-format bits (all cleared first).
void QueryTextureFormats();
uint32_t TextureFormatBits();

// Set by the start-up before engine start; the device is then made with the multithreaded bit.
void SetRenderMultithreaded(bool on);

// The index of the auto-animated animations ("Data\Animations\AutoAnimated\", ".anm").
CNameIndex& GetAutoAnimatedIndex();

// Brings a lost device back: waits (window minimised, messages pumped, 200 ms steps, each through
// RZ::IShellServices) until the device can be reset, releases the default-pool resources, resets, and restores the
// state, the lights, the camera transforms, the viewport and the default-pool resources. Does nothing while it runs
// already, without a device or for a windowed device. A device that answers D3D_OK while waiting needs no reset; any
// answer other than lost or not-reset is fatal and asks the program to quit.
void HandleDeviceLost();
bool IsDeviceLossHandlerBusy();
// Tests: lowers the busy flag left raised by a quit during the wait.
void ClearDeviceLossBusyFlag();

}  // namespace RZ
