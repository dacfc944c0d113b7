// 3-D paths of the GL backend: projection and lighting, generated coordinates with texture
// matrices, device loss and reset, and the letterbox mapping of the mouse.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/d3d9/gl_fixture.h"

namespace {

using qimtest::Channel;
using qimtest::GLDeviceTest;
using qimtest::LitVertex;

struct V3 {
  float x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Norm(V3 a) {
  float l = std::sqrt(Dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

// Right-handed look-at and perspective, row-vector convention, depth 0..1.
D3DMATRIX LookAtRH(V3 eye, V3 at, V3 up) {
  // A right-handed view looks down its negative z axis, so z points from the target back to the
  // eye. The up vector must not be parallel to it, or the cross product is zero and Norm divides
  // by zero.
  V3 z = Norm(Sub(eye, at));
  V3 x = Norm(Cross(up, z));
  V3 y = Cross(z, x);
  D3DMATRIX m{};
  m._11 = x.x;
  m._12 = y.x;
  m._13 = z.x;
  m._21 = x.y;
  m._22 = y.y;
  m._23 = z.y;
  m._31 = x.z;
  m._32 = y.z;
  m._33 = z.z;
  m._41 = -Dot(x, eye);
  m._42 = -Dot(y, eye);
  m._43 = -Dot(z, eye);
  m._44 = 1.0f;
  return m;
}
// The field of view is in radians, and zn and zf must differ. A point at z = -zn comes out with
// depth 0; one at z = -zf gives z = w = zf, which is depth 1.
D3DMATRIX PerspectiveFovRH(float fovy, float aspect, float zn, float zf) {
  float ys = 1.0f / std::tan(fovy / 2), xs = ys / aspect;
  D3DMATRIX m{};
  m._11 = xs;
  m._22 = ys;
  m._33 = zf / (zn - zf);
  m._34 = -1.0f;
  m._43 = zn * zf / (zn - zf);
  return m;
}
// Row vector times matrix. The input is read again for each output component, so in and out must
// be different arrays.
void Transform(const D3DMATRIX& m, const float in[4], float out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
}
// Back-buffer pixel a world point lands on (pixel centres on integers).
void WorldToScreen(const D3DMATRIX& view, const D3DMATRIX& proj, V3 p, int size, int* sx, int* sy) {
  float a[4] = {p.x, p.y, p.z, 1.0f}, b[4], c[4];
  Transform(view, a, b);
  Transform(proj, b, c);
  // The divide by w takes the point to -1..1, which maps to 0..size with y turned over: 0 lands on
  // 32 for a size of 64. The point must not lie in the camera plane, where w is 0.
  float nx = c[0] / c[3], ny = c[1] / c[3];
  *sx = static_cast<int>(std::lround((nx + 1) / 2 * size));
  *sy = static_cast<int>(std::lround((1 - ny) / 2 * size));
}

// Draws one lit triangle for a given view and works out the colour it should have. DrawLitScene
// leaves its projection in proj_, which stays all zero until the first draw, so a test that reads
// proj_ has to draw before it does.
class ProjectionTest : public GLDeviceTest {
 protected:
  // A small lit triangle on the ground around `centre`, clockwise as the camera sees it.
  void DrawLitScene(const D3DMATRIX& view, DWORD cull) {
    const float s = 0.4f;
    const LitVertex v[4] = {{centre_.x - s, centre_.y - s, 0, 0, 0, 1, 0, 0},
                            {centre_.x, centre_.y + s, 0, 0, 0, 1, 0, 0},
                            {centre_.x + s, centre_.y - s, 0, 0, 0, 1, 0, 0},
                            {centre_.x + s, centre_.y - s, 0, 0, 0, 1, 0, 0}};
    proj_ = PerspectiveFovRH(0.8f, 1.0f, 1.0f, 100.0f);
    D3DMATRIX world{};
    world._11 = world._22 = world._33 = world._44 = 1.0f;
    dev_->SetTransform(D3DTS_WORLD, &world);
    dev_->SetTransform(D3DTS_VIEW, &view);
    dev_->SetTransform(D3DTS_PROJECTION, &proj_);
    dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev_->SetRenderState(D3DRS_AMBIENT, 0x00202020u);
    dev_->SetRenderState(D3DRS_CULLMODE, cull);
    D3DMATERIAL9 m{};
    m.Diffuse = {1, 1, 1, 1};
    m.Ambient = {1, 1, 1, 1};
    dev_->SetMaterial(&m);
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    // Points from the light towards the surface and is not of unit length; ExpectedLit divides by
    // the length, sqrt(1.13).
    l.Direction = {0.3f, 0.2f, -1.0f};
    dev_->SetLight(0, &l);
    dev_->LightEnable(0, TRUE);
    dev_->SetTexture(0, nullptr);
    dev_->BeginScene();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    DrawQuad(v, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);  // the fourth vertex repeats: one visible triangle
    dev_->EndScene();
  }
  // N . -L is 1 / sqrt(1.13), about 0.941. Red is then 32 + 255 * 0.8 * 0.941, about 224, green
  // 176 and blue 128, so the result is 0xFFE0B080.
  uint32_t ExpectedLit() const {
    // ambient 0x20 + light diffuse x (N . -L); material white; no specular.
    float ndotl = 1.0f / std::sqrt(0.09f + 0.04f + 1.0f);
    auto ch = [&](float d) {
      return static_cast<uint32_t>(std::lround(std::fmin(255.0f, 32.0f + 255.0f * d * ndotl)));
    };
    return 0xFF000000u | ch(0.8f) << 16 | ch(0.6f) << 8 | ch(0.4f);
  }

  // Off both screen axes, so a swapped or mirrored axis moves the triangle away from the probed
  // pixel.
  V3 centre_{1.0f, 0.5f, 0.0f};
  D3DMATRIX proj_{};
};

TEST_F(ProjectionTest, LitTriangleLandsWhereTheMathsSaysWithTheLightFormula) {
  D3DMATRIX view = LookAtRH({0, -10, 5}, {0, 0, 0}, {0, 0, 1});
  DrawLitScene(view, D3DCULL_CCW);
  std::vector<uint32_t> px = ReadBack();
  int sx = 0, sy = 0;
  WorldToScreen(view, proj_, centre_, 64, &sx, &sy);
  ASSERT_TRUE(sx > 2 && sx < 62 && sy > 2 && sy < 62);
  uint32_t want = ExpectedLit();
  uint32_t got = px[sy * 64 + sx];
  for (int shift = 0; shift < 24; shift += 8)
    EXPECT_LE(std::abs(Channel(got, shift) - Channel(want, shift)), 2) << std::hex << got << " vs " << want;
  // Nothing but the triangle: the far corners are the background.
  EXPECT_EQ(px[0], 0xFF000000u);
  EXPECT_EQ(px[64 * 64 - 1], 0xFF000000u);
  // Its opposite winding is culled.
  DrawLitScene(view, D3DCULL_CW);
  EXPECT_EQ(ReadBack()[sy * 64 + sx], 0xFF000000u);
}

TEST_F(ProjectionTest, MirrorViewFlipsThePictureAndTheWinding) {
  D3DMATRIX view = LookAtRH({0, -10, 5}, {0, 0, 0}, {0, 0, 1});
  D3DMATRIX mirror = view;
  // Column 0 holds the contributions to view x. Negating it makes the matrix a reflection, which
  // turns clockwise triangles counter-clockwise.
  for (int r = 0; r < 4; ++r) mirror.m[r][0] = -mirror.m[r][0];  // view x negated
  int sx = 0, sy = 0;
  // proj_ is still zero here, so the projection is built again with the same values as in
  // DrawLitScene.
  WorldToScreen(mirror, PerspectiveFovRH(0.8f, 1.0f, 1.0f, 100.0f), centre_, 64, &sx, &sy);
  DrawLitScene(mirror, D3DCULL_CCW);
  EXPECT_EQ(ReadBack()[sy * 64 + sx], 0xFF000000u) << "seen in the mirror the triangle turns the other way";
  DrawLitScene(mirror, D3DCULL_CW);
  std::vector<uint32_t> px = ReadBack();
  // The mirror leaves the lit colour as it was: it turns normal and light direction together, so
  // their dot product is unchanged.
  uint32_t want = ExpectedLit();
  for (int shift = 0; shift < 24; shift += 8)
    EXPECT_LE(std::abs(Channel(px[sy * 64 + sx], shift) - Channel(want, shift)), 2);
  int nx = 0, ny = 0;
  WorldToScreen(view, PerspectiveFovRH(0.8f, 1.0f, 1.0f, 100.0f), centre_, 64, &nx, &ny);
  // The two positions lie evenly about column 32, at about 38.5 and 25.5, and add up to 64. Each
  // is rounded on its own, hence the tolerance of one.
  EXPECT_NEAR(sx, 64 - nx, 1);
  EXPECT_EQ(sy, ny);
}

TEST_F(GLDeviceTest, CameraSpacePositionThroughATextureMatrixPicksTheTexelWithoutDividingByQ) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  tex->LockRect(0, &lr, nullptr, 0);
  const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &texels[y * 2], 8);
  tex->UnlockRect(0);

  D3DMATRIX id{};
  id._11 = id._22 = id._33 = id._44 = 1.0f;
  D3DMATRIX proj = id;  // eye x, y in [-1, 1] straight to the viewport; z to 0..1
  proj._33 = 0.5f;
  proj._43 = 0.5f;
  dev_->SetTransform(D3DTS_WORLD, &id);
  dev_->SetTransform(D3DTS_VIEW, &id);
  dev_->SetTransform(D3DTS_PROJECTION, &proj);
  // Used as a divisor, the fourth column would give q = 3x + 2, which is -1 at the left edge and 5
  // at the right, and the wrong texels would show.
  D3DMATRIX tm{};  // u = x/2 + 1/2, v = 1/2 - y/2; the fourth column must be ignored
  tm._11 = 0.5f;
  tm._22 = -0.5f;
  tm._41 = 0.5f;
  tm._42 = 0.5f;
  tm._14 = 3.0f;
  tm._44 = 2.0f;
  dev_->SetTransform(D3DTS_TEXTURE0, &tm);
  dev_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  dev_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  dev_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev_->SetTexture(0, tex);
  struct P {
    float x, y, z;
  };
  const P v[4] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
  dev_->BeginScene();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  DrawQuad(v, D3DFVF_XYZ);
  dev_->EndScene();
  std::vector<uint32_t> px = ReadBack();
  // Column 10 is x = -0.67, so u = 0.16, in the left texel; column 54 gives 0.85, in the right
  // one. Rows work the same way.
  EXPECT_EQ(px[10 * 64 + 10], texels[0]);
  EXPECT_EQ(px[10 * 64 + 54], texels[1]);
  EXPECT_EQ(px[54 * 64 + 10], texels[2]);
  EXPECT_EQ(px[54 * 64 + 54], texels[3]);
  tex->Release();
}

TEST_F(GLDeviceTest, AfterInjectedLossAndResetTheNextFrameMatchesTheFrameBefore) {
  IDirect3DTexture9* tex = SolidTexture(0xFF3080C0u);
  // Sets its whole state again for each frame, because Reset puts render states and texture
  // bindings back to their defaults. The two translucent quads overlap, so blending and draw order
  // show in the result.
  auto frame = [&] {
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev_->SetTexture(0, tex);
    dev_->BeginScene();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060u, 1.0f, 0);
    ScreenQuad(8, 8, 40, 40, 0x80FFFFFFu);
    ScreenQuad(24, 24, 60, 50, 0xC0FF8040u);
    dev_->EndScene();
  };
  frame();
  std::vector<uint32_t> before = ReadBack();
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  // The two states come back in order from the two TestCooperativeLevel calls, while the Present
  // before them reports the loss. The frame drawn in between is still issued in full, though the
  // device is lost.
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
  frame();
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // Reset fails while default-pool resources are still held, so the buffers go first and are made
  // again afterwards. tex stays alive throughout, which puts its contents to the test too.
  ReleaseGeometry();
  ASSERT_EQ(dev_->Reset(&params_), D3D_OK);
  MakeGeometry();
  frame();
  std::vector<uint32_t> after = ReadBack();
  EXPECT_EQ(after, before);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  tex->Release();
}

TEST_F(GLDeviceTest, MousePositionsMapThroughTheLetterbox) {
  // A 64x48 picture in a 64x64 window: bars of 8 pixels above and below.
  ReleaseGeometry();
  D3DPRESENT_PARAMETERS wide = params_;
  wide.BackBufferHeight = 48;
  ASSERT_EQ(dev_->Reset(&wide), D3D_OK);
  int bx = -1, by = -1;
  EXPECT_TRUE(qim::d3d9::WindowToBackBuffer(dev_, 32, 8, &bx, &by));
  EXPECT_EQ(bx, 32);
  EXPECT_EQ(by, 0);
  EXPECT_TRUE(qim::d3d9::WindowToBackBuffer(dev_, 63, 55, &bx, &by));
  EXPECT_EQ(bx, 63);
  EXPECT_EQ(by, 47);
  // Outside the picture the call returns false but still writes a position: 3 - 8 = -5 becomes 0,
  // and 60 - 8 = 52 becomes 47.
  EXPECT_FALSE(qim::d3d9::WindowToBackBuffer(dev_, 10, 3, &bx, &by)) << "in the top bar";
  EXPECT_EQ(by, 0) << "clamped to the picture";
  EXPECT_FALSE(qim::d3d9::WindowToBackBuffer(dev_, 10, 60, &bx, &by));
  EXPECT_EQ(by, 47);
  // The window's message pump maps through the same letterbox.
  qim::window::WindowMessage got{};
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(window_->sdl());
  e.motion.x = 20;
  e.motion.y = 30;
  window_->PumpMessages(nullptr, nullptr);
  SDL_PushEvent(&e);
  window_->PumpMessages(
      [](void* user, qim::Window*, const qim::window::WindowMessage& m) {
        if (m.message == WM_MOUSEMOVE) *static_cast<qim::window::WindowMessage*>(user) = m;
      },
      &got);
  EXPECT_EQ(qim::window::MouseX(got.lParam), 20);
  // 30 less the bar of 8; x is unchanged because the picture fills the width.
  EXPECT_EQ(qim::window::MouseY(got.lParam), 22);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Without a normal the diffuse term has to be zero. Had GL's default normal been used, the light
// would hit the quad head-on and turn it white.
TEST_F(GLDeviceTest, LitVerticesWithoutNormalsGetTheAmbientTermOnly) {
  struct V {
    float x, y, z;
    DWORD color;
  };
  const V v[4] = {
      {-1, 1, 0.5f, 0xFFFFFFFFu}, {1, 1, 0.5f, 0xFFFFFFFFu}, {-1, -1, 0.5f, 0xFFFFFFFFu}, {1, -1, 0.5f, 0xFFFFFFFFu}};
  D3DMATRIX id{};
  id._11 = id._22 = id._33 = id._44 = 1.0f;
  dev_->SetTransform(D3DTS_WORLD, &id);
  dev_->SetTransform(D3DTS_VIEW, &id);
  dev_->SetTransform(D3DTS_PROJECTION, &id);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
  D3DMATERIAL9 m{};
  m.Diffuse = {1, 1, 1, 1};
  m.Ambient = {1, 1, 1, 1};
  dev_->SetMaterial(&m);
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {1, 1, 1, 1};
  l.Direction = {0, 0, -1};  // straight at the default normal (0, 0, 1) of GL
  dev_->SetLight(0, &l);
  dev_->LightEnable(0, TRUE);
  dev_->SetTexture(0, nullptr);
  // With no ambient light the quad must be black, which the blue clear colour tells apart from a
  // quad that was not drawn. The second value must come through unchanged, as the material is
  // white.
  for (DWORD ambient : {0x00000000u, 0x00405060u}) {
    dev_->SetRenderState(D3DRS_AMBIENT, ambient);
    dev_->BeginScene();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
    DrawQuad(v, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev_->EndScene();
    EXPECT_EQ(ReadBack()[32 * 64 + 32], 0xFF000000u | ambient) << std::hex << ambient;
  }
}

// Stands in for real time, counted in microseconds. sleeps records how long each wait was, not the
// time it ended.
struct FakeClock {
  int64_t now = 1000000;
  std::vector<int64_t> sleeps;
};

TEST_F(GLDeviceTest, PresentPacesPicturesToSixtyASecond) {
  FakeClock clock;
  qim::d3d9::SetPresentClock(
      dev_, [](void* u) { return static_cast<FakeClock*>(u)->now; },
      [](void* u, int64_t until) {
        auto* c = static_cast<FakeClock*>(u);
        c->sleeps.push_back(until - c->now);
        c->now = until;
      },
      &clock);
  qim::d3d9::SetFramePacing(dev_, true);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // the first picture starts the beat
  clock.now += 4000;                                                     // a quick frame: wait the rest
  dev_->Present(nullptr, nullptr, nullptr, nullptr);
  dev_->Present(nullptr, nullptr, nullptr, nullptr);  // no work at all: a whole frame
  clock.now += 16000;                                 // nearly a frame: a little
  dev_->Present(nullptr, nullptr, nullptr, nullptr);
  clock.now += 200000;  // far behind: no wait, start over
  dev_->Present(nullptr, nullptr, nullptr, nullptr);
  // The first picture and the late one do not wait. The beat starts at 1000000: the next picture
  // is due at 1016667, then 1033334 and 1050001, and work ending at 1049334 leaves 667 to wait.
  ASSERT_EQ(clock.sleeps.size(), 3u);
  EXPECT_EQ(clock.sleeps[0], 16667 - 4000);
  EXPECT_EQ(clock.sleeps[1], 16667);
  EXPECT_EQ(clock.sleeps[2], 667);
  qim::d3d9::SetFramePacing(dev_, false);
  clock.now += 1;
  dev_->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(clock.sleeps.size(), 3u);
  // clock is a local variable, so the device must let go of it before the test returns.
  qim::d3d9::SetPresentClock(dev_, nullptr, nullptr, nullptr);
}

}  // namespace
