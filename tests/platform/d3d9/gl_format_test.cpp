// Every texture format the game creates, sampled through the GL backend: colour and alpha as
// Direct3D gives them.
#include <gtest/gtest.h>

#include "tests/platform/d3d9/gl_fixture.h"

namespace {

using qimtest::Channel;
using qimtest::GLDeviceTest;

struct FormatCase {
  const char* name;
  D3DFORMAT format;
  uint8_t bytes[8];  // level contents: one texel, or one 4x4 block
  UINT side;         // 1, or 4 for block formats
  uint32_t rgb;      // sampled colour (0xRRGGBB)
  int alpha;         // sampled alpha
};

const FormatCase kFormats[] = {
    {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x20, 0x40, 0xFF, 0x80}, 1, 0xFF4020, 128},
    {"X8R8G8B8", D3DFMT_X8R8G8B8, {0x20, 0x40, 0xFF, 0x00}, 1, 0xFF4020, 255},
    {"R5G6B5", D3DFMT_R5G6B5, {0x1F, 0xF8}, 1, 0xFF00FF, 255},
    {"X1R5G5B5", D3DFMT_X1R5G5B5, {0x00, 0x7C}, 1, 0xFF0000, 255},
    {"A1R5G5B5", D3DFMT_A1R5G5B5, {0x1F, 0x00}, 1, 0x0000FF, 0},
    {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x0F, 0x8F}, 1, 0xFF00FF, 136},
    {"X4R4G4B4", D3DFMT_X4R4G4B4, {0xF0, 0x00}, 1, 0x00FF00, 255},
    {"L8", D3DFMT_L8, {0x60}, 1, 0x606060, 255},
    {"A8L8", D3DFMT_A8L8, {0x60, 0x30}, 1, 0x606060, 48},
    {"A8", D3DFMT_A8, {0x70}, 1, 0x000000, 112},
    // colour 0 red, colour 1 blue, every index 0: red, opaque.
    {"DXT1", D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00}, 4, 0xFF0000, 255},
    // colour 0 <= colour 1 selects the three-colour mode; index 3 is transparent black.
    {"DXT1_transparent", D3DFMT_DXT1, {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF}, 4, 0x000000, 0},
};

class FormatTest : public GLDeviceTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, SamplesAsDirect3DDoes) {
  const FormatCase& c = GetParam();
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(c.side, c.side, 1, 0, c.format, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  std::memcpy(lr.pBits, c.bytes, c.side == 4 ? 8 : static_cast<size_t>(lr.Pitch));
  tex->UnlockRect(0);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetTexture(0, tex);
  dev_->BeginScene();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  // Left half: the colour. Right half: the alpha, replicated into the colour.
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  ScreenQuad(0, 0, 32, 64, 0xFFFFFFFFu);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
  ScreenQuad(32, 0, 64, 64, 0xFFFFFFFFu);
  dev_->EndScene();
  std::vector<uint32_t> px = ReadBack();
  uint32_t colour = px[32 * 64 + 16], alpha = px[32 * 64 + 48];
  for (int shift = 0; shift < 24; shift += 8)
    EXPECT_LE(std::abs(Channel(colour, shift) - Channel(c.rgb, shift)), 1) << std::hex << colour;
  EXPECT_LE(std::abs(Channel(alpha, 0) - c.alpha), 1) << std::hex << alpha;
  tex->Release();
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(GLDeviceTest, ShortMipChainsSampleTheirLevelsInsteadOfBlack) {
  // A 4x4 texture with two of its three levels: GL must not call it incomplete.
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 2, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  for (UINT level = 0; level < 2; ++level) {
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), D3D_OK);
    UINT side = 4 >> level;
    for (UINT y = 0; y < side; ++y)
      for (UINT x = 0; x < side; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = level == 0 ? 0xFF00FF00u : 0xFFFF0000u;
    tex->UnlockRect(level);
  }
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetTexture(0, tex);
  dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  dev_->BeginScene();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  ScreenQuad(0, 0, 2, 2, 0xFFFFFFFFu);    // 4 texels on 2 pixels: level 1
  ScreenQuad(8, 8, 16, 16, 0xFFFFFFFFu);  // magnified: level 0
  dev_->EndScene();
  std::vector<uint32_t> px = ReadBack();
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[10 * 64 + 10], 0xFF00FF00u);
  tex->Release();
}

}  // namespace
