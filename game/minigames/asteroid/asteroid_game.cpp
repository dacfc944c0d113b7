/*
 * Runs a webcam game of meteors that moves between three states: panel, play and result. Update
 * steps the fader, the camera view and the key panel; once the countdown says go, it moves the
 * meteors, measures motion per label and lets the meteors react. A meteor list emptied during play
 * ends it and offers the score to the wall. At level 2 a sliding zone adds penalty time when
 * motion falls inside it. The meteor list, the materials and the hit rate live in AsteroidShared,
 * outside the game object, which is how the free function DrawSceneMeteors finds its material.
 */
#include "game/minigames/asteroid/asteroid_game.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "capture/capture_renderer.h"
#include "capture/keys_panel.h"
#include "capture/motion_grid.h"
#include "capture/webcam_view.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/log.h"
#include "engine/foundation/random.h"
#include "engine/foundation/sound/sound.h"
#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "game/minigames/asteroid/meteor.h"
#include "game/shell/countdown.h"
#include "game/shell/game_main.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/wall_of_fame.h"

namespace {

constexpr int32_t kEscape = 27;
// Motion under the zone's mask must exceed this before it counts as an intrusion.
constexpr float kZoneMotion = 0.0007f;
// Renewed on each frame with an intrusion, so the lit picture outlasts the motion briefly: with a
// dt of 0.016 it falls from 0.03 to 0.014, then to 0.
constexpr float kHighlightTime = 0.03f;

void PlayUiSound(UiSound which) {
  if (CSound* sound = GetUiSound(which)) sound->Play(1.0f);
}

// File numbers run one ahead of the levels: level 1 gives meteor_2. Level 0 and any unexpected
// value share the default, so the result is never null.
const char* MeteorTextureName(int32_t level) {
  switch (level) {
    case 1:
      return "Asteroid\\meteor_2.dds";
    case 2:
      return "Asteroid\\meteor_3.dds";
    default:
      return "Asteroid\\meteor_1.dds";
  }
}

}  // namespace

uint8_t* CAsteroidGame::FirstTimeFlags() { return AsteroidShared().firstTime; }

int32_t CAsteroidGame::GetMinMeteorSize(int32_t level) {
  if (level == 0) return 4;
  if (level == 1 || level == 2) return 3;
  return 2;
}

// Pads to at least three digits without a decimal point: 7 gives "007", 42 gives "042" and 1234
// stays "1234". Output longer than the buffer is cut and still terminated.
void CAsteroidGame::FormatTime(int32_t hundredths, char* out, size_t size) {
  if (hundredths < 10) {
    std::snprintf(out, size, "00%d", static_cast<int>(hundredths));
  } else if (hundredths < 100) {
    std::snprintf(out, size, "0%d", static_cast<int>(hundredths));
  } else {
    std::snprintf(out, size, "%d", static_cast<int>(hundredths));
  }
}

// Moves the zone's motion mask along with the picture that DrawExclusionZone slides. At slide 1
// there is no shift; at 0 it is largest. The cast cuts toward zero: zone 1 at slide 0.25 gives
// 0.75 * 42 = 31.5, so 31 columns.
void CAsteroidGame::ZoneShift(int32_t zone, float slide, int32_t& columnShift, int32_t& rowShift) {
  columnShift = rowShift = 0;
  if (zone == 0) {
    rowShift = static_cast<int32_t>((1.0f - slide) * -32.0f);
  } else if (zone == 1) {
    columnShift = static_cast<int32_t>((1.0f - slide) * 42.0f);
  } else {
    columnShift = static_cast<int32_t>((1.0f - slide) * -42.0f);
  }
}

CMeteor* CAsteroidGame::GetMeteors() const { return AsteroidShared().meteors; }

// Sizes count from 1 and are stored from index 0, so size 1 is the first mask. Outside the range
// the result is null, which callers must expect. The pointer leads into this game's own array and
// must not outlive it.
const RZ::CMotionMask* CAsteroidGame::GetSphereMask(int32_t size) const {
  if (size < 1 || size > static_cast<int32_t>(m_SphereMasks.size())) return nullptr;
  return &m_SphereMasks[static_cast<size_t>(size - 1)];
}

CAsteroidGame::CAsteroidGame(RZ::CWebcamView* view) : m_IntruderVolume(0.0f), m_Slide(0.0f) {
  m_View = view;
  if (view != nullptr) view->ResetDisplay();
  CAsteroidShared& shared = AsteroidShared();
  delete shared.meteorMaterial;
  shared.meteorMaterial = new RZ::CMaterial();
  shared.meteorMaterial->m_ShadingType = RZ::kShadingSprite;
  shared.meteorMaterial->m_Flags = 0;  // no lighting, no depth test, no depth writes
  for (int32_t s = 1; s <= static_cast<int32_t>(m_SphereMasks.size()); ++s) {
    RZ::CMotionMask& mask = m_SphereMasks[static_cast<size_t>(s - 1)];
    mask.Alloc(s, s);
    if (!mask.Load("sphere_" + std::to_string(s) + ".raw")) {
      QIM_LOG("asteroid", "no sphere mask of size %d: meteors of that size cannot be hit", static_cast<int>(s));
    }
  }
  m_KeyPanel = std::make_unique<RZ::CKeysPanel>(view, true);
  m_KeyPanel->LevelKey().SetEnabled(true);
  m_BoomSound = std::make_unique<CSound>("snd_asteroid_boom.wav");
  m_IntruderSound = std::make_unique<CSound>("snd_intruder.wav");
  LoadGameScene("asteroid.flm");
  delete shared.explosionMaterial;
  shared.explosionMaterial = new RZ::CMaterial();
  shared.explosionMaterial->m_ShadingType = RZ::kShadingAdditive;
  shared.explosionMaterial->m_Flags = RZ::kMaterialTwoSided;
  shared.explosionMaterial->SetBaseTexture(RZ::GetTexture("Asteroid\\explosion.dds"));
  for (int32_t z = 0; z < kZoneCount; ++z) {
    m_ZoneOff[static_cast<size_t>(z)] =
        RZ::GetTexture(("Asteroid\\exclusion_off_" + std::to_string(z) + ".dds").c_str());
    m_ZoneOn[static_cast<size_t>(z)] = RZ::GetTexture(("Asteroid\\exclusion_on_" + std::to_string(z) + ".dds").c_str());
    RZ::CMotionMask& mask = m_ZoneMasks[static_cast<size_t>(z)];
    mask.Alloc(RZ::kGridColumns, RZ::kGridRows);
    if (!mask.Load("Asteroid\\exclusion_mask_" + std::to_string(z) + ".raw")) {
      QIM_LOG("asteroid", "no zone mask %d: that zone costs nothing", static_cast<int>(z));
    }
  }
  m_Background = RZ::GetTexture("galaxy2.dds");
  // Must come last: Reset uses the key panel without a null test, creates the first meteor and
  // puts the level's texture on the meteor material made above.
  Reset();
}

CAsteroidGame::~CAsteroidGame() {
  CAsteroidShared& shared = AsteroidShared();
  RZ::ReleaseTexture(m_MeteorTexture);
  m_MeteorTexture = nullptr;
  // GetSphereMask hands out pointers into m_SphereMasks, so the meteors are deleted before those
  // masks are freed.
  DeleteAllMeteors();
  for (RZ::CMotionMask& mask : m_SphereMasks) mask.Free();
  if (shared.meteorMaterial != nullptr) shared.meteorMaterial->ReleaseTextures();
  delete shared.meteorMaterial;
  shared.meteorMaterial = nullptr;
  m_BoomSound.reset();
  m_IntruderSound.reset();
  m_KeyPanel.reset();
  for (int32_t z = 0; z < kZoneCount; ++z) {
    RZ::ReleaseTexture(m_ZoneOff[static_cast<size_t>(z)]);
    RZ::ReleaseTexture(m_ZoneOn[static_cast<size_t>(z)]);
    m_ZoneMasks[static_cast<size_t>(z)].Free();
  }
  if (shared.explosionMaterial != nullptr) shared.explosionMaterial->ReleaseTextures();
  delete shared.explosionMaterial;
  shared.explosionMaterial = nullptr;
  RZ::ReleaseTexture(m_Background);
  m_Wall.reset();
  if (m_View != nullptr) m_View->ResetDisplay();
  DeleteAllExplosions();
}

// Levels count from 0 but the text keys from 1, so level 0 shows "TUT_AST_L1". Draw calls this on
// each panel frame, which keeps the text in step with the level key.
void CAsteroidGame::ShowTutorial() {
  char key[32];
  std::snprintf(key, sizeof key, "TUT_AST_L%d", static_cast<int>(GetLevel() + 1));
  SetGameMessage(key);
}

int32_t CAsteroidGame::GetLevel() { return m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0; }

void CAsteroidGame::SetMeteorTexture() {
  RZ::ReleaseTexture(m_MeteorTexture);
  m_MeteorTexture = RZ::GetTexture(MeteorTextureName(GetLevel()));
  if (RZ::CMaterial* material = AsteroidShared().meteorMaterial) material->SetBaseTexture(m_MeteorTexture);
}

void CAsteroidGame::Reset() {
  DeleteAllMeteors();
  m_IdMap.fill(0);
  m_Elapsed = 0.0f;
  m_Bursts = 0;
  m_ClockFrames = 0;
  // The pointer is not kept here. Update and Draw reach the meteors through the shared list, and
  // an empty list would stop Update before the play could run.
  new CMeteor(this);
  m_KeyPanel->ResetKeys();
  ResetCountdown();
  m_Motion.fill(0.0f);
  m_State = STATE_PANEL;
  m_KeyPanel->LevelKey().SetEnabled(true);
  m_LastDt = 0.0f;
  m_ExitRequested = 0;
  m_Highlight = 0.0f;
  DeleteAllExplosions();
  // Starting at 4.0 instead of 0 skips the stay of a zone that does not exist yet, so the first
  // one can be picked as soon as the timer passes 4.5.
  m_ZoneTimer = 4.0f;
  m_Zone = 0;
  m_Slide.Reset(0.0f);
  m_CoolDown = 0.0f;
  m_ZoneActive = false;
  m_LastIntruderMs = 0;
  m_IntruderVolume.Reset(1.0f);
  SetMeteorTexture();
}

// Update calls this before anything else because its cancel and score branches use m_Wall without
// a null test. Draw does test it.
void CAsteroidGame::UpdateWall() { KeepWallOnLevel(m_Wall, m_WallLevel, this, m_View, FirstTimeFlags(), false); }

// Runs on the result screen as well as on the panel, so a new play can start from either. When
// both keys are fully charged, play wins over exit.
void CAsteroidGame::UpdatePanel(float dt) {
  m_KeyPanel->Update(dt);
  if (m_KeyPanel->PlayKey().charge.charge >= 1.0f) {
    m_KeyPanel->LevelKey().SetEnabled(false);
    const int32_t level = GetLevel();
    AsteroidShared().hitRate = (level == 1 || level == 2) ? 7.0f : 9.0f;
    Reset();
    // Reset leaves the state at STATE_PANEL, so the switch to play has to follow it.
    m_State = STATE_PLAY;
  } else if (m_KeyPanel->ExitKey().charge.charge >= 1.0f) {
    m_Finished = 1;
    m_Fader.Start(false);
  }
}

void CAsteroidGame::Update(float dt) {
  UpdateWall();
  m_Fader.Update(dt);
  if (IsKeyPressed(kEscape)) {
    m_Level = GetLevel();
    // The first Escape during play only cancels to the result screen. A second one, or one pressed
    // outside play, finishes the game and starts the fader.
    if (m_ExitRequested == 0 && m_State == STATE_PLAY) {
      m_State = STATE_RESULT;
      m_Wall->ShowCanceled();
      PlayUiSound(kUiSoundMainExit);
    } else {
      m_Finished = 1;
      m_Fader.Start(false);
    }
    m_ExitRequested = 1;
    if (m_Finished == 0) PlayUiSound(kUiSoundMainExit);
  }
  m_LastDt = dt;
  if (m_View != nullptr) m_View->Update(dt);
  // UpdatePanel may switch to STATE_PLAY. The state is therefore read again below, and a new play
  // starts its countdown in this same frame.
  if (m_Finished == 0 && m_State != STATE_PLAY) UpdatePanel(dt);
  if (m_State == STATE_PANEL) {
    StepGameScene();
    return;
  }
  if (m_ExitRequested == 0) UpdateCountdown(dt);
  CAsteroidShared& shared = AsteroidShared();
  // After a cancel the countdown no longer matters: remaining meteors keep moving behind the
  // result, but their motion sums stay zero because the camera is not asked.
  if ((!GetCountdown().go && m_ExitRequested == 0) || shared.meteors == nullptr) return;

  m_Elapsed += dt;
  ++m_ClockFrames;
  // The map and the sums start from zero on each frame. Move runs for the whole list before
  // GetLabelMotion reads the map, so labels must be written there; the Update pass afterwards sees
  // sums measured for this frame's positions.
  m_IdMap.fill(0);
  m_Motion.fill(0.0f);
  for (CMeteor* m = shared.meteors; m != nullptr; m = m->next) m->Move(dt);
  if (m_ExitRequested == 0 && m_View != nullptr) m_View->GetLabelMotion(m_IdMap.data(), m_Motion.data(), kIdCount);
  // The next meteor is taken first: a burst deletes or splits the one visited, and its pieces go
  // to the head of the list, so they wait for the next frame.
  for (CMeteor* m = shared.meteors; m != nullptr;) {
    CMeteor* following = m->next;
    m->Update(dt);
    m = following;
  }
  // The exit test keeps a cancelled play off the wall, even if its list becomes empty.
  if (shared.meteors == nullptr && m_ExitRequested == 0) {
    const int32_t score = GetScore();
    if (m_Wall->Insert(score, m_View != nullptr ? m_View->GetTexture() : nullptr)) {
      m_Wall->ShowCongratulations(score);
    } else {
      m_Wall->ShowScore(score);
    }
    PlayUiSound(kUiSoundEndGame);
    m_State = STATE_RESULT;
    char line[96];
    std::snprintf(line, sizeof line, "asteroid: sky clear: %d bursts, %d frames, score %d", static_cast<int>(m_Bursts),
                  static_cast<int>(m_ClockFrames), static_cast<int>(score));
    ShellTrace(line);
  }
  // Tested again because clearing the sky has just changed the state: that last frame adds neither
  // a zone penalty nor play time.
  if (m_State == STATE_PLAY) {
    UpdateExclusionZone(dt);
    AddPlayTime(dt);
  }
}

void CAsteroidGame::UpdateExclusionZone(float dt) {
  if (GetLevel() != 2) return;
  m_CoolDown = std::max(m_CoolDown - dt, 0.0f);
  m_Highlight = std::max(m_Highlight - dt, 0.0f);
  m_Slide.Update(dt);
  m_ZoneTimer += dt;
  // One cycle of the timer: up to 4.0 the zone slides in and stays, after that it slides out over
  // 0.5, and past 4.5, once the slide is done, another zone takes its place and slides in over
  // 1.25.
  if (m_ZoneTimer > 4.0f) {
    m_Slide.MoveTo(0.0f, 0.5f);
    if (m_Slide.IsDone() && m_ZoneTimer > 4.5f) {
      m_ZoneTimer = 0.0f;
      m_ZoneActive = true;
      int32_t zone = static_cast<int32_t>(RandomInt(0, 3));
      // A repeated draw moves on to the next zone, so 2 after 2 gives 0. As Reset sets m_Zone to
      // 0, the first zone of a play is never 0.
      if (zone == m_Zone) zone = (m_Zone + 1) % 3;
      m_Zone = zone;
      m_Slide.Reset(0.0f);
      m_Slide.MoveTo(1.0f, 1.25f);
    }
  }
  int32_t columnShift = 0, rowShift = 0;
  ZoneShift(m_Zone, m_Slide.Value(), columnShift, rowShift);
  const RZ::CMotionMask& mask = m_ZoneMasks[static_cast<size_t>(m_Zone)];
  const float m = m_View != nullptr ? m_View->GetGridMaskMotion(mask.bits(), columnShift, rowShift) : 0.0f;
  if (m_ZoneActive && m > kZoneMotion) {
    m_Highlight = kHighlightTime;
    // The exact comparison works because std::max above clamps the value to 0. Continued motion
    // renews the highlight on each frame but costs kZonePenalty once per cool-down.
    if (m_CoolDown == 0.0f) {
      m_CoolDown = kZoneCoolDown;
      m_Elapsed += kZonePenalty;
      const int32_t now = GetTimeMs();
      // The sound keeps its own gap in clock milliseconds, so a penalty may be charged without
      // restarting it. The volume jumps back to full and fades again in either case.
      if (now - m_LastIntruderMs >= kIntruderSoundGapMs) {
        m_LastIntruderMs = now;
        if (m_IntruderSound != nullptr) m_IntruderSound->Play(1.0f);
      }
      m_IntruderVolume.Reset(1.0f);
      m_IntruderVolume.MoveTo(0.0f, 2.0f);
    }
  }
  m_IntruderVolume.Update(dt);
  if (m_IntruderSound != nullptr) m_IntruderSound->SetVolume(m_IntruderVolume.Value());
}

// ---- drawing ----

void DrawSceneMeteors() {
  RZ::CScene* scene = GetGameScene();
  RZ::CMaterial* material = AsteroidShared().meteorMaterial;
  if (scene == nullptr || material == nullptr) return;
  const RZ::CCamera& camera = RZ::GetCamera();
  // Half the side in pixels, a twentieth of the viewport width: 51.2 at 1024, so 102.4 across.
  // Used for both axes and independent of distance, it keeps the pictures square and equally
  // large.
  const float half = 0.05f * static_cast<float>(camera.m_ViewportWidth);
  for (int32_t i = 1; i <= 4; ++i) {
    RZ::CPropElement* setObject = scene->GetSetObject(i);
    if (setObject == nullptr || (setObject->GetFlags() & RZ::kPropActive) == 0) continue;
    RZ::ISceneObject* object = setObject->GetObject();
    if (object == nullptr) continue;
    CVector2 at;
    // The screen position is used only when the projection succeeds; otherwise this meteor is left
    // out.
    if (!camera.WorldToScreen(object->GetWorldMatrix().Translation(), at)) continue;
    RZ::CQuad quad;
    quad.m_Material = material;
    quad.m_Corner0 = CVector3(at.x - half, at.y - half, 0.0f);
    quad.m_Corner1 = CVector3(at.x + half, at.y + half, 0.0f);
    quad.Draw();
  }
}

void CAsteroidGame::DrawBackground() {
  RZ::CMaterial material;
  material.m_ShadingType = RZ::kShadingSprite;
  material.m_Flags = 0;
  material.m_BaseTexture = m_Background;
  RZ::CQuad quad;
  // The quad holds a pointer to this local material, which must therefore live until Draw returns.
  quad.m_Material = &material;
  quad.Draw();
}

void CAsteroidGame::DrawExclusionZone(int32_t zone, float slide) {
  if (GetLevel() != 2 || !m_ZoneActive || zone < 0 || zone >= kZoneCount) return;
  RZ::CMaterial material;
  material.m_ShadingType = RZ::kShadingSprite;
  material.m_Flags = 0;
  RZ::CQuad quad;
  quad.m_Material = &material;
  if (m_Highlight != 0.0f) {
    material.m_BaseTexture = m_ZoneOn[static_cast<size_t>(zone)];
    quad.m_Color = 0xB4FFFFFFu;
  } else {
    material.m_BaseTexture = m_ZoneOff[static_cast<size_t>(zone)];
  }
  quad.m_TexCorner0 = CVector2(0.0f, 0.0f);
  quad.m_TexCorner1 = CVector2(1.0f, 1.0f);
  // The texture window keeps its full size and moves across the picture. For zone 0 at slide 0.25,
  // y runs from 0.75 to 1.75; at slide 1 it runs from 0 to 1 and the picture is in place. The
  // directions must match those in ZoneShift.
  if (zone == 0) {
    quad.m_TexCorner0.y = 1.0f - slide;
    quad.m_TexCorner1.y = 2.0f - slide;
  } else if (zone == 1) {
    quad.m_TexCorner0.x = slide - 1.0f;
    quad.m_TexCorner1.x = slide;
  } else {
    quad.m_TexCorner0.x = 1.0f - slide;
    quad.m_TexCorner1.x = 2.0f - slide;
  }
  quad.Draw();
}

void CAsteroidGame::DrawTime() {
  const float W = AsteroidScreenWidth(), H = AsteroidScreenHeight();
  // Positions are written for a 1024 x 768 screen and scaled: at a width of 2048 the left edge of
  // 407 becomes 814.
  DrawPanelFrame(CVector2(407.0f / 1024.0f * W, 9.0f / 768.0f * H), CVector2(617.0f / 1024.0f * W, 66.0f / 768.0f * H),
                 0.0f, 64.0f, 0, 255);
  RZ::ICaptureRenderer* renderer = RZ::GetCaptureRenderer();
  RZ::CTextStyle* style = m_View != nullptr ? m_View->GetLargeTextStyle() : nullptr;
  if (renderer == nullptr || style == nullptr) return;
  char digits[16];
  FormatTime(GetScore(), digits, sizeof digits);
  // Zero-filled, and the loop stops one unit short of the end, so the text stays terminated.
  // Widening unit by unit is enough because FormatTime writes plain ASCII digits.
  char16_t text[16] = {};
  for (size_t i = 0; i + 1 < sizeof text / sizeof text[0] && digits[i] != 0; ++i)
    text[i] = static_cast<char16_t>(digits[i]);
  const float top = 0.02f * H;
  // EndFit must follow this call, so the early return for a missing renderer or style stands
  // before it.
  renderer->FitTextToBox(style, 0.0f, top, W, 0.083333f * H, text);
  renderer->DrawText(style, text, 0xFFFFFFFFu, 0.0f, top);
  renderer->EndFit();
}

void CAsteroidGame::Draw() {
  if (m_State == STATE_PANEL) {
    ShowTutorial();
    // The hook is set only around this game's own scene frame: another game's panel never draws
    // meteors with a material that no longer exists.
    SetGameSceneDrawHook(&DrawSceneMeteors);
    DrawGameScene();
    SetGameSceneDrawHook(nullptr);
  } else {
    RZ::ClearTarget(0xFF000000u, true);
  }
  RZ::BeginFrame();
  if (m_State != STATE_PANEL && m_View != nullptr) m_View->Draw(CColor(0xFFFFFFFFu));
  // The background material has no depth test, so order decides what is on top: camera view,
  // background, meteors, explosions, then the zone or keys, with the fader over everything.
  if (m_State == STATE_PLAY) DrawBackground();
  const CCountdownState& countdown = GetCountdown();
  if (countdown.go) {
    for (CMeteor* m = AsteroidShared().meteors; m != nullptr; m = m->next) m->Draw();
  }
  // Draw receives no time step, so the explosions and the wall advance by the dt that Update
  // stored.
  UpdateExplosions(m_LastDt);
  DrawExplosions();
  if (m_State == STATE_PLAY) {
    DrawExclusionZone(m_Zone, m_Slide.Value());
  } else {
    m_KeyPanel->Draw(nullptr);
  }
  if (m_State == STATE_RESULT && m_Wall != nullptr) m_Wall->Draw(m_LastDt);
  if (m_State == STATE_PLAY) {
    DrawTime();
    if (!countdown.over) DrawCountdown();
  }
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}
