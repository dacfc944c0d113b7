// Pixel tests of materials drawn by the GL backend under the test run's X server (Xvfb): DDS
// files through the texture cache, quads with textured, light-mapped and alpha-blended
// materials, and a device loss in the middle of a frame. Skipped without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/render/shell_services.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/texture_cache.h"
#include "engine/render/water.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/window/window.h"
#include "tests/support/picture.h"
#include "tests/support/present_parameters.h"
#include "tests/fixtures/dds_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using qimtest::DdsKind;

constexpr int kSize = 64;
constexpr uint32_t kBackground = 0xFF202020u;

std::string SolidDds(DdsKind kind, uint32_t argb) {
  std::vector<uint32_t> px(16, argb);
  return qimtest::SerializeDds(qimtest::MakeDdsHeader(kind, 4, 4, 1), qimtest::PackPixels(kind, 4, 4, px));
}

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

class MaterialPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("QIM_NO_FRAME_PACING", "1", 1);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
    qim::WindowOptions o;
    o.width = kSize;
    o.height = kSize;
    o.hidden = true;
    window_ = qim::Window::Create(o);
    ASSERT_NE(window_, nullptr);
    IDirect3D9* d3d = qim::d3d9::CreateGLDirect3D9();
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = qimtest::PresentParameters(kSize, kSize, true);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
    dev_ = dev;
    // Recovered like the fullscreen device of the game.
    RZ::AdoptRenderDevice(d3d, dev, window_, pp, true);
    RZ::SetCurrentViewport(D3DVIEWPORT9{0, 0, kSize, kSize, 0.0f, 1.0f});
    RZ::GetCamera().SetViewport(kSize, kSize, 0, 0, true);
    RZ::FillRenderStateCache();
    RZ::SetShellServices(&shell_);

    dir_.WriteFile("Data/Textures/wall.dds", SolidDds(DdsKind::kA8R8G8B8, 0xFF808040u));
    dir_.WriteFile("Data/Textures/LightMap/lm_wall.dds", SolidDds(DdsKind::kX8R8G8B8, 0xFF804020u));
    dir_.WriteFile("Data/Textures/sprite.dds", SolidDds(DdsKind::kA8R8G8B8, 0x80FF0000u));
    RZ::SetTextureFolder((dir_.path() + "/Data/Textures").c_str());

    textured_.m_ShadingType = 3;
    textured_.SetBaseTexture(Take("wall.dds"));
    lightMapped_.m_ShadingType = 3;
    lightMapped_.m_Flags |= RZ::kMaterialSecondLayer;
    lightMapped_.SetBaseTexture(Take("wall.dds"));
    lightMapped_.SetSecondTexture(Take("lm_wall.dds"));
    blended_.m_ShadingType = 6;
    blended_.SetBaseTexture(Take("sprite.dds"));
    // The materials hold their own references now.
    for (RZ::CTextureRecord* r : taken_) RZ::ReleaseTexture(r);
    taken_.clear();
  }

  void TearDown() override {
    if (dev_ == nullptr) return;
    for (RZ::CMaterial* m : {&textured_, &lightMapped_, &blended_}) m->ReleaseTextures();
    RZ::ReleaseWaterResources();
    RZ::ReleaseDevice();
    RZ::ReleaseAllTextures();
    EXPECT_EQ(RZ::TextureRecordCount(), 0);
    RZ::SetTextureFolder("Data\\Textures");
    RZ::SetShellServices(nullptr);
    delete window_;
  }

  // A texture of the cache; its lookup reference is dropped once the material holds one.
  RZ::CTextureRecord* Take(const char* name) {
    RZ::CTextureRecord* r = RZ::GetTexture(name);
    EXPECT_NE(r, nullptr);
    EXPECT_NE(r->m_Texture, nullptr) << name;
    taken_.push_back(r);
    return r;
  }

  void DrawQuad(RZ::CMaterial& material, float x0, float y0, float x1, float y1, bool twoLayer) {
    RZ::CQuad q;
    q.m_Material = &material;
    q.m_Corner0 = CVector3(x0 - 0.5f, y0 - 0.5f, 0.0f);
    q.m_Corner1 = CVector3(x1 - 0.5f, y1 - 0.5f, 0.0f);
    if (twoLayer) {
      q.DrawTwoLayer(CRect{0.0f, 0.0f, 1.0f, 1.0f});
    } else {
      q.Draw();
    }
  }

  // The three quads over the background; the quad loss (if any) strikes at the first lock.
  void DrawScene() {
    RZ::ClearTarget(kBackground, true);
    RZ::BeginFrame();
    if (injectLoss_) {
      qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
      injectLoss_ = false;
    }
    DrawQuad(textured_, 0, 0, 32, 32, false);
    DrawQuad(lightMapped_, 32, 0, 64, 32, true);
    DrawQuad(blended_, 0, 32, 64, 64, false);
    RZ::EndFrame();
  }

  std::vector<uint32_t> ReadBack() {
    const qimtest::Picture picture = qimtest::ReadRenderTarget(dev_);
    EXPECT_EQ(picture.width, kSize);
    EXPECT_EQ(picture.height, kSize);
    return picture.pixels;
  }

  void ExpectPixel(const std::vector<uint32_t>& px, int x, int y, int r, int g, int b, const char* what) {
    const uint32_t c = px[static_cast<size_t>(y) * kSize + x];
    EXPECT_NEAR(Channel(c, 16), r, 2) << what;
    EXPECT_NEAR(Channel(c, 8), g, 2) << what;
    EXPECT_NEAR(Channel(c, 0), b, 2) << what;
  }

  void ExpectScene(const std::vector<uint32_t>& px) {
    ASSERT_EQ(px.size(), static_cast<size_t>(kSize * kSize));
    // Texture times white diffuse.
    ExpectPixel(px, 16, 16, 0x80, 0x80, 0x40, "textured");
    // Base x light map x 2: 128 x 128 / 255 x 2 / 255, 128 x 64 ..., 64 x 32 ...
    ExpectPixel(px, 48, 16, 128, 64, 16, "light-mapped");
    // Red at alpha 128 / 255 over the grey background.
    const double a = 128.0 / 255.0;
    ExpectPixel(px, 32, 48, static_cast<int>(255 * a + 32 * (1 - a) + 0.5), static_cast<int>(32 * (1 - a) + 0.5),
                static_cast<int>(32 * (1 - a) + 0.5), "blended");
  }

  // The loss wait neither sleeps nor minimises the test's window.
  struct CQuietShell final : RZ::CNullShellServices {
    void MinimizeWindow(HWND) override {}
    void SleepMs(int32_t) override {}
  } shell_;
  qimtest::TempDir dir_;
  qim::Window* window_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
  RZ::CMaterial textured_, lightMapped_, blended_;
  std::vector<RZ::CTextureRecord*> taken_;
  bool injectLoss_ = false;
};

TEST_F(MaterialPixelTest, TexturedLightMappedAndBlendedQuads) {
  DrawScene();
  ExpectScene(ReadBack());
  // The frame drawn again matches itself: the repeated materials changed nothing.
  RZ::PresentFrame();
  qim::d3d9::ResetDeviceStats(dev_);
  DrawScene();
  ExpectScene(ReadBack());
}

TEST_F(MaterialPixelTest, DeviceLostInTheMiddleOfAFrameRecovers) {
  DrawScene();
  const std::vector<uint32_t> before = ReadBack();
  ExpectScene(before);
  RZ::PresentFrame();

  injectLoss_ = true;
  DrawScene();  // the loss is noticed at the first quad's vertex lock
  EXPECT_FALSE(RZ::IsDeviceLossHandlerBusy());
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  RZ::PresentFrame();

  DrawScene();
  const std::vector<uint32_t> after = ReadBack();
  ASSERT_EQ(after.size(), before.size());
  size_t differing = 0;
  for (size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u);
}

// One full-viewport quad per shading type over the background, with a texture, a diffuse colour
// and a texture factor of known values; the centre pixel against values worked out by hand from
// the stage and blend formulas (T = (200, 100, 50, a 128), D = (255, 128, 64, a 192),
// F = (32, 128, 16, a 64), background 32).
TEST_F(MaterialPixelTest, ShadingTypesCombineAndBlendAsTheirFormulasSay) {
  dir_.WriteFile("Data/Textures/known.dds", SolidDds(DdsKind::kA8R8G8B8, 0x80C86432u));
  RZ::CTextureRecord* known = RZ::GetTexture("known.dds");
  ASSERT_NE(known->m_Texture, nullptr);
  struct Row {
    int type;
    uint8_t extraFlags;
    uint8_t alphaRef;
    int r, g, b;
  } rows[] = {
      {0, 0, 100, 32, 64, 4},                         // D x F, no texture
      {3, 0, 100, 200, 50, 13},                       // T x D
      {3, RZ::kMaterialAlphaTest, 150, 200, 50, 13},  // the diffuse alpha passes the test, not T's
      {5, 0, 100, 116, 41, 22},                       // T x D at T's alpha over the background
      {7, 0, 100, 108, 51, 37},                       // additive at D x T alpha
      {8, 0, 100, 25, 13, 6},                         // background x T
      {20, 0, 100, 255, 80, 40},                      // D x D + background x (1 - D)
      {26, 0, 100, 53, 34, 30},                       // T x D at T x F alpha
      {35, 0, 100, 32, 44, 30},                       // F at F x T alpha
      {36, 0, 100, 74, 49, 37},                       // T at F's alpha
      {43, 0, 100, 201, 160, 46},                     // 4 x T x D clamped, at 2 x D x T alpha
      {44, 0, 100, 255, 132, 57},                     // 2 x T x D added
      {45, 0, 100, 255, 208, 76},                     // 4 x T x D + background x (1 - colour)
      {46, 0, 100, 0, 0, 0},                          // the same subtracted from the background: below 0
  };
  for (const Row& row : rows) {
    RZ::CMaterial m;
    m.m_ShadingType = static_cast<uint8_t>(row.type);
    m.m_Flags = static_cast<uint8_t>(m.m_Flags | row.extraFlags);
    m.m_AlphaRef = row.alphaRef;
    m.m_FactorColor = 0x40208010u;
    m.m_SecondColor = 0x40208010u;
    m.SetBaseTexture(known);
    RZ::ClearTarget(kBackground, true);
    RZ::BeginFrame();
    RZ::CQuad q;
    q.m_Material = &m;
    q.m_Color = 0xC0FF8040u;
    q.Draw();
    RZ::EndFrame();
    const std::vector<uint32_t> px = ReadBack();
    ASSERT_FALSE(px.empty());
    const std::string what = "type " + std::to_string(row.type);
    ExpectPixel(px, kSize / 2, kSize / 2, row.r, row.g, row.b, what.c_str());
    m.ReleaseTextures();
  }
  RZ::ReleaseTexture(known);
}

}  // namespace
