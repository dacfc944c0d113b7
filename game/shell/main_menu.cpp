/*
 * Shows the menu frame by frame and opens the screen the player picks. Run pumps the messages,
 * polls the input and calls Step, which updates, draws and then reads which item was selected. A
 * choice is not acted on at once: Choose records it and starts the fade-out, and Run opens the
 * chosen screen when the fader is no longer busy. After a screen other than the exit, the flags
 * are cleared and the menu fades in again. The shared interface sounds are held for the whole of
 * Run and released on both of its returns.
 */
#include "game/shell/main_menu.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "engine/foundation/angle.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/sound/sound.h"
#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/foundation/input.h"
#include "game/shell/how_to_play.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/options_screen.h"
#include "game/shell/play_session.h"
#include "game/shell/screen_loop.h"
#include "platform/window/messages.h"

namespace {

// A full turn takes about 28.6 s (2 pi / 0.22).
constexpr float kBackgroundTurn = 0.22f;  // radians per second

struct CItemRow {
  float x0, x1;
  const char* key;
  uint32_t colour;
  bool shown;  // the screen behind the item exists
};
// Row i belongs to choice i + 1, so the order must match EChoice; x0 and x1 are fractions of the
// screen width.
constexpr CItemRow kRows[CMainMenu::kItemCount] = {
    {0.2f, 0.8f, "OPT_PLAY", 0xFF00FF00u, true},
    {0.24f, 0.76f, "OPT_LEARN", 0xFFFFFFFFu, true},
    {0.24f, 0.76f, "OPT_OPTIONS", 0xFFFFFFFFu, true},
    {0.3f, 0.7f, "EXIT", 0xFFFF0000u, true},
};

float ScreenW() { return static_cast<float>(RZ::CaptureScreenWidth()); }
float ScreenH() { return static_cast<float>(RZ::CaptureScreenHeight()); }

void Pause1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

void DrawTurningBackground(RZ::CTextureRecord* texture, float angle) {
  // Without its picture the background stays the clear colour.
  if (texture == nullptr) return;
  const float W = ScreenW(), H = ScreenH();
  // At 1024 x 768 r is 640, so the square spans x from -128 to 1152 and y from -256 to 1024; its
  // inscribed circle passes through the screen's corners.
  const float r = std::sqrt(W * W * 0.25f + H * H * 0.25f);
  const float cx = W * 0.5f, cy = H * 0.5f;
  if (RZ::DrawDevice() != nullptr && RZ::GetCaptureRenderer() == RZ::GetEngineCaptureRenderer()) {
    // The engine's quads turn about their centre; the capture port has no turned quads.
    RZ::CMaterial material;
    material.m_ShadingType = 6;
    // With depth test and depth write off, the drawing order alone decides what covers the
    // background.
    material.m_Flags = static_cast<uint8_t>(material.m_Flags & ~(RZ::kMaterialDepthTest | RZ::kMaterialZWrite));
    material.SetBaseTexture(texture);
    RZ::CQuad quad;
    quad.m_Material = &material;
    quad.m_Rotation = angle;
    quad.m_Corner0 = CVector3(cx - r, cy - r, 0.0f);
    quad.m_Corner1 = CVector3(cx + r, cy + r, 0.0f);
    quad.m_TexCorner0 = CVector2(0.0f, 0.0f);
    quad.m_TexCorner1 = CVector2(1.0f, 1.0f);
    quad.Draw();
    material.ReleaseTextures();
    return;
  }
  // The same square without the angle: it still fills the screen but stands still.
  RZ::CCaptureQuad q;
  q.shadingType = 6;
  q.baseTexture = texture;
  q.x0 = cx - r;
  q.y0 = cy - r;
  q.x1 = cx + r;
  q.y1 = cy + r;
  RZ::CaptureDrawQuad(q);
}

CMainMenu::CMainMenu() {
  const float W = ScreenW(), H = ScreenH();
  for (int32_t i = 0; i < kItemCount; ++i) {
    if (!kRows[i].shown) continue;
    // The height is cut into nine bands and the items take every second one, leaving gaps as high
    // as an item. At a height of 768 the first item runs from 85.3 to 170.7 and the last from
    // 597.3 to 682.7.
    const float y0 = H / 9.0f * static_cast<float>(1 + 2 * i);
    const float y1 = H / 9.0f * static_cast<float>(2 + 2 * i);
    m_Items[i] = std::make_unique<CMenuItem>(kRows[i].x0 * W, y0, kRows[i].x1 * W, y1);
  }
  SetItemTexts();
  m_Background = RZ::CaptureLoadTexture("blue.dds");
  m_Fader.Start(true);
}

CMainMenu::~CMainMenu() { RZ::CaptureReleaseTexture(m_Background); }

void CMainMenu::SetItemTexts() {
  for (int32_t i = 0; i < kItemCount; ++i) {
    if (m_Items[i] == nullptr) continue;
    m_Items[i]->SetTextKeys(kRows[i].key, "");
    m_Items[i]->m_Colour = kRows[i].colour;
  }
}

void CMainMenu::Update(float dt) {
  m_BackgroundAngle = WrapAngle(m_BackgroundAngle + kBackgroundTurn * dt);
  const CMouseInputState& mouse = GetMouseInput();
  // Must come before the items' updates, which test their hover against this pointer.
  RZ::GetCamera().m_Pointer = CVector2(static_cast<float>(mouse.cursorX), static_cast<float>(mouse.cursorY));
  m_Fader.Update(dt);
  // Once a choice is made the items freeze, while the background and the fader above keep moving
  // during the fade-out.
  if (m_Choice != kChoiceNone) return;
  for (auto& item : m_Items)
    if (item != nullptr) item->Update(dt);
}

void CMainMenu::Draw() {
  const float W = ScreenW(), H = ScreenH();
  RZ::ClearTarget(0xFF000000u, true);
  RZ::BeginFrame();
  DrawTurningBackground(m_Background, m_BackgroundAngle);
  for (auto& item : m_Items)
    if (item != nullptr) item->Draw();
  DrawMouseHint(static_cast<float>(RZ::FrameDtMs()) * 0.001f);
  static const CSmallWString caption(u"Qim 1.06");
  // The box is laid out for 1024 x 768 and scaled on each axis; at 1920 x 1080 its left edge 9
  // becomes 16.9 and its top 735 becomes 1033.6.
  DrawFittedText(caption, 9.0f * W / 1024.0f, 735.0f * H / 768.0f, 137.0f * W / 1024.0f, 763.0f * H / 768.0f,
                 0xFFFFFFFFu);
  // Drawn last so that the fade lies over everything else in the frame.
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}

void CMainMenu::Choose(int32_t choice) {
  m_Fader.Start(false);
  m_Choice = choice;
  m_Leaving = 1;
}

void CMainMenu::Step(float dt) {
  Update(dt);
  Draw();
  Pause1ms();
  // A later item overrides an earlier one chosen in the same frame.
  for (int32_t i = 0; i < kItemCount; ++i)
    if (m_Items[i] != nullptr && m_Items[i]->m_Selected != 0) Choose(i + 1);
  // Read after the items, so a click in the same frame has already set m_Leaving and wins over
  // Esc.
  if (IsKeyPressed(VK_ESCAPE) && m_Leaving == 0) {
    Choose(kChoiceExit);
    if (CSound* exitSound = GetUiSound(kUiSoundMainExit)) exitSound->Play(1.0f);
    for (auto& item : m_Items)
      if (item != nullptr) item->m_Hovered = 0;
    // Lights the exit item during the fade-out wherever the pointer is. The flag holds because
    // Update skips the items once a choice is set. The exit row must stay shown, since this slot
    // is used without a null test.
    m_Items[kChoiceExit - 1]->m_Hovered = 1;
  }
}

void CMainMenu::Run() {
  AcquireUiSounds();
  while (true) {
    ShowPointer(true);
    bool act = false;
    while (!act) {
      if (m_Leaving != 0 && !m_Fader.IsBusy()) {
        act = true;
        break;
      }
      if (IsQuitRequested()) {
        ReleaseUiSounds();
        return;
      }
      const float dt = static_cast<float>(RZ::FrameDtMs()) * 0.001f;
      // The window's quit message: the menu leaves without a choice (the quit flag ends it).
      if (PumpMessages() && m_Leaving == 0) {
        m_Leaving = 1;
        m_Fader.Start(false);
      }
      PollInput();
      Step(dt);
    }
    if (m_Choice == kChoicePlay) {
      // The menu is made ready again before the session starts, because the continue below skips
      // the common reset. Were the selection left set, the next Step would choose PLAY again on
      // return.
      m_Items[0]->m_Selected = 0;
      m_Choice = kChoiceNone;
      m_Fader.Start(true);
      m_Leaving = 0;
      PlaySession();
      continue;
    }
    if (m_Choice == kChoiceExit) {
      ReleaseUiSounds();
      return;
    }
    if (m_Choice == kChoiceLearn) {
      CHowToPlay tutorial;
      tutorial.Run();
      ShowPointer(true);
    }
    if (m_Choice == kChoiceOptions) {
      {
        COptionsMenu options;
        options.Run();
      }
      // The language may have changed.
      SetItemTexts();
    }
    // Reset clears the selections; otherwise the next Step would reopen the screen just left.
    for (auto& item : m_Items)
      if (item != nullptr) item->Reset();
    m_Fader.Start(true);
    m_Leaving = 0;
    m_Choice = kChoiceNone;
  }
}
