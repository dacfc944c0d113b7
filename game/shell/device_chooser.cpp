/*
 * Runs a modal list of up to three camera names and writes the picked name to the settings as
 * bytes. ChooseCaptureDevice takes the menu sounds, runs the screen's loop and reads the index
 * afterwards. Each pass of the loop pumps messages, polls input, updates, draws and then looks at
 * Esc. A pick, Esc or a close only starts the fade-out, and the loop ends when the fader is idle.
 */
#include "game/shell/device_chooser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "capture/capture_renderer.h"
#include "capture/webcam_capture.h"
#include "engine/foundation/angle.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/input.h"
#include "engine/foundation/registry_key.h"
#include "engine/foundation/sound/sound.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "game/shell/game_main.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/main_menu.h"
#include "game/shell/screen_loop.h"
#include "platform/window/messages.h"

namespace {

constexpr float kBackgroundTurn = 0.22f;  // radians per second

float ScreenW() { return static_cast<float>(RZ::CaptureScreenWidth()); }
float ScreenH() { return static_cast<float>(RZ::CaptureScreenHeight()); }

void Pause1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// A line of explanation in its box of the 800 x 600 reference screen.
void DrawExplanation(const char* key, float top, float bottom) {
  // Both axes scale on their own: at 1024 x 768 a top of 365 becomes 467.2.
  const float sx = ScreenW() / 800.0f, sy = ScreenH() / 600.0f;
  DrawFittedText(GetText(key), 0.0f, top * sy, 800.0f * sx, bottom * sy, 0xFFFFFFFFu);
}

}  // namespace

void StoreCaptureDeviceName(const CSmallWString& name) {
  std::vector<uint8_t> bytes;
  bytes.reserve(name.Length() * 2u);
  for (uint32_t i = 0; i < name.Length(); ++i) {
    // Low byte first, whatever the machine's own order: 0x0041 is stored as 41 00.
    bytes.push_back(static_cast<uint8_t>(name[i] & 0xFF));
    bytes.push_back(static_cast<uint8_t>(name[i] >> 8));
  }
  RZ::CRegistryKey().WriteBinary(RZ::kCaptureDeviceNameValue, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

int32_t ChooseCaptureDevice(int32_t count, const CSmallWString* name0, const CSmallWString* name1,
                            const CSmallWString* name2) {
  ShowPointer(true);
  ShellTrace("chooser: shown");
  const CSmallWString* names[CCaptureChoice::kMaxShown] = {name0, name1, name2};
  int32_t chosen = -1;
  {
    // The screen's items sound like every menu's.
    AcquireUiSounds();
    CCaptureChoice screen(count, names);
    screen.Run();
    chosen = screen.Chosen();
    ReleaseUiSounds();
  }
  // Index -1 means that the screen was left without a pick; it must not reach the array.
  if (chosen >= 0 && chosen < CCaptureChoice::kMaxShown && names[chosen] != nullptr) {
    StoreCaptureDeviceName(*names[chosen]);
  } else {
    chosen = -1;
  }
  char line[48];
  std::snprintf(line, sizeof line, "chooser: chose %d", static_cast<int>(chosen));
  ShellTrace(line);
  ShowPointer(false);
  return chosen;
}

CCaptureChoice::CCaptureChoice(int32_t count, const CSmallWString* const names[kMaxShown]) {
  m_Count = std::clamp(count, 0, kMaxShown);
  for (int32_t i = 0; i < kMaxShown; ++i) m_Names[i] = i < m_Count ? names[i] : nullptr;
  // A missing name ends the list.
  for (int32_t i = 0; i < m_Count; ++i)
    if (m_Names[i] == nullptr) {
      // {A, null, C} shows only A, so the indices below m_Count all have a name and SetTexts may
      // dereference them.
      m_Count = i;
      break;
    }
  const float W = ScreenW(), H = ScreenH();
  for (int32_t i = 0; i < kMaxShown; ++i) {
    // On 600 lines the rows start at 60, 150 and 240 and are 60 high.
    const float y0 = 0.1f * H + 0.15f * H * static_cast<float>(i);
    // All three items are built even for a shorter list, because Update reads m_Selected on every
    // slot.
    m_Items[i] = std::make_unique<CMenuItem>(0.25f * W, y0, 0.75f * W, y0 + 0.1f * H);
  }
  SetTexts();
  m_Background = RZ::CaptureLoadTexture("blue.dds");
  m_Fader.Start(true);
}

CCaptureChoice::~CCaptureChoice() { RZ::CaptureReleaseTexture(m_Background); }

void CCaptureChoice::SetTexts() {
  for (int32_t i = 0; i < m_Count; ++i) m_Items[i]->SetText(*m_Names[i], "");
}

void CCaptureChoice::Update(float dt) {
  m_BackgroundAngle = WrapAngle(m_BackgroundAngle + kBackgroundTurn * dt);
  const CMouseInputState& mouse = GetMouseInput();
  RZ::GetCamera().m_Pointer = CVector2(static_cast<float>(mouse.cursorX), static_cast<float>(mouse.cursorY));
  m_Fader.Update(dt);
  for (int32_t i = 0; i < m_Count; ++i) m_Items[i]->Update(dt);
  // A later item overrides an earlier one chosen in the same frame.
  for (int32_t i = 0; i < kMaxShown; ++i) {
    if (m_Items[i]->m_Selected == 0) continue;
    // Cleared once read, so one selection is handled once and not again on the next frame.
    m_Items[i]->m_Selected = 0;
    Leave();
    m_Chosen = i;
  }
}

void CCaptureChoice::Draw() {
  RZ::ClearTarget(0xFF000000u, true);
  RZ::BeginFrame();
  DrawTurningBackground(m_Background, m_BackgroundAngle);
  for (int32_t i = 0; i < m_Count; ++i) m_Items[i]->Draw();
  DrawExplanation("MULTI_CAPTURE0", 365.0f, 395.0f);
  DrawExplanation("MULTI_CAPTURE1", 465.0f, 495.0f);
  DrawMouseHint(static_cast<float>(RZ::FrameDtMs()) * 0.001f);
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}

void CCaptureChoice::Leave() {
  m_Leaving = 1;
  m_Fader.Start(false);
}

void CCaptureChoice::Step(float dt) {
  Update(dt);
  Draw();
  Pause1ms();
  // Esc as seen at this poll (also while a question is open: it stays unanswered).
  if (IsKeyPressed(VK_ESCAPE) && m_Leaving == 0) {
    // Update has run before this test: an item picked in the same step has already set m_Leaving,
    // so the pick stands and Esc does nothing.
    Leave();
    if (CSound* exitSound = GetUiSound(kUiSoundMainExit)) exitSound->Play(1.0f);
  }
}

void CCaptureChoice::Run() {
  while (true) {
    if (m_Leaving != 0 && !m_Fader.IsBusy()) return;
    // A quit request ends the loop at once, without waiting for the fade; m_Chosen keeps what it
    // holds.
    if (IsQuitRequested()) return;
    const float dt = static_cast<float>(RZ::FrameDtMs()) * 0.001f;
    // The pump stands first in the condition so that it runs on every pass, also during the
    // fade-out.
    if (PumpMessages() && m_Leaving == 0) Leave();
    PollInput();
    Step(dt);
  }
}
