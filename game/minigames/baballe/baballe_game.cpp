/*
 * Runs a timed ball game through four states: panel, countdown, play and result. Update handles
 * the fade, camera, wall of fame and Escape first, then the camera view and the panel keys, and
 * last the block of the current state. During play the balls move first, the bonus items are
 * tested against the first ball, and the score is the points plus a share of the distance that
 * ball has travelled. Draw picks one of three pictures by state and closes the frame in one place.
 * The ball shown on the panel lives outside the game object, so that a plain function can draw it
 * as a scene hook.
 */
#include "game/minigames/baballe/baballe_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/foundation/matrix.h"
#include "engine/foundation/random.h"
#include "engine/foundation/sound/sound.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/render/camera.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "game/shell/countdown.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/wall_of_fame.h"

namespace {

constexpr int32_t kEscape = 27;
constexpr float kGameFov = 0.0174533f;  // 1 degree
const CVector3 kGameEye(0.0f, -15.0f, 0.0f);
// The set object of the game's film where the panel ball is drawn.
constexpr int32_t kPanelBallSetObject = 1;

// File-wide because the scene hook is a plain function without a game argument.
CBall* g_panelBall = nullptr;
// Tells a game being destroyed whether the panel ball is still its own; a newer game may have
// replaced it.
const CBaballeGame* g_panelBallOwner = nullptr;

void PlaySound(CSound* sound) {
  if (sound != nullptr) sound->Play(1.0f);
}

void PlayUiSound(UiSound which) {
  if (CSound* sound = GetUiSound(which)) sound->Play(1.0f);
}

// The scene's draw hook in the panel state: the panel ball, five times larger, wherever the film
// has its set object 1. A film without that set object (the stand-in of a missing film) shows no
// ball.
void DrawPanelBall() {
  RZ::CScene* scene = GetGameScene();
  if (scene == nullptr || g_panelBall == nullptr || g_panelBall->GetObject() == nullptr) return;
  RZ::ISceneObject* setObject = scene->GetDrawable(kPanelBallSetObject);
  if (setObject == nullptr) return;
  RZ::CMatrix43 placed;
  placed.SetTranslation(setObject->GetWorldMatrix().Translation());
  // This matrix carries the place: Draw(true) reads the translation back from the object and
  // builds its rotation and scale around it.
  g_panelBall->GetObject()->SetMatrix(placed);
  g_panelBall->Draw(true);
}

}  // namespace

CBall* CBaballeGame::GetPanelBall() { return g_panelBall; }

uint8_t* CBaballeGame::FirstTimeFlags() {
  // Static, so the flags outlive a single game and are shared by all games of this class.
  static uint8_t flags[3] = {1, 1, 1};
  return flags;
}

// The distance part is truncated: 20 points and a distance of 12.5 give 20 + 62 = 82.
int32_t CBaballeGame::ScoreOf(int32_t points, float distance) {
  const float scaled = 5.0f * distance;
  if (!std::isfinite(scaled)) return points;
  // Far beyond any 60 s game; keeps the cast defined.
  const float clamped = std::clamp(scaled, -1.0e9f, 1.0e9f);
  return points + static_cast<int32_t>(clamped);
}

CBaballeGame::CBaballeGame(RZ::CWebcamView* view) {
  RZ::GetCamera().SetFov(kGameFov);
  m_PlayTime = 0.0f;
  m_LastDt = 0.0f;
  m_Finished = 0;
  m_ExitRequested = 0;
  m_Level = -1;
  m_View = view;
  m_KeyPanel = std::make_unique<RZ::CKeysPanel>(view, true);
  m_KeyPanel->levelShown = 1;
  // Held for the game's life, so that the items' meshes stay loaded from one restart to the next.
  m_HeartMesh = RZ::GetMesh("Heart.msh", true).Detach();
  m_SkullMesh = RZ::GetMesh("Skull.msh", true).Detach();
  m_Kick1 = std::make_unique<CSound>("snd_football.wav");
  m_Kick2 = std::make_unique<CSound>("snd_football2.wav");
  m_Good = std::make_unique<CSound>("snd_good.wav");
  m_Bad = std::make_unique<CSound>("snd_bad.wav");
  m_Grass = RZ::GetTexture("herbe.dds");
  // A panel ball left by an earlier game is replaced here, and taking over the ownership keeps
  // that game's destructor from deleting the new one.
  delete g_panelBall;
  g_panelBall = new CBall(view);
  g_panelBallOwner = this;
  // Comes last because it uses the key panel and the view without having them set up itself.
  Restart();
}

CBaballeGame::~CBaballeGame() {
  if (g_panelBallOwner == this) {
    delete g_panelBall;
    g_panelBall = nullptr;
    g_panelBallOwner = nullptr;
  }
  m_Kick1.reset();
  m_Kick2.reset();
  m_Good.reset();
  m_Bad.reset();
  RZ::ReleaseMesh(m_HeartMesh);
  RZ::ReleaseMesh(m_SkullMesh);
  m_Heart.reset();
  m_Skull.reset();
  m_Wall.reset();
  m_KeyPanel.reset();
  m_Balls.clear();
  RZ::ReleaseTexture(m_Grass);
}

// Levels count from 0 but the message keys from 1, so level 2 asks for TUT_BAL_L3.
void CBaballeGame::ShowTutorial() {
  char key[32];
  std::snprintf(key, sizeof key, "TUT_BAL_L%d", static_cast<int>(GetLevel() + 1));
  SetGameMessage(key);
}

int32_t CBaballeGame::GetLevel() { return m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0; }

// Only the first ball's distance counts. Without a ball the score is just the points.
int32_t CBaballeGame::GetScore() const {
  const float distance = m_Balls.empty() ? 0.0f : m_Balls.front()->distance;
  return ScoreOf(m_Points, distance);
}

// Serves both the constructor and the play key. It always ends in the panel state, so a caller
// that wants another state must set it afterwards.
void CBaballeGame::Restart() {
  // Lets the first Escape of the new round cancel it again instead of leaving the game.
  m_ExitRequested = 0;
  if (m_View != nullptr) m_View->ResetDisplay();
  m_KeyPanel->ResetKeys();
  ResetCountdown();
  m_LastDt = 0.0f;
  m_State = STATE_PANEL;
  LoadGameScene("baballe.flm");
  m_Balls.clear();
  m_PlayClock = 0.0f;
  m_Balls.push_back(std::make_unique<CBall>(m_View));
  // Destroys the old item before the new one is built; a plain assignment would keep both alive
  // for a moment.
  m_Heart.reset();
  m_Heart = std::make_unique<CBonusItem>(CBonusItem::TYPE_HEART);
  m_Skull.reset();
  m_Skull = std::make_unique<CBonusItem>(CBonusItem::TYPE_SKULL);
  m_Points = 0;
}

void CBaballeGame::SetGameCamera() {
  // The field of view goes with the look-at on every update: a scene or another screen that
  // changed it in between would otherwise throw the ball off its place over the picture.
  RZ::CCamera& camera = RZ::GetCamera();
  camera.SetFov(kGameFov);
  camera.SetLookAt(kGameEye, CVector3(0.0f, 0.0f, 0.0f), 0.0f);
}

void CBaballeGame::UpdateWallOfFame() { KeepWallOnLevel(m_Wall, m_WallLevel, this, m_View, FirstTimeFlags(), true); }

void CBaballeGame::UpdatePanel(float dt) {
  // The panel keys are not updated during the countdown, during play or once the game is finished.
  if (m_Finished != 0 || m_State == STATE_COUNTDOWN || m_State == STATE_PLAY) return;
  m_KeyPanel->Update(dt);
  if (m_KeyPanel->PlayKey().IsPressed()) {
    Restart();
    // Must follow Restart, which has just set the panel state.
    m_State = STATE_COUNTDOWN;
  }
  if (m_KeyPanel->ExitKey().IsPressed()) {
    m_Finished = 1;
    m_Fader.Start(false);
  }
}

void CBaballeGame::Update(float dt) {
  m_Fader.Update(dt);
  SetGameCamera();
  // Runs before the Escape and end-of-game code, which use m_Wall without a null check.
  UpdateWallOfFame();
  m_LastDt = dt;

  // Escape during the countdown or play cancels the round and shows the result screen without
  // entering a score. On the panel, on the result screen or after an earlier request it ends the
  // game and starts the fade.
  if (IsKeyPressed(kEscape)) {
    m_Level = GetLevel();
    if (m_ExitRequested != 0 || m_State == STATE_PANEL || m_State == STATE_RESULT) {
      m_Finished = 1;
      m_Fader.Start(false);
    } else {
      m_State = STATE_RESULT;
      m_Wall->ShowCanceled();
      PlayUiSound(kUiSoundMainExit);
    }
    m_ExitRequested = 1;
  }

  // The view goes first, so the motion queries made by the ball further down follow this update's
  // camera work.
  if (m_View != nullptr) m_View->Update(dt);
  UpdatePanel(dt);

  if (m_State == STATE_PANEL) {
    StepGameScene();
    if (g_panelBall != nullptr) g_panelBall->Update(dt, true);
  }

  if (m_State == STATE_COUNTDOWN) {
    UpdateCountdown(dt);
    // The play block below then runs in the same update, so this dt already counts as playing
    // time.
    if (GetCountdown().go) m_State = STATE_PLAY;
  } else if (GetCountdown().go && !GetCountdown().over) {
    // Play begins at go, but the countdown goes on running until it is over, which lets Draw show
    // its end on top of the game.
    UpdateCountdown(dt);
  }

  if (m_State == STATE_PLAY) {
    AddPlayTime(dt);
    m_PlayClock += dt;
    // Runs before the time check, so movement and hits of the last update still count towards the
    // score.
    UpdateRules(dt);
    if (m_PlayClock >= kBaballeGameSeconds) {
      PlayUiSound(kUiSoundEndGame);
      m_State = STATE_RESULT;
      // Read once, so the wall entry and the message show the same number.
      const int32_t score = GetScore();
      if (m_Wall->Insert(score, m_View != nullptr ? m_View->GetTexture() : nullptr)) {
        m_Wall->ShowCongratulations(score);
      } else {
        m_Wall->ShowScore(score);
      }
    }
  }
}

// Balls are updated before the items, so hits are tested against the places reached in this
// update.
void CBaballeGame::UpdateRules(float dt) {
  bool kick = false;
  for (auto& ball : m_Balls) {
    ball->Update(dt, false);
    if (ball->kicked != 0) {
      // The ball only raises this flag; without clearing it here the kick sound would start again
      // on every update.
      ball->kicked = 0;
      kick = true;
    }
  }
  // One sound per update however many balls were kicked.
  if (kick) PlaySound(RandomInt(0, 100) <= 50 ? m_Kick2.get() : m_Kick1.get());

  const int32_t level = GetLevel();
  const CBall& ball = *m_Balls.front();
  // Level 0 has no items, level 1 the heart, and level 2 and above also the skull. Both objects
  // exist on every level, so the hit checks below need no null test.
  if (level > 0) m_Heart->Update(dt, ball.x, ball.y);
  if (level > 1) m_Skull->Update(dt, ball.x, ball.y);
  if (m_Heart->hit != 0) {
    m_Points += kBaballeHeartPoints;
    PlaySound(m_Good.get());
  }
  if (m_Skull->hit != 0) {
    m_Points += kBaballeSkullPoints;
    PlaySound(m_Bad.get());
  }
  // Cleared after scoring, so one touch counts once although the item stays in its hit state for
  // half a second.
  m_Heart->hit = 0;
  m_Skull->hit = 0;
}

// ---- drawing ----

void CBaballeGame::DrawPlayObjects() {
  SetGameCamera();
  const int32_t level = GetLevel();
  // Uses the same level limits as UpdateRules, so an item that is not being updated is not drawn
  // either.
  if (level > 0) m_Heart->Draw();
  if (level > 1) m_Skull->Draw();
  for (auto& ball : m_Balls) ball->Draw(false);
}

void CBaballeGame::DrawGrass() { DrawGrassTufts(m_Grass); }

// The bar shows the share of 60 s that is left: after 45 s it is at 0.25. During the countdown the
// clock is still 0 and the bar full.
void CBaballeGame::DrawScore() { DrawScoreBar(GetScore(), 1.0f - m_PlayClock * 0.016666668f, false); }

void CBaballeGame::Draw() {
  if (m_State == STATE_PANEL) {
    ShowTutorial();
    // Set only around this one scene draw, so that the scene does not call back into the panel
    // ball when something else draws it.
    SetGameSceneDrawHook(&DrawPanelBall);
    DrawGameScene();
    SetGameSceneDrawHook(nullptr);
    RZ::BeginFrame();
    m_KeyPanel->Draw(nullptr);
    m_Fader.Draw();
  } else if (m_State == STATE_RESULT) {
    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    if (m_View != nullptr) {
      // The grey tint dims the camera picture behind the keys and the wall; during play it is
      // drawn in full white.
      m_View->Draw(CColor(0xFF808080u));
      m_KeyPanel->Draw(&m_View->GetDisplayTransform());
    }
    if (m_Wall != nullptr) m_Wall->Draw(m_LastDt);
    m_Fader.Draw();
  } else {
    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    if (m_View != nullptr) m_View->Draw(CColor(0xFFFFFFFFu));
    DrawPlayObjects();
    DrawGrass();
    DrawScore();
    const CCountdownState& countdown = GetCountdown();
    if (m_State == STATE_COUNTDOWN || (countdown.go && !countdown.over)) DrawCountdown();
  }
  // Each branch above has called BeginFrame once, so this single pair closes whichever picture was
  // drawn.
  RZ::EndFrame();
  RZ::PresentFrame();
}
