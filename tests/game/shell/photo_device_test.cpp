// A photo taken through the GL device: the JPEG in the photo folder decodes at the back buffer's
// size, shows the screen the right way up and unmirrored, and raises the photo-taken flag only
// once it is saved; a second photo of the same second gets a name of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "engine/render/engine_start.h"
#include "game/shell/game_main.h"
#include "game/shell/photo.h"
#include "game/shell/shell_services.h"
#include "platform/d3dx/jpeg_codec.h"
#include "platform/window/window.h"
#include "tests/support/engine_services.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

// The quads in DrawAsymmetric and the sample points below are laid out for this size; change them
// together.
constexpr int32_t kW = 800, kH = 600;

// Red in the top-left quarter, green in the top-right, blue along the bottom half's left.
void DrawAsymmetric(CMiniGame*) {
  // Each quarter differs, so a wrong orientation shows: a left-right mirror swaps red and green,
  // and an upside-down picture brings blue to the top. The bottom right quarter is left unpainted
  // and must come out black.
  const struct {
    float x0, y0, x1, y1;
    uint32_t colour;
  } parts[] = {{0, 0, 400, 300, 0xFFFF0000u}, {400, 0, 800, 300, 0xFF00FF00u}, {0, 300, 400, 600, 0xFF0000FFu}};
  for (const auto& p : parts) {
    RZ::CCaptureQuad q;
    q.shadingType = 1;
    q.colour = p.colour;
    q.x0 = p.x0;
    q.y0 = p.y0;
    q.x1 = p.x1;
    q.y1 = p.y1;
    RZ::CaptureDrawQuad(q);
  }
}

// A folder that does not exist counts as one without photos. Directory order is unspecified, so
// the names are sorted before they are compared.
std::vector<std::string> Photos(const std::string& folder) {
  std::vector<std::string> out;
  if (!std::filesystem::is_directory(folder)) return out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(PhotoDevice, APhotoIsTheBackBufferTheRightWayRoundAndTwoInOneSecondBothStay) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
  // Both variables must be set before the window is created and the engine starts.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("QIM_NO_FRAME_PACING", "1", 1);
  qimtest::TempDir data;
  qimtest::ScopedEnv config("QIM_CONFIG_HOME", data.Join("config").c_str());
  qimtest::ScopedEnv documents("QIM_DOCUMENTS_DIR", data.Join("docs").c_str());
  // Only the documents folder itself is made here; taking the photo has to make Qim/Images below
  // it.
  std::filesystem::create_directories(data.Join("docs"));
  data.WriteFile("Data/Fonts/FontSetup.txt", "");
  qimtest::ScopedChdir here(data.path());

  qim::WindowOptions o;
  o.width = kW;
  o.height = kH;
  o.hidden = true;
  std::unique_ptr<qim::Window> window(qim::Window::Create(o));
  ASSERT_NE(window, nullptr);
  CShellServices shellServices;
  // The services are put in place before EngineStart and are declared after the window, so they
  // are removed before the window is destroyed.
  qimtest::ScopedEngineServices services(RZ::NullObjectServices(), shellServices);
  if (!RZ::EngineStart(kW, kH, window.get(), false, true)) GTEST_SKIP() << "no GL device";
  RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
  // A fixed time gives both photos the same base name, however long the first takes. Months count
  // from 0 and years from 1900, so this is 5 March 2007 at 9:04:03.
  std::tm t{};
  t.tm_mday = 5;
  t.tm_mon = 2;
  t.tm_year = 107;
  t.tm_hour = 9;
  t.tm_min = 4;
  t.tm_sec = 3;
  photo_testing::SetPhotoTime(&t);
  photo_testing::SetPhotoWaits(false);
  shell_testing::ClearPhotoTaken();
  TakeScreenshot(&DrawAsymmetric, nullptr);
  // The flag is read between the two photos, so that it shows the effect of the first one alone.
  const bool takenAfterFirst = IsPhotoTaken();
  TakeScreenshot(&DrawAsymmetric, nullptr);
  // The time and wait overrides, the renderer and the engine are put back before any check,
  // because a failing ASSERT leaves the test at once.
  photo_testing::SetPhotoTime(nullptr);
  photo_testing::SetPhotoWaits(true);
  RZ::SetCaptureRenderer(nullptr);
  RZ::EngineStop();

  EXPECT_TRUE(takenAfterFirst);
  const std::string folder = data.Join("docs/Qim/Images");
  // The second photo gets " (2)" before its extension. It sorts first because a space (0x20) comes
  // before a dot (0x2E).
  EXPECT_EQ(Photos(folder), (std::vector<std::string>{"Date(5_3_7)Time(9_4_3) (2).jpg", "Date(5_3_7)Time(9_4_3).jpg"}));
  const std::string bytes = data.ReadFile("docs/Qim/Images/Date(5_3_7)Time(9_4_3).jpg");
  qim::d3dx::JpegPicture picture;
  ASSERT_TRUE(qim::d3dx::DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, 0, picture));
  ASSERT_EQ(picture.width, static_cast<uint32_t>(kW));
  ASSERT_EQ(picture.height, static_cast<uint32_t>(kH));
  // Pixels are stored row by row from the top, and the mask drops the alpha byte.
  const auto at = [&](uint32_t x, uint32_t y) { return picture.pixels[y * picture.width + x] & 0xFFFFFFu; };
  // JPEG is lossy, so each colour channel may be off by up to 40. For red, 0xE01010 passes with
  // differences of 31, 16 and 16, while green fails at once. The sample points lie well away from
  // the colour borders, where the blur is strongest.
  const auto near = [](uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
      if (std::abs(a - b) > 40) return false;
    }
    return true;
  };
  EXPECT_TRUE(near(at(100, 100), 0xFF0000u)) << std::hex << at(100, 100) << " top left is red";
  EXPECT_TRUE(near(at(700, 100), 0x00FF00u)) << std::hex << at(700, 100) << " top right is green";
  EXPECT_TRUE(near(at(100, 500), 0x0000FFu)) << std::hex << at(100, 500) << " bottom left is blue";
  EXPECT_TRUE(near(at(700, 450), 0x000000u)) << std::hex << at(700, 450) << " bottom right is black";
  shell_testing::ClearPhotoTaken();
}

TEST(PhotoDevice, WithoutADeviceNothingIsSavedAndNoPhotoCounts) {
  qimtest::TempDir docs;
  qimtest::ScopedEnv documents("QIM_DOCUMENTS_DIR", docs.path().c_str());
  photo_testing::SetPhotoWaits(false);
  shell_testing::ClearPhotoTaken();
  // No engine is started here, so there is no back buffer to save.
  TakeScreenshot(nullptr, nullptr);
  photo_testing::SetPhotoWaits(true);
  EXPECT_FALSE(IsPhotoTaken()) << "a failed save opens no folder at exit";
  // Photos gives an empty list for a missing folder too, so this holds whether or not the folder
  // was made.
  EXPECT_TRUE(Photos(docs.Join("Qim/Images")).empty());
}

}  // namespace
