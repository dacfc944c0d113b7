// The recording backend: state, CPU resources and a call log, no drawing. Clear paints a CPU
// back buffer (limited to the viewport, as on the GL backend), so read-back paths can be tested
// without a display.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/device_base.h"
#include "platform/d3d9/device_control.h"
#include "platform/window/window.h"

namespace qim::d3d9 {

namespace {

class RecordingDevice final : public DeviceBase {
 public:
  RecordingDevice(Direct3DBase* d3d, const D3DPRESENT_PARAMETERS& params, UINT w, UINT h)
      : DeviceBase(d3d, params, w, h) {
    SetRecording(true);
    pixels_.assign(static_cast<size_t>(w) * h, 0xFF000000u);
  }

  bool ReadBackBuffer(std::vector<uint8_t>& out, UINT* width, UINT* height) override {
    out.resize(pixels_.size() * 4);
    for (size_t i = 0; i < pixels_.size(); ++i) {
      uint32_t p = pixels_[i] | 0xFF000000u;
      std::memcpy(&out[i * 4], &p, 4);
    }
    *width = backWidth_;
    *height = backHeight_;
    return true;
  }

  uint32_t* CpuBackBuffer(UINT* w, UINT* h) override {
    if (w) *w = backWidth_;
    if (h) *h = backHeight_;
    return pixels_.data();
  }

 protected:
  HRESULT DoClear(DWORD flags, D3DCOLOR color, float) override {
    if ((flags & D3DCLEAR_TARGET) == 0) return D3D_OK;
    const D3DVIEWPORT9& vp = state_.viewport;
    // The viewport clamped to the back buffer, filled a row at a time (whole-program test runs
    // clear every frame, so this is the recording device's hottest path).
    const UINT x0 = std::min<UINT>(vp.X, backWidth_), x1 = std::min<UINT>(vp.X + vp.Width, backWidth_);
    const UINT y0 = std::min<UINT>(vp.Y, backHeight_), y1 = std::min<UINT>(vp.Y + vp.Height, backHeight_);
    if (x1 <= x0) return D3D_OK;
    uint32_t* const base = pixels_.data();
    for (UINT y = y0; y < y1; ++y) std::fill_n(base + static_cast<size_t>(y) * backWidth_ + x0, x1 - x0, color);
    return D3D_OK;
  }
  HRESULT DoPresent() override { return D3D_OK; }
  HRESULT DoDraw(D3DPRIMITIVETYPE, bool, INT, UINT, UINT, UINT, UINT) override { return D3D_OK; }
  void DoReset() override { pixels_.assign(static_cast<size_t>(backWidth_) * backHeight_, 0xFF000000u); }

 private:
  std::vector<uint32_t> pixels_;
};

class RecordingDirect3D final : public Direct3DBase {
 public:
  D3DDISPLAYMODE Desktop() const override { return {1024, 768, 60, D3DFMT_X8R8G8B8}; }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour, D3DPRESENT_PARAMETERS* params,
                       IDirect3DDevice9** device) override {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || type != D3DDEVTYPE_HAL || params == nullptr) return D3DERR_INVALIDCALL;
    if ((behaviour & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                      D3DCREATE_MIXED_VERTEXPROCESSING)) == 0)
      return D3DERR_INVALIDCALL;
    UINT w = params->BackBufferWidth, h = params->BackBufferHeight;
    if (w == 0 || h == 0) {
      if (!params->Windowed) return D3DERR_INVALIDCALL;
      // Windowed with no size: the window's client area, or 640x480 without a window.
      int ww = 0, wh = 0;
      if (window != nullptr) window->GetClientSize(&ww, &wh);
      w = ww > 0 ? static_cast<UINT>(ww) : 640;
      h = wh > 0 ? static_cast<UINT>(wh) : 480;
    }
    *device = new RecordingDevice(this, *params, w, h);
    return D3D_OK;
  }
};

}  // namespace

IDirect3D9* CreateRecordingDirect3D9() { return new RecordingDirect3D(); }

IDirect3DDevice9* CreateRecordingDevice(UINT width, UINT height, bool logCalls) {
  IDirect3D9* d3d = CreateRecordingDirect3D9();
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  IDirect3DDevice9* device = nullptr;
  if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) != D3D_OK)
    device = nullptr;
  d3d->Release();  // the device keeps its own reference
  if (device != nullptr) SetRecording(device, logCalls);
  return device;
}

}  // namespace qim::d3d9
