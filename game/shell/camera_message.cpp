/*
 * Tells the player about a camera problem in a dialog, after an error beep. The code selects a
 * text key, and the key and code together decide the lines, the colours and whether the button
 * reads OK or EXIT. An unknown code has no key and returns before any sound or dialog.
 */
#include "game/shell/camera_message.h"

#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/capture_renderer.h"
#include "capture/webcam_view.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/sound/sound.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/frame_bracket.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/message_dialog.h"
#include "game/shell/screen_fader.h"
#include "game/shell/screen_loop.h"
#include "platform/fs/utf.h"
#include "platform/window/messages.h"

namespace {

constexpr int32_t kMaxLines = 6;

struct CMessageText {
  CSmallWString lines[kMaxLines];
  int32_t count = 0;
};

CMessageText MessageLines(const char* key) {
  CMessageText text;
  for (int32_t i = 0; i < kMaxLines; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d", key, i);
    if (IsTextEmpty(name)) break;
    text.lines[text.count++] = GetText(name);
  }
  if (text.count == 0) text.lines[text.count++] = GetText(key);
  return text;
}

}  // namespace

const char* CameraMessageKey(int32_t code) {
  switch (code) {
    case kCameraMessageNoCamera:
      return "ERR_NO_CAMERA";
    case kCameraMessageTaken:
      return "ERR_CAMERA_TAKEN";
    case kCameraMessageVeryLowFps:
      return "ERR_CAMERA_VERY_LOW_FPS";
    case kCameraMessageLowFps:
      return "ERR_CAMERA_LOW_FPS";
    default:
      return nullptr;
  }
}

void ShowCameraMessage(int32_t code) {
  const char* key = CameraMessageKey(code);
  if (key == nullptr) return;
  // Read before the beep, which has a volume of its own, so that dialog.Run receives the earlier
  // setting.
  const int32_t savedVolume = GetVolumeIndex();
  PlayErrorBeep();

  const CMessageText text = MessageLines(key);
  // Compares by number, so a code added above kCameraMessageVeryLowFps would also get the OK
  // button.
  const bool okButton = code >= kCameraMessageVeryLowFps;
  const CSmallWString button = GetText(okButton ? "OK" : "EXIT");
  const uint32_t buttonColour = okButton ? 0xFFFFFFFFu : 0xFFFF0000u;
  const uint32_t textColour = code == kCameraMessageVeryLowFps ? 0xFFFF0000u : 0xFFFFFFFFu;

  if (const char* headless = std::getenv("QIM_HEADLESS"); headless != nullptr && headless[0] == '1') {
    std::string all;
    for (int32_t i = 0; i < text.count; ++i) all += (i ? " " : "") + qim::Utf16ToUtf8(text.lines[i].View());
    std::fprintf(stderr, "camera message %d (%s): %s [%s]\n", code, key, all.c_str(),
                 qim::Utf16ToUtf8(button.View()).c_str());
  }

  CMessageDialog dialog;
  dialog.SetMessage(key);
  if (dialog.LineCount() == 0) dialog.SetLine(text.lines[0]);
  dialog.m_MessageColour = textColour;
  dialog.Button(0)->SetTextKeys(okButton ? "OK" : "EXIT", "");
  dialog.Button(0)->m_Colour = buttonColour;
  dialog.Run(savedVolume);
  // Left within 0.7 s, the beep's volume stays: as the dialog has always behaved.
}
