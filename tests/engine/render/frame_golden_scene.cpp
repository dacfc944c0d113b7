/*
 * Draws one fixed scene for two frames on a hidden window's GL device and hands back the pixels of
 * the second. RenderGoldenFrame brings the renderer up either through engine start or on a bare
 * device; both ways leave the device in g_Dev, so the same scene code runs on either. The checker
 * texture is made once the device exists and released before the teardown of that device.
 * BlockAverages works on the returned pixels alone and needs no device.
 */
#include "tests/engine/render/frame_golden_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/foundation/clock.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/quad.h"
#include "engine/render/device.h"
#include "engine/render/object_services.h"
#include "engine/render/shell_services.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/window/window.h"
#include "tests/support/present_parameters.h"

namespace qimtest {
namespace {

// Set only on the bare path. With engine services it stays null and g_Dev merely borrows the
// engine's device, so ReleaseGoldenDevice belongs to the bare path alone.
IDirect3D9* g_D3D = nullptr;
IDirect3DDevice9* g_Dev = nullptr;

// The device the engine start makes: the GL backend on the given window, 800 x 600 windowed.
bool CreateGoldenDevice(HWND window, bool) {
  g_D3D = qim::d3d9::CreateGLDirect3D9();
  if (g_D3D == nullptr) return false;
  D3DPRESENT_PARAMETERS pp = qimtest::PresentParameters(kGoldenWidth, kGoldenHeight, true);
  // A failure here leaves g_D3D set; the caller cleans up through ReleaseGoldenDevice.
  if (FAILED(g_D3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &g_Dev))) {
    return false;
  }
  // The renderer must hold the device before CreateGeomBuffers, which takes no device argument.
  RZ::SetDrawDevice(g_Dev);
  g_Dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  RZ::CreateGeomBuffers();
  return true;
}

// Also runs after a half-finished creation, hence the null checks. The geometry buffers go first
// because they live on the device, and the pointers are nulled so that a second golden frame in
// the same process starts clean.
bool ReleaseGoldenDevice() {
  RZ::FreeGeomBuffers();
  if (g_Dev != nullptr) g_Dev->Release();
  if (g_D3D != nullptr) g_D3D->Release();
  g_Dev = nullptr;
  g_D3D = nullptr;
  return true;
}

// A 4 x 4 texture with a single level, light where x + y is even and dark where it is odd: texel
// (0, 0) is 0xFFF0E0C0 and (1, 0) is 0xFF202020. The hard edges make linear and point filtering
// look different. Returns null when the texture cannot be created; otherwise the caller owns the
// one reference.
IDirect3DTexture9* Checker(IDirect3DDevice9* dev) {
  IDirect3DTexture9* tex = nullptr;
  if (FAILED(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr))) return nullptr;
  D3DLOCKED_RECT lr{};
  if (SUCCEEDED(tex->LockRect(0, &lr, nullptr, 0))) {
    for (int y = 0; y < 4; ++y) {
      // Rows are stepped by the pitch in bytes, since the device may pad a row beyond its 16 bytes
      // of texels.
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
      for (int x = 0; x < 4; ++x) row[x] = (x + y) % 2 ? 0xFF202020u : 0xFFF0E0C0u;
    }
    tex->UnlockRect(0);
  }
  return tex;
}

// The states the frame relies on, set outright (the quads carry no material).
void PlainStates(IDirect3DDevice9* dev, IDirect3DTexture9* tex) {
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_ZENABLE, TRUE);
  dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  dev->SetTexture(0, tex);
  // Colour is texture times vertex colour, so a white quad shows the checker as it is and a green
  // one tints it. Alpha comes from the vertex colour alone.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  // Ends the stage chain, so that the result of stage 0 is what reaches the target.
  dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// Direct3D 9 puts pixel centres on whole coordinates, so both corners move back by half a pixel:
// 40 to 240 becomes 39.5 to 239.5 and covers exactly the pixels 40 to 239. The depth travels in
// the first corner only; the scene passes 0 for the screen quads and 6 for the projected one.
void Quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR color, float rotation, uint8_t flags) {
  RZ::CQuad q;
  q.m_Corner0 = CVector3(x0 - 0.5f, y0 - 0.5f, z);
  q.m_Corner1 = CVector3(x1 - 0.5f, y1 - 0.5f, 0.0f);
  q.m_Color = color;
  q.m_Rotation = rotation;
  q.m_Flags = flags;
  q.Draw();
}

void DrawScene(IDirect3DDevice9* dev, IDirect3DTexture9* tex) {
  RZ::ClearTarget(0xFF203040u, true);
  RZ::BeginFrame();
  PlainStates(dev, tex);
  Quad(40, 40, 240, 240, 0.0f, 0xFFFFFFFFu, 0.0f, 0);                         // linear filtering
  Quad(280, 40, 480, 240, 0.0f, 0xFFFFFFFFu, 0.0f, RZ::CQuad::kPointFilter);  // point filtering
  dev->SetTexture(0, nullptr);
  Quad(540, 70, 740, 210, 0.0f, 0xFFFF8000u, 0.5235988f, 0);  // turned by 30 degrees
  dev->SetTexture(0, tex);
  RZ::CCamera& cam = RZ::GetCamera();
  // 80 degrees in radians. The camera is aimed before the projected quad because that quad depends
  // on it.
  cam.SetFov(1.3962634f);
  cam.SetLookAt(CVector3(0, -10, 3), CVector3(0, 0, 0), 0.0f);
  Quad(40, 300, 240, 560, 6.0f, 0xFF80FF80u, 0.2f, 0);  // projected at depth 6

  // A scene in a window of its own: cleared inside the window only, its own camera.
  RZ::CSavedViewport saved;
  RZ::PushViewport(saved, 400, 260, 320, 300, false);
  RZ::ClearTarget(0xFF404040u, true);
  cam.SetLookAt(CVector3(0, -6, 4), CVector3(0, 0, 0), 0.0f);
  dev->SetTexture(0, nullptr);
  // Vertex 2 is the shared apex of both triangles. The yellow one slopes back to y = 2 at its
  // base, behind the upright one as seen from y = -6, so the depth test decides what shows where
  // they overlap.
  const RZ::CFreeFormVertex verts[5] = {{-2, 0, 0, 0xFFFF0000u, 0, 0},
                                        {2, 0, 0, 0xFF00FF00u, 1, 0},
                                        {0, 0, 3, 0xFF0000FFu, 0.5f, 1},
                                        {-3, 2, -1, 0xFFFFFF00u, 0, 0},
                                        {3, 2, -1, 0xFFFFFF00u, 1, 0}};
  const uint16_t tris[6] = {0, 1, 2, 3, 4, 2};
  RZ::CFreeFormTriangles form;
  form.vertexCount = 5;
  form.triangleCount = 2;
  form.vertices = verts;
  form.triangles = tris;
  form.flags = RZ::kFreeFormIdentityWorld;
  RZ::DrawFreeFormTriangles(form);
  // Run before PopViewport, while the window's viewport and camera still apply, so that work
  // queued in the layers is drawn with them.
  RZ::RunFrameLayers();
  RZ::PopViewport(saved);

  RZ::EndFrame();
}

}  // namespace

// On failure the reason is in error, the picture is left untouched and what was set up has been
// taken down again. The window is held by this function and destroyed on return, after the device
// that draws on it.
bool RenderGoldenFrame(std::vector<uint32_t>* picture, std::string* error, bool engineServices) {
  // The last argument 0 keeps a video driver the caller has already chosen, whereas the pacing
  // switch below is overwritten.
  setenv("SDL_VIDEODRIVER", "x11", 0);
  setenv("QIM_NO_FRAME_PACING", "1", 1);
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) {
    *error = "no X display";
    return false;
  }
  qim::WindowOptions o;
  o.width = kGoldenWidth;
  o.height = kGoldenHeight;
  o.hidden = true;
  std::unique_ptr<qim::Window> window(qim::Window::Create(o));
  if (window == nullptr) {
    *error = "no window";
    return false;
  }
  if (engineServices) {
    RZ::SetObjectServices(&RZ::NullObjectServices());
    RZ::SetShellServices(&RZ::NullShellServices());
    if (!RZ::EngineStart(kGoldenWidth, kGoldenHeight, window.get(), false, true)) {
      *error = "no GL device";
      RZ::SetObjectServices(nullptr);
      RZ::SetShellServices(nullptr);
      return false;
    }
    g_Dev = RZ::GetRenderDevice();
  } else {
    // The bare renderer: a device of its own, the screen's viewport and camera, and the two
    // end-of-frame slots the scene fills (draw lists, quads).
    if (!CreateGoldenDevice(window.get(), true)) {
      *error = "no GL device";
      ReleaseGoldenDevice();
      return false;
    }
    RZ::SetCurrentViewport(D3DVIEWPORT9{0, 0, kGoldenWidth, kGoldenHeight, 0.0f, 1.0f});
    RZ::GetCamera().SetViewport(kGoldenWidth, kGoldenHeight, 0, 0, true);
    RZ::SetFrameLayer(RZ::kSlotQuads, RZ::FlushQuads, 0, 3);
    RZ::SetFrameLayer(RZ::kSlotDrawLists, RZ::RenderDrawLists, 0, 3);
  }
  IDirect3DTexture9* tex = Checker(g_Dev);
  for (int frame = 0; frame < 2; ++frame) {
    DrawScene(g_Dev, tex);
    if (frame == 1) {
      // Read before PresentFrame, after which the back buffer may no longer hold the frame.
      const Picture frameBuffer = ReadRenderTarget(g_Dev);
      *picture = frameBuffer.pixels;
      // Fixes the length at 480000 pixels, padding with 0, so that callers can index any pixel
      // even if the read-back came up short.
      picture->resize(static_cast<size_t>(kGoldenWidth) * kGoldenHeight, 0);
    }
    RZ::PresentFrame();
  }
  if (tex != nullptr) tex->Release();
  if (engineServices) {
    RZ::EngineStop();
    RZ::SetObjectServices(nullptr);
    RZ::SetShellServices(nullptr);
    // The engine owned this device, so the pointer is dropped without a Release.
    g_Dev = nullptr;
  } else {
    RZ::ClearDrawLists();
    RZ::ClearFrameLayers();
    ReleaseGoldenDevice();
    RZ::SetDrawDevice(nullptr);
  }
  return true;
}

// Blocks run row by row with three bytes each, red first: block (1, 0) starts at byte 3 and block
// (0, 1) at byte 300. A picture of the wrong size gives all zeros at the full length of 22500
// bytes.
std::vector<uint8_t> BlockAverages(const std::vector<uint32_t>& picture) {
  const int bw = kGoldenWidth / kGoldenBlock, bh = kGoldenHeight / kGoldenBlock;
  std::vector<uint8_t> out(static_cast<size_t>(bw) * bh * 3, 0);
  if (picture.size() != static_cast<size_t>(kGoldenWidth) * kGoldenHeight) return out;
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      uint32_t sum[3] = {0, 0, 0};
      for (int y = 0; y < kGoldenBlock; ++y) {
        for (int x = 0; x < kGoldenBlock; ++x) {
          const uint32_t c = picture[static_cast<size_t>(by * kGoldenBlock + y) * kGoldenWidth + bx * kGoldenBlock + x];
          sum[0] += (c >> 16) & 0xFF;
          sum[1] += (c >> 8) & 0xFF;
          sum[2] += c & 0xFF;
        }
      }
      // Half the pixel count is added before dividing, so the average rounds to nearest: a sum of
      // 100 over 64 pixels gives 132 / 64 = 2, not 1.
      constexpr uint32_t n = kGoldenBlock * kGoldenBlock;
      for (int k = 0; k < 3; ++k)
        out[(static_cast<size_t>(by) * bw + bx) * 3 + k] = static_cast<uint8_t>((sum[k] + n / 2) / n);
    }
  }
  return out;
}

}  // namespace qimtest
