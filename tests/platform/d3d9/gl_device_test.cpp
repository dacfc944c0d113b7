/*
 * Draws small pictures through the Direct3D 9 interface of the GL device and compares the pixels
 * read back with colours worked out by hand. A test sets its state, clears, draws quads through
 * the fixture's helpers or by filling the vertex buffer itself, and then takes the 64 x 64 picture
 * from ReadBack, where pixel (x, y) is px[y * 64 + x]. The fixture makes a new window and device
 * for each test, so a test starts from the device's default state and may rely on what it did not
 * set. The combiner table runs one such drawing per entry, with its set-up function changing
 * stages and blending just before the draw. The upload test reads the device's counters instead of
 * its pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tests/platform/d3d9/gl_fixture.h"

namespace {

using qimtest::Channel;
using qimtest::GLDeviceTest;
using qimtest::ScreenVertex;

::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance, bool checkAlpha = false) {
  // Shifts 0, 8 and 16 are blue, green and red; alpha at 24 is compared only on request, so the
  // top byte of an expected colour does not count by default.
  for (int shift = 0; shift < (checkAlpha ? 32 : 24); shift += 8) {
    if (std::abs(Channel(got, shift) - Channel(want, shift)) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x" << want;
  }
  return ::testing::AssertionSuccess();
}

// The 4 x 4 texture is stretched over 64 x 64 pixels, so each texel must fill a block of exactly
// 16 x 16. A sampling position that is off by a fraction of a pixel shows up as wrong pixels along
// the block edges.
TEST_F(GLDeviceTest, CheckerFromALockedTextureIsTexelExactAtPointFiltering) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_NOSYSLOCK), D3D_OK);
  auto texel = [](int x, int y) -> uint32_t {  // a checker whose every cell is told apart
    // The XOR puts the column into red and the row into green: (0,0) is 0xFFFFFFFF, (1,0) is
    // 0xFF280000 and (1,1) is 0xFFD7D7FF. The largest step is 3 * 40 = 120, so it stays within its
    // byte, and alpha stays 0xFF.
    return ((x + y) % 2 ? 0xFF000000u : 0xFFFFFFFFu) ^ static_cast<uint32_t>((x * 40) << 16 | (y * 40) << 8);
  };
  // Pitch is the distance between rows in bytes and may be more than 4 * 4, so the row is found on
  // a byte pointer before the cast to texels.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = texel(x, y);
  tex->UnlockRect(0);

  dev_->BeginScene();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev_->SetTexture(0, tex);
  dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  // No stage state is set here: Direct3D's default for stage 0 multiplies the texture by the
  // diffuse colour, and white leaves the texel unchanged.
  ScreenQuad(0, 0, 64, 64, 0xFFFFFFFFu);
  dev_->EndScene();
  std::vector<uint32_t> px = ReadBack();
  ASSERT_EQ(px.size(), 64u * 64u);
  // Mismatches are counted so that a failure gives one line with two corner pixels instead of up
  // to 4096 messages.
  int wrong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((px[y * 64 + x] & 0xFFFFFFu) != (texel(x / 16, y / 16) & 0xFFFFFFu)) ++wrong;
  EXPECT_EQ(wrong, 0) << "top-left 0x" << std::hex << px[0] << ", bottom-right 0x" << px[64 * 64 - 1];
  tex->Release();
}

// GL counts rows from the bottom and Direct3D from the top. Two single pixels of different colours
// in opposite corners tell a flipped picture from a correct one: upside down, the red one would be
// at px[63 * 64].
TEST_F(GLDeviceTest, ReadBackKeepsTheTopLeftPixelTopLeft) {
  dev_->BeginScene();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetTexture(0, nullptr);
  ScreenQuad(0, 0, 1, 1, 0xFFFF0000u);
  ScreenQuad(63, 63, 64, 64, 0xFF00FF00u);
  dev_->EndScene();
  std::vector<uint32_t> px = ReadBack();
  EXPECT_EQ(px[0], 0xFFFF0000u);
  // The neighbours to the right and below must stay black, which shows that a quad of one pixel
  // covers no more than that pixel.
  EXPECT_EQ(px[1], 0xFF000000u);
  EXPECT_EQ(px[64], 0xFF000000u);
  EXPECT_EQ(px[64 * 64 - 1], 0xFF00FF00u);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(GLDeviceTest, EdgesOnPixelCentresCoverWhatDirect3DCovers) {
  // A quad whose corners lie exactly on pixel centres: the top and left rows of centres are
  // inside, the bottom and right ones outside (the top-left rule), in normal and mirrored winding.
  for (bool mirrored : {false, true}) {
    dev_->BeginScene();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Swapping x0 and x1 reverses the winding, so with culling on one of the two rounds would draw
    // nothing.
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetTexture(0, nullptr);
    const float x0 = mirrored ? 6.0f : 2.0f, x1 = mirrored ? 2.0f : 6.0f;
    // Direct3D 9 has its pixel centres at whole coordinates, so these corners carry no -0.5.
    // ScreenQuad would shift the edges off the centres, and the tie-breaking rule would no longer
    // be put to the test.
    const ScreenVertex v[4] = {{x0, 3, 0, 1, 0xFFFF0000u, 0, 0},
                               {x1, 3, 0, 1, 0xFFFF0000u, 1, 0},
                               {x0, 7, 0, 1, 0xFFFF0000u, 0, 1},
                               {x1, 7, 0, 1, 0xFFFF0000u, 1, 1}};
    DrawQuad(v, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev_->EndScene();
    std::vector<uint32_t> px = ReadBack();
    ASSERT_EQ(px.size(), 64u * 64u);
    // The 10 x 10 area holds the whole quad, columns 2 to 5 and rows 3 to 6, and a black border on
    // all four sides, so a row gained or lost at any edge is caught.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
        EXPECT_EQ(px[y * 64 + x], inside ? 0xFFFF0000u : 0xFF000000u) << "pixel " << x << "," << y;
      }
  }
}

// Stage set-ups of the renderer's material types, drawn over a known background, with a 1x1
// texture T (and U on stage 1..), diffuse D and factor F; the expected colour is worked out from
// Direct3D's stage and blend formulas.
struct StageCase {
  // Also becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores.
  const char* name;
  // A plain function pointer, so the lambdas cannot capture. It runs after the common state and
  // textures are set and may replace them, as the cases without a texture do.
  void (*setup)(IDirect3DDevice9* dev);
  // True binds the second texture to stages 1 to 3; false leaves those stages empty.
  bool secondTexture;
  // Compared without its alpha byte and with a tolerance of 1 per channel.
  uint32_t expected;
};

// Channels multiply as fractions of 255. For green, texture times diffuse is 128 * 64 / 255 = 32,
// and a blend by the texture's alpha uses 128 / 255 = 0.502. The expected values in the table
// follow from these five colours.
constexpr D3DCOLOR kBackground = 0xFF406080u;  // a=255 r=64 g=96 b=128
constexpr D3DCOLOR kTex = 0x80FF8040u;         // a=128 r=255 g=128 b=64
constexpr D3DCOLOR kTex2 = 0xFF808080u;        // a=255 r=g=b=128
constexpr D3DCOLOR kDiffuse = 0xC0804020u;     // a=192 r=128 g=64 b=32
constexpr D3DCOLOR kFactor = 0x40FFFF00u;      // a=64 r=255 g=255 b=0

// Sets the colour half and the alpha half of a stage in full, so no argument is left over from
// before. An argument that the operation does not read is passed as 0.
void Stage(IDirect3DDevice9* d, DWORD s, DWORD cop, DWORD c1, DWORD c2, DWORD aop, DWORD a1, DWORD a2) {
  d->SetTextureStageState(s, D3DTSS_COLOROP, cop);
  d->SetTextureStageState(s, D3DTSS_COLORARG1, c1);
  d->SetTextureStageState(s, D3DTSS_COLORARG2, c2);
  d->SetTextureStageState(s, D3DTSS_ALPHAOP, aop);
  d->SetTextureStageState(s, D3DTSS_ALPHAARG1, a1);
  d->SetTextureStageState(s, D3DTSS_ALPHAARG2, a2);
}
// A disabled colour operation ends the chain: this stage and the later ones do not run, and the
// result of the stage before goes on to blending.
void Off(IDirect3DDevice9* d, DWORD s) {
  d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}
// The result is source * src op picture * dst. With D3DBLENDOP_REVSUBTRACT the source term is
// taken from the picture's term. Cases that do not call this keep blending off, the default of a
// new device.
void Blend(IDirect3DDevice9* d, DWORD src, DWORD dst, DWORD op = D3DBLENDOP_ADD) {
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, src);
  d->SetRenderState(D3DRS_DESTBLEND, dst);
  d->SetRenderState(D3DRS_BLENDOP, op);
}
// C is the result of the stage before, which at stage 0 is the diffuse colour; F is the constant
// set through D3DRS_TEXTUREFACTOR.
constexpr DWORD T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT, F = D3DTA_TFACTOR;

const StageCase kStageCases[] = {
    // type 0: no texture; MOD(D, F); alpha off; no blending: D x F.
    {"type0",
     [](IDirect3DDevice9* d) {
       d->SetTexture(0, nullptr);
       // Blue shows that the factor takes part: 32 * 0 / 255 = 0, while red and green meet 255 and
       // stay 128 and 64.
       Stage(d, 0, D3DTOP_MODULATE, D, F, D3DTOP_DISABLE, 0, 0);
       Off(d, 1);
     },
     false, 0xFF804000u},
    // type 3, no light map: MOD(T, D).
    {"type3",
     [](IDirect3DDevice9* d) {
       // Red 255 * 128 / 255 = 128, green 128 * 64 / 255 = 32, blue 64 * 32 / 255 = 8. Later cases
       // start from this product.
       Stage(d, 0, D3DTOP_MODULATE, T, D, D3DTOP_DISABLE, 0, 0);
       Off(d, 1);
     },
     false, 0xFF802008u},
    // type 3 with light map: stage 1 MOD2X(U, C): T x D x U x 2.
    {"type3_lightmap",
     [](IDirect3DDevice9* d) {
       Stage(d, 0, D3DTOP_MODULATE, T, D, D3DTOP_DISABLE, 0, 0);
       // U is 128 / 255, so doubling it gives a factor of 1.004 and nearly the same colour as
       // without the light map. A plain MODULATE would halve it and fail.
       Stage(d, 1, D3DTOP_MODULATE2X, T, C, D3DTOP_DISABLE, 0, 0);
       Off(d, 2);
     },
     true, 0xFF802008u},
    // type 5: MOD(T, D), alpha SEL(T) = 128; SRCALPHA/INVSRCALPHA over the background.
    {"type5",
     [](IDirect3DDevice9* d) {
       Stage(d, 0, D3DTOP_MODULATE, T, D, D3DTOP_SELECTARG1, T, 0);
       Off(d, 1);
       // Red: 128 * 0.502 + 64 * 0.498 = 96 = 0x60.
       Blend(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
     },
     false, 0xFF604044u},
    // type 7: alpha MOD(D, T) = 96; SRCALPHA/ONE (additive).
    {"type7",
     [](IDirect3DDevice9* d) {
       Stage(d, 0, D3DTOP_MODULATE, T, D, D3DTOP_MODULATE, D, T);
       Off(d, 1);
       // The source weight is 96 / 255 = 0.378 and the picture keeps its full weight. Red: 128 *
       // 0.378 + 64 = 112 = 0x70.
       Blend(d, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
     },
     false, 0xFF706C83u},
    // type 8: SEL(T); ZERO/SRCCOLOR multiplies the picture by T.
    {"type8",
     [](IDirect3DDevice9* d) {
       Stage(d, 0, D3DTOP_SELECTARG1, T, 0, D3DTOP_DISABLE, 0, 0);
       Off(d, 1);
       // The source's own term is multiplied by zero, so the texture acts only as a filter. Green:
       // 96 * 128 / 255 = 48 = 0x30.
       Blend(d, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
     },
     false, 0xFF403020u},
    // type 14, n = 3: S0 SEL(T), S1 and S2 MOD(C, T), S3 off; ZERO/SRCCOLOR: background x T x U x U.
    {"type14",
     [](IDirect3DDevice9* d) {
       Stage(d, 0, D3DTOP_SELECTARG1, T, 0, D3DTOP_DISABLE, 0, 0);
       Stage(d, 1, D3DTOP_MODULATE, C, T, D3DTOP_DISABLE, 0, 0);
       Stage(d, 2, D3DTOP_MODULATE, C, T, D3DTOP_DISABLE, 0, 0);
       Off(d, 3);
       // A later stage that is set up but comes after the disabled one must not run.
       Stage(d, 4, D3DTOP_SELECTARG1, F, 0, D3DTOP_SELECTARG1, F, 0);
       // Each U takes off about half. Red: 64 * 1 * 0.502 * 0.502 = 16 = 0x10. If stage 4 ran, the
       // factor's red and green of 255 would leave the background's 64 and 96 there.
       Blend(d, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
     },
     true, 0xFF100C08u},
    // type 20: no texture; SEL(D); SRCCOLOR/INVSRCCOLOR.
    {"type20",
     [](IDirect3DDevice9* d) {
       d->SetTexture(0, nullptr);
       Stage(d, 0, D3DTOP_SELECTARG1, D, 0, D3DTOP_SELECTARG1, D, 0);
       Off(d, 1);
       // Here each channel is its own weight. Green: 64 * 0.251 + 96 * 0.749 = 88 = 0x58.
       Blend(d, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR);
     },
     false, 0xFF605874u},
    // type 26 without projector: S0 MOD(T, D) alpha SEL(T); S1 SEL(C), alpha MOD(C, F) = 32.
    {"type26",
     [](IDirect3DDevice9* d) {
       Stage(d, 0, D3DTOP_MODULATE, T, D, D3DTOP_SELECTARG1, T, 0);
       // C in the alpha half is the 128 that stage 0 selected, so alpha is 128 * 64 / 255 = 32.
       // Red: 128 * 0.126 + 64 * 0.874 = 72 = 0x48.
       Stage(d, 1, D3DTOP_SELECTARG1, C, 0, D3DTOP_MODULATE, C, F);
       Off(d, 2);
       Blend(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
     },
     true, 0xFF485871u},
    // type 35 (text): SEL2(F), alpha MOD(F, T) = 32.
    {"type35",
     [](IDirect3DDevice9* d) {
       // The texture gives only its alpha, the colour is the factor alone. Blue: 0 * 0.126 + 128 *
       // 0.874 = 112 = 0x70.
       Stage(d, 0, D3DTOP_SELECTARG2, T, F, D3DTOP_MODULATE, F, T);
       Off(d, 1);
       Blend(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
     },
     false, 0xFF587470u},
    // type 36: SEL(T), alpha SEL(F) = 64.
    {"type36",
     [](IDirect3DDevice9* d) {
       Stage(d, 0, D3DTOP_SELECTARG1, T, 0, D3DTOP_SELECTARG1, F, 0);
       Off(d, 1);
       // Green: 128 * 0.251 + 96 * 0.749 = 104 = 0x68.
       Blend(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
     },
     false, 0xFF706870u},
    // type 43: MOD4X(T, D) (clamped), alpha MOD2X(D, T) = 192; SRCALPHA/INVSRCALPHA.
    {"type43",
     [](IDirect3DDevice9* d) {
       // Red is 128 * 4 = 512 and must be clamped to 255 before blending: 255 * 0.756 + 64 * 0.244
       // = 208 = 0xD0. Without the clamp the blended red would saturate at 255.
       Stage(d, 0, D3DTOP_MODULATE4X, T, D, D3DTOP_MODULATE2X, D, T);
       Off(d, 1);
       Blend(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
     },
     false, 0xFFD07838u},
    // type 44: MOD2X(T, D); ONE/ONE.
    {"type44",
     [](IDirect3DDevice9* d) {
       Stage(d, 0, D3DTOP_MODULATE2X, T, D, D3DTOP_DISABLE, 0, 0);
       Off(d, 1);
       // Red saturates at 255; green is 32 * 2 + 96 = 160 = 0xA0 and blue 8 * 2 + 128 = 144 =
       // 0x90.
       Blend(d, D3DBLEND_ONE, D3DBLEND_ONE);
     },
     false, 0xFFFFA090u},
    // type 46: MOD4X(T, D); ONE/INVSRCCOLOR with reverse subtract: bg x (1 - s) - s, floored at 0.
    {"type46",
     [](IDirect3DDevice9* d) {
       Stage(d, 0, D3DTOP_MODULATE4X, T, D, D3DTOP_DISABLE, 0, 0);
       Off(d, 1);
       // Only blue stays above zero: s is 8 * 4 = 32, so 128 * (1 - 0.126) - 32 = 80 = 0x50. With
       // the operands the other way round, red would be 255.
       Blend(d, D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_REVSUBTRACT);
     },
     false, 0xFF000050u},
    // water, type 21: the bump stage (empty slot) passes the current colour on; S1 SEL(U) at
    // generated coordinates, S2 alpha SEL(U), S3 alpha MOD(C, F) = 64.
    {"water21",
     [](IDirect3DDevice9* d) {
       d->SetTexture(0, nullptr);
       Stage(d, 0, D3DTOP_BUMPENVMAP, T, C, D3DTOP_SELECTARG1, C, 0);
       // The generated coordinates do not affect the result, because a 1 x 1 texture gives the
       // same colour everywhere. What is tested is that these settings leave the colour formula
       // intact.
       d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
       d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
       Stage(d, 1, D3DTOP_SELECTARG1, T, 0, D3DTOP_SELECTARG1, C, 0);
       d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
       d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
       Stage(d, 2, D3DTOP_SELECTARG1, C, 0, D3DTOP_SELECTARG1, T, 0);
       // Stage 2 replaced alpha by the 255 of U, so this gives 255 * 64 / 255 = 64. Red: 128 *
       // 0.251 + 64 * 0.749 = 80 = 0x50.
       Stage(d, 3, D3DTOP_SELECTARG1, C, 0, D3DTOP_MODULATE, C, F);
       Off(d, 4);
       Blend(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
     },
     true, 0xFF506880u},
};

// Every table entry is a test of its own, with a new device, so stage and blend states cannot leak
// from one case into the next.
class CombinerTest : public GLDeviceTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(CombinerTest, CentrePixelMatchesTheStageFormula) {
  const StageCase& c = GetParam();
  IDirect3DTexture9* t0 = SolidTexture(kTex);
  IDirect3DTexture9* t1 = SolidTexture(kTex2);
  dev_->BeginScene();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev_->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
  dev_->SetTexture(0, t0);
  for (DWORD s = 1; s < 4; ++s) dev_->SetTexture(s, c.secondTexture ? t1 : nullptr);
  // Has to come after the texture and factor calls above, since a case may take the texture off
  // stage 0 again.
  c.setup(dev_);
  ScreenQuad(0, 0, 64, 64, kDiffuse);
  dev_->EndScene();
  std::vector<uint32_t> px = ReadBack();
  // The tolerance of 1 allows for rounding: the red of type3_lightmap works out at 128.5, which
  // may come back as 128 or 129.
  EXPECT_TRUE(Near(px[32 * 64 + 32], c.expected, 1)) << c.name;
  t0->Release();
  t1->Release();
}

INSTANTIATE_TEST_SUITE_P(Types, CombinerTest, ::testing::ValuesIn(kStageCases),
                         [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

TEST_F(GLDeviceTest, AlphaOffPassesTheDiffuseAlphaToTheAlphaTest) {
  // A light-mapped opaque part (alpha off on both stages) whose textures have alpha 0 must not
  // be punched out by the alpha test: the alpha that reaches it is the diffuse alpha.
  IDirect3DTexture9* t0 = SolidTexture(0x00FFFFFFu);
  IDirect3DTexture9* t1 = SolidTexture(0x00808080u);
  dev_->BeginScene();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  dev_->SetRenderState(D3DRS_ALPHAREF, 100);
  dev_->SetTexture(0, t0);
  dev_->SetTexture(1, t1);
  Stage(dev_, 0, D3DTOP_MODULATE, T, D, D3DTOP_DISABLE, 0, 0);
  // White times 128 / 255 times 2 is just over 1 and clamps to 255, so the half that is drawn
  // comes out white.
  Stage(dev_, 1, D3DTOP_MODULATE2X, T, C, D3DTOP_DISABLE, 0, 0);
  Off(dev_, 2);
  ScreenQuad(0, 0, 32, 64, 0xFFFFFFFFu);   // diffuse alpha 255: drawn
  ScreenQuad(32, 0, 64, 64, 0x40FFFFFFu);  // diffuse alpha 64: below the reference, dropped
  dev_->EndScene();
  std::vector<uint32_t> px = ReadBack();
  EXPECT_TRUE(Near(px[32 * 64 + 16], 0xFFFFFFFFu, 1));
  EXPECT_EQ(px[32 * 64 + 48], 0xFF000000u);
  t0->Release();
  t1->Release();
}

TEST_F(GLDeviceTest, ClearOfADepthViewportClearsOnlyTheViewportEvenWithDepthWritesOff) {
  dev_->BeginScene();
  // Depth starts at 0.0 everywhere, the nearest value, so the quad drawn later at 0.5 fails the
  // depth test wherever the second clear did not reach.
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 0.0f, 0);
  D3DVIEWPORT9 inner{16, 8, 32, 24, 0.0f, 1.0f};
  ASSERT_EQ(dev_->SetViewport(&inner), D3D_OK);
  // A GL clear obeys the depth write mask and a Direct3D clear does not, so the device has to make
  // up for the difference.
  dev_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  D3DVIEWPORT9 full{0, 0, 64, 64, 0.0f, 1.0f};
  // The whole target has to be open again before the quad is drawn, or the viewport itself would
  // limit the picture and hide a depth clear that went too far.
  dev_->SetViewport(&full);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  dev_->SetTexture(0, nullptr);
  ScreenQuad(0, 0, 64, 64, 0xFFFF0000u, 0.5f);
  dev_->EndScene();
  std::vector<uint32_t> px = ReadBack();
  int wrong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The viewport 16, 8, 32, 24 covers columns 16 to 47 and rows 8 to 31. There the depth is
      // 1.0, so 0.5 passes LESSEQUAL and the pixel turns red.
      bool inside = x >= 16 && x < 48 && y >= 8 && y < 32;
      if (px[y * 64 + x] != (inside ? 0xFFFF0000u : 0xFF000000u)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(GLDeviceTest, ColourClearStaysInsideTheViewport) {
  dev_->BeginScene();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  // Covers columns 8 to 15 and rows 40 to 55. The checks below take two opposite corners inside
  // and then the nearest pixels above, below and to the right.
  D3DVIEWPORT9 inner{8, 40, 8, 16, 0.0f, 1.0f};
  dev_->SetViewport(&inner);
  dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);  // Clear ignores the write mask
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
  dev_->EndScene();
  std::vector<uint32_t> px = ReadBack();
  EXPECT_EQ(px[40 * 64 + 8], 0xFF00FF00u);
  EXPECT_EQ(px[55 * 64 + 15], 0xFF00FF00u);
  EXPECT_EQ(px[39 * 64 + 8], 0xFF000000u);
  EXPECT_EQ(px[56 * 64 + 15], 0xFF000000u);
  EXPECT_EQ(px[40 * 64 + 16], 0xFF000000u);
}

TEST_F(GLDeviceTest, DrawPrimitiveDrawsFromTheStreamOffset) {
  // Two quads as plain triangle lists; the second one is drawn from vertex 6 on.
  ScreenVertex v[12];
  auto quad = [&](int at, float x0, float y0, float x1, float y1, DWORD c) {
    const ScreenVertex q[6] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, c, 0, 0}, {x1 - 0.5f, y0 - 0.5f, 0, 1, c, 1, 0},
                               {x0 - 0.5f, y1 - 0.5f, 0, 1, c, 0, 1}, {x0 - 0.5f, y1 - 0.5f, 0, 1, c, 0, 1},
                               {x1 - 0.5f, y0 - 0.5f, 0, 1, c, 1, 0}, {x1 - 0.5f, y1 - 0.5f, 0, 1, c, 1, 1}};
    std::memcpy(&v[at], q, sizeof(q));
  };
  quad(0, 0, 0, 32, 32, 0xFFFF0000u);
  quad(6, 32, 32, 64, 64, 0xFF00FF00u);
  void* p = nullptr;
  // The buffer is filled by hand because DrawQuad draws four vertices from the start of the buffer
  // through the index buffer, which would leave DrawPrimitive's start vertex untested.
  ASSERT_EQ(vb_->Lock(0, sizeof(v), &p, D3DLOCK_DISCARD), D3D_OK);
  std::memcpy(p, v, sizeof(v));
  vb_->Unlock();
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetTexture(0, nullptr);
  dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  dev_->SetStreamSource(0, vb_, 0, sizeof(ScreenVertex));
  dev_->BeginScene();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 2), D3D_OK);
  dev_->EndScene();
  std::vector<uint32_t> px = ReadBack();
  // This pixel belongs to the first quad. Red here would mean that the start vertex was ignored.
  EXPECT_EQ(px[10 * 64 + 10], 0xFF000000u);
  EXPECT_EQ(px[50 * 64 + 50], 0xFF00FF00u);
}

// Runs its tests twice, with and without the environment switch that turns base-vertex draws off,
// so both ways of applying the base vertex must give the same picture.
class BaseVertexTest : public GLDeviceTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) setenv("QIM_GL_NO_BASE_VERTEX", "1", 1);
    GLDeviceTest::SetUp();
    // Cleared at once, so that devices made by later tests do not see it. A skip or a failed
    // assertion in the base SetUp returns only from that function, so this line still runs.
    unsetenv("QIM_GL_NO_BASE_VERTEX");
  }
};

TEST_P(BaseVertexTest, IndexedDrawsHonourTheBaseVertex) {
  // Three quads in the buffer; the indices 0..3 drawn with base vertex 8 must give the third.
  ScreenVertex v[12];
  const DWORD colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int q = 0; q < 3; ++q) {
    float x0 = 16.0f * static_cast<float>(q), x1 = x0 + 16.0f;
    const ScreenVertex c[4] = {{x0 - 0.5f, -0.5f, 0, 1, colours[q], 0, 0},
                               {x1 - 0.5f, -0.5f, 0, 1, colours[q], 1, 0},
                               {x0 - 0.5f, 63.5f, 0, 1, colours[q], 0, 1},
                               {x1 - 0.5f, 63.5f, 0, 1, colours[q], 1, 1}};
    std::memcpy(&v[q * 4], c, sizeof(c));
  }
  void* p = nullptr;
  ASSERT_EQ(vb_->Lock(0, sizeof(v), &p, D3DLOCK_DISCARD), D3D_OK);
  std::memcpy(p, v, sizeof(v));
  vb_->Unlock();
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetTexture(0, nullptr);
  dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  dev_->SetStreamSource(0, vb_, 0, sizeof(ScreenVertex));
  dev_->SetIndices(ib_);
  dev_->BeginScene();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  // Index i reads vertex 8 + i, so 0 to 3 reach vertices 8 to 11, the blue quad at columns 32 to
  // 47. The next draw goes back to base 0, which shows that the offset does not stick.
  ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 8, 0, 4, 0, 2), D3D_OK);
  ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  dev_->EndScene();
  std::vector<uint32_t> px = ReadBack();
  EXPECT_EQ(px[32 * 64 + 8], 0xFFFF0000u);
  // The green quad is in the buffer but is never drawn, so its columns stay black.
  EXPECT_EQ(px[32 * 64 + 24], 0xFF000000u);
  EXPECT_EQ(px[32 * 64 + 40], 0xFF0000FFu);
}

INSTANTIATE_TEST_SUITE_P(Paths, BaseVertexTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "PointerOffsets" : "BaseVertexDraw");
                         });

TEST_F(GLDeviceTest, RingOfDiscardAndNoOverwriteLocksDrawsTheSameThroughBothUploadPaths) {
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetTexture(0, nullptr);
  dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  dev_->SetStreamSource(0, vb_, 0, sizeof(ScreenVertex));
  dev_->SetIndices(ib_);
  std::vector<uint32_t> pictures[2];
  // Path 0 draws with mapped uploads on and path 1 with them off; the drawing is otherwise
  // identical.
  for (int path = 0; path < 2; ++path) {
    qim::d3d9::SetMappedBufferUploads(dev_, path == 0);
    dev_->BeginScene();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    for (int q = 0; q < 8; ++q) {  // eight quads through a ring of 16 vertices: discard at each wrap
      const UINT slot = static_cast<UINT>(q % 4);
      // NOOVERWRITE promises not to touch vertices that earlier draws may still be reading. Back
      // at slot 0 that promise can no longer be kept, so DISCARD asks for fresh storage.
      const DWORD flags = slot == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
      void* p = nullptr;
      ASSERT_EQ(vb_->Lock(slot * 4 * sizeof(ScreenVertex), 4 * sizeof(ScreenVertex), &p, flags | D3DLOCK_NOSYSLOCK),
                D3D_OK);
      const float x0 = static_cast<float>(q * 8), y0 = static_cast<float>(q * 4);
      // Each quad has its own colour, so a slot that is overwritten too early or drawn with old
      // contents changes the picture.
      const DWORD c = 0xFF000000u | static_cast<DWORD>(q * 30) << 16 | static_cast<DWORD>(255 - q * 30);
      const ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, c, 0, 0},
                                 {x0 + 7.5f, y0 - 0.5f, 0, 1, c, 1, 0},
                                 {x0 - 0.5f, y0 + 31.5f, 0, 1, c, 0, 1},
                                 {x0 + 7.5f, y0 + 31.5f, 0, 1, c, 1, 1}};
      std::memcpy(p, v, sizeof(v));
      vb_->Unlock();
      // The same six indices serve all slots; the base vertex slot * 4 moves them, so slot 3 reads
      // vertices 12 to 15.
      ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<INT>(slot * 4), 0, 4, 0, 2), D3D_OK);
    }
    dev_->EndScene();
    pictures[path] = ReadBack();
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  // Equal pictures could both be wrong, so two pixels are checked outright. Quad 7 covers columns
  // 56 to 63 and rows 28 to 59 and has red 210 and blue 45.
  EXPECT_EQ(pictures[0][40 * 64 + 60], 0xFF000000u | (7 * 30) << 16 | (255 - 7 * 30));
  EXPECT_EQ(pictures[0][2 * 64 + 2], 0xFF0000FFu);
}

TEST_F(GLDeviceTest, TexturesUploadOnceAfterEachWritingLock) {
  IDirect3DTexture9* tex = SolidTexture(0xFF102030u);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetTexture(0, tex);
  auto draw = [&] {
    dev_->BeginScene();
    ScreenQuad(0, 0, 8, 8, 0xFFFFFFFFu);
    dev_->EndScene();
  };
  // This first draw takes the upload of the colour that SolidTexture wrote, so the counters are
  // reset only after it.
  draw();
  qim::d3d9::ResetDeviceStats(dev_);
  draw();
  EXPECT_EQ(qim::d3d9::GetDeviceStats(dev_).textureUploads, 0u) << "unchanged: no upload";
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  tex->UnlockRect(0);
  draw();
  EXPECT_EQ(qim::d3d9::GetDeviceStats(dev_).textureUploads, 0u) << "a read-only lock writes nothing";
  // A lock without the read-only flag counts as writing even though no byte changes here. The two
  // draws that follow must share a single upload.
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  tex->UnlockRect(0);
  draw();
  draw();
  EXPECT_EQ(qim::d3d9::GetDeviceStats(dev_).textureUploads, 1u);
  tex->Release();
}

TEST_F(GLDeviceTest, TextureWrittenOnAnotherThreadIsDrawnOnThisOne) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(64, 64, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetTexture(0, tex);
  // The second round rewrites a texture that has already been drawn, so an old copy kept by the
  // device would show the values of round 0.
  for (int round = 0; round < 2; ++round) {
    const uint8_t value = round == 0 ? 0x30 : 0xC0;
    std::thread worker([tex, value] {
      D3DLOCKED_RECT lr{};
      if (tex->LockRect(0, &lr, nullptr, D3DLOCK_NOSYSLOCK) != D3D_OK) return;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) static_cast<uint8_t*>(lr.pBits)[y * lr.Pitch + x] = x < 32 ? value : 0xFF - value;
      tex->UnlockRect(0);
    });
    // Joining before the draw makes the worker's writes complete and visible to this thread; the
    // texture is never written and drawn at the same time.
    worker.join();
    dev_->BeginScene();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ScreenQuad(0, 0, 64, 64, 0xFFFFFFFFu);
    dev_->EndScene();
    std::vector<uint32_t> px = ReadBack();
    // A luminance texel spreads to red, green and blue with full alpha: 0x30 becomes 0xFF303030 on
    // the left, and 0xFF - 0x30 = 0xCF becomes 0xFFCFCFCF on the right.
    const uint32_t left = 0xFF000000u | value * 0x010101u;
    const uint32_t right = 0xFF000000u | (0xFF - value) * 0x010101u;
    EXPECT_EQ(px[10 * 64 + 5], left) << "round " << round;
    EXPECT_EQ(px[50 * 64 + 60], right) << "round " << round;
  }
  tex->Release();
}

}  // namespace
