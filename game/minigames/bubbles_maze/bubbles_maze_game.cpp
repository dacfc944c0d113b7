/*
 * Runs the game as a state machine: Update moves it between panel, countdown, play and result, and
 * Draw shows the state it finds. During countdown and play the scroll grows with time and gives
 * the grid's translation, which the touch test and the drawing both use, so they agree on where a
 * bubble is. Touched cells are rewritten in the grid and counted as pops or fouls, which make the
 * score. The Play key reloads everything through Reset, from the panel or the result.
 */
#include "game/minigames/bubbles_maze/bubbles_maze_game.h"

#include <algorithm>
#include <cstdio>

#include "capture/capture_renderer.h"
#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/foundation/sound/sound.h"
#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/render/texture_cache.h"
#include "game/shell/countdown.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/wall_of_fame.h"

namespace {

constexpr int32_t kEscape = 27;
constexpr int32_t kDemoBubbleCount = 5;
constexpr uint32_t kBubbleColour = 0xB4FFFFFFu;   // alpha 180
constexpr uint32_t kTouchedColour = 0x5AFFFFFFu;  // alpha 90
constexpr float kScoreBoxHeight = 0.095f;         // of the screen height

// Shared by every BubblesMaze game of the process, as the panel's draw hook has no game.
RZ::CTextureRecord* g_blue = nullptr;
RZ::CTextureRecord* g_red = nullptr;

void PlayUiSound(UiSound which) {
  if (CSound* sound = GetUiSound(which)) sound->Play(1.0f);
}

void PlaySound(CSound* sound) {
  if (sound != nullptr) sound->Play(1.0f);
}

// The scene's draw hook on the panel: the five falling bubbles in front of the presenter.
void DrawDemoBubbles() {
  for (const CDemoBubble& bubble : CBubblesMazeGame::DemoBubbles()) bubble.Draw(g_blue, g_red);
}

// The difference image of the frame this update brought, or null when no new camera frame
// came: the image then still holds bytes already tested, against bubbles that have moved on.
const uint8_t* NewDifferenceImage(const RZ::CWebcamView* view) {
  if (view == nullptr || !view->HasBuffers() || !view->IsMotionValid()) return nullptr;
  return view->GetDifference();
}

}  // namespace

// Static, so the flags outlast a game; UpdateWall hands this pointer to the wall code.
uint8_t* CBubblesMazeGame::FirstTimeFlags() {
  static uint8_t flags[3] = {1, 1, 1};
  return flags;
}

std::vector<CDemoBubble>& CBubblesMazeGame::DemoBubbles() {
  static std::vector<CDemoBubble> bubbles;
  return bubbles;
}

float CBubblesMazeGame::ScreenWidth() { return static_cast<float>(RZ::GetCamera().m_ViewportWidth); }
float CBubblesMazeGame::ScreenHeight() { return static_cast<float>(RZ::GetCamera().m_ViewportHeight); }

CBubblesMazeGame::CBubblesMazeGame(RZ::CWebcamView* view) {
  m_View = view;
  m_KeyPanel = std::make_unique<RZ::CKeysPanel>(view, true);
  m_KeyPanel->LevelKey().SetEnabled(true);
  g_blue = RZ::GetTexture("bubble_blue.dds");
  g_red = RZ::GetTexture("bubble_red.dds");
  m_PopSound = std::make_unique<CSound>("snd_pop.wav");
  m_WrongSound = std::make_unique<CSound>("snd_memory_wrong.wav");
  std::vector<CDemoBubble>& demo = DemoBubbles();
  demo.assign(kDemoBubbleCount, CDemoBubble());
  for (int32_t i = 0; i < kDemoBubbleCount; ++i) {
    CDemoBubble& bubble = demo[static_cast<size_t>(i)];
    bubble.kind = i == 0 ? CDemoBubble::kBlue : CDemoBubble::kRed;
    if (i == 0) bubble.x = 0.8f;
    // Starts at -0.3, -0.6 and so on to -1.5. The gap of 0.3 also holds across restarts, since a
    // restart lifts a bubble by 1.5, which is five gaps.
    bubble.y = -0.3f - 0.3f * static_cast<float>(i);
  }
  // Comes last because it uses the key panel, both to reset the keys and to get the level.
  Reset();
}

CBubblesMazeGame::~CBubblesMazeGame() {
  // The list and the two texture pointers are static and outlive the game, so they are emptied
  // here by hand.
  DemoBubbles().clear();
  m_PopSound.reset();
  m_WrongSound.reset();
  m_KeyPanel.reset();
  RZ::ReleaseTexture(g_blue);
  RZ::ReleaseTexture(g_red);
  g_blue = g_red = nullptr;
  m_Wall.reset();
}

void CBubblesMazeGame::ShowTutorial() {
  char key[32];
  std::snprintf(key, sizeof key, "TUT_BMZ_L%d", static_cast<int>(GetLevel() + 1));
  SetGameMessage(key);
}

int32_t CBubblesMazeGame::GetLevel() { return m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0; }

// Leaves the game in the panel state, whatever state it was in. The grid is read again because
// play overwrites its cells.
void CBubblesMazeGame::Reset() {
  m_LastDt = 0.0f;
  m_Elapsed = 0.0f;
  m_ExitRequested = 0;
  m_Scroll = kBubbleStartScroll;
  m_Translation.SetIdentity();
  m_State = STATE_PANEL;
  LoadGameScene("BubbleMaze.flm");
  if (m_View != nullptr) m_View->ResetDisplay();
  m_KeyPanel->ResetKeys();
  ResetCountdown();
  m_Pops = m_Fouls = 0;
  LoadBubbleLevel(GetLevel());
}

void CBubblesMazeGame::LoadBubbleLevel(int32_t level) {
  m_Grid = ReadBubbleLevel(level);
  m_Columns = kBubbleColumns;
  const float c = ScreenWidth() / 16.0f;
  // This is the offset of scroll 0, not of the start scroll. The update that enters the countdown
  // also calls Scroll, which replaces it before a bubble is drawn.
  RZ::SetTranslationMatrix(m_Translation, CVector3(0.0f, -static_cast<float>(m_Grid.rows) * c, 0.0f));
}

CVector2 CBubblesMazeGame::GetBubbleCentre(int32_t row, int32_t column) const {
  const CVector2 centre = BubbleCellCentre(row, column, ScreenWidth() / 16.0f);
  const CVector3 t = m_Translation.Translation();
  return CVector2(centre.x + t.x, centre.y + t.y);
}

bool CBubblesMazeGame::IsBubbleTouched(int32_t row, int32_t column) const {
  const uint8_t* difference = NewDifferenceImage(m_View);
  if (difference == nullptr) return false;
  const int32_t w = m_View->GetWidth(), h = m_View->GetHeight();
  const CVector2 centre = GetBubbleCentre(row, column);
  const CBubbleTouchBox box = BubbleTouchBox(centre.x, centre.y, ScreenWidth(), ScreenHeight(), w, h);
  return IsBubbleBoxTouched(difference, w, box, BubbleTouchNeeded(w));
}

void CBubblesMazeGame::UpdateWall() { KeepWallOnLevel(m_Wall, m_WallLevel, this, m_View, FirstTimeFlags(), true); }

void CBubblesMazeGame::UpdatePanel(float dt) {
  m_KeyPanel->Update(dt);
  // Serves the panel and the result alike. Exit wins when both keys are pressed.
  if (m_KeyPanel->ExitKey().IsPressed()) {
    m_Finished = 1;
  } else if (m_KeyPanel->PlayKey().IsPressed()) {
    Reset();
    // Set after Reset, which would otherwise put the state back to the panel.
    m_State = STATE_COUNTDOWN;
  }
}

// Tests the cells in the visible rows and changes each one that is hit. The new value is neither
// blue nor red, so a bubble counts once, however long the motion over it lasts. Three pops and two
// fouls make a score of -1.
void CBubblesMazeGame::TouchBubbles() {
  if (NewDifferenceImage(m_View) == nullptr) return;
  const CBubbleRows visible = VisibleBubbleRows(m_Grid.rows, m_Scroll);
  for (int32_t k = 0; k < m_Columns; ++k) {
    for (int32_t r = visible.first; r < visible.first + visible.count; ++r) {
      uint8_t& cell = m_Grid.At(r, k);
      if (cell != kBubbleBlue && cell != kBubbleRed) continue;
      if (!IsBubbleTouched(r, k)) continue;
      if (cell == kBubbleBlue) {
        cell = kBubblePopped;
        ++m_Pops;
        PlaySound(m_PopSound.get());
      } else {
        cell = kBubbleTouchedRed;
        ++m_Fouls;
        PlaySound(m_WrongSound.get());
      }
    }
  }
}

void CBubblesMazeGame::Scroll(float dt) {
  m_Elapsed += dt;
  m_Scroll += BubbleScrollSpeed(GetLevel()) * dt;
  const float c = ScreenWidth() / 16.0f;
  // The translation must be set before TouchBubbles, which finds the bubbles through it; otherwise
  // they would be tested where they were one update earlier.
  RZ::SetTranslationMatrix(m_Translation, CVector3(0.0f, BubbleScrollOffset(m_Grid.rows, m_Scroll, c), 0.0f));
  if (m_State == STATE_PLAY) TouchBubbles();
}

// The order of the steps matters: the wall is brought to the current level before it is used, the
// camera picture is updated before the touch test reads it, and a state change made early takes
// effect in the later steps of the same update.
void CBubblesMazeGame::Update(float dt) {
  m_Fader.Update(dt);
  UpdateWall();
  m_LastDt = dt;
  if (IsKeyPressed(kEscape)) {
    m_Level = GetLevel();
    // Leaving a running game first shows the result as cancelled, and no score is inserted. From
    // the panel or the result the same key finishes the game.
    if (m_State == STATE_COUNTDOWN || m_State == STATE_PLAY) {
      PlayUiSound(kUiSoundMainExit);
      m_State = STATE_RESULT;
      m_Wall->ShowCanceled();
    } else {
      m_Finished = 1;
    }
    m_ExitRequested = 1;
  }
  if (m_View != nullptr) m_View->Update(dt);
  const CCountdownState& countdown = GetCountdown();
  if (m_State == STATE_COUNTDOWN) {
    UpdateCountdown(dt);
    if (countdown.go) m_State = STATE_PLAY;
  } else if (countdown.go && !countdown.over) {
    UpdateCountdown(dt);
  }
  // Once the game is finished the keys are ignored, so Play can't restart it in the same update.
  // When Play is pressed, the wall scrolls at once, but the countdown takes its first step in the
  // next update.
  if ((m_State == STATE_PANEL || m_State == STATE_RESULT) && m_Finished == 0) UpdatePanel(dt);
  if (m_State == STATE_PLAY) AddPlayTime(dt);
  if (m_State == STATE_COUNTDOWN || m_State == STATE_PLAY) {
    Scroll(dt);
    const float rows = static_cast<float>(m_Grid.rows);
    // Taken once, past the middle of the level: with 100 rows, when the scroll exceeds 50.
    if (m_Scroll > rows * 0.5f && !m_Wall->IsSnapshotTaken()) m_Wall->TakeSnapshot();
    // With 100 rows on level 0 the scroll runs from -3 to 112, which takes about 72 seconds with
    // the countdown included. A level without rows still runs until the scroll passes 12.
    if (m_Scroll > rows + kBubbleEndScroll) {
      m_State = STATE_RESULT;
      PlayUiSound(kUiSoundEndGame);
      const int32_t score = GetScore();
      if (m_Wall->Insert(score, m_View != nullptr ? m_View->GetTexture() : nullptr)) {
        m_Wall->ShowCongratulations(score);
      } else {
        m_Wall->ShowScore(score);
      }
    }
  }
  if (m_State == STATE_PANEL) {
    // The bubbles move after the scene's step, so a variable they set can affect the scene from
    // its next step on.
    StepGameScene();
    RZ::CScene* scene = GetGameScene();
    for (CDemoBubble& bubble : DemoBubbles()) bubble.Update(dt, scene);
  }
}

void CBubblesMazeGame::DrawBubbles() {
  const CBubbleRows visible = VisibleBubbleRows(m_Grid.rows, m_Scroll);
  if (visible.count == 0) return;
  // A bubble is wider than its cell: on a screen 1280 wide the cells are 80 apart and a bubble is
  // 100 across, so neighbours in a row overlap by 20.
  const float half = ScreenWidth() * kBubbleHalfSize;
  RZ::CMaterial material;
  material.m_ShadingType = RZ::kShadingSprite;
  material.m_Flags = 0;
  RZ::CQuad quad;
  quad.m_Material = &material;
  for (int32_t k = 0; k < m_Columns; ++k) {
    for (int32_t r = visible.first; r < visible.first + visible.count; ++r) {
      const uint8_t cell = m_Grid.At(r, k);
      if (cell == kBubbleEmpty || cell >= kBubblePopped) continue;
      const bool touched = cell == kBubbleTouchedRed;
      const float size = touched ? half * 0.5f : half;
      const CVector2 centre = GetBubbleCentre(r, k);
      material.m_BaseTexture = cell == kBubbleBlue ? g_blue : g_red;
      quad.m_Color = touched ? kTouchedColour : kBubbleColour;
      quad.m_Corner0 = CVector3(centre.x - size, centre.y - size, 0.0f);
      quad.m_Corner1 = CVector3(centre.x + size, centre.y + size, 0.0f);
      quad.Draw();
    }
  }
}

void CBubblesMazeGame::DrawScore() {
  RZ::ICaptureRenderer* renderer = RZ::GetCaptureRenderer();
  RZ::CTextStyle* style = m_View != nullptr ? m_View->GetLargeTextStyle() : nullptr;
  if (renderer == nullptr || style == nullptr) return;
  char text[32];
  std::snprintf(text, sizeof text, "Score %d", static_cast<int>(GetScore()));
  char16_t wide[32] = {};
  // Widens the text one character at a time. The loop stops before the last element, which stays 0
  // and ends the string.
  for (size_t i = 0; i + 1 < sizeof wide / sizeof wide[0] && text[i] != 0; ++i)
    wide[i] = static_cast<char16_t>(text[i]);
  renderer->FitTextToBox(style, 0.0f, 0.0f, ScreenWidth(), kScoreBoxHeight * ScreenHeight(), wide);
  renderer->DrawText(style, wide, 0xFFFFFFFFu, 0.0f, 0.0f);
  renderer->EndFit();
}

void CBubblesMazeGame::Draw() {
  if (m_State == STATE_PANEL) {
    // The scene's frame clears the screen itself.
    ShowTutorial();
    // The hook is set just for this call, so that a scene drawn elsewhere doesn't get the bubbles.
    SetGameSceneDrawHook(&DrawDemoBubbles);
    DrawGameScene();
    SetGameSceneDrawHook(nullptr);
    // The keys and the fader go in a frame of their own over the finished scene. The EndFrame at
    // the bottom closes it, as it does for the other branch.
    RZ::BeginFrame();
    m_KeyPanel->Draw(m_View != nullptr ? &m_View->GetDisplayTransform() : nullptr);
    m_Fader.Draw();
  } else {
    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    if (m_View != nullptr) m_View->Draw(CColor(0xFFFFFFFFu));
    if (m_State == STATE_COUNTDOWN || m_State == STATE_PLAY) DrawBubbles();
    if (m_State == STATE_PLAY) DrawScore();
    if (m_State == STATE_RESULT) {
      if (m_Wall != nullptr) m_Wall->Draw(m_LastDt);
      m_KeyPanel->Draw(nullptr);
      m_Fader.Draw();
    }
    const CCountdownState& countdown = GetCountdown();
    // Drawn last, over the bubbles and the score, and kept on screen in play until the countdown
    // is over.
    if (m_State == STATE_COUNTDOWN || (countdown.go && !countdown.over)) DrawCountdown();
  }
  RZ::EndFrame();
  RZ::PresentFrame();
}
