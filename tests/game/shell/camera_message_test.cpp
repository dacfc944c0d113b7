/*
 * Builds the message for each camera error code from a text table written to a temporary folder,
 * draws it on a recording renderer and compares the recorded quads and strings with the expected
 * layout, wording and colours. The text table, the system settings and the capture renderer are
 * shared by the whole process, so the test sets them up in order (file, working folder, settings,
 * then table) and clears them at the end.
 */
#include "game/shell/camera_message.h"

#include <gtest/gtest.h>

#include <string>

#include "capture/capture_renderer.h"
#include "engine/foundation/param_file.h"
#include "engine/foundation/text/system_settings.h"
#include "engine/foundation/text/text_table.h"
#include "game/shell/hud.h"
#include "tests/support/capture/recording_capture_renderer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

// Puts a byte order mark in front and writes each unit low byte first, so the result is UTF-16LE
// whatever the host's byte order: u"A" becomes FF FE 41 00.
std::string Utf16File(const std::u16string& text) {
  std::string out;
  for (char16_t u : u"\uFEFF" + text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

TEST(CameraMessage, EachCodeHasItsTextButtonAndColours) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv config("QIM_CONFIG_HOME", dir.path().c_str());
  dir.WriteFile(
      "Data/TextSystem/text_system.txt",
      Utf16File(u"ERR_NO_CAMERA_0\tNo camera\r\nERR_NO_CAMERA_1\tis connected\r\nERR_CAMERA_TAKEN\tTaken\r\n"
                u"ERR_CAMERA_VERY_LOW_FPS\tToo slow\r\nERR_CAMERA_LOW_FPS\tSlow\r\nOK\tOK\r\nEXIT\tQuit\r\n"));
  qimtest::ScopedChdir here(dir.path());
  ResetTextTable();
  RZ::CParamFile p;
  const std::string system = "COUNT_LANGUAGE 1\nDEFAULT_LANGUAGE 0\nTEXT_NAME \"text_system\"\n";
  p.SetText(system.data(), system.size());
  ApplySystemSettings(p);
  LoadTextTable();
  qimtest::CRecordingCaptureRenderer renderer(1024, 768);
  RZ::SetCaptureRenderer(&renderer);

  struct Case {
    int32_t code;
    int32_t lines;
    const char16_t* first;
    uint32_t textColour;
    const char16_t* button;
    uint32_t buttonColour;
  };
  for (const Case c : {Case{1, 2, u"No camera", 0xFFFFFFFFu, u"Quit", 0xFFFF0000u},
                       Case{2, 1, u"Taken", 0xFFFFFFFFu, u"Quit", 0xFFFF0000u},
                       Case{3, 1, u"Too slow", 0xFFFF0000u, u"OK", 0xFFFFFFFFu},
                       Case{4, 1, u"Slow", 0xFFFFFFFFu, u"OK", 0xFFFFFFFFu}}) {
    const CCameraMessage m = MakeCameraMessage(c.code);
    ASSERT_EQ(m.text.count, c.lines) << c.code;
    renderer.quads.clear();
    renderer.text.clear();
    DrawCameraMessage(m);
    EXPECT_EQ(renderer.quads.size(), 18u) << "the panel and the button, nine quads each";
    EXPECT_FLOAT_EQ(renderer.quads[0].x0, 30.0f);
    EXPECT_FLOAT_EQ(renderer.quads[0].y0, 147.0f);
    EXPECT_FLOAT_EQ(renderer.quads[9].x0, 412.0f);
    EXPECT_FLOAT_EQ(renderer.quads[17].y1, 728.0f);
    // Each string is recorded as three entries, the message lines first and the button last, so
    // two lines give nine. Index 1 is the middle entry of the first line; size - 2 (7 of 9, or 4
    // of 6) is that of the button.
    ASSERT_EQ(renderer.text.size(), static_cast<size_t>(3 * (c.lines + 1)));
    EXPECT_EQ(renderer.text[1].text, c.first) << c.code;
    EXPECT_EQ(renderer.text[1].colour, c.textColour) << c.code;
    // Line tops: (390 - 66 n) / 2 + 201, 66 apart.
    EXPECT_FLOAT_EQ(renderer.text[0].y0, (390.0f - 66.0f * c.lines) / 2.0f + 201.0f);
    if (c.lines == 2) {
      EXPECT_FLOAT_EQ(renderer.text[3].y0, renderer.text[0].y0 + 66.0f);
    }
    const auto& button = renderer.text[renderer.text.size() - 2];
    EXPECT_EQ(button.text, c.button) << c.code;
    EXPECT_EQ(button.colour, c.buttonColour) << c.code;
  }
  // The codes run from 1 to 4, and the neighbours on either side have no key.
  EXPECT_EQ(CameraMessageKey(0), nullptr);
  EXPECT_EQ(CameraMessageKey(5), nullptr);
  // The renderer is a local, so the shared pointer to it has to go before the test returns.
  RZ::SetCaptureRenderer(nullptr);
  ResetTextTable();
  ResetSystemSettings();
}

}  // namespace
