/*
 * Drives a seven-slot icon carousel from the motion keys, with the current game in the centre
 * slot. The list in g_choices has to be installed before a menu is built, because the constructor
 * loads one icon per entry and later lookups match icons to games by index. Update advances the
 * camera view, the key panel and the fader, then turns the carousel, asks for an exit or hands a
 * new game to its caller. Draw reads the arrow charges that Update left behind and turns them into
 * the slide of the icons.
 */
#include "game/shell/game_select_menu.h"

#include <cstdio>
#include <utility>

#include "capture/capture_renderer.h"
#include "capture/webcam_view.h"
#include "engine/foundation/color.h"
#include "engine/foundation/sound/sound.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/frame_bracket.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/menu_item.h"
#include "game/shell/mini_game.h"
#include "platform/window/messages.h"

namespace {

std::vector<CGameChoice> g_choices;

// The slots in the 800 x 600 design frame, with every slot already moved up by half its bottom's
// distance above the centre slot's bottom (the move is linear, so scaling after it is the same).
constexpr float kDesignSlots[CGameSelectMenu::kSlotCount][4] = {
    {-28, 521.5f, -1, 541.5f}, {25, 495, 81, 537},   {106, 423, 218, 507},      {244, 273, 556, 507},
    {581, 423, 693, 507},      {718, 495, 774, 537}, {801, 521.5f, 829, 541.5f}};
// Filled by BuildSlots in the menu's constructor; GetSlot and SlideRect give usable rectangles
// only after that.
CGameSelectMenu::CSlot g_slots[CGameSelectMenu::kSlotCount];

void BuildSlots() {
  const float sx = static_cast<float>(RZ::CaptureScreenWidth()) / 800.0f;
  const float sy = static_cast<float>(RZ::CaptureScreenHeight()) / 600.0f;
  for (int32_t i = 0; i < CGameSelectMenu::kSlotCount; ++i) {
    g_slots[i].c0 = CVector2(kDesignSlots[i][0] * sx, kDesignSlots[i][1] * sy);
    g_slots[i].c1 = CVector2(kDesignSlots[i][2] * sx, kDesignSlots[i][3] * sy);
  }
}

// The remainder of a negative index is negative in C++, hence the correction: -1 with 5 games
// gives 4. A count of zero must return early, before the division.
int32_t Wrap(int32_t index, int32_t count) {
  if (count <= 0) return 0;
  index %= count;
  return index < 0 ? index + count : index;
}

}  // namespace

void SetGameChoices(std::vector<CGameChoice> choices) { g_choices = std::move(choices); }
const std::vector<CGameChoice>& GetGameChoices() { return g_choices; }

const CGameSelectMenu::CSlot& CGameSelectMenu::GetSlot(int32_t slot) { return g_slots[slot]; }

// Blends both corners linearly: c = 0 gives the rectangle of `slot`, c = 1 that of `towards`.
// Neither index is checked, so both must lie in 0..6.
CGameSelectMenu::CSlot CGameSelectMenu::SlideRect(int32_t slot, int32_t towards, float c) {
  const CSlot& a = g_slots[slot];
  const CSlot& b = g_slots[towards];
  CSlot r;
  r.c0 = CVector2((1.0f - c) * a.c0.x + c * b.c0.x, (1.0f - c) * a.c0.y + c * b.c0.y);
  r.c1 = CVector2((1.0f - c) * a.c1.x + c * b.c1.x, (1.0f - c) * a.c1.y + c * b.c1.y);
  return r;
}

CGameSelectMenu::CGameSelectMenu() {
  for (const CGameChoice& choice : g_choices) {
    char name[96];
    std::snprintf(name, sizeof name, "Games\\%s.dds", choice.titleKey);
    m_Icons.push_back(RZ::CaptureLoadTexture(name));
  }
  BuildSlots();
  m_View = RZ::GetWebcamView();
  if (m_View != nullptr) m_View->ResetDisplay();
  m_Panel = std::make_unique<RZ::CKeysPanel>(m_View, false);
  m_Panel->leftShown = 1;
  m_Panel->rightShown = 1;
  m_Panel->levelShown = 0;
  m_Panel->PlayKey().SetCaption("SELECT", 0xFF00FF00u);
  m_Border = RZ::CaptureLoadTexture("border.dds");
  m_BorderHighlit = RZ::CaptureLoadTexture("border_highlited.dds");
  Reset();
}

CGameSelectMenu::~CGameSelectMenu() {
  RZ::CaptureReleaseTexture(m_Border);
  RZ::CaptureReleaseTexture(m_BorderHighlit);
  m_Panel.reset();
  for (RZ::CTextureRecord*& icon : m_Icons) RZ::CaptureReleaseTexture(icon);
}

void CGameSelectMenu::Recompute() {
  const int32_t count = static_cast<int32_t>(g_choices.size());
  // Slot 3 gets offset 0. With 5 games and game 0 current the slots hold 2, 3, 4, 0, 1, 2, 3.
  for (int32_t i = 0; i < kSlotCount; ++i) m_Neighbours[i] = Wrap(m_Current + i - 3, count);
  m_Title = count > 0 ? GetText(g_choices[static_cast<size_t>(m_Current)].titleKey) : CSmallWString();
}

// m_Current is kept, so the carousel comes back on the same game.
void CGameSelectMenu::Reset() {
  m_Unused = 0;
  Recompute();
  m_Panel->ResetKeys();
  m_Fader.Start(true);
}

// The flag lets the fade and the sound start only once, however often the key or Esc reports
// again.
void CGameSelectMenu::RequestExit() {
  if (m_ExitRequested == 0) {
    m_Fader.Start(false);
    if (CSound* exitSound = GetUiSound(kUiSoundMainExit)) exitSound->Play(1.0f);
    m_Panel->ExitKey().charge.charge = 1.0f;
  }
  m_ExitRequested = 1;
}

// At full charge Draw puts slot 4 on slot 3's rectangle; Turn(+1) then makes that game slot 3, so
// the icons do not jump.
void CGameSelectMenu::Turn(int32_t step) {
  m_Current = Wrap(m_Current + step, static_cast<int32_t>(g_choices.size()));
  if (CSound* select = m_Panel->GetSelectSound()) select->Play(1.0f);
  m_Panel->ResetKeys();
  Recompute();
}

CMiniGame* CGameSelectMenu::Update(float dt) {
  if (IsKeyPressed(VK_ESCAPE) && !m_Fader.IsBusy()) RequestExit();
  if (m_View != nullptr) m_View->Update(dt);
  // Keys count only between fades.
  if (!m_Fader.IsBusy()) {
    if (m_ExitRequested == 0) m_Panel->Update(dt);
    RZ::CMotionKey& left = m_Panel->LeftKey();
    RZ::CMotionKey& right = m_Panel->RightKey();
    // Only the fuller arrow keeps its charge.
    if (right.charge.charge > left.charge.charge) {
      left.Reset();
    } else if (right.charge.charge < left.charge.charge) {
      right.Reset();
    }
    if (m_Panel->ExitKey().IsPressed()) RequestExit();
    if (left.IsPressed()) Turn(-1);
    if (right.IsPressed()) Turn(+1);
    // The exit is handled first, so an exit requested in this same step keeps PLAY from starting a
    // game.
    if (m_ExitRequested == 0 && m_Panel->PlayKey().IsPressed() && !g_choices.empty()) {
      const CGameChoice& choice = g_choices[static_cast<size_t>(m_Current)];
      if (choice.create != nullptr) {
        CMiniGame* game = choice.create(m_View);
        // When create returns null the menu simply carries on.
        if (game != nullptr) return game;
      }
    }
  }
  m_Fader.Update(dt);
  return nullptr;
}

void CGameSelectMenu::DrawIcon(int32_t slot, const CSlot& rect) {
  const int32_t game = m_Neighbours[slot];
  // The centre slot holds the current game (with few games it also shows in other slots).
  const bool current = slot == 3;
  static_cast<void>(m_Current);
  RZ::CCaptureQuad q;
  q.shadingType = 6;
  q.depth = false;
  q.baseTexture = static_cast<size_t>(game) < m_Icons.size() ? m_Icons[static_cast<size_t>(game)] : nullptr;
  q.colour = current ? 0xFFFFFFFFu : 0xFF808080u;
  q.x0 = rect.c0.x;
  q.y0 = rect.c0.y;
  q.x1 = rect.c1.x;
  q.y1 = rect.c1.y;
  if (q.baseTexture != nullptr) RZ::CaptureDrawQuad(q);
  const float W = static_cast<float>(RZ::CaptureScreenWidth());
  const float H = static_cast<float>(RZ::CaptureScreenHeight());
  if (H <= 0.0f) return;
  const float h = rect.c1.y - rect.c0.y;
  // The frame grows with the icon; unit is 1 for an icon 300 lines high on a 768-line screen. At
  // 1024 x 768 the centre icon is 299.52 high, so unit is 0.9984, the margin about 10.98 and the
  // border about 33.9.
  const float unit = h * 768.0f / (300.0f * H);
  const float b = unit * (W / 1024.0f) * 11.0f;
  DrawPanelFrame(CVector2(rect.c0.x - b, rect.c0.y - b), CVector2(rect.c1.x + b, rect.c1.y + b), 0.0f, unit * 34.0f,
                 current ? 4 : 1, 255);
}

void CGameSelectMenu::Draw() {
  RZ::ClearTarget(0xFF000000u, true);
  RZ::BeginFrame();
  if (m_View != nullptr) m_View->Draw(CColor(0xFFFFFFFFu));
  if (!g_choices.empty()) {
    const float left = m_Panel->LeftKey().charge.charge;
    const float right = m_Panel->RightKey().charge.charge;
    // Equal charges, including none at all, take this branch, and slots 1 to 6 then rest in place.
    // Slot 0 is left out here; its rectangle ends left of the screen edge.
    if (right >= left) {
      for (int32_t i = 6; i >= 1; --i) DrawIcon(i, SlideRect(i, i - 1, right));
    } else {
      for (int32_t i = 0; i <= 5; ++i) DrawIcon(i, SlideRect(i, i + 1, left));
    }
  }
  const float W = static_cast<float>(RZ::CaptureScreenWidth());
  const float H = static_cast<float>(RZ::CaptureScreenHeight());
  DrawFittedText(m_Title, 250.0f * W / 1024.0f, 260.0f * H / 768.0f, 774.0f * W / 1024.0f, 304.0f * H / 768.0f,
                 0xFFFFFFFFu);
  m_Panel->Draw(nullptr);
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}
