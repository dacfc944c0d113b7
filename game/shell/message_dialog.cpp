/*
 * Runs a modal message screen with its own loop and returns the index of the chosen button. The
 * caller sets the buttons and the message first, then calls Run, which polls the input, updates,
 * draws and looks for a selected button. A button, Esc or the window's close sets m_Leaving and
 * starts the fade-out, and the loop ends when the fade is done. Esc and the window's close give 0,
 * the same result as the first button, so a caller cannot tell them apart.
 */
#include "game/shell/message_dialog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "capture/capture_renderer.h"
#include "engine/foundation/angle.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/input.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/sound/sound.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/main_menu.h"
#include "game/shell/screen_loop.h"
#include "platform/window/messages.h"

namespace {

// Positions are written for a 1024 x 768 layout; at 1920 x 1080 the factors are 1.875 and 1.40625.
float SX() { return static_cast<float>(RZ::CaptureScreenWidth()) / 1024.0f; }
float SY() { return static_cast<float>(RZ::CaptureScreenHeight()) / 768.0f; }

}  // namespace

CMessageDialog::CMessageDialog() {
  m_Fader.Start(true);
  m_Background = RZ::CaptureLoadTexture("blue.dds");
  SetButtonCount(1);
  m_Buttons[0]->SetTextKeys("EXIT", "");
  m_Buttons[0]->m_Colour = 0xFFFF0000u;
}

CMessageDialog::~CMessageDialog() { RZ::CaptureReleaseTexture(m_Background); }

void CMessageDialog::SetButtonCount(int32_t count) {
  count = std::clamp(count, 0, kMaxButtons);
  // The old buttons are destroyed with their texts and colours, so callers must set these again
  // after changing the count, and must not keep pointers to the old ones.
  for (auto& b : m_Buttons) b.reset();
  m_ButtonCount = count;
  const float sx = SX(), sy = SY();
  // Centres a row of buttons 200 wide with gaps of 100. Two buttons give (1024 - 400 - 100) / 2 =
  // 262, so they start at 262 and 562 and the row ends at 762, 262 from the right edge.
  float x = (1024.0f - 200.0f * static_cast<float>(count) - 100.0f * static_cast<float>(count - 1)) / 2.0f;
  for (int32_t i = 0; i < count; ++i, x += 300.0f)
    m_Buttons[i] = std::make_unique<CMenuItem>(x * sx, 658.0f * sy, (x + 200.0f) * sx, 728.0f * sy);
}

void CMessageDialog::SetMessage(const char* key) {
  for (int32_t i = 0; i < kMaxLines; ++i) {
    char name[96];
    // The lines are looked up as key_0, key_1 and so on; a name longer than 95 characters is cut
    // to fit the buffer.
    std::snprintf(name, sizeof name, "%s_%d", key != nullptr ? key : "", i);
    if (IsTextEmpty(name)) {
      m_LineKeys[i] = CSmallString();
      m_LineTexts[i] = CSmallWString();
    } else {
      ++m_LineCount;
      m_LineKeys[i] = CSmallString(name);
      m_LineTexts[i] = GetText(name);
    }
  }
}

void CMessageDialog::SetLine(const CSmallWString& text) {
  for (int32_t i = 0; i < kMaxLines; ++i) {
    m_LineKeys[i] = CSmallString();
    m_LineTexts[i] = CSmallWString();
  }
  m_LineTexts[0] = text;
  m_LineCount = 1;
}

float CMessageDialog::LineTop(int32_t i) const {
  // Centres the lines, 66 apart, in the area from 201 to 591 of the layout. Two lines start at
  // (390 - 132) / 2 + 201 = 330 and at 396. The result is unscaled; Draw applies the screen
  // factor.
  return (390.0f - 66.0f * static_cast<float>(m_LineCount)) / 2.0f + 201.0f + 66.0f * static_cast<float>(i);
}

void CMessageDialog::Update(float dt) {
  m_Fader.Update(dt);
  m_BackgroundAngle = WrapAngle(m_BackgroundAngle + 0.22f * dt);
  if (m_Leaving != 0) return;
  for (int32_t i = 0; i < m_ButtonCount; ++i) m_Buttons[i]->Update(dt);
  if (IsKeyPressed(VK_ESCAPE)) {
    // Set here, this makes Run skip its search for a selected button in the same frame, so its
    // result stays 0 even if another button was clicked as well.
    m_Leaving = 1;
    if (m_ButtonCount > 0) m_Buttons[0]->m_Selected = 1;
    if (CSound* exitSound = GetUiSound(kUiSoundMainExit)) exitSound->Play(1.0f);
    m_Fader.Start(false);
  }
}

void CMessageDialog::Draw() {
  const float sx = SX(), sy = SY();
  RZ::ClearTarget(0xFF000000u, true);
  RZ::BeginFrame();
  DrawTurningBackground(m_Background, m_BackgroundAngle);
  DrawPanelFrame(CVector2(30.0f * sx, 147.0f * sy), CVector2(994.0f * sx, 624.0f * sy), 0.0f, 74.0f, 2, 128);
  DrawPanelFrame(CVector2(30.0f * sx, 147.0f * sy), CVector2(994.0f * sx, 624.0f * sy), 0.0f, 74.0f, 1, 255);
  for (int32_t i = 0; i < m_LineCount && i < kMaxLines; ++i) {
    const float top = LineTop(i);
    DrawFittedText(m_LineTexts[i], 70.0f * sx, top * sy, 954.0f * sx, (top + 44.0f) * sy, m_MessageColour);
  }
  for (int32_t i = 0; i < m_ButtonCount; ++i) m_Buttons[i]->Draw();
  DrawMouseHint(static_cast<float>(RZ::FrameDtMs()) * 0.001f);
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}

int32_t CMessageDialog::Run(int32_t savedVolumeIndex) {
  AcquireUiSounds();
  int32_t result = 0;
  ShowPointer(true);
  float elapsed = 0.0f;
  while (true) {
    if (m_Leaving != 0 && !m_Fader.IsBusy()) break;
    if (IsQuitRequested()) {
      // A quit during the fade-out discards an answer already chosen.
      result = 0;
      break;
    }
    const float dt = static_cast<float>(RZ::FrameDtMs()) * 0.001f;
    elapsed += dt;
    // Puts the caller's volume back once the dialog has run for more than 0.7 s. When the index
    // matches again the branch is skipped, so the volumes are not applied every frame.
    if (elapsed > 0.7f && GetVolumeIndex() != savedVolumeIndex) {
      SetVolumeIndex(savedVolumeIndex);
      ApplySoundVolumes();
    }
    // The window's quit message: the dialog leaves with 0.
    if (PumpMessages() && m_Leaving == 0) {
      m_Leaving = 1;
      m_Fader.Start(false);
    }
    PollInput();
    const CMouseInputState& mouse = GetMouseInput();
    // Set before Update, because the buttons test their hover against it.
    RZ::GetCamera().m_Pointer = CVector2(static_cast<float>(mouse.cursorX), static_cast<float>(mouse.cursorY));
    Update(dt);
    Draw();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Skipped once leaving, so the first answer stands and the fade-out is not started again here.
    if (m_Leaving == 0) {
      for (int32_t i = 0; i < m_ButtonCount; ++i)
        if (m_Buttons[i]->m_Selected != 0) {
          result = i;
          m_Leaving = 1;
        }
      if (m_Leaving != 0) m_Fader.Start(false);
    }
  }
  // Both ways out of the loop pass here, which keeps the sounds' use count balanced.
  ReleaseUiSounds();
  return result;
}
