/*
 * Tracks the pointer and the left button for one framed item and draws it with its text. Update
 * turns the camera's pointer and the input snapshot into the hover and selection flags, and Draw
 * picks the frame and the text from the flags. The screen that owns the item reads m_Selected
 * after Update and must clear it, directly or through Reset, before using the item again. The two
 * interface sounds are shared by all items and live while at least one screen holds them.
 */
#include "game/shell/menu_item.h"

#include <memory>

#include "capture/capture_renderer.h"
#include "capture/webcam_view.h"
#include "engine/foundation/sound/sound.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/camera.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"

namespace {

constexpr float kFrameRatio = 0.6727273f;
// A fraction of the frame size, not of the item: an item 100 high has a frame size of 67.3 and an
// inset of 25.2, which leaves 49.5 for the text.
constexpr float kTextInset = 0.375f;

int32_t g_uiSoundUsers = 0;
std::unique_ptr<CSound> g_highlight;
std::unique_ptr<CSound> g_select;

// The sounds exist only while acquired; without them an item works silently.
void PlayAtFull(CSound* sound) {
  if (sound != nullptr) sound->Play(1.0f);
}

}  // namespace

void AcquireUiSounds() {
  // A screen run inside another raises the count to 2 and reuses the loaded sounds.
  if (++g_uiSoundUsers == 1) {
    g_highlight = std::make_unique<CSound>("snd_highlit_key.wav");
    g_select = std::make_unique<CSound>("snd_main_select.wav");
  }
}

void ReleaseUiSounds() {
  // A surplus release is ignored; a count of -1 would make the next acquisition reach 0 and load
  // nothing.
  if (g_uiSoundUsers <= 0) return;
  if (--g_uiSoundUsers == 0) {
    g_highlight.reset();
    g_select.reset();
  }
}

int32_t UiSoundUsers() { return g_uiSoundUsers; }
CSound* GetHighlightSound() { return g_highlight.get(); }
CSound* GetSelectSound() { return g_select.get(); }

void DrawFittedText(const CSmallWString& text, float left, float top, float right, float bottom, uint32_t colour) {
  RZ::ICaptureRenderer* renderer = RZ::GetCaptureRenderer();
  if (renderer == nullptr || text.IsEmpty()) return;
  RZ::CWebcamView* view = RZ::GetWebcamView();
  RZ::CTextStyle* style = view != nullptr ? view->GetLargeTextStyle() : nullptr;
  renderer->FitTextToBox(style, left, top, right, bottom, text.Text());
  renderer->DrawText(style, text.Text(), colour, left, top);
  renderer->EndFit();
}

CMenuItem::CMenuItem(float x0, float y0, float x1, float y1)
    : m_Corner0(x0, y0), m_Corner1(x1, y1), m_FrameSize((y1 - y0) * kFrameRatio) {
  Reset();
}

void CMenuItem::SetTextKeys(const char* firstKey, const char* secondKey) {
  m_LiteralFirst = 0;
  m_FirstKey = CSmallString(firstKey != nullptr ? firstKey : "");
  m_SecondKey = CSmallString(secondKey != nullptr ? secondKey : "");
  m_FirstText = GetText(m_FirstKey.Text());
  m_SecondText = GetText(m_SecondKey.Text());
}

void CMenuItem::SetText(const CSmallWString& text, const char* secondKey) {
  // Tells Reset to keep this text instead of looking up the first key, which is emptied here.
  m_LiteralFirst = 1;
  m_FirstKey = CSmallString();
  m_FirstText = text;
  m_SecondKey = CSmallString(secondKey != nullptr ? secondKey : "");
  m_SecondText = GetText(m_SecondKey.Text());
}

// The colour and the two values are left as they are.
void CMenuItem::Reset() {
  m_BlinkTimer = 0.0f;
  m_Hovered = 0;
  m_Selected = 0;
  m_Blinking = 0;
  m_BlinkPhase = 1;
  if (m_LiteralFirst == 0) m_FirstText = GetText(m_FirstKey.Text());
  m_SecondText = GetText(m_SecondKey.Text());
}

void CMenuItem::SetBlinking(bool on) {
  m_BlinkTimer = 0.0f;
  m_Blinking = on ? 1 : 0;
  m_BlinkPhase = 1;
}

bool CMenuItem::IsHovered(const CVector2& p) const {
  return m_Corner0.x <= p.x && p.x <= m_Corner1.x && m_Corner0.y <= p.y && p.y <= m_Corner1.y;
}

void CMenuItem::Update(float dt) {
  const uint8_t hovered = IsHovered(RZ::GetCamera().m_Pointer) ? 1 : 0;
  // Compared before the flag is stored, so the sound plays both on entering and on leaving.
  if (hovered != m_Hovered) PlayAtFull(g_highlight.get());
  m_Hovered = hovered;
  // Where the button went down does not matter, just where it is released.
  if (m_Hovered != 0 && GetInputSnapshot().buttons[kMouseLeft].released != 0) {
    m_Selected = 1;
    PlayAtFull(g_select.get());
  }
  if (m_Blinking != 0) {
    // The timer is tested before dt is added, and the excess is dropped at the flip. With dt = 0.3
    // it reaches 1.2 on the fourth update and the fifth flips the text, so a phase lasts slightly
    // longer than a second.
    if (m_BlinkTimer < 1.0f) {
      m_BlinkTimer += dt;
    } else {
      m_BlinkPhase = m_BlinkPhase != 0 ? 0 : 1;
      m_BlinkTimer = 0.0f;
    }
  }
}

const CSmallWString& CMenuItem::ShownText() const {
  return (m_Blinking != 0 && m_BlinkPhase == 0) ? m_SecondText : m_FirstText;
}

void CMenuItem::Draw() {
  if (m_Hovered != 0) {
    DrawPanelFrame(m_Corner0, m_Corner1, 0.0f, m_FrameSize, 5, 255);
    DrawPanelFrame(m_Corner0, m_Corner1, 0.0f, m_FrameSize, 4, 255);
  } else {
    DrawPanelFrame(m_Corner0, m_Corner1, 0.0f, m_FrameSize, 2, 255);
    // An item whose value differs from the applied one gets the same second layer as a hovered
    // item. Both values start at 0, so items that never set them stay plain.
    DrawPanelFrame(m_Corner0, m_Corner1, 0.0f, m_FrameSize, m_Value == m_AppliedValue ? 1 : 4, 255);
  }
  const float inset = m_FrameSize * kTextInset;
  DrawFittedText(ShownText(), m_Corner0.x + inset, m_Corner0.y + inset, m_Corner1.x - inset, m_Corner1.y - inset,
                 m_Colour);
}
