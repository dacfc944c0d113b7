// The sample fonts drawn by the engine on the GL device (under X or Xvfb): the font set-up and the
// faces of the generated folder load at engine start, and a line of English and French text comes
// out legible at the large style's size and at the small style's. QIM_SAMPLE_TEXT_SHOT=<file.ppm>
// keeps the picture for a look by eye.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/text/font.h"
#include "engine/render/text/text_style.h"
#include "engine/render/text/text_system.h"
#include "platform/fs/path.h"
#include "platform/window/window.h"
#include "tests/support/engine_services.h"

namespace {

// Draws three lines of text into a hidden 640 by 160 window for two frames, copies the second
// frame's render target into memory, and then counts the pixels of each line's colour inside that
// line's own horizontal band. The working directory is process-wide state: the test enters the
// sample data folder before the engine starts and returns once it has stopped. With no display,
// window or GL device the test skips rather than fails.
constexpr int kWidth = 640;
constexpr int kHeight = 160;

TEST(SampleFonts, DrawALineOfEnglishAndFrenchText) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(QIM_SAMPLE_DATA_DIR), 0);
  qim::fs::ClearFolderCache();
  // The last argument 0 keeps a video driver already chosen in the environment; the pacing switch
  // below passes 1 and so overrides.
  setenv("SDL_VIDEODRIVER", "x11", 0);
  setenv("QIM_NO_FRAME_PACING", "1", 1);

  qim::WindowOptions o;
  o.width = kWidth;
  o.height = kHeight;
  o.hidden = true;
  std::unique_ptr<qim::Window> window(qim::Window::Create(o));
  // GTEST_SKIP returns from the test at once, so the old directory has to be restored before it,
  // here and after a failed engine start.
  if (window == nullptr) {
    ASSERT_EQ(chdir(old), 0);
    GTEST_SKIP() << "no window";
  }
  qimtest::ScopedEngineServices services;
  if (!RZ::EngineStart(kWidth, kHeight, window.get(), false, true)) {
    ASSERT_EQ(chdir(old), 0);
    GTEST_SKIP() << "no GL device";
  }
  ASSERT_TRUE(FontSystemStarted());
  ASSERT_NE(RZ::CFontSys::DefaultFont(), nullptr);
  ASSERT_STREQ(RZ::CFontSys::DefaultFont()->Name().Text(), "default");

  const std::u16string english = u"Welcome to Qim! 1234";
  const std::u16string french = u"Cœurs et crânes, à bientôt !";
  RZ::CTextStyle large("", static_cast<float>(RZ::PixelsToPoints(48)), RZ::kTextStyleShadow, 0xff000000u);
  RZ::CTextStyle small("small", 10, 0, 0);
  std::vector<uint32_t> picture(static_cast<size_t>(kWidth) * kHeight, 0);
  for (int frame = 0; frame < 2; ++frame) {
    RZ::ClearTarget(0xFF14213Du, true);
    RZ::BeginFrame();
    RZ::CTextItem line(english.c_str());
    line.style = &large;
    line.colour = 0xFFFFD166u;
    line.x = 12.0f;
    line.y = 8.0f;
    RZ::DrawTextItem(line);
    RZ::CTextItem second(french.c_str());
    second.style = &large;
    second.colour = 0xFFF4F1E8u;
    second.x = 12.0f;
    second.y = 64.0f;
    RZ::DrawTextItem(second);
    RZ::CTextItem third(french.c_str());
    third.style = &small;
    third.colour = 0xFF2EC4B6u;
    third.x = 12.0f;
    third.y = 126.0f;
    RZ::DrawTextItem(third);
    RZ::EndFrame();
    // The read sits between EndFrame and PresentFrame, because a back buffer's contents need not
    // survive being presented.
    if (frame == 1) {
      IDirect3DSurface9* bb = nullptr;
      ASSERT_EQ(RZ::DrawDevice()->GetRenderTarget(0, &bb), D3D_OK);
      D3DLOCKED_RECT lr{};
      ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
      // Copied row by row because lr.Pitch may exceed the 640 * 4 = 2560 bytes of a row, while the
      // destination has no padding.
      for (int y = 0; y < kHeight; ++y)
        std::memcpy(&picture[static_cast<size_t>(y) * kWidth],
                    static_cast<uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch, kWidth * 4);
      bb->UnlockRect();
      // GetRenderTarget adds a reference to the surface, which is given back before the engine
      // stops.
      bb->Release();
    }
    RZ::PresentFrame();
  }
  RZ::EngineStop();
  ASSERT_EQ(chdir(old), 0);
  qim::fs::ClearFolderCache();

  if (const char* shot = std::getenv("QIM_SAMPLE_TEXT_SHOT")) {
    if (FILE* f = std::fopen(shot, "wb")) {
      std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
      for (uint32_t c : picture) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                      static_cast<unsigned char>(c)};
        std::fwrite(rgb, 1, 3, f);
      }
      std::fclose(f);
    }
  }
  // Each line band holds text: yellow in the first, light in the second, teal in the third.
  int yellow = 0, light = 0, teal = 0;
  // The lines start at y = 8, 64 and 126, so they fall into the bands 0 to 59, 60 to 119 and 120
  // to 159.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = picture[static_cast<size_t>(y) * kWidth + x];
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      // Full yellow is (255, 209, 102), light (244, 241, 232) and teal (46, 196, 182). The limits
      // leave room for blended glyph edges, and the background (20, 33, 61) meets none of the
      // three tests.
      if (y < 60 && r > 200 && g > 160 && b < 140) ++yellow;
      if (y >= 60 && y < 120 && r > 200 && g > 200 && b > 200) ++light;
      if (y >= 120 && r < 120 && g > 150 && b > 140) ++teal;
    }
  EXPECT_GT(yellow, 1500);
  EXPECT_GT(light, 1500);
  EXPECT_GT(teal, 150);
}

}  // namespace
