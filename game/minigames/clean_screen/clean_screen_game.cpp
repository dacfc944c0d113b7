/*
 * Runs the wiping game as a state machine of panel, countdown, play and result, with Reset as the
 * way back to a fresh round. Update reads the keys, lets the view take its camera frame and then
 * advances the state; Wipe thins the alpha bytes in m_Layer from the difference image and
 * UploadLayer copies them to the texture that Draw lays over the camera picture. The countdown,
 * the game scene and its draw hook are shell state reached through free functions, so Reset has to
 * rewind the countdown and load the scene as well as clear the members. Update must run before the
 * first Draw of a result, because it keeps m_Wall on the current level.
 */
#include "game/minigames/clean_screen/clean_screen_game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/random.h"
#include "engine/foundation/sound/sound.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/render/texture_cache.h"
#include "game/shell/countdown.h"
#include "game/shell/game_main.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/picture_list.h"
#include "game/shell/wall_of_fame.h"

namespace {

constexpr int32_t kEscape = 27;
constexpr int32_t kLayerFormat = 21;  // A8R8G8B8
// Share of all texels that must be wiped: a 640 x 480 layer has 307200 texels, so the target is
// about 215040.
constexpr float kTargetFraction = 0.7f;

// Lives outside the class because the scene's draw hook is a plain function without an object; the
// constructor fills it and the destructor releases it.
RZ::CTextureRecord* g_snow = nullptr;

void PlayUiSound(UiSound which) {
  if (CSound* sound = GetUiSound(which)) sound->Play(1.0f);
}

// The panel's scene backdrop.
void DrawCleanScreenSnow() {
  RZ::CMaterial material;
  material.m_ShadingType = 6;
  material.m_Flags = 0;
  material.m_BaseTexture = g_snow;
  RZ::CQuad quad;
  quad.m_Material = &material;
  quad.Draw();
}

// The mask's second-layer rectangles: (u, v) at the top-left, (u, v) at the bottom-right.
const CRect kZoneMaskRects[2][4] = {
    {CRect(0.0f, 0.0f, 0.45f, 1.0f), CRect(1.0f, 0.45f, 0.0f, 0.0f), CRect(0.45f, 1.0f, 0.0f, 0.0f),
     CRect(0.0f, 0.0f, 1.0f, 0.45f)},
    {CRect(0.0f, 0.0f, 1.0f, 1.0f), CRect(1.0f, 0.0f, 0.0f, 1.0f), CRect(1.0f, 1.0f, 0.0f, 0.0f),
     CRect(0.0f, 1.0f, 1.0f, 0.0f)},
};

}  // namespace

// The array is static, so the three flags outlive a game object and the next game goes on with the
// same bytes.
uint8_t* CCleanScreenGame::FirstTimeFlags() {
  static uint8_t flags[3] = {1, 1, 1};
  return flags;
}

// Without a view the size is 0 x 0: the layer stays empty, no layer texture is made and the target
// becomes 0.
CCleanScreenGame::CCleanScreenGame(RZ::CWebcamView* view) {
  m_View = view;
  m_KeyPanel = std::make_unique<RZ::CKeysPanel>(view, true);
  m_KeyPanel->LevelKey().SetEnabled(true);
  m_Width = view != nullptr ? view->GetWidth() : 0;
  m_Height = view != nullptr ? view->GetHeight() : 0;
  // Both sides are clamped before the cast, since a negative size would turn into a huge unsigned
  // one.
  m_Layer.assign(static_cast<size_t>(std::max(m_Width, 0)) * static_cast<size_t>(std::max(m_Height, 0)), 255);
  if (m_Width > 0 && m_Height > 0) m_LayerTexture = RZ::GetTexture("TextureAlpha", kLayerFormat, m_Width, m_Height);
  m_Stripes = RZ::GetTexture("stripes_blue.dds");
  m_Mask = RZ::GetTexture("mask_clean_screen.dds");
  g_snow = RZ::GetTexture("snow_tut.dds");
  // Comes last because it uses the key panel and fills and uploads the layer, which must all exist
  // by now.
  Reset();
}

CCleanScreenGame::~CCleanScreenGame() {
  RZ::ReleaseTexture(g_snow);
  g_snow = nullptr;
  m_Wall.reset();
  m_KeyPanel.reset();
  RZ::ReleaseTexture(m_Picture);
  RZ::ReleaseTexture(m_LayerTexture);
  RZ::ReleaseTexture(m_Stripes);
  RZ::ReleaseTexture(m_Mask);
}

void CCleanScreenGame::ShowTutorial() {
  char key[32];
  // Levels count from 0 but the message keys from 1, so level 0 shows TUT_CLS_L1.
  std::snprintf(key, sizeof key, "TUT_CLS_L%d", static_cast<int>(GetLevel() + 1));
  SetGameMessage(key);
}

int32_t CCleanScreenGame::GetLevel() { return m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0; }

float CCleanScreenGame::GetZonePeriod() const {
  return (m_KeyPanel != nullptr && m_KeyPanel->GetLevel() == 2) ? 1.5f : 2.5f;
}

CWipeRect CCleanScreenGame::GetZoneRect() const {
  return GetWipeZoneRect(m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0, m_Zone, m_Width, m_Height);
}

// The game holds one picture at a time, so the old one is given back first; in the constructor's
// Reset there is none yet.
void CCleanScreenGame::NextPicture() {
  RZ::ReleaseTexture(m_Picture);
  m_Picture = GetPictureList(kPicturesCleaner).Next();
}

void CCleanScreenGame::FillLayer() {
  std::fill(m_Layer.begin(), m_Layer.end(), uint8_t{255});
  // Must be set before the upload, which returns at once for a layer that is not dirty.
  m_LayerDirty = true;
  UploadLayer();
}

// Called by the constructor and again by each press of the play key, so every round gets a new
// picture and a full layer. It leaves the state on the panel and does not touch m_Finished or the
// wall.
void CCleanScreenGame::Reset() {
  NextPicture();
  m_ExitRequested = 0;
  if (m_View != nullptr) m_View->ResetDisplay();
  m_KeyPanel->ResetKeys();
  ResetCountdown();
  m_State = STATE_PANEL;
  m_LastDt = 0.0f;
  LoadGameScene("CleanScreen.flm");
  FillLayer();
  m_Target = static_cast<int32_t>(static_cast<float>(m_Width) * static_cast<float>(m_Height) * kTargetFraction);
  m_Wiped = 0;
  m_Elapsed = 0.0f;
  m_Zone = 0;
  m_ZoneTimer = 0.0f;
}

void CCleanScreenGame::UpdateWall() { KeepWallOnLevel(m_Wall, m_WallLevel, this, m_View, FirstTimeFlags(), false); }

void CCleanScreenGame::UpdatePanel(float dt) {
  m_KeyPanel->Update(dt);
  if (m_KeyPanel->PlayKey().IsPressed()) {
    Reset();
    // Has to follow Reset, which puts the state back to the panel. As the result state reads these
    // keys too, a new round can start straight from there.
    m_State = STATE_COUNTDOWN;
  }
  if (m_KeyPanel->ExitKey().IsPressed()) {
    m_Finished = 1;
    m_Fader.Start(false);
  }
}

void CCleanScreenGame::UpdateZone(float dt) {
  if (GetLevel() == 0) return;
  m_ZoneTimer += dt;
  if (m_ZoneTimer < GetZonePeriod()) return;
  int32_t zone = static_cast<int32_t>(RandomInt(0, 4));
  // Drawing the current zone moves on to the next, so a 3 drawn in zone 3 gives 0 and the same
  // number never comes twice running.
  if (zone == m_Zone) zone = (m_Zone + 1) % 4;
  m_Zone = zone;
  m_ZoneTimer = 0.0f;
}

void CCleanScreenGame::UploadLayer() {
  // The flag is cleared only after a complete copy, so a failed lock leaves the layer marked for a
  // later upload.
  if (!m_LayerDirty || m_LayerTexture == nullptr) return;
  D3DLOCKED_RECT locked{};
  if (!RZ::LockTexture(m_LayerTexture, &locked) || locked.pBits == nullptr) return;  // next frame again
  auto* bits = static_cast<uint8_t*>(locked.pBits);
  for (int32_t y = 0; y < m_Height; ++y) {
    // Rows are stepped by the locked pitch, which may be larger than width * 4.
    uint8_t* row = bits + static_cast<int64_t>(y) * locked.Pitch;
    const uint8_t* alpha = m_Layer.data() + static_cast<int64_t>(y) * m_Width;
    for (int32_t x = 0; x < m_Width; ++x) {
      // A8R8G8B8 lies in memory as blue, green, red, alpha: the colour is constant white and only
      // byte 3 carries the layer.
      row[x * 4 + 0] = 255;
      row[x * 4 + 1] = 255;
      row[x * 4 + 2] = 255;
      row[x * 4 + 3] = alpha[x];
    }
  }
  RZ::UnlockTexture(m_LayerTexture);
  m_LayerDirty = false;
}

void CCleanScreenGame::Wipe() {
  // Only a new camera frame wipes: the same difference image must not count twice.
  const uint8_t* difference = GetNewDifferenceImage(m_View);
  if (difference == nullptr || m_Layer.empty()) return;
  // WipeLayer counts a texel on one step only, so between two Resets the sum cannot exceed the
  // number of texels.
  m_Wiped += WipeLayer(difference, m_Width, m_Height, GetZoneRect(), m_Layer.data());
  m_LayerDirty = true;
  UploadLayer();
}

void CCleanScreenGame::Update(float dt) {
  m_Fader.Update(dt);
  // Must come before the Escape and end-of-game code, which use m_Wall without a null check.
  UpdateWall();
  m_LastDt = dt;
  if (IsKeyPressed(kEscape)) {
    m_Level = GetLevel();
    // The first Escape in a countdown or a round only cancels it and shows the result; a second
    // one, or one on the panel, leaves the game.
    if (m_ExitRequested == 0 && (m_State == STATE_COUNTDOWN || m_State == STATE_PLAY)) {
      m_State = STATE_RESULT;
      m_Wall->ShowCanceled();
    } else {
      m_Finished = 1;
      m_Fader.Start(false);
    }
    PlayUiSound(kUiSoundMainExit);
    m_ExitRequested = 1;
  }
  // The view steps before the panel and Wipe, so both work on the frame taken in this update.
  if (m_View != nullptr) m_View->Update(dt);
  if ((m_State == STATE_PANEL || m_State == STATE_RESULT) && m_Finished == 0) UpdatePanel(dt);
  if (m_State == STATE_PANEL) StepGameScene();
  // A reference, so the tests of go below see what UpdateCountdown has just changed.
  const CCountdownState& countdown = GetCountdown();
  if (m_State == STATE_COUNTDOWN) {
    UpdateCountdown(dt);
    if (countdown.go) {
      m_State = STATE_PLAY;
      m_PlayFrames = 0;
      char line[64];
      std::snprintf(line, sizeof line, "clean_screen: play at %d ms", static_cast<int>(RZ::FrameTimeMs()));
      ShellTrace(line);
    }
  } else if (countdown.go && !countdown.over) {
    UpdateCountdown(dt);
  }
  // The layer also thins behind the panel and the result, which does no harm to the next round
  // because Reset refills it; during the countdown it must stay full.
  if (m_State != STATE_COUNTDOWN) Wipe();
  // A separate test, not an else, so the update that ends the countdown already counts as the
  // first one of play.
  if (m_State == STATE_PLAY) {
    AddPlayTime(dt);
    m_Elapsed += dt;
    ++m_PlayFrames;
    if (m_Wiped >= m_Target) {
      PlayUiSound(kUiSoundEndGame);
      // Leaving the play state here makes the score go to the wall once per round. The score
      // includes this update's time: 12.38 s gives 123.
      m_State = STATE_RESULT;
      const int32_t score = GetScore();
      char line[128];
      std::snprintf(line, sizeof line, "clean_screen: clean: wiped %d of %d, %d frames, score %d, at %d ms",
                    static_cast<int>(m_Wiped), static_cast<int>(m_Target), static_cast<int>(m_PlayFrames),
                    static_cast<int>(score), static_cast<int>(RZ::FrameTimeMs()));
      ShellTrace(line);
      if (m_Wall->Insert(score, m_View != nullptr ? m_View->GetTexture() : nullptr)) {
        m_Wall->ShowCongratulations(score);
      } else {
        m_Wall->ShowScore(score);
      }
    }
    // Runs after Wipe, so a jump takes effect with the next wipe.
    UpdateZone(dt);
  }
}

void CCleanScreenGame::DrawZone() {
  const int32_t level = GetLevel();
  // Level 0 has no zone and no row in the table; levels 1 and 2 use rows 0 and 1.
  if (level != 1 && level != 2) return;
  RZ::CMaterial material;
  material.m_ShadingType = 42;
  material.m_Flags = 0;
  material.m_BaseTexture = m_Stripes;
  material.m_SecondTexture = m_Mask;
  RZ::CQuad quad;
  quad.m_Material = &material;
  quad.DrawTwoLayer(kZoneMaskRects[level - 1][m_Zone & 3]);
}

void CCleanScreenGame::DrawScore() {
  // The bar shows what is left: 1 at the start, 0.5 at half the target. The test avoids a division
  // by zero when there is no picture size.
  const float left = m_Target > 0 ? 1.0f - static_cast<float>(m_Wiped) / static_cast<float>(m_Target) : 0.0f;
  DrawScoreBar(GetScore(), left, false);
}

void CCleanScreenGame::Draw() {
  if (m_State == STATE_PANEL) {
    ShowTutorial();
    // Set only around this one draw, so the backdrop does not appear in scenes drawn elsewhere.
    SetGameSceneDrawHook(&DrawCleanScreenSnow);
    DrawGameScene();
    SetGameSceneDrawHook(nullptr);
    RZ::BeginFrame();
    m_KeyPanel->Draw(nullptr);
    m_Fader.Draw();
  } else if (m_State == STATE_RESULT) {
    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    if (m_View != nullptr) {
      m_View->ResetDisplay();
      m_View->Draw(CColor(0xFF808080u));
      m_KeyPanel->Draw(&m_View->GetDisplayTransform());
    }
    if (m_Wall != nullptr) m_Wall->Draw(m_LastDt);
    m_Fader.Draw();
  } else {
    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    if (m_View != nullptr) m_View->Draw(CColor(0xFFFFFFFFu));
    const CCountdownState& countdown = GetCountdown();
    // The picture fades in at 85 alpha steps a second: 127 after 1.5 s and full at 3 s, where the
    // clamp holds it.
    const int32_t alpha = countdown.over ? 255 : std::clamp(static_cast<int32_t>(countdown.elapsed * 85.0f), 0, 255);
    RZ::CMaterial material;
    material.m_ShadingType = 13;
    material.m_Flags = 0;
    material.m_BaseTexture = m_Picture;
    material.m_SecondTexture = m_LayerTexture;
    RZ::CQuad quad;
    quad.m_Material = &material;
    quad.m_Color = (static_cast<uint32_t>(alpha) << 24) | 0x00FFFFFFu;
    quad.DrawTwoLayer(CRect(0.0f, 0.0f, 1.0f, 1.0f));
    DrawZone();
    DrawScore();
    if (m_State == STATE_COUNTDOWN || (countdown.go && !countdown.over)) DrawCountdown();
  }
  RZ::EndFrame();
  RZ::PresentFrame();
}
