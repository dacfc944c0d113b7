// Device layer benchmarks. GL ones run on llvmpipe under Xvfb (xvfb-run -a -s "-screen 0 1024x768x24").
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/window/window.h"

#include <SDL_opengl.h>

namespace {

// The field order must match kScreenFVF: position with rhw (16 bytes), colour (4), one texture
// coordinate pair (8), 28 bytes in all. Positions with rhw are already in screen pixels, so no
// transform applies.
struct ScreenVertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};
constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// One window and GL device for the whole run.
struct GLRig {
  qim::Window* window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  IDirect3DTexture9* textures[4] = {};

  // Returns false when the window, the interface or the device can't be made; the benchmarks then
  // skip with "no display". On success the vertex format, both buffers and the blend states stay
  // bound, and the benchmarks count on that.
  bool Make(UINT w, UINT h) {
    // The final 0 lets a video driver already chosen in the environment stand, while the 1 on the
    // next line forces frame pacing off.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    setenv("QIM_NO_FRAME_PACING", "1", 1);
    qim::WindowOptions o;
    o.width = static_cast<int>(w);
    o.height = static_cast<int>(h);
    o.hidden = true;
    window = qim::Window::Create(o);
    if (window == nullptr) return false;
    d3d = qim::d3d9::CreateGLDirect3D9();
    if (d3d == nullptr) return false;
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    // With pacing off as well, Present does not wait for the display's refresh, which would
    // otherwise set the frame time.
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK)
      return false;
    // Room for 1000 quads, 112,000 bytes. This is the limit for FillQuads and exactly what the
    // ring benchmark fills. The dynamic usage is what permits the discard and no-overwrite locks.
    dev->CreateVertexBuffer(4 * 1000 * sizeof(ScreenVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                            &vb, nullptr);
    dev->CreateIndexBuffer(6 * 1000 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr);
    void* p = nullptr;
    ib->Lock(0, 0, &p, 0);
    WORD* idx = static_cast<WORD*>(p);
    for (int q = 0; q < 1000; ++q) {
      // The largest base is 999 * 4 = 3996, well within 16 bits. Quad 2 gets 8, 9, 10 and 10, 9,
      // 11: corners run top left, top right, bottom left, bottom right, and the two triangles
      // share the diagonal.
      const WORD b = static_cast<WORD>(q * 4);
      const WORD quad[6] = {b,
                            static_cast<WORD>(b + 1),
                            static_cast<WORD>(b + 2),
                            static_cast<WORD>(b + 2),
                            static_cast<WORD>(b + 1),
                            static_cast<WORD>(b + 3)};
      std::memcpy(idx + q * 6, quad, sizeof(quad));
    }
    ib->Unlock();
    for (int t = 0; t < 4; ++t) {
      dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t], nullptr);
      D3DLOCKED_RECT lr{};
      textures[t]->LockRect(0, &lr, nullptr, 0);
      // Rows are reached through Pitch, which may be larger than 256 * 4 bytes. The xor pattern is
      // scaled by t + 1 so the textures differ: x = 3, y = 1 in texture 1 gives 2 * 2 * 0x010203,
      // stored as 0x8004080C. Alpha is at least 0x80, so blending has real work to do.
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
              0x80000000u | static_cast<uint32_t>((x ^ y) * (t + 1)) * 0x010203u;
      textures[t]->UnlockRect(0);
    }
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetFVF(kScreenFVF);
    dev->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    dev->SetIndices(ib);
    return true;
  }
};

// The initialiser runs once, on the first call. A failure is remembered as null, so later
// benchmarks skip without trying again. The rig is never freed, and because it is shared, device
// state set by one benchmark carries over into the next.
GLRig* Rig() {
  static GLRig* rig = [] {
    GLRig* r = new GLRig();
    if (!r->Make(1024, 768)) {
      delete r;
      return static_cast<GLRig*>(nullptr);
    }
    return r;
  }();
  return rig;
}

// Writes count quads from the start of the buffer; count must not exceed 1000. The discard lock
// gives fresh storage, so there is no wait for draws still using the old contents.
void FillQuads(IDirect3DVertexBuffer9* vb, int count, int frame) {
  void* p = nullptr;
  vb->Lock(0, static_cast<UINT>(count * 4 * sizeof(ScreenVertex)), &p, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
  ScreenVertex* v = static_cast<ScreenVertex*>(p);
  for (int q = 0; q < count; ++q) {
    // Scatters the quads and shifts them one pixel per frame, always inside 1024 x 768: the right
    // edge is at most 899 + 120 and the bottom 649 + 110. Quad 30 in frame 5 starts at x = 1115 %
    // 900 = 215, y = 1590 % 650 = 290.
    float x = static_cast<float>((q * 37 + frame) % 900), y = static_cast<float>((q * 53) % 650);
    const float w = 120, h = 110;
    // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift lines texels up
    // with pixels.
    v[q * 4 + 0] = {x - 0.5f, y - 0.5f, 0, 1, 0xC0FFFFFFu, 0, 0};
    v[q * 4 + 1] = {x + w - 0.5f, y - 0.5f, 0, 1, 0xC0FFFFFFu, 1, 0};
    v[q * 4 + 2] = {x - 0.5f, y + h - 0.5f, 0, 1, 0xC0FFFFFFu, 0, 1};
    v[q * 4 + 3] = {x + w - 0.5f, y + h - 0.5f, 0, 1, 0xC0FFFFFFu, 1, 1};
  }
  vb->Unlock();
}

// 200 blended textured quads at 1024x768, one draw per quad, four textures in turn, presented.
void BM_GL_Frame200BlendedQuads(benchmark::State& state) {
  GLRig* r = Rig();
  if (r == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  int frame = 0;
  // Reset after the rig is built, so its set-up calls stay out of the per-frame figure.
  qim::d3d9::ResetDeviceStats(r->dev);
  for (auto _ : state) {
    FillQuads(r->vb, 200, frame++);
    r->dev->BeginScene();
    r->dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020u, 1.0f, 0);
    for (int q = 0; q < 200; ++q) {
      // Neighbouring draws never share a texture, and the last quad uses texture 3 while the next
      // frame begins with 0, so every draw needs a new binding.
      r->dev->SetTexture(0, r->textures[q % 4]);
      // The base vertex selects the quad and the start index stays 0, so only the first six
      // indices are read: quad 5 adds 20 to 0, 1, 2, 2, 1, 3.
      r->dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, q * 4, 0, 4, 0, 2);
    }
    r->dev->EndScene();
    r->dev->Present(nullptr, nullptr, nullptr, nullptr);
  }
  qim::d3d9::DeviceStats s = qim::d3d9::GetDeviceStats(r->dev);
  state.counters["gl_state_calls_per_frame"] =
      benchmark::Counter(static_cast<double>(s.glStateCalls) / static_cast<double>(state.iterations()));
}
// Wall time is used because the software renderer works on its own threads, which this thread's
// CPU time would miss.
BENCHMARK(BM_GL_Frame200BlendedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same draw state sent again before every draw (as a renderer without caches would): the
// layer must turn it into no GL call at all. Arg 1: two materials alternating.
void BM_GL_StateCallsPerDraw(benchmark::State& state) {
  GLRig* r = Rig();
  if (r == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  const bool alternate = state.range(0) == 1;
  FillQuads(r->vb, 4, 0);
  // One scene spans the whole run and nothing is presented, leaving only state calls and draws in
  // the loop.
  r->dev->BeginScene();
  int i = 0;
  qim::d3d9::ResetDeviceStats(r->dev);
  for (auto _ : state) {
    // The counter moves only when alternating, so arg 0 repeats the first material. With arg 1 the
    // texture, the destination blend and the colour operation change on every draw, while the
    // other states stay the same.
    const bool second = alternate && (i++ & 1);
    r->dev->SetTexture(0, r->textures[second ? 1 : 0]);
    r->dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    r->dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    r->dev->SetRenderState(D3DRS_DESTBLEND, second ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    r->dev->SetTextureStageState(0, D3DTSS_COLOROP, second ? D3DTOP_MODULATE2X : D3DTOP_MODULATE);
    r->dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    r->dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    r->dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
  }
  r->dev->EndScene();
  qim::d3d9::DeviceStats s = qim::d3d9::GetDeviceStats(r->dev);
  state.counters["gl_state_calls_per_draw"] =
      benchmark::Counter(static_cast<double>(s.glStateCalls) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GL_StateCallsPerDraw)->Arg(0)->Arg(1);

// A 640x480 camera picture written through LockRect and uploaded when next drawn.
void BM_GL_CameraTextureUpload(benchmark::State& state) {
  GLRig* r = Rig();
  if (r == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  IDirect3DTexture9* cam = nullptr;
  r->dev->CreateTexture(640, 480, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cam, nullptr);
  FillQuads(r->vb, 1, 0);
  uint8_t shade = 0;
  for (auto _ : state) {
    D3DLOCKED_RECT lr{};
    cam->LockRect(0, &lr, nullptr, D3DLOCK_NOSYSLOCK);
    // Filled row by row because Pitch may exceed the 2560 bytes of a row. The shade changes each
    // time, wrapping from 255 to 0, so each upload carries new content.
    for (int y = 0; y < 480; ++y) std::memset(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, shade, 640 * 4);
    cam->UnlockRect(0);
    ++shade;
    r->dev->BeginScene();
    r->dev->SetTexture(0, cam);
    r->dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    r->dev->EndScene();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 480 * 4);
  // The device holds a reference to a bound texture, so it is unbound before the release to let it
  // go.
  r->dev->SetTexture(0, nullptr);
  cam->Release();
}
BENCHMARK(BM_GL_CameraTextureUpload)->Unit(benchmark::kMicrosecond);

// The dynamic ring: 1000 quads per frame written a quad at a time (discard at the start, then
// no-overwrite), each drawn at once. Arg 0: glBufferSubData; arg 1: unsynchronised mapping.
void BM_GL_DynamicRing1000Quads(benchmark::State& state) {
  GLRig* r = Rig();
  if (r == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  // Changes a setting of the shared device, so it is put back to mapped uploads after the loop for
  // the benchmarks that follow.
  qim::d3d9::SetMappedBufferUploads(r->dev, state.range(0) == 1);
  r->dev->SetTexture(0, r->textures[0]);
  for (auto _ : state) {
    r->dev->BeginScene();
    for (int q = 0; q < 1000; ++q) {
      void* p = nullptr;
      // Each quad has its own 112 bytes: quad 3 starts at byte 336. No-overwrite promises that
      // vertices of earlier draws are left alone, which holds because the offsets only grow until
      // the next frame's discard.
      r->vb->Lock(static_cast<UINT>(q * 4 * sizeof(ScreenVertex)), 4 * sizeof(ScreenVertex), &p,
                  (q == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE) | D3DLOCK_NOSYSLOCK);
      ScreenVertex* v = static_cast<ScreenVertex*>(p);
      // Keeps the 8-pixel quads on the screen: the bottom edge is at most 759 + 8 = 767, and quad
      // 200 has y = 1400 % 760 = 640.
      const float x = static_cast<float>(q % 1000), y = static_cast<float>((q * 7) % 760);
      v[0] = {x, y, 0, 1, 0x80FFFFFFu, 0, 0};
      v[1] = {x + 8, y, 0, 1, 0x80FFFFFFu, 1, 0};
      v[2] = {x, y + 8, 0, 1, 0x80FFFFFFu, 0, 1};
      v[3] = {x + 8, y + 8, 0, 1, 0x80FFFFFFu, 1, 1};
      r->vb->Unlock();
      r->dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, q * 4, 0, 4, 0, 2);
    }
    r->dev->EndScene();
    // Waits for the queued uploads and draws to finish, so that their cost falls inside the
    // measured frame.
    glFinish();
  }
  qim::d3d9::SetMappedBufferUploads(r->dev, true);
}
BENCHMARK(BM_GL_DynamicRing1000Quads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Forty 64x64 L8 shadow slots written and drawn per frame.
void BM_GL_ShadowSlotUploads40(benchmark::State& state) {
  GLRig* r = Rig();
  if (r == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  IDirect3DTexture9* slots[40] = {};
  for (IDirect3DTexture9*& t : slots) r->dev->CreateTexture(64, 64, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &t, nullptr);
  FillQuads(r->vb, 1, 0);
  uint8_t shade = 0;
  for (auto _ : state) {
    r->dev->BeginScene();
    // Each slot is drawn straight after it is written, so its upload cannot be put off or merged
    // with the others. L8 takes one byte per texel, hence 64 bytes per row.
    for (IDirect3DTexture9* t : slots) {
      D3DLOCKED_RECT lr{};
      t->LockRect(0, &lr, nullptr, D3DLOCK_NOSYSLOCK);
      for (int y = 0; y < 64; ++y) std::memset(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, shade, 64);
      t->UnlockRect(0);
      r->dev->SetTexture(0, t);
      r->dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }
    r->dev->EndScene();
    glFinish();
    ++shade;
  }
  // Frees the device's hold on the last slot drawn before the slots are released.
  r->dev->SetTexture(0, nullptr);
  for (IDirect3DTexture9* t : slots) t->Release();
}
BENCHMARK(BM_GL_ShadowSlotUploads40)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer of the camera upload: the same 640x480 picture sent as RGBA bytes, which makes the
// driver swizzle (what a layer would pay without BGRA uploads).
void BM_GL_CameraUploadAsRGBA(benchmark::State& state) {
  GLRig* r = Rig();
  if (r == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  std::vector<uint8_t> picture(640 * 480 * 4, 0x40);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // Storage is allocated once here, so the loop times only the transfer into an existing texture.
  // These are plain GL calls on the context the rig created.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 640, 480, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
  for (auto _ : state) {
    // Alters a byte so that no two successive uploads carry identical data.
    picture[0]++;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    glFinish();
  }
  glDeleteTextures(1, &tex);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 480 * 4);
  // The layer caches the texture bound on each unit; tell it nothing of this by resetting.
  r->dev->SetTexture(0, nullptr);
}
BENCHMARK(BM_GL_CameraUploadAsRGBA)->Unit(benchmark::kMicrosecond);

// BGRA uploads: arg 0 the layer's (GL_UNSIGNED_INT_8_8_8_8_REV into RGB8), arg 1 the same bytes
// as GL_UNSIGNED_BYTE into RGB8, arg 2 GL_UNSIGNED_BYTE into RGBA8.
void BM_GL_CameraUploadAsBGRA(benchmark::State& state) {
  GLRig* r = Rig();
  if (r == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  // On a little-endian machine both types describe the same bytes for GL_BGRA, so args 0 and 1
  // send the same picture and differ only in the path the driver takes.
  const GLenum type = state.range(0) == 0 ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_BYTE;
  const GLint internal = state.range(0) == 2 ? GL_RGBA8 : GL_RGB8;
  std::vector<uint8_t> picture(640 * 480 * 4, 0x40);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, 640, 480, 0, GL_BGRA, type, picture.data());
  for (auto _ : state) {
    picture[0]++;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 640, 480, GL_BGRA, type, picture.data());
    glFinish();
  }
  glDeleteTextures(1, &tex);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 480 * 4);
}
BENCHMARK(BM_GL_CameraUploadAsBGRA)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The recording backend: one material's worth of state calls, no display needed.
void BM_Recording_MaterialStateCalls(benchmark::State& state) {
  // Uses its own interface and device instead of the rig, so it runs even where the GL benchmarks
  // skip; the window passed to CreateDevice is null.
  IDirect3D9* d3d = qim::d3d9::CreateRecordingDirect3D9();
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 1024;
  pp.BackBufferHeight = 768;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  IDirect3DDevice9* dev = nullptr;
  d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
  // Logging is switched off so that the figure is the cost of the calls, not of a growing record.
  qim::d3d9::SetRecording(dev, false);
  int i = 0;
  for (auto _ : state) {
    // Flips between 0 and 1, so three of the six calls bring a new value each time and three
    // repeat the old one. Adding 1 turns D3DTOP_MODULATE into MODULATE2X and the clamp address
    // mode into border.
    const DWORD v = static_cast<DWORD>(i++ & 1);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, v);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE + v);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP + v);
  }
  dev->Release();
  d3d->Release();
}
BENCHMARK(BM_Recording_MaterialStateCalls);

}  // namespace
