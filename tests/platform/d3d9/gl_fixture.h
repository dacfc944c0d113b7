// A small window with a GL device on it, for the pixel tests of the GL backend. The tests run on
// the X server of the test run (Xvfb); without a display they are skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/window/window.h"

#include <SDL.h>

namespace qimtest {

// With XYZRHW, x and y are already in pixels and skip the matrices. The order of the fields is
// fixed by the vertex format and must not change.
struct ScreenVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 (324)
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};
// The size is also the stream's stride, so padding would shift every vertex after the first: 4 * 4
// + 4 + 2 * 4 = 28.
static_assert(sizeof(ScreenVertex) == 28);

// The largest of the three vertex types; MakeGeometry sizes the vertex buffer in units of its 36
// bytes.
struct ScreenVertex2 {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2 (580)
  float x, y, z, rhw;
  DWORD color;
  float u0, v0, u1, v1;
};
static_assert(sizeof(ScreenVertex2) == 36);

// Has no rhw, so its position goes through the matrices, and its normal is there for lighting.
struct LitVertex {  // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 (274)
  float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(LitVertex) == 32);

// Gives each test its own hidden window, device, vertex buffer and index buffer. Tests draw
// through DrawQuad or ScreenQuad, or use the buffers directly, and look at the result with
// ReadBack.
class GLDeviceTest : public ::testing::Test {
 protected:
  static constexpr UINT kSize = 64;

  void SetUp() override {
    // Both variables are set before the window and the device are created, so that they apply to
    // them.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("QIM_NO_FRAME_PACING", "1", 1);
    const char* display = std::getenv("DISPLAY");
    // GoogleTest calls TearDown even after a skip or a failed assertion here, so the members must
    // stay null until they are made.
    if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
    qim::WindowOptions o;
    o.width = static_cast<int>(kSize);
    o.height = static_cast<int>(kSize);
    o.hidden = true;
    window_ = qim::Window::Create(o);
    ASSERT_NE(window_, nullptr);
    d3d_ = qim::d3d9::CreateGLDirect3D9();
    ASSERT_NE(d3d_, nullptr);
    params_ = {};
    params_.BackBufferWidth = kSize;
    params_.BackBufferHeight = kSize;
    params_.BackBufferFormat = D3DFMT_X8R8G8B8;
    params_.BackBufferCount = 1;
    params_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params_.Windowed = TRUE;
    params_.EnableAutoDepthStencil = TRUE;
    params_.AutoDepthStencilFormat = D3DFMT_D16;
    params_.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params_, &dev_),
              D3D_OK);
    MakeGeometry();
  }

  void TearDown() override {
    // The buffers go first, because the device's Release below is expected to return 0, meaning
    // that nobody holds it any more. The window goes last, as the device was created on it.
    ReleaseGeometry();
    if (dev_ != nullptr) {
      EXPECT_EQ(dev_->Release(), 0u);
    }
    if (d3d_ != nullptr) d3d_->Release();
    delete window_;
  }

  void MakeGeometry() {
    // Room for 64 of the largest vertices, 2304 bytes, or 82 of type ScreenVertex.
    ASSERT_EQ(
        dev_->CreateVertexBuffer(64 * 36, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb_, nullptr),
        D3D_OK);
    ASSERT_EQ(dev_->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib_, nullptr),
              D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(ib_->Lock(0, 0, &p, 0), D3D_OK);
    // Two triangles that share the edge from corner 1 to corner 2 and have the same winding, so
    // culling treats both alike.
    const WORD idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(p, idx, sizeof(idx));
    ib_->Unlock();
  }

  void ReleaseGeometry() {
    if (vb_) vb_->Release();
    if (ib_) ib_->Release();
    vb_ = nullptr;
    ib_ = nullptr;
  }

  // Draws a quad of pre-transformed vertices (top-left, top-right, bottom-left, bottom-right).
  template <class V>
  void DrawQuad(const V (&v)[4], DWORD fvf) {
    void* p = nullptr;
    // DISCARD lets a test draw several quads in a row without disturbing vertices that an earlier
    // draw may still need.
    ASSERT_EQ(vb_->Lock(0, sizeof(v), &p, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(p, v, sizeof(v));
    vb_->Unlock();
    dev_->SetFVF(fvf);
    dev_->SetStreamSource(0, vb_, 0, sizeof(V));
    dev_->SetIndices(ib_);
    ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  }

  // A quad over the rectangle [x0, x1) x [y0, y1) of pixels, with the -0.5 corners that align
  // texels to pixels.
  void ScreenQuad(float x0, float y0, float x1, float y1, DWORD color, float z = 0.0f) {
    const ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1, color, 0, 0},
                               {x1 - 0.5f, y0 - 0.5f, z, 1, color, 1, 0},
                               {x0 - 0.5f, y1 - 0.5f, z, 1, color, 0, 1},
                               {x1 - 0.5f, y1 - 0.5f, z, 1, color, 1, 1}};
    DrawQuad(v, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  }

  // The whole back buffer, top row first, as 0xAARRGGBB.
  std::vector<uint32_t> ReadBack() {
    std::vector<uint32_t> out;
    IDirect3DSurface9* bb = nullptr;
    EXPECT_EQ(dev_->GetRenderTarget(0, &bb), D3D_OK);
    // An empty result means there was no render target, so callers should check the size before
    // indexing.
    if (bb == nullptr) return out;
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    out.resize(kSize * kSize);
    // Copied row by row because the surface's pitch may be larger than 64 * 4 bytes.
    for (UINT y = 0; y < kSize; ++y)
      std::memcpy(&out[y * kSize], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, kSize * 4);
    bb->UnlockRect();
    // GetRenderTarget hands out a reference of its own, which has to be given back.
    bb->Release();
    return out;
  }

  // One texel, so any coordinate and filter gives the same colour. The caller must release the
  // texture, and the format must have 32-bit texels, because four bytes are copied as they are.
  IDirect3DTexture9* SolidTexture(D3DCOLOR color, D3DFORMAT format = D3DFMT_A8R8G8B8) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev_->CreateTexture(1, 1, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    std::memcpy(lr.pBits, &color, 4);
    t->UnlockRect(0);
    return t;
  }

  qim::Window* window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
  IDirect3DVertexBuffer9* vb_ = nullptr;
  IDirect3DIndexBuffer9* ib_ = nullptr;
  D3DPRESENT_PARAMETERS params_{};
};

// Returns a signed int so that the difference of two channels can go below zero. For 0x80FF8040,
// shift 16 gives 255 and shift 24 gives 128.
inline int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

}  // namespace qimtest
