/*
 * Two pairs of benchmarks, each setting a renderer path beside a simpler peer. The sorting pair
 * builds its objects from the same seeded depths, one through draw list 0 and one through
 * std::sort. The frame pair shares one window and device, made on first use, and places and
 * colours its quads by the same formulas, so the difference lies in how the vertices reach the
 * device. Each frame clears, begins, draws, ends the scene and presents, in that order.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/quad.h"
#include "engine/render/vertex_layouts.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/window/window.h"

namespace {

// The smallest drawable that can be sorted: it returns a stored depth. Draw is empty because the
// benchmarks sort these objects and don't draw them.
class Item : public RZ::CDrawable {
 public:
  explicit Item(float d) : depth(d) {}
  float GetDepth() override { return depth; }
  void Draw() override {}
  float depth;
};

// The fixed seed gives the same sequence for the same n, so both sorting benchmarks work on equal
// input from run to run.
std::vector<float> Depths(int n) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> dist(1.0f, 1300.0f);
  std::vector<float> out(static_cast<size_t>(n));
  for (float& d : out) d = dist(rng);
  return out;
}

void BM_DrawListRadixSort(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Item*> items;
  for (float d : Depths(n)) items.push_back(new Item(d));
  RZ::ClearDrawLists();
  // The list is filled once, outside the timed loop, so only the sorting is measured.
  for (Item* it : items) RZ::AddToDrawList(it, 0);
  for (auto _ : state) {
    RZ::SortDrawList(0);
    benchmark::ClobberMemory();
  }
  // The list is emptied before the items are released, so it isn't left with pointers to them.
  RZ::ClearDrawLists();
  for (Item* it : items) it->Release();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DrawListRadixSort)->Arg(2000);

// The peer: the same depths sorted with std::sort, pointer beside its key.
void BM_DrawListStdSort(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Item*> items;
  for (float d : Depths(n)) items.push_back(new Item(d));
  std::vector<std::pair<float, Item*>> keys;
  for (auto _ : state) {
    // Rebuilding the keys makes each sort start from creation order instead of the last sorted
    // result. The refill is part of the measured time, but clear keeps the capacity, so later
    // passes don't allocate.
    keys.clear();
    for (Item* it : items) keys.emplace_back(it->depth, it);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    benchmark::DoNotOptimize(keys.data());
  }
  for (Item* it : items) it->Release();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DrawListStdSort)->Arg(2000);

// One window and GL device for the whole run, with the renderer's pools on it.
struct Rig {
  qim::Window* window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  IDirect3DTexture9* texture = nullptr;
  bool tried = false;

  bool Make() {
    // Setup is attempted once. Later calls report the first outcome through dev, which stays null
    // after a failure.
    if (tried) return dev != nullptr;
    tried = true;
    // The last argument 0 keeps a video driver already chosen in the environment; the 1 on the
    // next line overrides any earlier pacing setting.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    setenv("QIM_NO_FRAME_PACING", "1", 1);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0) return false;
    qim::WindowOptions o;
    o.width = 800;
    o.height = 600;
    o.hidden = true;
    window = qim::Window::Create(o);
    if (window == nullptr) return false;
    d3d = qim::d3d9::CreateGLDirect3D9();
    if (d3d == nullptr) return false;
    D3DPRESENT_PARAMETERS pp{};
    // The same 800 x 600 appears in the window, the viewport, the camera and the ranges of QuadX
    // and QuadY; change them together.
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK) {
      dev = nullptr;
      return false;
    }
    // The renderer gets its device and viewport before its geometry buffers are created.
    RZ::SetDrawDevice(dev);
    RZ::SetCurrentViewport(D3DVIEWPORT9{0, 0, 800, 600, 0.0f, 1.0f});
    RZ::GetCamera().SetViewport(800, 600, 0, 0, true);
    RZ::CreateGeomBuffers();
    dev->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    D3DLOCKED_RECT lr{};
    texture->LockRect(0, &lr, nullptr, 0);
    // Rows are stepped by Pitch, which can exceed 64 * 4 bytes. x ^ y is at most 63, so the
    // largest product is 0xBD7E3F and no channel carries into the next or into the alpha 0x80. For
    // x = 5, y = 3 the texel is 0x80120C06.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
            0x80000000u | ((x ^ y) * 0x030201u);
    texture->UnlockRect(0);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTexture(0, texture);
    return true;
  }
};

Rig& GetRig() {
  static Rig rig;
  return rig;
}

// Scatters the quads while keeping them on the screen: q = 21 gives 777 % 760 = 17. The largest x
// is 759, and with 39.5 added the right edge is at 798.5; for y the bottom edge ends at 598.5.
float QuadX(int q) { return static_cast<float>((q * 37) % 760); }
float QuadY(int q) { return static_cast<float>((q * 53) % 560); }

void BM_FrameOf1000QuadsThroughTheRings(benchmark::State& state) {
  Rig& rig = GetRig();
  if (!rig.Make()) {
    state.SkipWithError("no display");
    return;
  }
  RZ::CQuad quad;
  for (auto _ : state) {
    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    for (int q = 0; q < 1000; ++q) {
      // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift makes the quad
      // cover exactly 40 x 40 pixels.
      quad.m_Corner0 = CVector3(QuadX(q) - 0.5f, QuadY(q) - 0.5f, 0.0f);
      quad.m_Corner1 = CVector3(QuadX(q) + 39.5f, QuadY(q) + 39.5f, 0.0f);
      // The product wraps at 32 bits, and the shift leaves 24 bits for the colour under a full
      // alpha. q = 1 gives 0xFF9E3779.
      quad.m_Color = 0xFF000000u | static_cast<uint32_t>(q * 2654435761u >> 8);
      quad.Draw();
    }
    RZ::EndDeviceScene();
    rig.dev->Present(nullptr, nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameOf1000QuadsThroughTheRings)->Unit(benchmark::kMillisecond);

// The peer: the same 1,000 quads written into the ring at once and drawn with one call.
void BM_FrameOf1000QuadsInOneBatch(benchmark::State& state) {
  Rig& rig = GetRig();
  if (!rig.Make()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    int32_t first = 0;
    // Room for 1,000 quads of four vertices. first receives where they begin in the ring and later
    // serves as the base vertex of the draw.
    auto* v = static_cast<RZ::CVertexScreenTex1*>(RZ::LockDynamicVertices(4000, &first, sizeof(RZ::CVertexScreenTex1)));
    if (v != nullptr) {
      for (int q = 0; q < 1000; ++q) {
        const float x0 = QuadX(q) - 0.5f, y0 = QuadY(q) - 0.5f, x1 = x0 + 40.0f, y1 = y0 + 40.0f;
        const D3DCOLOR c = 0xFF000000u | static_cast<uint32_t>(q * 2654435761u >> 8);
        // Corners run top left, bottom left, bottom right, top right.
        v[q * 4 + 0] = {x0, y0, 0, 1, c, 0, 0};
        v[q * 4 + 1] = {x0, y1, 0, 1, c, 0, 1};
        v[q * 4 + 2] = {x1, y1, 0, 1, c, 1, 1};
        v[q * 4 + 3] = {x1, y0, 0, 1, c, 1, 0};
      }
    }
    RZ::UnlockDynamicVertices();
    int32_t start = 0;
    // If either buffer has no room to give, the draw is left out but the frame is still ended and
    // presented.
    if (v != nullptr && RZ::SetQuadIndices(1000, &start)) {
      rig.dev->SetFVF(RZ::FvfOfType(RZ::kVertexScreenTex1));
      rig.dev->SetStreamSource(0, RZ::GetDynamicVertexBuffer(), 0, sizeof(RZ::CVertexScreenTex1));
      // Indices count from 0 relative to first, so the vertex range is 0 to 3999; two triangles
      // for each quad make 2,000.
      rig.dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, first, 0, 4000, static_cast<UINT>(start), 2000);
    }
    RZ::EndDeviceScene();
    rig.dev->Present(nullptr, nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameOf1000QuadsInOneBatch)->Unit(benchmark::kMillisecond);

}  // namespace
