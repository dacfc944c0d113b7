/*
 * Runs the game as a chain of states, panel, countdown, play and result, with the play key leading
 * from panel or result into a new countdown. Update does all the stepping: it handles escape,
 * advances the state, lets the pieces move, and turns the changes they report into score, sounds
 * and successors. Draw then shows the picture belonging to the state. The panel's demonstration
 * gift lives outside the game object, because the scene draws it through a plain function hook,
 * and it is driven by variables exchanged with that scene.
 */
#include "game/minigames/soap_bubble/soap_bubble_game.h"

#include <algorithm>
#include <cstdio>

#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/foundation/log.h"
#include "engine/foundation/random.h"
#include "engine/foundation/sound/sound.h"
#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/scene.h"
#include "game/shell/countdown.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/wall_of_fame.h"

namespace {

constexpr int32_t kEscape = 27;
constexpr float kGameFov = 0.1745329f;  // 10 degrees
const CVector3 kGameEye(0.0f, -15.0f, 0.0f);
// Seconds from the scene's touch signal to the gift's vanishing.
constexpr float kDemoTouchDelay = 0.3f;
constexpr float kDemoJitter = 0.07f;

void PlaySound(CSound* sound) {
  if (sound != nullptr) sound->Play(1.0f);
}

void PlayUiSound(UiSound which) {
  if (CSound* sound = GetUiSound(which)) sound->Play(1.0f);
}

// The panel's demonstration gift, one for the process: made by the game's construction, replaced
// by the demonstration, deleted with the game.
std::unique_ptr<CSoapBubble>& DemoGift() {
  static std::unique_ptr<CSoapBubble> gift;
  return gift;
}

// Has no effect until a scene is loaded, so the constructor loads the scene first.
void WriteDemoPlace(float channel) {
  if (RZ::CScene* scene = GetGameScene()) scene->SetVariable("ai_pos", channel);
}

}  // namespace

uint8_t* CSoapBubbleGame::FirstTimeFlags() {
  // Static, so the flags outlast a single game object and are shared by later ones.
  static uint8_t flags[3] = {1, 1, 1};
  return flags;
}

CSoapBubble* CSoapBubbleGame::GetDemoGift() { return DemoGift().get(); }

CSoapDemoPlace CSoapBubbleGame::DemoGiftPlace(uint32_t k, float jx, float jy) {
  // The mask keeps any k within the four places, so 4 would mean place 0. The jitter shifts the
  // gift but not the channel value, which stays that of the chosen place.
  const CSoapDemoPlace& place = kSoapDemoPlaces[k & 3];
  return CSoapDemoPlace{place.x + jx, place.y + jy, place.channel};
}

// Overwrites the random position given by the gift's constructor and returns the channel value,
// which the caller must pass on so that the scene and the gift agree on the place.
float CSoapBubbleGame::PickDemoGiftPlace(CSoapBubble& gift) {
  const uint32_t k = RandomInt(0, 4);
  const float jx = RandomFloat(-kDemoJitter, kDemoJitter);
  const float jy = RandomFloat(-kDemoJitter, kDemoJitter);
  const CSoapDemoPlace place = DemoGiftPlace(k, jx, jy);
  gift.x = place.x;
  gift.y = place.y;
  return place.channel;
}

CSoapBubbleGame::CSoapBubbleGame(RZ::CWebcamView* view) {
  m_View = view;
  if (view != nullptr) view->ResetDisplay();
  m_KeyPanel = std::make_unique<RZ::CKeysPanel>(view, true);
  m_KeyPanel->LevelKey().SetEnabled(true);
  for (RZ::CMotionMask& mask : m_Masks) {
    // A piece is 8.4 cells wide on the 42-cell scale used by its touch test, hence nine cells.
    mask.Alloc(9, 9);
    mask.Load("sphere_9.raw");
  }
  m_BubbleTexture = RZ::GetTexture("Soap_bubble.dds");
  m_Clouds0 = RZ::GetTexture("cloud_0.dds");
  m_Clouds1 = RZ::GetTexture("cloud_1.dds");
  LoadGameScene("soap_bubble.flm");
  DemoGift() = std::make_unique<CSoapBubble>(CSoapBubble::KIND_GIFT, nullptr);
  WriteDemoPlace(PickDemoGiftPlace(*DemoGift()));
  m_GiftSound = std::make_unique<CSound>("snd_touch_heart.wav");
  m_PopSound = std::make_unique<CSound>("snd_pop.wav");
  m_TickSound = std::make_unique<CSound>("snd_tick.wav");
  m_Clouds.reserve(8);
  for (int32_t i = 0; i < 8; ++i) m_Clouds.emplace_back(i);
  // Comes last because it needs the key panel, both to reset its keys and to read the level that
  // decides the number of bubbles.
  Reset();
}

CSoapBubbleGame::~CSoapBubbleGame() {
  // The gift is static and would otherwise outlive the game, along with the texture and object it
  // holds.
  DemoGift().reset();
  m_Clouds.clear();
  m_Popups.clear();
  m_Wall.reset();
  RZ::ReleaseTexture(m_BubbleTexture);
  RZ::ReleaseTexture(m_Clouds0);
  RZ::ReleaseTexture(m_Clouds1);
  DeleteObjects();
  m_KeyPanel.reset();
  for (RZ::CMotionMask& mask : m_Masks) mask.Free();
  m_GiftSound.reset();
  m_PopSound.reset();
  m_TickSound.reset();
}

void CSoapBubbleGame::ShowTutorial() {
  char key[32];
  // Levels count from 0 and message keys from 1, so level 0 asks for TUT_SOAP_BUBBLE_L1.
  std::snprintf(key, sizeof key, "TUT_SOAP_BUBBLE_L%d", static_cast<int>(GetLevel()) + 1);
  SetGameMessage(key);
}

int32_t CSoapBubbleGame::GetLevel() { return m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0; }

// Prepares a fresh round and leaves the game on the panel; a caller that wants to start playing
// must set the state afterwards. There is one gift at every level, with one bubble at level 0, two
// at level 1 and three from level 2.
void CSoapBubbleGame::Reset() {
  m_DemoTimer = 0.0f;
  m_State = STATE_PANEL;
  m_DemoTouchPending = false;
  if (m_View != nullptr) m_View->ResetDisplay();
  m_KeyPanel->ResetKeys();
  ResetCountdown();
  DeleteObjects();
  AddObject(CSoapBubble::KIND_GIFT);
  AddObject(CSoapBubble::KIND_BUBBLE);
  const int32_t level = GetLevel();
  if (level >= 1) AddObject(CSoapBubble::KIND_BUBBLE);
  if (level >= 2) AddObject(CSoapBubble::KIND_BUBBLE);
  m_Score = 0;
  m_GiftCount = m_GiftPoints = m_TouchCount = m_BurstCount = 0;
  m_Elapsed = 0.0f;
  m_ExitRequested = 0;
  m_GameTime = kSoapGameSeconds;
  m_LastDt = 0.0f;
  m_Popups.clear();
}

CSoapBubble* CSoapBubbleGame::AddObject(int32_t kind) {
  // Growing the vector moves the owning pointers but not the pieces, so raw pointers to existing
  // pieces stay valid.
  m_Objects.push_back(std::make_unique<CSoapBubble>(kind, this));
  return m_Objects.back().get();
}

// Destroys the piece, so the caller's pointer is dead afterwards. An unknown pointer changes
// nothing.
void CSoapBubbleGame::RemoveObject(CSoapBubble* object) {
  auto it = std::find_if(m_Objects.begin(), m_Objects.end(),
                         [object](const std::unique_ptr<CSoapBubble>& o) { return o.get() == object; });
  if (it != m_Objects.end()) m_Objects.erase(it);
}

void CSoapBubbleGame::DeleteObjects() { m_Objects.clear(); }

// Called by a piece during its own step. The place is fixed in pixels here, so the label stays
// where the touch happened while the bubble drifts on.
void CSoapBubbleGame::AddPopup(const CSoapBubble& object) {
  const CVector2 c = object.GetScreenPos();
  const CVector2 h = object.GetHalfSize();
  m_Popups.push_back(std::make_unique<CScorePopup>(c.x, c.y, h.x, h.y, object.value));
}

// Runs at the start of each Update, before the code there uses m_Wall without a null test.
void CSoapBubbleGame::UpdateWall() { KeepWallOnLevel(m_Wall, m_WallLevel, this, m_View, FirstTimeFlags(), true); }

void CSoapBubbleGame::UpdateObjects(float dt) {
  for (CSoapCloud& cloud : m_Clouds) cloud.Update(dt);
  for (auto& popup : m_Popups) popup->Update(dt);
  // Backwards, so that erasing a label does not shift those still to be checked.
  for (size_t i = m_Popups.size(); i-- > 0;) {
    if (m_Popups[i]->done != 0) m_Popups.erase(m_Popups.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // By index, the size read again every turn: a done object appends its successor (stepped later
  // in this same pass) and is removed from its place, so the index is not advanced past the next.
  const bool active = m_State == STATE_PLAY;
  for (size_t i = 0; i < m_Objects.size();) {
    CSoapBubble* object = m_Objects[i].get();
    // The piece reports no events itself; they are found by comparing its state before and after
    // the step.
    const int32_t oldPhase = object->phase;
    const int32_t oldTouches = object->touches;
    object->Update(dt, active, this);
    if (oldPhase == CSoapBubble::PHASE_NORMAL && object->phase == CSoapBubble::PHASE_VANISH) {
      PlaySound(object->kind == CSoapBubble::KIND_GIFT ? m_GiftSound.get() : m_PopSound.get());
    }
    // The third touch also starts the vanishing, so it costs no 200 here. A burst bubble thus
    // costs 200 + 200 + 1000 = 1400 in all.
    if (object->touches != oldTouches && object->phase != CSoapBubble::PHASE_VANISH) {
      PlaySound(m_TickSound.get());
      m_Score -= 200;
      ++m_TouchCount;
    }
    // Points for a catch or burst are booked when the vanishing ends, 0.5 s after a gift's touch
    // and about 0.29 s after a bubble's, although the label shows them at once.
    if (object->done != 0) {
      if (object->kind == CSoapBubble::KIND_GIFT) {
        m_Score += object->value;
        ++m_GiftCount;
        m_GiftPoints += object->value;
      } else {
        m_Score -= 1000;
        ++m_BurstCount;
      }
      // The successor has the same kind, which keeps the numbers set by Reset constant. The kind
      // must be read before the old piece is destroyed.
      AddObject(object->kind);
      RemoveObject(object);
      continue;
    }
    ++i;
  }
}

void CSoapBubbleGame::UpdateDemo(float dt) {
  std::unique_ptr<CSoapBubble>& gift = DemoGift();
  if (gift == nullptr || gift->done != 0) {
    gift = std::make_unique<CSoapBubble>(CSoapBubble::KIND_GIFT, nullptr);
    WriteDemoPlace(PickDemoGiftPlace(*gift));
  }
  // Active, so that it fades in; without a game it cannot be touched.
  gift->Update(dt, true, nullptr);
  if (m_DemoTouchPending) {
    m_DemoTimer += dt;
    if (m_DemoTimer >= kDemoTouchDelay) {
      // Set directly, bypassing the normal touch path, so the demonstration makes no label, sound
      // or score.
      gift->phase = CSoapBubble::PHASE_VANISH;
      m_DemoTouchPending = false;
    }
  }
  RZ::CScene* scene = GetGameScene();
  if (scene != nullptr && scene->GetVariable("ai_touched") != 0.0f) {
    // Cleared once read, so one signal from the scene starts one delay. A further signal during
    // the delay starts it again.
    scene->SetVariable("ai_touched", 0.0f);
    m_DemoTimer = 0.0f;
    m_DemoTouchPending = true;
  }
}

void CSoapBubbleGame::UpdatePanel(float dt) {
  // Keeps the keys out of reach during countdown and play, and stops them once the game has
  // finished.
  if (m_Finished != 0 || (m_State != STATE_PANEL && m_State != STATE_RESULT)) return;
  m_KeyPanel->Update(dt);
  if (m_KeyPanel->ExitKey().IsPressed()) {
    m_Finished = 1;
  } else if (m_KeyPanel->PlayKey().IsPressed()) {
    Reset();
    // Must follow Reset, which sets the state back to the panel.
    m_State = STATE_COUNTDOWN;
  }
}

void CSoapBubbleGame::Update(float dt) {
  m_Fader.Update(dt);
  m_LastDt = dt;
  UpdateWall();
  // m_Elapsed keeps its full value in the result state, so this request is repeated there until
  // Reset clears the time.
  if (m_Elapsed > m_GameTime * 0.5f) m_Wall->TakeSnapshot();

  if (IsKeyPressed(kEscape)) {
    // The first escape during countdown or play only cancels the round. A second one, or one on
    // the panel or result, ends the game.
    if (m_ExitRequested != 0 || (m_State != STATE_COUNTDOWN && m_State != STATE_PLAY)) m_Finished = 1;
    m_ExitRequested = 1;
    m_Level = GetLevel();
    m_Elapsed = m_GameTime;  // a running game ends below, as canceled
    if (m_Finished == 0) PlayUiSound(kUiSoundMainExit);
  }

  if (m_View != nullptr) m_View->Update(dt);

  if (m_State == STATE_PANEL) {
    StepGameScene();
    UpdateDemo(dt);
  }
  if (m_State == STATE_COUNTDOWN) {
    UpdateCountdown(dt);
    // Play begins in the same frame, so the blocks below already count this dt and let the pieces
    // be touched.
    if (GetCountdown().go) m_State = STATE_PLAY;
  } else if (GetCountdown().go && !GetCountdown().over) {
    UpdateCountdown(dt);
  }

  if (m_State == STATE_PLAY) {
    // Capped so that the end test is met exactly and the time bar stops at zero.
    m_Elapsed = std::min(m_Elapsed + dt, m_GameTime);
    AddPlayTime(dt);
  }
  if (m_State == STATE_COUNTDOWN || m_State == STATE_PLAY) {
    // Also runs in the countdown, where bubbles already fade in and drift but cannot be touched.
    // It precedes the end test, so points booked in the last frame still count.
    UpdateObjects(dt);
    if (m_Elapsed >= m_GameTime) {
      m_State = STATE_RESULT;
      // A canceled round is not offered to the wall, whatever its score.
      if (m_ExitRequested != 0) {
        QIM_LOG("soapbubble", "game canceled");
        m_Wall->ShowCanceled();
      } else {
        QIM_LOG("soapbubble", "game over: score %d, %d gifts worth %d, %d touches, %d bursts", m_Score, m_GiftCount,
                m_GiftPoints, m_TouchCount, m_BurstCount);
        PlayUiSound(kUiSoundEndGame);
        if (m_Wall->Insert(m_Score, m_View != nullptr ? m_View->GetTexture() : nullptr)) {
          m_Wall->ShowCongratulations(m_Score);
        } else {
          m_Wall->ShowScore(m_Score);
        }
      }
    }
  }

  UpdatePanel(dt);
}

// ---- drawing ----

void CSoapBubbleGame::SetGameCamera() {
  RZ::CCamera& camera = RZ::GetCamera();
  camera.SetFov(kGameFov);
  camera.SetLookAt(kGameEye, CVector3(0.0f, 0.0f, 0.0f), 0.0f);
}

// Static because the scene's draw hook takes a function without an object. It sets the game camera
// itself, since the gift is placed through the current camera, and clears the depth so that the
// scene already drawn cannot hide the gift.
void CSoapBubbleGame::DrawDemoGift() {
  SetGameCamera();
  RZ::ClearDepth(1.0f);
  if (CSoapBubble* gift = DemoGift().get()) gift->Draw();
}

void CSoapBubbleGame::DrawClouds() {
  for (const CSoapCloud& cloud : m_Clouds) cloud.Draw(m_Clouds0, m_Clouds1);
}

// Gifts go first so that the translucent bubbles blend over them, and labels last so that they
// stay readable. Without a view there is no text style and the labels draw nothing.
void CSoapBubbleGame::DrawObjects() {
  for (auto& object : m_Objects) {
    if (object->kind == CSoapBubble::KIND_GIFT) object->Draw();
  }
  for (auto& object : m_Objects) {
    if (object->kind == CSoapBubble::KIND_BUBBLE) object->Draw();
  }
  RZ::CTextStyle* style = m_View != nullptr ? m_View->GetLargeTextStyle() : nullptr;
  for (const auto& popup : m_Popups) popup->Draw(style);
}

// The second argument is the share of time left, from 1 at the start down to 0.
void CSoapBubbleGame::DrawScore() { DrawScoreBar(m_Score, 1.0f - m_Elapsed / m_GameTime, false); }

void CSoapBubbleGame::Draw() {
  SetGameCamera();
  if (m_State == STATE_PANEL) {
    ShowTutorial();
    // The hook is set just for this one scene draw, so the gift does not appear in scenes drawn
    // elsewhere.
    SetGameSceneDrawHook(&CSoapBubbleGame::DrawDemoGift);
    DrawGameScene();
    SetGameSceneDrawHook(nullptr);
    RZ::BeginFrame();
    m_KeyPanel->Draw(nullptr);
  } else {
    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    if (m_View != nullptr) m_View->Draw(CColor(0xFFFFFFFFu));
    if (m_State == STATE_RESULT) {
      // Draw receives no time step, so the wall gets the one kept by the last Update.
      if (m_Wall != nullptr) m_Wall->Draw(m_LastDt);
      m_KeyPanel->Draw(nullptr);
    } else {
      DrawClouds();
      DrawObjects();
      const CCountdownState& countdown = GetCountdown();
      if (m_State == STATE_COUNTDOWN || (countdown.go && !countdown.over)) DrawCountdown();
      DrawScore();
    }
  }
  // Drawn after everything else, so the fade covers the panel, the result and the game alike.
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}
