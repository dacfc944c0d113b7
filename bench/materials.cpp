/*
 * Measures what applying a material costs when the render state cache is kept and when it is
 * emptied before each application. Run builds a fresh recording device and four materials, times a
 * rotation through the first n of them with recording off, then repeats the rotation with
 * recording on to count the state calls.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/render/device.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/texture_cache.h"
#include "engine/render/water.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"

namespace {

// Owns the device, textures and materials for one call of Run.
struct Rig {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  RZ::CTextureRecord* textures[3] = {};
  RZ::CMaterial materials[4];

  Rig() {
    setenv("QIM_TEXTURE_MEM_MIB", "8", 1);
    d3d = qim::d3d9::CreateRecordingDirect3D9();
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
    RZ::AdoptRenderDevice(d3d, dev, nullptr, pp, true);
    RZ::FillRenderStateCache();
    for (auto*& t : textures) t = RZ::GetTexture("t", D3DFMT_A8R8G8B8, 4, 4);
    // A light-mapped mesh part, a sprite, text and a quad: a typical alternation.
    const uint8_t types[4] = {3, 6, 35, 4};
    for (int i = 0; i < 4; ++i) {
      materials[i].m_ShadingType = types[i];
      // The materials take textures 0, 1, 2 and 0, so neighbours in the rotation use different
      // array entries.
      materials[i].SetBaseTexture(textures[i % 3]);
      if (i == 0) {
        materials[i].m_Flags |= RZ::kMaterialSecondLayer;
        materials[i].SetSecondTexture(textures[2]);
      }
    }
    // Setup is done; recording stops so that the timed loop doesn't pay for logging calls.
    qim::d3d9::SetRecording(dev, false);
  }
  ~Rig() {
    // The materials let go of their textures before the rig gives up its own, and the device goes
    // last.
    for (auto& m : materials) m.ReleaseTextures();
    for (auto* t : textures) RZ::ReleaseTexture(t);
    RZ::ReleaseWaterResources();
    RZ::ReleaseDevice();
  }
};

// pairs: 1 applies one material over and over, 2 alternates two, 4 cycles four.
void Run(benchmark::State& state, bool emptyCaches) {
  Rig rig;
  const int n = static_cast<int>(state.range(0));
  int i = 0;
  for (auto _ : state) {
    // The emptying is inside the loop, so its own cost is part of the uncached time.
    if (emptyCaches) RZ::InvalidateRenderStateCache();
    rig.materials[i].Apply();
    // n must be 1 to 4, the size of materials; with 1 the index stays 0.
    i = (i + 1) % n;
  }
  // State calls per Apply, measured over one cycle after the loop.
  qim::d3d9::SetRecording(rig.dev, true);
  qim::d3d9::ClearRecordedCalls(rig.dev);
  // 400 divides evenly by 1, 2 and 4, so each material is counted equally often.
  const int applies = 400;
  for (int k = 0; k < applies; ++k) {
    if (emptyCaches) RZ::InvalidateRenderStateCache();
    rig.materials[k % n].Apply();
  }
  // Sums three kinds of call; 1,200 of them over 400 applications would report 3.
  const double states = static_cast<double>(qim::d3d9::CountCalls(rig.dev, qim::d3d9::CallKind::kSetRenderState) +
                                            qim::d3d9::CountCalls(rig.dev, qim::d3d9::CallKind::kSetTextureStageState) +
                                            qim::d3d9::CountCalls(rig.dev, qim::d3d9::CallKind::kSetSamplerState));
  state.counters["states_per_apply"] = states / applies;
  qim::d3d9::SetRecording(rig.dev, false);
}

void BM_MaterialApplyCached(benchmark::State& state) { Run(state, false); }
void BM_MaterialApplyUncached(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_MaterialApplyCached)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_MaterialApplyUncached)->Arg(1)->Arg(2)->Arg(4);

}  // namespace

// Supplies main, which runs the benchmarks registered anywhere in the program.
BENCHMARK_MAIN();
