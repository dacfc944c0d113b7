// Every texture format the game creates, sampled through the GL backend: colour and alpha as
// Direct3D gives them.
#include <gtest/gtest.h>

#include "tests/platform/d3d9/gl_fixture.h"

namespace {

using qimtest::Channel;
using qimtest::GLDeviceTest;

// One row of the table: the raw bytes of a level and what sampling it has to give. The bytes stand
// in memory order, low byte first, so {0x20, 0x40, 0xFF, 0x80} is the A8R8G8B8 value 0x80FF4020:
// alpha 128, red FF, green 40, blue 20. Unlisted bytes are zero.
struct FormatCase {
  const char* name;
  D3DFORMAT format;
  uint8_t bytes[8];  // level contents: one texel, or one 4x4 block
  UINT side;         // 1, or 4 for block formats
  uint32_t rgb;      // sampled colour (0xRRGGBB)
  int alpha;         // sampled alpha
};

// Formats with no alpha bits expect 255, even where the unused byte holds zero, as in X8R8G8B8.
// Narrow channels widen to the full range: the 4-bit alpha 8 of A4R4G4B4 becomes 8 * 17 = 136.
// Luminance goes to all three colour channels, and A8 gives black with its alpha.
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
  // A block format gets its single 8-byte block. Otherwise the whole one-row pitch is copied, so
  // the pitch of a 1x1 level has to fit in the eight bytes of the case.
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
  // The replicate flag turns a texel with alpha 0x80 into the grey 0x808080, which makes alpha
  // readable from a colour channel.
  dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
  ScreenQuad(32, 0, 64, 64, 0xFFFFFFFFu);
  dev_->EndScene();
  std::vector<uint32_t> px = ReadBack();
  // Row 32 of the 64-pixel-wide picture, at columns 16 and 48: the middle of each half, away from
  // the edges of both quads.
  uint32_t colour = px[32 * 64 + 16], alpha = px[32 * 64 + 48];
  for (int shift = 0; shift < 24; shift += 8)
    EXPECT_LE(std::abs(Channel(colour, shift) - Channel(c.rgb, shift)), 1) << std::hex << colour;
  EXPECT_LE(std::abs(Channel(alpha, 0) - c.alpha), 1) << std::hex << alpha;
  tex->Release();
}

// The case name becomes part of the test name, so it has to be unique and hold letters, digits and
// underscores alone.
INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// With a mipmapping filter GL wants every level down to 1x1 unless the level range is limited, and
// an incomplete texture samples as black. Each level gets its own colour, so the pixel tells which
// level was read.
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
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
            level == 0 ? 0xFF00FF00u : 0xFFFF0000u;
    tex->UnlockRect(level);
  }
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetTexture(0, tex);
  // Direct3D starts with no mip filter, which would keep sampling at level 0. Point filtering
  // takes one level unblended, so the colours can be compared exactly.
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

namespace {

// The eleven vertex layouts of the renderer, written field by field in Direct3D's order
// (position, normal, diffuse, texture sets), drawn as a full-viewport quad. The stage reads the
// last coordinate set, so a wrong offset for any part shows in the colour.
class LayoutTest : public GLDeviceTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(LayoutTest, EveryPartIsReadFromItsOffset) {
  const DWORD fvf = GetParam();
  // The position type is a value within a masked field, not a single flag: 2 is XYZ and 4 is
  // XYZRHW, so 324 (0x144) is screen-space position, diffuse and one texture set.
  const bool rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  const int sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  const DWORD diffuse = 0xFF808080u;
  std::vector<uint8_t> bytes;
  auto put = [&](const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  for (const auto& c : corners) {
    if (rhw) {
      // Screen-space corners run from -0.5 to 63.5, because Direct3D 9 puts pixel centres on
      // integers; y is flipped as screen rows grow downwards.
      const float pos[4] = {(c[0] + 1) * 32 - 0.5f, (1 - c[1]) * 32 - 0.5f, 0.5f, 1.0f};
      put(pos, sizeof(pos));
    } else {
      const float pos[3] = {c[0], c[1], 0.5f};
      put(pos, sizeof(pos));
    }
    if (fvf & D3DFVF_NORMAL) {
      const float n[3] = {0, 0, 1};
      put(n, sizeof(n));
    }
    if (fvf & D3DFVF_DIFFUSE) put(&diffuse, 4);
    for (int s = 0; s < sets; ++s) {
      // With two texels, u = 0.75 is the middle of the right one and 0.25 of the left one, so
      // reading an earlier set gives blue instead of orange.
      const float uv[2] = {s == sets - 1 ? 0.75f : 0.25f, 0.5f};  // only the last set picks the right texel
      put(uv, sizeof(uv));
    }
  }
  // All four vertices have the same size, so a quarter of the bytes is the stride: layout 530
  // takes 12 + 12 + 2 * 8 = 40.
  const UINT stride = static_cast<UINT>(bytes.size() / 4);
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  tex->LockRect(0, &lr, nullptr, 0);
  const uint32_t texels[2] = {0xFF0000FFu, 0xFFFF8040u};
  std::memcpy(lr.pBits, texels, 8);
  tex->UnlockRect(0);
  D3DMATRIX id{};
  id._11 = id._22 = id._33 = id._44 = 1.0f;
  dev_->SetTransform(D3DTS_WORLD, &id);
  dev_->SetTransform(D3DTS_VIEW, &id);
  dev_->SetTransform(D3DTS_PROJECTION, &id);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Layouts without coordinates draw untextured; the unbound stage is expected to act as white,
  // leaving the diffuse colour.
  dev_->SetTexture(0, sets > 0 ? tex : nullptr);
  dev_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, sets > 0 ? static_cast<DWORD>(sets - 1) : 0);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  void* p = nullptr;
  ASSERT_EQ(vb_->Lock(0, static_cast<UINT>(bytes.size()), &p, D3DLOCK_DISCARD), D3D_OK);
  std::memcpy(p, bytes.data(), bytes.size());
  vb_->Unlock();
  dev_->SetFVF(fvf);
  dev_->SetStreamSource(0, vb_, 0, stride);
  dev_->SetIndices(ib_);
  dev_->BeginScene();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  dev_->EndScene();
  uint32_t got = ReadBack()[32 * 64 + 32];
  uint32_t texel = sets > 0 ? texels[1] : 0xFFFFFFFFu;
  // Modulating by 0x80 grey halves each channel: 0xFF8040 becomes 0x7F4020. The mask drops the bit
  // that each shift pushes into the channel below. Without a diffuse part the vertex colour counts
  // as white and the texel comes through whole.
  uint32_t want = (fvf & D3DFVF_DIFFUSE) ? ((texel >> 1) & 0x7F7F7Fu) : (texel & 0xFFFFFFu);
  for (int shift = 0; shift < 24; shift += 8)
    EXPECT_LE(std::abs(Channel(got, shift) - Channel(want, shift)), 1) << std::hex << got << " vs " << want;
  tex->Release();
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         ::testing::Values(274u, 324u, 580u, 66u, 322u, 258u, 338u, 530u, 2u, 578u, 260u),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                           return "fvf" + std::to_string(info.param);
                         });

}  // namespace
