// A recording device handed to the renderer, with the camera on an 800 x 600 screen, for the
// renderer's unit tests. The pools are sized from a small texture memory unless a test asks for
// more.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/object_services.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shell_services.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "tests/support/present_parameters.h"

namespace qimtest {

class RecordingRendererTest : public ::testing::Test {
 protected:
  // Texture memory the device reports (decides the number of pools).
  virtual const char* TextureMemMiB() const { return "8"; }
  virtual bool MakePools() const { return true; }

  void SetUp() override {
    setenv("QIM_TEXTURE_MEM_MIB", TextureMemMiB(), 1);
    d3d_ = qim::d3d9::CreateRecordingDirect3D9();
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp = qimtest::PresentParameters(800, 600, false);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_), D3D_OK);
    RZ::SetDrawDevice(dev_);
    // A new device: the state caches know none of its values, and the frame clock starts afresh.
    RZ::InvalidateRenderStateCache();
    RZ::testing::SetFrameClock(0, 0);
    RZ::SetCurrentViewport(D3DVIEWPORT9{0, 0, 800, 600, 0.0f, 1.0f});
    RZ::GetCamera().SetViewport(800, 600, 0, 0, true);
    if (MakePools()) RZ::CreateGeomBuffers();
    qim::d3d9::ClearRecordedCalls(dev_);
  }

  void TearDown() override {
    RZ::ClearDrawLists();
    RZ::FreeGeomBuffers();
    RZ::SetDrawDevice(nullptr);
    RZ::InvalidateRenderStateCache();
    RZ::SetObjectServices(nullptr);
    RZ::SetShellServices(nullptr);
    RZ::testing::SetFrameClock(0, 0);
    if (dev_ != nullptr) {
      EXPECT_EQ(dev_->Release(), 0u);
    }
    if (d3d_ != nullptr) d3d_->Release();
    unsetenv("QIM_TEXTURE_MEM_MIB");
  }

  std::vector<qim::d3d9::RecordedCall> Calls(qim::d3d9::CallKind kind) {
    std::vector<qim::d3d9::RecordedCall> out;
    for (const auto& c : qim::d3d9::RecordedCalls(dev_)) {
      if (c.kind == kind) out.push_back(c);
    }
    return out;
  }

  // Bytes of a buffer as the renderer wrote them.
  template <class Buffer>
  std::vector<uint8_t> Contents(Buffer* buffer, UINT offset, UINT size) {
    std::vector<uint8_t> out(size);
    void* p = nullptr;
    if (buffer == nullptr || FAILED(buffer->Lock(offset, size, &p, D3DLOCK_READONLY)) || p == nullptr) return {};
    std::memcpy(out.data(), p, size);
    buffer->Unlock();
    return out;
  }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
};

}  // namespace qimtest
