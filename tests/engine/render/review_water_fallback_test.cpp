// Water parts on an adapter without two-channel bump textures: the adapter's answers decide
// the texture-format bits, and the water material falls back to the plain sorted-alpha type.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/device.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/material.h"
#include "engine/render/texture_cache.h"
#include "engine/render/water.h"
#include "tests/engine/render/device_fixture.h"

namespace {

// The recording adapter with one texture format refused.
class RefusingAdapter final : public IDirect3D9 {
 public:
  // Borrows the inner adapter without counting it, so that one must outlive this object.
  RefusingAdapter(IDirect3D9* inner, D3DFORMAT refused) : inner_(inner), refused_(refused) {}
  // The constant counts keep the object off COM lifetime rules: it lives on the test's stack and
  // Release never deletes it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  UINT GetAdapterCount() override { return inner_->GetAdapterCount(); }
  HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* m) override { return inner_->GetAdapterDisplayMode(a, m); }
  UINT GetAdapterModeCount(UINT a, D3DFORMAT f) override { return inner_->GetAdapterModeCount(a, f); }
  HRESULT EnumAdapterModes(UINT a, D3DFORMAT f, UINT i, D3DDISPLAYMODE* m) override {
    return inner_->EnumAdapterModes(a, f, i, m);
  }
  HRESULT CheckDeviceFormat(UINT a, D3DDEVTYPE t, D3DFORMAT af, DWORD u, D3DRESOURCETYPE r, D3DFORMAT f) override {
    // Only the format decides. Usage and resource type are not looked at, so the format is refused
    // for every kind of resource, while other formats get the inner adapter's answer.
    if (f == refused_) return D3DERR_NOTAVAILABLE;
    return inner_->CheckDeviceFormat(a, t, af, u, r, f);
  }
  HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS9* c) override { return inner_->GetDeviceCaps(a, t, c); }
  HRESULT CreateDevice(UINT a, D3DDEVTYPE t, HWND w, DWORD b, D3DPRESENT_PARAMETERS* p, IDirect3DDevice9** d) override {
    return inner_->CreateDevice(a, t, w, b, p, d);
  }

 private:
  IDirect3D9* inner_;
  D3DFORMAT refused_;
};

class ReviewWaterFallbackTest : public qimtest::DeviceSetUpTest {
 protected:
  // Adopts the same device again with another adapter object, so that the format bits are worked
  // out from that adapter's answers. The geometry buffers are freed first.
  void Readopt(IDirect3D9* d3d) {
    RZ::FreeGeomBuffers();
    RZ::AdoptRenderDevice(d3d, dev_, nullptr, params_, true);
  }
};

TEST_F(ReviewWaterFallbackTest, WithoutBumpTexturesWaterIsSortedAlphaOverTheWaterPicture) {
  RefusingAdapter adapter(d3d_, D3DFMT_V8U8);
  Readopt(&adapter);
  EXPECT_EQ(RZ::TextureFormatBits(), RZ::kTextureFormatL8 | RZ::kTextureFormatX1R5G5B5);

  RZ::CMaterial m;
  // These values differ from those of a new material, which has alpha reference 100 and an
  // all-ones factor colour, so a reset inside MakeWaterMaterial would show up below.
  m.m_Flags = RZ::kMaterialLighting | RZ::kMaterialAlphaTest | RZ::kMaterialZWrite;
  m.m_SecondFlags = 0x3;
  m.m_AlphaRef = 7;
  m.m_FactorColor = 0x12345678u;
  RZ::MakeWaterMaterial(m);
  EXPECT_EQ(m.m_ShadingType, 6);
  EXPECT_TRUE(m.IsSortedAlphaType());
  ASSERT_NE(m.m_BaseTexture, nullptr);
  EXPECT_STREQ(m.m_BaseTexture->m_Name, "eau.dds");
  EXPECT_EQ(m.m_BaseTexture->m_Format, RZ::kTextureFormatFile);
  EXPECT_EQ(m.m_BaseTexture->m_RefCount, 2);  // the material's and the cache's
  // Nothing else of the material changes on this path.
  EXPECT_EQ(m.m_Flags, RZ::kMaterialLighting | RZ::kMaterialAlphaTest | RZ::kMaterialZWrite);
  EXPECT_EQ(m.m_SecondFlags, 0x3u);
  EXPECT_EQ(m.m_AlphaRef, 7);
  EXPECT_EQ(m.m_FactorColor, 0x12345678u);
  m.ReleaseTextures();

  // Puts the fixture's adapter back while the local one still exists, and shows that the lost bit
  // returns.
  Readopt(d3d_);
  EXPECT_NE(RZ::TextureFormatBits() & RZ::kTextureFormatV8U8, 0u);
}

TEST_F(ReviewWaterFallbackTest, EachRefusedFormatClearsOnlyItsOwnBit) {
  struct Row {
    D3DFORMAT refused;
    uint32_t bits;
  } rows[] = {
      {D3DFMT_L8, RZ::kTextureFormatX1R5G5B5 | RZ::kTextureFormatV8U8},
      {D3DFMT_X1R5G5B5, RZ::kTextureFormatL8 | RZ::kTextureFormatV8U8},
      {D3DFMT_V8U8, RZ::kTextureFormatL8 | RZ::kTextureFormatX1R5G5B5},
  };
  for (const Row& r : rows) {
    // Each row adopts afresh, so bits must be set again as well as cleared: the second row expects
    // L8 back after the first row refused it.
    RefusingAdapter adapter(d3d_, r.refused);
    Readopt(&adapter);
    EXPECT_EQ(RZ::TextureFormatBits(), r.bits) << r.refused;
  }
  Readopt(d3d_);
  // Plain numbers pin the bit values themselves; the rows above use the constants and would not
  // notice if those changed.
  EXPECT_EQ(RZ::TextureFormatBits(), 0x01u | 0x02u | 0x10u);
}

}  // namespace
