// The device set-up of the renderer on a recording device, for the tests of textures, states,
// materials, lights and device loss: an 800 x 600 fullscreen device adopted by the device set-up,
// the state caches filled, the texture folder in a temporary folder and the frame clock in the
// test's hand (frame 0, frame time 100000 ms, dt 0). Every texture record must be gone again when
// a test ends, and no service registration outlives it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/foundation/frame_clock.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/display_formats.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/object_services.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shell_services.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_projector.h"
#include "engine/render/water.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "tests/support/present_parameters.h"
#include "tests/support/temp_dir.h"

namespace qimtest {

// The frame time the texture cache's linger reads, and a new one (counter and dt kept).
inline int32_t TextureNow() { return RZ::FrameTimeMs(); }
inline void SetTextureNow(int32_t ms) { RZ::testing::SetFrameClock(RZ::FrameCounter(), ms, RZ::FrameDtMs()); }

class DeviceSetUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QIM_TEXTURE_MEM_MIB", "8", 1);
    d3d_ = qim::d3d9::CreateRecordingDirect3D9();
    ASSERT_NE(d3d_, nullptr);
    params_ = qimtest::PresentParameters(800, 600, false);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params_, &dev_),
              D3D_OK);
    RZ::testing::SetFrameClock(0, 100000, 0);
    RZ::AdoptRenderDevice(d3d_, dev_, nullptr, params_, true);
    RZ::SetCurrentViewport(D3DVIEWPORT9{0, 0, 800, 600, 0.0f, 1.0f});
    RZ::GetCamera().SetViewport(800, 600, 0, 0, true);
    RZ::FillRenderStateCache();
    RZ::SetTextureFolder((dir_.path() + "/Data/Textures").c_str());
    qim::d3d9::ClearRecordedCalls(dev_);
  }

  void TearDown() override {
    RZ::SetCurrentProjector(nullptr);
    RZ::ReleaseWaterResources();
    RZ::ReleaseAllTextures();
    EXPECT_EQ(RZ::TextureRecordCount(), 0) << "a test left texture records behind";
    RZ::ReleaseDevice();
    RZ::SetTextureFolder("Data\\Textures");
    RZ::SetObjectServices(nullptr);
    RZ::SetShellServices(nullptr);
    RZ::testing::SetFrameClock(0, 0);
    unsetenv("QIM_TEXTURE_MEM_MIB");
  }

  std::vector<qim::d3d9::RecordedCall> Calls(qim::d3d9::CallKind kind) {
    std::vector<qim::d3d9::RecordedCall> out;
    for (const auto& c : qim::d3d9::RecordedCalls(dev_))
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  size_t Count(qim::d3d9::CallKind kind) { return qim::d3d9::CountCalls(dev_, kind); }
  void ClearCalls() { qim::d3d9::ClearRecordedCalls(dev_); }

  // A texture file under the texture folder (rel uses backslashes or slashes).
  std::string WriteTexture(const std::string& rel, const std::string& bytes) {
    return dir_.WriteFile("Data/Textures/" + rel, bytes);
  }

  DWORD Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    DWORD v = 0;
    dev_->GetTextureStageState(stage, type, &v);
    return v;
  }
  DWORD Render(D3DRENDERSTATETYPE type) {
    DWORD v = 0;
    dev_->GetRenderState(type, &v);
    return v;
  }
  DWORD Sampler(DWORD s, D3DSAMPLERSTATETYPE type) {
    DWORD v = 0;
    dev_->GetSamplerState(s, type, &v);
    return v;
  }
  IDirect3DBaseTexture9* BoundTexture(DWORD stage) {
    IDirect3DBaseTexture9* t = nullptr;
    dev_->GetTexture(stage, &t);
    if (t != nullptr) t->Release();
    return t;
  }

  TempDir dir_;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
  D3DPRESENT_PARAMETERS params_{};
};

// Device creation through the renderer on the recording backend (Direct3DCreate9 picks it by the
// environment), with the display-mode lists emptied again afterwards.
class CreateDeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QIM_D3D9_BACKEND", "recording", 1);
    setenv("QIM_TEXTURE_MEM_MIB", "8", 1);
  }
  void TearDown() override {
    RZ::ReleaseDevice();
    RZ::DisplayModes16().Clear();
    RZ::DisplayModes32().Clear();
    unsetenv("QIM_D3D9_BACKEND");
    unsetenv("QIM_TEXTURE_MEM_MIB");
  }
};

}  // namespace qimtest
