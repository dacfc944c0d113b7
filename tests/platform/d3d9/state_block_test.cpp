// The state block, the call log and the device-loss injection, on the recording backend.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"

namespace {

using qim::d3d9::CallKind;

// Only the size varies between callers. Windowed stays zero from the value-initialisation, so
// these parameters ask for a fullscreen device unless a test sets it. The automatic depth buffer
// matters too: it is why D3DRS_ZENABLE starts as D3DZB_TRUE and why a depth surface can be fetched
// later.
D3DPRESENT_PARAMETERS Params(UINT w, UINT h) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = w;
  pp.BackBufferHeight = h;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  return pp;
}

// Gives each test its own recording device with an 800 x 600 back buffer, so state, log entries
// and injected losses cannot leak from one test into the next. params_ is kept as a member because
// the device-loss tests hand the same parameters to Reset.
class StateBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d_ = qim::d3d9::CreateRecordingDirect3D9();
    params_ = Params(800, 600);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params_, &dev_),
              D3D_OK);
  }
  void TearDown() override {
    dev_->Release();
    d3d_->Release();
  }
  // The three readers start from a marker value, so a getter that returns D3D_OK without writing
  // its output shows up as 0xDEADBEEF instead of a plausible state. They use EXPECT because
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  DWORD RS(D3DRENDERSTATETYPE s) {
    DWORD v = 0xDEADBEEF;
    EXPECT_EQ(dev_->GetRenderState(s, &v), D3D_OK);
    return v;
  }
  DWORD TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE t) {
    DWORD v = 0xDEADBEEF;
    EXPECT_EQ(dev_->GetTextureStageState(stage, t, &v), D3D_OK);
    return v;
  }
  DWORD SS(DWORD s, D3DSAMPLERSTATETYPE t) {
    DWORD v = 0xDEADBEEF;
    EXPECT_EQ(dev_->GetSamplerState(s, t, &v), D3D_OK);
    return v;
  }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
  D3DPRESENT_PARAMETERS params_{};
};

TEST_F(StateBlockTest, StartsWithDirect3DsDefaults) {
  struct Row {
    D3DRENDERSTATETYPE state;
    DWORD value;
  };
  // States that hold a float travel through the DWORD interface as raw bits, hence the bit_cast
  // for the fog end and the largest point size.
  const Row rows[] = {
      {D3DRS_ZENABLE, D3DZB_TRUE},
      {D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_ALPHATESTENABLE, FALSE},
      {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_ALPHAREF, 0},
      {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
      {D3DRS_ALPHABLENDENABLE, FALSE},
      {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
      {D3DRS_LIGHTING, TRUE},
      {D3DRS_AMBIENT, 0},
      {D3DRS_COLORVERTEX, TRUE},
      {D3DRS_BLENDOP, D3DBLENDOP_ADD},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_COLORWRITEENABLE, 0xF},
      {D3DRS_FOGEND, std::bit_cast<DWORD>(1.0f)},
      {D3DRS_POINTSIZE_MAX, std::bit_cast<DWORD>(64.0f)},
  };
  for (const Row& r : rows) EXPECT_EQ(RS(r.state), r.value) << "render state " << r.state;
  // Stage 0 starts out modulating while the later stages start disabled, so both kinds are sampled
  // for colour and for alpha.
  EXPECT_EQ(TSS(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
  EXPECT_EQ(TSS(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
  EXPECT_EQ(TSS(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
  EXPECT_EQ(TSS(3, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
  EXPECT_EQ(TSS(2, D3DTSS_COLORARG1), D3DTA_TEXTURE);
  EXPECT_EQ(TSS(2, D3DTSS_COLORARG2), D3DTA_CURRENT);
  // The default coordinate index is the stage's own number, not a constant; stage 3 therefore
  // reads 3.
  EXPECT_EQ(TSS(3, D3DTSS_TEXCOORDINDEX), 3u);
  EXPECT_EQ(TSS(1, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_DISABLE));
  EXPECT_EQ(SS(2, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
  EXPECT_EQ(SS(2, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT));
  EXPECT_EQ(SS(2, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_NONE));
  EXPECT_EQ(SS(0, D3DSAMP_MAXANISOTROPY), 1u);
  // The viewport is not set by the fixture; it must already cover the whole back buffer.
  D3DVIEWPORT9 vp{};
  ASSERT_EQ(dev_->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.Width, 800u);
  EXPECT_EQ(vp.Height, 600u);
  EXPECT_EQ(vp.MaxZ, 1.0f);
  D3DMATRIX m{};
  // Transforms start as the identity. The texture matrices are easy to forget, so a high one is
  // sampled, on the diagonal and in the translation row.
  ASSERT_EQ(dev_->GetTransform(D3DTS_TEXTURE5, &m), D3D_OK);
  EXPECT_EQ(m._11, 1.0f);
  EXPECT_EQ(m._44, 1.0f);
  EXPECT_EQ(m._41, 0.0f);
}

TEST_F(StateBlockTest, EveryValidStateReadsBackWhatWasSetAndInvalidOnesAreRefused) {
  // The renderer fills its caches by reading every valid state: 210 render states, 33 stage and
  // 14 sampler states, indexed by raw value.
  int validRender = 0;
  // The loop runs past the state count so that numbers beyond the table are tried as well. The
  // getter decides which numbers are valid, and the setter must then agree. The written value
  // differs per state: state 7 gets 50, state 8 gets 57.
  for (DWORD s = 0; s < D3DRS_STATE_COUNT + 5; ++s) {
    DWORD v = 0;
    if (dev_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &v) == D3D_OK) {
      ++validRender;
      ASSERT_EQ(dev_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), s * 7 + 1), D3D_OK);
      EXPECT_EQ(RS(static_cast<D3DRENDERSTATETYPE>(s)), s * 7 + 1);
    }
  }
  // State numbers have gaps, so far fewer are accepted than the highest number suggests. Below, 1
  // falls into a gap and 210 lies past the end.
  EXPECT_EQ(validRender, 103);
  EXPECT_EQ(dev_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(1), 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(210), 0), D3DERR_INVALIDCALL);
  // Stages run from 0 to 7, each with its own storage; stage 8 is refused below.
  for (DWORD stage = 0; stage < 8; ++stage) {
    ASSERT_EQ(dev_->SetTextureStageState(stage, D3DTSS_BUMPENVMAT01, stage + 100), D3D_OK);
    EXPECT_EQ(TSS(stage, D3DTSS_BUMPENVMAT01), stage + 100);
  }
  DWORD v = 0;
  EXPECT_EQ(dev_->GetTextureStageState(8, D3DTSS_COLOROP, &v), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->GetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(12), &v), D3DERR_INVALIDCALL);
  // The bias is a float carried as bits. A negative value shows that the sign bit survives the
  // trip.
  EXPECT_EQ(dev_->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, std::bit_cast<DWORD>(-1.0f)), D3D_OK);
  EXPECT_EQ(std::bit_cast<float>(SS(0, D3DSAMP_MIPMAPLODBIAS)), -1.0f);
  EXPECT_EQ(dev_->GetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(14), &v), D3DERR_INVALIDCALL);
}

TEST_F(StateBlockTest, LightsAndMaterialAndViewport) {
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {0.5f, 0.6f, 0.7f, 1.0f};
  l.Direction = {0.0f, -1.0f, 0.0f};
  ASSERT_EQ(dev_->SetLight(1, &l), D3D_OK);
  ASSERT_EQ(dev_->LightEnable(1, TRUE), D3D_OK);
  D3DLIGHT9 back{};
  ASSERT_EQ(dev_->GetLight(1, &back), D3D_OK);
  // Exact float comparison is fine here, because the value is stored and returned without
  // arithmetic.
  EXPECT_EQ(back.Diffuse.g, 0.6f);
  BOOL on = FALSE;
  ASSERT_EQ(dev_->GetLightEnable(1, &on), D3D_OK);
  EXPECT_TRUE(on);
  // Setting light 1 does not bring light 0 into being: indices may be sparse, and reading an unset
  // one is an error.
  EXPECT_EQ(dev_->GetLight(0, &back), D3DERR_INVALIDCALL) << "never set";
  ASSERT_EQ(dev_->LightEnable(5, TRUE), D3D_OK);  // enabling an unset light gives the default light
  ASSERT_EQ(dev_->GetLight(5, &back), D3D_OK);
  EXPECT_EQ(back.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(back.Direction.z, 1.0f);

  D3DVIEWPORT9 vp{100, 50, 200, 100, 0.0f, 1.0f};
  ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
  // The left edge fits but 700 + 200 = 900 exceeds the width of 800. The refused call must leave
  // the earlier viewport in place, which the read-back below confirms.
  D3DVIEWPORT9 outside{700, 0, 200, 100, 0.0f, 1.0f};
  EXPECT_EQ(dev_->SetViewport(&outside), D3DERR_INVALIDCALL);
  D3DVIEWPORT9 got{};
  dev_->GetViewport(&got);
  EXPECT_EQ(got.X, 100u);
  EXPECT_EQ(got.Width, 200u);
}

TEST_F(StateBlockTest, LogHoldsEachCallInOrder) {
  // Start from an empty log, so the indices below count only this test's calls.
  qim::d3d9::ClearRecordedCalls(dev_);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);  // repeated calls are logged too: the log shows redundancy
  dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
  dev_->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  std::vector<qim::d3d9::RecordedCall> log = qim::d3d9::RecordedCalls(dev_);
  ASSERT_EQ(log.size(), 4u);
  // Describe prints raw numbers, not names: 137 is D3DRS_LIGHTING and 0 is FALSE. In the stage
  // entry, 1, 1, 5 is stage 1, D3DTSS_COLOROP, D3DTOP_MODULATE2X; in the sampler entry, 3 is
  // D3DTADDRESS_CLAMP.
  EXPECT_EQ(qim::d3d9::Describe(log[0]), "SetRenderState(137, 0)");
  EXPECT_EQ(qim::d3d9::Describe(log[1]), "SetRenderState(137, 0)");
  EXPECT_EQ(qim::d3d9::Describe(log[2]), "SetTextureStageState(1, 1, 5)");
  EXPECT_EQ(qim::d3d9::Describe(log[3]), "SetSamplerState(1, 1, 3)");
  EXPECT_EQ(qim::d3d9::CountCalls(dev_, CallKind::kSetRenderState), 2u);
}

TEST_F(StateBlockTest, BufferLocksAreLoggedWithTheirRangesAndFlags) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(1024, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr),
            D3D_OK);
  // Cleared after the creation call, so the first entry is the first lock.
  qim::d3d9::ClearRecordedCalls(dev_);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 304, &p, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK), D3D_OK);
  EXPECT_EQ(vb->Lock(0, 4, &p, 0), D3DERR_INVALIDCALL) << "already locked";
  vb->Unlock();
  // This lock begins at 304, exactly where the previous range ended: the usual way to append to a
  // dynamic buffer after a discard.
  ASSERT_EQ(vb->Lock(304, 120, &p, D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK), D3D_OK);
  vb->Unlock();
  // 1000 + 100 = 1100 bytes, more than the 1024 the buffer holds.
  EXPECT_EQ(vb->Lock(1000, 100, &p, 0), D3DERR_INVALIDCALL) << "past the end";
  std::vector<qim::d3d9::RecordedCall> log = qim::d3d9::RecordedCalls(dev_);
  // Six calls were made but only four are logged: the two refused locks leave no entry.
  ASSERT_EQ(log.size(), 4u);
  // The last number is the flags in decimal: D3DLOCK_DISCARD (8192) plus D3DLOCK_NOSYSLOCK (2048)
  // is 10240. With D3DLOCK_NOOVERWRITE (4096) instead of the discard it is 6144, as in the second
  // lock.
  EXPECT_EQ(qim::d3d9::Describe(log[0]), "LockBuffer(0, 304, 10240)");
  EXPECT_EQ(log[1].kind, CallKind::kUnlockBuffer);
  EXPECT_EQ(qim::d3d9::Describe(log[2]), "LockBuffer(304, 120, 6144)");
  EXPECT_EQ(log[0].object, vb);
  vb->Release();
}

TEST_F(StateBlockTest, DrawsAreCheckedAgainstTheBoundBuffers) {
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  // Room for four vertices of 28 bytes. The index buffer's 12 bytes hold six 16-bit indices, so
  // exactly two triangles; every overrun below is measured against these sizes.
  ASSERT_EQ(dev_->CreateVertexBuffer(4 * 28, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
  ASSERT_EQ(dev_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
  dev_->SetFVF(324);
  dev_->SetStreamSource(0, vb, 0, 28);
  dev_->SetIndices(ib);
  // The arguments are the same as in the accepted draw below, so the missing BeginScene is the
  // only reason for the refusal.
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL) << "outside a scene";
  dev_->BeginScene();
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  // With base vertex 1 the four-vertex range covers vertices 1 to 4, but the last one in the
  // buffer is 3.
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), D3DERR_INVALIDCALL)
      << "base vertex overruns";
  // Two triangles from index 3 need indices 3 to 8; the buffer ends at 5.
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL) << "indices overrun";
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  // One triangle from vertex 2 needs vertices 2 to 4, one more than there is.
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1), D3DERR_INVALIDCALL);
  dev_->EndScene();
  vb->Release();  // a released buffer is unbound
  IDirect3DVertexBuffer9* bound = nullptr;
  UINT off = 0, stride = 0;
  dev_->GetStreamSource(0, &bound, &off, &stride);
  EXPECT_EQ(bound, nullptr);
  ib->Release();
}

TEST(AdapterTest, OffersTheSixSizesInOrderForTheUsedFormats) {
  IDirect3D9* d3d = qim::d3d9::CreateRecordingDirect3D9();
  // The position in this table is also the mode index passed to EnumAdapterModes, so the order is
  // checked along with the sizes.
  const UINT expected[6][2] = {{800, 600}, {1024, 768}, {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1200}};
  for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
    ASSERT_EQ(d3d->GetAdapterModeCount(0, f), 6u);
    for (UINT i = 0; i < 6; ++i) {
      D3DDISPLAYMODE m{};
      ASSERT_EQ(d3d->EnumAdapterModes(0, f, i, &m), D3D_OK);
      EXPECT_EQ(m.Width, expected[i][0]);
      EXPECT_EQ(m.Height, expected[i][1]);
      EXPECT_EQ(m.Format, f);
    }
  }
  // These formats offer no display mode. That says nothing about textures: D3DFMT_X1R5G5B5 has
  // none here, yet it is accepted as a texture format below.
  for (D3DFORMAT f :
       {D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_R8G8B8})
    EXPECT_EQ(d3d->GetAdapterModeCount(0, f), 0u) << f;
  D3DDISPLAYMODE desk{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desk), D3D_OK);
  EXPECT_EQ(desk.Format, D3DFMT_X8R8G8B8);
  for (D3DFORMAT f : {D3DFMT_L8, D3DFMT_X1R5G5B5, D3DFMT_V8U8})
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, desk.Format, 0, D3DRTYPE_TEXTURE, f), D3D_OK) << f;
  D3DCAPS9 caps{};
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
  // A version other than D3D_SDK_VERSION yields no interface at all, so callers have to test for
  // null.
  EXPECT_EQ(Direct3DCreate9(31), nullptr);
  d3d->Release();
}

TEST(AdapterTest, EnvironmentPicksTheRecordingBackend) {
  // The variable is needed only while Direct3DCreate9 runs. It is removed before the first ASSERT,
  // which could leave the function early and let the setting reach later tests in the same
  // process.
  setenv("QIM_D3D9_BACKEND", "recording", 1);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  unsetenv("QIM_D3D9_BACKEND");
  ASSERT_NE(d3d, nullptr);
  // A size of 0 x 0 is allowed for a windowed device and refused for a fullscreen one, as the
  // second attempt shows.
  D3DPRESENT_PARAMETERS pp = Params(0, 0);
  pp.Windowed = TRUE;
  IDirect3DDevice9* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
  // A non-null pixel pointer is the evidence that the recording backend was chosen. The size
  // outputs are optional and may be null.
  EXPECT_NE(qim::d3d9::RecordingBackBuffer(dev, nullptr, nullptr), nullptr);
  pp.Windowed = FALSE;
  IDirect3DDevice9* second = nullptr;
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &second),
            D3DERR_INVALIDCALL)
      << "fullscreen needs a size";
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &second), D3DERR_INVALIDCALL);
  dev->Release();
  d3d->Release();
}

TEST(AdapterTest, TextureMemoryIsConfiguredAndCapped) {
  IDirect3D9* d3d = qim::d3d9::CreateRecordingDirect3D9();
  D3DPRESENT_PARAMETERS pp = Params(64, 64);
  IDirect3DDevice9* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
  // The device already exists, so each answer below shows that the variable is read at the time of
  // the query. Unset gives the default of 128 MiB, 4096 is capped at 512 MiB, and text that is not
  // a number falls back to the default.
  unsetenv("QIM_TEXTURE_MEM_MIB");
  EXPECT_EQ(dev->GetAvailableTextureMem(), 128u << 20);
  setenv("QIM_TEXTURE_MEM_MIB", "64", 1);
  EXPECT_EQ(dev->GetAvailableTextureMem(), 64u << 20);
  setenv("QIM_TEXTURE_MEM_MIB", "4096", 1);
  EXPECT_EQ(dev->GetAvailableTextureMem(), 512u << 20);
  setenv("QIM_TEXTURE_MEM_MIB", "lots", 1);
  EXPECT_EQ(dev->GetAvailableTextureMem(), 128u << 20);
  unsetenv("QIM_TEXTURE_MEM_MIB");
  dev->Release();
  d3d->Release();
}

// ---- device loss -------------------------------------------------------------------------------

TEST_F(StateBlockTest, InjectedLossReportsLostThenNotResetThenResets) {
  // This reference is held on purpose: an outstanding back buffer blocks Reset further down.
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(dev_->GetRenderTarget(0, &back), D3D_OK);
  // The managed texture stays alive across the successful Reset, in contrast to the default-pool
  // vertex buffer, which has to go first.
  IDirect3DTexture9* managed = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
  // Move the cull mode and viewport away from their defaults, so that their return after Reset can
  // be seen.
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  D3DVIEWPORT9 vp{10, 10, 100, 100, 0.0f, 1.0f};
  dev_->SetViewport(&vp);

  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  // The list holds the answers of successive TestCooperativeLevel calls, and the final one
  // repeats. Present and the failed Reset report the loss without using up an entry: the polls
  // below read lost, lost, not reset, not reset.
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  // While lost, drawing calls still succeed and do nothing.
  EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->Reset(&params_), D3DERR_DEVICELOST) << "cannot reset while still lost";
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << "stays until reset";
  // From here each obstacle is removed in turn, and Reset must keep failing until the last is
  // gone: first the vertex buffer, then the back buffer, then the open scene.
  EXPECT_EQ(dev_->Reset(&params_), D3DERR_INVALIDCALL) << "default-pool buffer and back buffer still held";
  vb->Release();
  EXPECT_EQ(dev_->Reset(&params_), D3DERR_INVALIDCALL) << "back buffer still held";
  back->Release();
  dev_->BeginScene();
  EXPECT_EQ(dev_->Reset(&params_), D3DERR_INVALIDCALL) << "inside a scene";
  dev_->EndScene();
  ASSERT_EQ(dev_->Reset(&params_), D3D_OK);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Reset loses all state; managed textures survive.
  EXPECT_EQ(RS(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
  // The viewport returns to the full back buffer as well, from 100 wide to 800.
  D3DVIEWPORT9 after{};
  dev_->GetViewport(&after);
  EXPECT_EQ(after.X, 0u);
  EXPECT_EQ(after.Width, 800u);
  D3DLOCKED_RECT lr{};
  EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
  managed->UnlockRect(0);
  managed->Release();
}

TEST_F(StateBlockTest, LossAnsweredNotResetAtOnceAndOtherErrors) {
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICENOTRESET});
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(dev_->Reset(&params_), D3D_OK);

  // A list ending in D3D_OK models a device that recovers without any Reset; presenting works
  // again at once.
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICELOST, D3D_OK});
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK) << "came back by itself";
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  // Codes other than the two loss codes are handed to the caller unchanged.
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DRIVERINTERNALERROR});
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DRIVERINTERNALERROR);
}

TEST_F(StateBlockTest, ResetToANewSizeResizesTheBackBuffer) {
  D3DPRESENT_PARAMETERS bigger = Params(1024, 768);
  // Reset also works on a device that was not lost, which is how a resolution change is made. The
  // back buffer is fetched only afterwards, since holding it earlier would block the call.
  ASSERT_EQ(dev_->Reset(&bigger), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(dev_->GetRenderTarget(0, &back), D3D_OK);
  D3DSURFACE_DESC d{};
  back->GetDesc(&d);
  EXPECT_EQ(d.Width, 1024u);
  EXPECT_EQ(d.Height, 768u);
  D3DVIEWPORT9 vp{};
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 1024u);
  back->Release();
}

TEST_F(StateBlockTest, RecordingBackBufferIsClearedInsideTheViewportAndReadTopRowFirst) {
  // Covers columns 2 to 5 and rows 3 to 7. Clear is given no rectangles, yet it must still stay
  // within these bounds.
  D3DVIEWPORT9 vp{2, 3, 4, 5, 0.0f, 1.0f};
  dev_->SetViewport(&vp);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF0000u, 1.0f, 0);
  UINT w = 0, h = 0;
  uint32_t* pixels = qim::d3d9::RecordingBackBuffer(dev_, &w, &h);
  ASSERT_NE(pixels, nullptr);
  pixels[0] = 0x0000FF00u;  // a test may paint pixels itself
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(dev_->GetRenderTarget(0, &back), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Pitch counts bytes, so the row is found through a byte pointer before indexing whole pixels.
  // Do not assume that a row is exactly width * 4 bytes.
  auto at = [&](int x, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x];
  };
  EXPECT_EQ(at(0, 0), 0xFF00FF00u) << "read-back alpha is 255";
  EXPECT_EQ(at(2, 3), 0xFFFF0000u);
  // (5, 7) is the last pixel inside the viewport; (6, 7) is one column beyond it and (5, 8) one
  // row below, and both stay black.
  EXPECT_EQ(at(5, 7), 0xFFFF0000u);
  EXPECT_EQ(at(6, 7), 0xFF000000u);
  EXPECT_EQ(at(5, 8), 0xFF000000u);
  back->UnlockRect();
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(dev_->GetDepthStencilSurface(&depth), D3D_OK);
  // A D3DFMT_D16 depth surface cannot be locked, unlike the back buffer.
  EXPECT_EQ(depth->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
  depth->Release();
  back->Release();
}

}  // namespace
