// The HUD drawn by the GL device at 800 x 600 (panel frames of every style, the two-line game
// message, the score bar at the top, the mouse hint, the pointer and a half fader), compared by 8 x 8 block
// averages with a golden picture. QIM_WRITE_HUD_GOLDEN=1 records the golden picture again (look
// at hud_800x600.png, written beside the test run, before committing it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/foundation/param_file.h"
#include "engine/foundation/text/system_settings.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "game/shell/hud.h"
#include "game/shell/screen_fader.h"
#include "game/shell/frame_dump.h"
#include "game/shell/screen_loop.h"
#include "game/shell/shell_services.h"
#include "tests/support/engine_services.h"
#include "platform/window/window.h"
#include "tests/fixtures/dds_writer.h"
#include "tests/fixtures/fnt_writer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

// The block size divides both sides without a remainder, 800 / 8 = 100 and 600 / 8 = 75, so a
// picture gives 100 x 75 x 3 = 22500 averages. A new size must keep that, or Blocks drops the
// right and bottom edges.
constexpr int32_t kW = 800, kH = 600, kBlock = 8;

// Turns text into UTF-16 bytes, low byte first, with the byte order mark in front: the file starts
// FF FE, and 'T' follows as 54 00.
std::string Utf16File(const std::u16string& text) {
  std::string out;
  for (char16_t u : u"\uFEFF" + text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// A texture of three by three coloured ninths, so that the nine slices show.
std::string NinthsDds(uint32_t tint) {
  // 48 is 3 x 16, so the divisions by 16 below give 0, 1 or 2 along each axis.
  const uint32_t size = 48;
  std::vector<uint32_t> px(size * size);
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) {
      const uint32_t k = (y / 16) * 3 + x / 16;
      // The ninths brighten row by row from 0x30 to 0x30 + 8 * 0x18 = 0xF0, which still fits in
      // one colour byte.
      const uint32_t v = 0x30 + k * 0x18;
      // The tint is a mask, not a colour: just the lowest bit of each of its bytes counts, so
      // 0x010001 lights red and blue. The centre ninth also gets 0x20 in every channel: a lit one
      // goes from 0x90 to 0xB0, an unlit one from 0 to 0x20.
      px[y * size + x] = 0xFF000000u | ((v * ((tint >> 16) & 1)) << 16) | ((v * ((tint >> 8) & 1)) << 8) |
                         (v * (tint & 1)) | (k == 4 ? 0x00202020u : 0);
    }
  return qimtest::SerializeDds(qimtest::MakeDdsHeader(qimtest::DdsKind::kA8R8G8B8, size, size, 1),
                               qimtest::PackPixels(qimtest::DdsKind::kA8R8G8B8, size, size, px));
}

// Averages each channel over each block, block rows from the top, three values per block. It
// indexes by kW and kH, so the caller must check the picture's size first.
std::vector<uint8_t> Blocks(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out;
  for (int32_t by = 0; by < kH / kBlock; ++by)
    for (int32_t bx = 0; bx < kW / kBlock; ++bx)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int32_t y = 0; y < kBlock; ++y)
          for (int32_t x = 0; x < kBlock; ++x)
            sum += rgb[(static_cast<size_t>(by * kBlock + y) * kW + bx * kBlock + x) * 3 + c];
        // Half the divisor is added to round to the nearest value: a sum of 96 gives (96 + 32) /
        // 64 = 2, not 1. An all-white block still gives 255.
        out.push_back(static_cast<uint8_t>((sum + kBlock * kBlock / 2) / (kBlock * kBlock)));
      }
  return out;
}

// Reads a binary PPM with a maximum of 255 and returns false for a file that is absent, has
// another header or is too short. The width and height may already be overwritten when it fails.
bool ReadPpm(const std::string& path, std::vector<uint8_t>* rgb, int* w, int* h) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int max = 0;
  // fgetc takes exactly the one separator after the maximum. A blank at the end of the format
  // would also swallow the first pixel bytes that happen to look like white space.
  const bool ok = std::fscanf(f, "P6 %d %d %d", w, h, &max) == 3 && max == 255 && std::fgetc(f) != EOF;
  if (ok) {
    rgb->resize(static_cast<size_t>(*w) * *h * 3);
    const size_t n = std::fread(rgb->data(), 1, rgb->size(), f);
    std::fclose(f);
    return n == rgb->size();
  }
  std::fclose(f);
  return false;
}

TEST(HudGolden, TheHudAt800x600MatchesItsGoldenPicture) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("QIM_NO_FRAME_PACING", "1", 1);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The path is made absolute before the change of directory below, so the pictures land beside
  // the test run and not in the temporary data folder.
  const std::string picture = std::string(cwd) + "/hud_800x600";
  qimtest::TempDir data;
  qimtest::ScopedEnv config("QIM_CONFIG_HOME", data.path().c_str());
  qimtest::FntFont font;
  for (char16_t c = 32; c < 127; ++c) font.glyphs.push_back(qimtest::SolidGlyph(c, 9, font.size, 255));
  data.WriteFile("Data/Fonts/fixture.fnt", qimtest::SerializeFnt(font));
  data.WriteFile("Data/Fonts/FontSetup.txt",
                 "default_font \"Fixture\" bigtextures 2 smalltextures 2 texture_dims 256 256\n");
  // The second line of a message is looked up under its key with a 1 appended, so TUT_X1 belongs
  // to TUT_X.
  data.WriteFile("Data/TextSystem/text_system.txt",
                 Utf16File(u"TUT_X\tWave over the keys\r\nTUT_X1\tto choose a level\r\n"));
  const uint32_t tints[5] = {0x010101u, 0x010000u, 0x000100u, 0x010001u, 0x000001u};
  for (int i : {kUiSquareButton, kUiSquareButtonHole, kUiSquareButtonFrame, kUiSquareButtonHoleHighlit,
                kUiSquareButtonFrameHighlit})
    data.WriteFile(std::string("Data/Textures/") + kUiTextureNames[i], NinthsDds(tints[i - kUiSquareButton]));
  data.WriteFile("Data/Textures/time_border.dds", qimtest::SolidArgbDds(32, 8, 0xFFC0C0C0u));
  data.WriteFile("Data/Textures/gradiant.dds", NinthsDds(0x000101u));
  data.WriteFile("Data/Textures/mouse.dds", qimtest::SolidArgbDds(16, 16, 0xFF00FFFFu));
  data.WriteFile("Data/Textures/mouse_ptr.dds", qimtest::SolidArgbDds(16, 16, 0xFFFF00FFu));
  qimtest::ScopedChdir here(data.path());
  ResetTextTable();
  RZ::CParamFile p;
  const std::string system = "COUNT_LANGUAGE 1\nDEFAULT_LANGUAGE 0\nTEXT_NAME \"text_system\"\n";
  p.SetText(system.data(), system.size());
  ApplySystemSettings(p);
  LoadTextTable();

  qim::WindowOptions o;
  o.width = kW;
  o.height = kH;
  o.hidden = true;
  std::unique_ptr<qim::Window> window(qim::Window::Create(o));
  ASSERT_NE(window, nullptr);
  CShellServices shellServices;
  qimtest::ScopedEngineServices services(RZ::NullObjectServices(), shellServices);
  // The result is kept and not asserted, so that a machine without a GL device still reaches the
  // resets below before the test is skipped.
  const bool started = RZ::EngineStart(kW, kH, window.get(), false, true);
  std::vector<uint8_t> rgb;
  if (started) {
    RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
    RZ::SetCameraError(RZ::kCameraErrorNone);
    {
      // The inner scope destroys the view and the fader while the renderer and the engine are
      // still up.
      RZ::CWebcamView view;  // no capture handle: the shared pictures and the large text style
      SetGameMessage("TUT_X");
      ShowPointer(true);
      // One second completes the fade, so the pointer is drawn fully opaque.
      UpdatePointerFade(1.0f);
      CScreenFader fader;
      fader.Update(0.375f);
      // Only the second frame is dumped, when one present and its frame callback have already run.
      for (int frame = 0; frame < 2; ++frame) {
        RZ::ClearTarget(0xFF203040u, true);
        RZ::BeginFrame();
        for (int style = 0; style < 6; ++style) {
          // Six frames of 110 at steps of 125 end at 645 + 110 = 755, inside the 800 wide picture.
          const float x = 20.0f + style * 125.0f;
          DrawPanelFrame(CVector2(x, 60), CVector2(x + 110, 180), 0.0f, 32.0f, style, 255);
        }
        // This frame is 60 wide, so its corners shrink from 32 to 60 / 3 = 20; the alpha of 160
        // lets the background through.
        DrawPanelFrame(CVector2(20, 200), CVector2(80, 400), 0.0f, 32.0f, 0, 160);
        DrawMouseHint(0.7f);
        DrawGameMessage();
        DrawScoreBar(77, 0.25f, false);
        // The frame callback of the last present put the pointer at the (absent) cursor.
        RZ::GetCamera().m_Pointer = CVector2(300, 260);
        DrawPointer();
        RZ::CCaptureQuad half;
        half.shadingType = 1;
        half.colour = 0x80000000u;
        half.x0 = 400;
        half.y0 = 200;
        half.x1 = 780;
        half.y1 = 400;
        RZ::CaptureDrawQuad(half);
        RZ::EndFrame();
        if (frame == 1) {
          // The back buffer is read after EndFrame and before the present, while it still holds
          // the finished frame.
          ASSERT_TRUE(DumpBackBuffer(picture + ".ppm"));
          DumpBackBuffer(picture + ".png");
        }
        RZ::PresentFrame();
      }
    }
    RZ::SetCaptureRenderer(nullptr);
    RZ::EngineStop();
  }
  ResetTextTable();
  ResetSystemSettings();
  if (!started) GTEST_SKIP() << "no GL device";

  int w = 0, h = 0;
  ASSERT_TRUE(ReadPpm(picture + ".ppm", &rgb, &w, &h));
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  const std::vector<uint8_t> blocks = Blocks(rgb);
  const std::string golden = std::string(QIM_SOURCE_DIR) + "/tests/game/shell/golden/hud_800x600.ppm";
  // Recording stores the averages themselves as a 100 x 75 picture, so ReadPpm can load them
  // again. The skip that follows keeps a recording run from counting as a passed comparison.
  if (const char* write = std::getenv("QIM_WRITE_HUD_GOLDEN"); write != nullptr && write[0] == '1') {
    std::FILE* f = std::fopen(golden.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "P6\n%d %d\n255\n", kW / kBlock, kH / kBlock);
    std::fwrite(blocks.data(), 1, blocks.size(), f);
    std::fclose(f);
    GTEST_SKIP() << "recorded " << golden;
  }
  std::vector<uint8_t> expected;
  ASSERT_TRUE(ReadPpm(golden, &expected, &w, &h)) << golden;
  ASSERT_EQ(expected.size(), blocks.size());
  int off = 0, worst = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const int d = std::abs(static_cast<int>(blocks[i]) - static_cast<int>(expected[i]));
    worst = std::max(worst, d);
    // A difference of exactly 8 still passes. The two limits catch different faults: many moderate
    // changes trip the count, while one channel that is off by 60 trips only the limit on the
    // worst.
    if (d > 8) ++off;
  }
  // Drivers round a little differently: a few channels may move, none far.
  EXPECT_LE(off, 12) << "block channels off by more than 8 (worst " << worst << "); see " << picture << ".png";
  EXPECT_LE(worst, 48) << "see " << picture << ".png";
}

}  // namespace
