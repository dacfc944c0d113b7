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
#include "game/shell/screen_fader.h"
#include "game/shell/screen_loop.h"
#include "platform/fs/utf.h"
#include "platform/window/messages.h"

namespace {

CCameraMessage::Lines MessageLines(const char* key) {
  CCameraMessage::Lines text;
  for (int32_t i = 0; i < CCameraMessage::kMaxLines; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d", key, i);
    if (IsTextEmpty(name)) break;
    text.lines[text.count++] = GetText(name);
  }
  if (text.count == 0) text.lines[text.count++] = GetText(key);
  return text;
}

void Fit(const CSmallWString& text, float l, float t, float r, float b, uint32_t colour) {
  RZ::ICaptureRenderer* renderer = RZ::GetCaptureRenderer();
  RZ::CWebcamView* view = RZ::GetWebcamView();
  if (renderer == nullptr) return;
  RZ::CTextStyle* style = view != nullptr ? view->GetLargeTextStyle() : nullptr;
  renderer->FitTextToBox(style, l, t, r, b, text.Text());
  renderer->DrawText(style, text.Text(), colour, l, t);
  renderer->EndFit();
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

CCameraMessage MakeCameraMessage(int32_t code) {
  CCameraMessage m;
  const char* key = CameraMessageKey(code);
  if (key == nullptr) return m;
  m.text = MessageLines(key);
  const bool okButton = code >= kCameraMessageVeryLowFps;
  m.button = GetText(okButton ? "OK" : "EXIT");
  m.buttonColour = okButton ? 0xFFFFFFFFu : 0xFFFF0000u;
  m.textColour = code == kCameraMessageVeryLowFps ? 0xFFFF0000u : 0xFFFFFFFFu;
  return m;
}

void DrawCameraMessage(const CCameraMessage& m) {
  const float W = static_cast<float>(RZ::CaptureScreenWidth()), H = static_cast<float>(RZ::CaptureScreenHeight());
  const float sx = W / 1024.0f, sy = H / 768.0f;
  DrawPanelFrame(CVector2(30 * sx, 147 * sy), CVector2(994 * sx, 624 * sy), 0.0f, 74.0f, 0, 255);
  const float top0 = (390.0f - 66.0f * static_cast<float>(m.text.count)) / 2.0f + 201.0f;
  for (int32_t i = 0; i < m.text.count; ++i) {
    const float top = top0 + 66.0f * static_cast<float>(i);
    Fit(m.text.lines[i], 80 * sx, top * sy, 944 * sx, (top + 44.0f) * sy, m.textColour);
  }
  // The one button, 200 x 70, centred.
  DrawPanelFrame(CVector2(412 * sx, 658 * sy), CVector2(612 * sx, 728 * sy), 0.0f, 32.0f, 2, 255);
  Fit(m.button, 430 * sx, 670 * sy, 594 * sx, 716 * sy, m.buttonColour);
}

void ShowCameraMessage(int32_t code) {
  const char* key = CameraMessageKey(code);
  if (key == nullptr) return;
  const int32_t savedVolume = GetVolumeIndex();
  PlayErrorBeep();

  const CCameraMessage message = MakeCameraMessage(code);
  const CCameraMessage::Lines& text = message.text;
  const CSmallWString& button = message.button;

  if (const char* headless = std::getenv("QIM_HEADLESS"); headless != nullptr && headless[0] == '1') {
    std::string all;
    for (int32_t i = 0; i < text.count; ++i) all += (i ? " " : "") + qim::Utf16ToUtf8(text.lines[i].View());
    std::fprintf(stderr, "camera message %d (%s): %s [%s]\n", code, key, all.c_str(),
                 qim::Utf16ToUtf8(button.View()).c_str());
  }

  ShowPointer(true);
  CScreenFader fader;
  bool leaving = false;
  float shown = 0.0f;
  bool volumeBack = false;
  while (true) {
    if (leaving && !fader.IsBusy()) break;
    if (IsQuitRequested()) break;
    const float dt = static_cast<float>(RZ::FrameDtMs()) * 0.001f;
    // The window's quit message: this screen leaves (with its fade); the quit flag ends the rest.
    if (PumpMessages() && !leaving) {
      leaving = true;
      fader.Start(false);
    }
    PollInput();
    fader.Update(dt);
    shown += dt;
    if (!volumeBack && shown >= 0.7f) {
      SetVolumeIndex(savedVolume);
      ApplySoundVolumes();
      volumeBack = true;
    }

    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    DrawCameraMessage(message);
    DrawMouseHint(dt);
    fader.Draw();
    RZ::EndFrame();
    RZ::PresentFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

    if (!leaving) {
      const CInputSnapshot& in = GetInputSnapshot();
      if (IsKeyPressed(VK_ESCAPE) || IsKeyPressed(VK_RETURN) || in.buttons[kMouseLeft].released != 0) {
        leaving = true;
        fader.Start(false);
        CSound* exitSound = GetUiSound(kUiSoundMainExit);
        if (exitSound != nullptr) exitSound->Play(1.0f);
      }
    }
  }
  // Left within 0.7 s, the beep's volume stays: as the dialog has always behaved.
}
