// The golden-picture test of text: the engine opened on the GL device with a font rendered from
// DejaVu Sans, a line of text with drop shadow and automatic outline at 24 and 12 pixels (big and
// small glyphs), compared with a recorded picture. QIM_WRITE_TEXT_GOLDEN=1 records it again.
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
#include "tests/fixtures/fnt_writer.h"
#include "tests/support/engine_services.h"
#include "tests/support/picture.h"
#include "tests/support/temp_dir.h"

namespace {

// Draws a line of text large and small through a real engine start and holds the frame against a
// stored picture. The fixture moves into a temporary folder, and the test writes the font and its
// set-up line there before the engine starts and looks for them. A machine without display, font
// file, window or GL device skips the test. The pixels are copied out before the frame is
// presented, and the engine is stopped before they are compared or recorded.
constexpr int kWidth = 320;
constexpr int kHeight = 64;

class TextGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    // Cleared after the change of directory, so that relative paths such as Data/Fonts are looked
    // up afresh.
    qim::fs::ClearFolderCache();
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_), 0);
    qim::fs::ClearFolderCache();
  }
  qimtest::TempDir dir_;
  char old_[4096];
};

TEST_F(TextGolden, ShadowedOutlinedTextMatchesTheGoldenPicture) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
  const std::string ttf = qimtest::DejaVuSansPath();
  if (ttf.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  // The final 0 keeps a video driver the caller has already chosen; the 1 on the next call
  // replaces any earlier value.
  setenv("SDL_VIDEODRIVER", "x11", 0);
  setenv("QIM_NO_FRAME_PACING", "1", 1);

  // The data folder: a run-length font with a line height of 24 and its set-up line.
  const std::u16string text = u"Qim: 24 fonts, jiggly!";
  qimtest::FntFont font;
  ASSERT_TRUE(qimtest::RenderTrueTypeFont(ttf, 24, false, text + u"?", &font));
  dir_.WriteFile("Data/Fonts/dejavu.fnt", SerializeFnt(font));
  dir_.WriteFile("Data/Fonts/FontSetup.txt",
                 "default_font \"DejaVu\" bigtextures 2 smalltextures 2 texture_dims 256 256\n");

  qim::WindowOptions o;
  o.width = kWidth;
  o.height = kHeight;
  o.hidden = true;
  std::unique_ptr<qim::Window> window(qim::Window::Create(o));
  if (window == nullptr) GTEST_SKIP() << "no window";
  qimtest::ScopedEngineServices services;
  if (!RZ::EngineStart(kWidth, kHeight, window.get(), false, true)) GTEST_SKIP() << "no GL device";
  ASSERT_TRUE(FontSystemStarted());
  ASSERT_NE(RZ::CFontSys::DefaultFont(), nullptr);

  // Points become pixels at 96 to the inch: 18 * 96 / 72 = 24 and 9 * 96 / 72 = 12. The one font
  // of line height 24 thus serves at full and at half size.
  RZ::CTextStyle big("dejavu", 18, RZ::kTextStyleShadow, RZ::kAutomaticOutline);   // 24 px
  RZ::CTextStyle small("dejavu", 9, RZ::kTextStyleShadow, RZ::kAutomaticOutline);  // 12 px
  ASSERT_FLOAT_EQ(big.pixelSize, 24.0f);
  ASSERT_FLOAT_EQ(small.pixelSize, 12.0f);
  std::vector<uint32_t> picture(static_cast<size_t>(kWidth) * kHeight, 0);
  for (int frame = 0; frame < 2; ++frame) {
    RZ::ClearTarget(0xFF305070u, true);
    RZ::BeginFrame();
    RZ::CTextItem line(text.c_str());
    line.style = &big;
    // Red, green and blue add up to 255 + 224 + 64 = 543, a light colour, so this line gets a
    // black shadow and a dark outline.
    line.colour = 0xFFFFE040u;
    line.x = 6.0f;
    line.y = 6.0f;
    RZ::DrawTextItem(line);
    line.style = &small;
    line.colour = 0xFF202020u;  // dark: white shadow and outline
    line.y = 40.0f;
    RZ::DrawTextItem(line);
    RZ::EndFrame();
    // Only the second frame is read, after one whole round of clear, draw and present. The read
    // must come before PresentFrame, while the target still holds this frame.
    if (frame == 1) {
      const qimtest::Picture frameBuffer = qimtest::ReadRenderTarget(RZ::DrawDevice());
      ASSERT_EQ(frameBuffer.width, kWidth);
      ASSERT_EQ(frameBuffer.height, kHeight);
      picture = frameBuffer.pixels;
    }
    RZ::PresentFrame();
  }
  RZ::EngineStop();
  EXPECT_FALSE(FontSystemStarted());

  const char* source = std::getenv("QIM_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string path = std::string(source) + "/tests/engine/render/golden/text_320x64.ppm";
  const char* write = std::getenv("QIM_WRITE_TEXT_GOLDEN");
  // Recording ends in a skip, so that a run which compared nothing is not reported as passed.
  if (write != nullptr && std::strcmp(write, "1") == 0) {
    ASSERT_TRUE(qimtest::WritePpm(path, qimtest::Picture{kWidth, kHeight, picture})) << path;
    GTEST_SKIP() << "recorded " << path;
  }
  std::vector<uint8_t> golden;
  int goldenWidth = 0, goldenHeight = 0;
  ASSERT_TRUE(qimtest::ReadPpm(path, &goldenWidth, &goldenHeight, &golden)) << path;
  ASSERT_EQ(goldenWidth, kWidth);
  ASSERT_EQ(goldenHeight, kHeight);
  int off = 0, worst = 0, lit = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    const uint32_t c = picture[i];
    const int got[3] = {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                        static_cast<int>(c & 0xFF)};
    int d = 0;
    // The largest difference of the three channels stands for the pixel. The golden data has three
    // bytes a pixel, red first, so pixel i starts at i * 3; alpha is not compared.
    for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(got[k] - golden[i * 3 + k]));
    worst = std::max(worst, d);
    // A difference of 8 is still accepted; 9 counts against the limit of 20 pixels.
    if (d > 8) ++off;
    // Counts pixels that are not exactly the clear colour. Without it a blank frame would pass
    // against an equally blank recording.
    if (c != 0xFF305070u) ++lit;
  }
  // At most a few pixels of rounding differences, and the text really is there.
  EXPECT_LE(off, 20) << "worst difference " << worst;
  EXPECT_GT(lit, 1500);
}

}  // namespace
