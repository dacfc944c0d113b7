/*
 * Runs a camera game from its key panel through countdown and play to a result screen. Update
 * moves m_State along that path and measures motion under four labelled discs of the camera grid,
 * which UpdatePlay turns into touches and then into rights and wrongs. Draw paints whatever the
 * current state needs. Each pattern passes through touching, a short linger and a pause with the
 * pieces hidden, in which quarters may trade places. The zone table is shared by the process and
 * outlives a game, so Reset puts its positions back.
 */
#include "game/minigames/yellow_vs_red/yellow_vs_red_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "capture/keys_panel.h"
#include "capture/motion_grid.h"
#include "capture/webcam_view.h"
#include "engine/foundation/random.h"
#include "engine/foundation/sound/sound.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/render/camera.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/texture_cache.h"
#include "game/shell/countdown.h"
#include "game/shell/game_main.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/wall_of_fame.h"
#include "engine/scene/scene.h"

namespace {

constexpr int32_t kEscape = 27;
constexpr float kSquashPeriod = 0.35f;
constexpr float kGameFov = 0.0174533f;  // 1 degree
const CVector3 kGameEye(0.0f, -15.0f, 0.0f);

// Each row gives the top left corner with its texture point, then the bottom right corner with its
// own. Texture values fall as x and y grow: the screen's top left samples (1, 1), its centre (0.5,
// 0.5).
CYvrZone g_zones[kYvrZoneCount] = {
    {0.0f, 0.0f, 1.0f, 1.0f, 512.0f, 384.0f, 0.5f, 0.5f, 0, 0, 0},
    {512.0f, 0.0f, 0.5f, 1.0f, 1024.0f, 384.0f, 0.0f, 0.5f, 1, 1, 0},
    {0.0f, 384.0f, 1.0f, 0.5f, 512.0f, 768.0f, 0.5f, 0.0f, 2, 2, 0},
    {512.0f, 384.0f, 0.5f, 0.5f, 1024.0f, 768.0f, 0.0f, 0.0f, 3, 3, 0},
};
bool g_zonesScaled = false;

// Once per process, at the first game: the 1024 x 768 units become pixels.
void ScaleYvrZones() {
  // The factors are 1/1024 and 1/768, so 512 becomes 640 on a screen 1280 pixels wide. The table
  // keeps its pixels for later games, and a second pass would scale them again.
  if (g_zonesScaled) return;
  g_zonesScaled = true;
  const float kx = static_cast<float>(RZ::EngineScreenWidth()) * 0.0009765625f;
  const float ky = static_cast<float>(RZ::EngineScreenHeight()) * 0.0013020834f;
  for (CYvrZone& z : g_zones) {
    z.x0 *= kx;
    z.x1 *= kx;
    z.y0 *= ky;
    z.y1 *= ky;
  }
}

void PlaySound(CSound* sound) {
  if (sound != nullptr) sound->Play(1.0f);
}

void PlayUiSound(UiSound which) {
  if (CSound* sound = GetUiSound(which)) sound->Play(1.0f);
}

// A line of the program's trace (QIM_SHELL_TRACE=1): what a scripted player's run is checked by.
void TraceEvent(const char* format, int a, int b = 0, int c = 0) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b, c);
  ShellTrace(line);
}

}  // namespace

// Every row holds exactly two hearts, and UpdatePlay relies on it: a pattern is right once two
// touched zones are hearts. A row with only one could never be answered right.
const uint8_t kYvrPatterns[4][kYvrZoneCount] = {{1, 1, 0, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 0, 1, 1}};
const int32_t kYvrDiscCells[kYvrZoneCount][2] = {{3, 3}, {3, 34}, {24, 3}, {24, 34}};

CYvrZone* GetYvrZones() { return g_zones; }

CVector3 GetYvrZoneCentre(int32_t zone) {
  const CYvrZone& z = g_zones[zone & 3];
  return CVector3((z.x0 + z.x1) * 0.5f, (z.y0 + z.y1) * 0.5f, 0.0f);
}

// ---- piece ----

CYvrPiece::CYvrPiece(int32_t zone) {
  phaseTime = RandomFloat(0.0f, kSquashPeriod);
  turn = zone & 1;
  widthScale.Reset(RandomFloat(0.85f, 1.15f));
  heightScale.Reset(RandomFloat(0.85f, 1.15f));
  // Detach leaves the mesh references with these raw pointers, so the destructor has to release
  // them.
  m_Heart = RZ::GetMesh("heart.msh", true).Detach();
  m_Skull = RZ::GetMesh("skull.msh", true).Detach();
  m_Object = RZ::Object::Create();
  if (m_Object != nullptr && m_Heart != nullptr) m_Object->SetMesh(m_Heart);
}

CYvrPiece::~CYvrPiece() {
  if (m_Object != nullptr) m_Object->Release();
  if (m_Heart != nullptr) m_Heart->Release();
  if (m_Skull != nullptr) m_Skull->Release();
}

void CYvrPiece::SetHit(bool on) {
  // UpdatePlay passes true on every frame while a zone counts as touched. Without this return
  // hitTime would restart each time and the piece would never shrink.
  if (on && hit) return;
  hit = on;
  hitTime = 0.0f;
}

float CYvrPiece::HitScale() const {
  if (!hit) return 1.0f;
  // At 0.15 s after the hit the product is 0.5 and the factor 0.65; from 0.3 s on, min holds the
  // factor at 0.3.
  return 1.0f - std::min(hitTime * 3.3333333f, 1.0f) * 0.7f;
}

void CYvrPiece::Update(float dt) {
  hitTime += dt;
  angle.Add(turn == 0 ? dt : -dt);
  widthScale.Update(dt);
  heightScale.Update(dt);
  phaseTime += dt;
  // However many periods a long frame spans, the phase flips once: 0.3 s plus a step of 0.8 s
  // leaves 0.05 s and starts one new move. Width and height head for opposite ends, so one grows
  // as the other shrinks.
  if (phaseTime > kSquashPeriod) {
    while (phaseTime > kSquashPeriod) phaseTime -= kSquashPeriod;
    if (phase) {
      widthScale.MoveTo(1.15f, kSquashPeriod);
      heightScale.MoveTo(0.85f, kSquashPeriod);
    } else {
      widthScale.MoveTo(0.85f, kSquashPeriod);
      heightScale.MoveTo(1.15f, kSquashPeriod);
    }
    phase = !phase;
  }
}

void CYvrPiece::Place(float x0, float y0, float w, float h, int32_t zone) {
  // Bit 0 of the zone picks the right side and bit 1 the lower part. In a quarter of 512 x 384,
  // zone 0 puts the centre at (64, 128) from the quarter's corner and zone 3 at (448, 320), both
  // with radius 64.
  const float bx = (zone & 1) != 0 ? x0 + 0.75f * w : x0;
  const float by = (zone & 2) != 0 ? y0 + 2.0f * h / 3.0f : y0 + h / 6.0f;
  PlaceAt(bx + w / 8.0f, by + h / 6.0f, w / 8.0f);
}

void CYvrPiece::PlaceAt(float px, float py, float r) {
  x = centreX = px;
  y = centreY = py;
  radius = r;
}

void CYvrPiece::Draw(bool small) {
  if (!visible || m_Object == nullptr) return;
  RZ::CMeshRecord* mesh = skull ? m_Skull : m_Heart;
  if (mesh == nullptr) return;
  m_Object->SetMesh(mesh);
  const RZ::CCamera& camera = RZ::GetCamera();
  CVector3 world;
  // The distance is that of the eye from the plane y = 0, which is 15 under SetGameCamera, so the
  // point lands on or close to that plane. Clearing y removes the rest.
  camera.ScreenToWorld(CVector2(centreX, centreY), world, std::fabs(camera.m_Eye.y));
  world.y = 0.0f;
  const float k = small ? 0.5f : 0.9f;
  const float f = HitScale();
  m_Object->SetPositionScale(world, angle.Value(),
                             CVector3(k * widthScale.Value() * f, f, k * heightScale.Value() * f));
  m_Object->Draw();
}

// ---- game ----

uint8_t* CYellowVsRedGame::FirstTimeFlags() {
  static uint8_t flags[3] = {1, 1, 1};
  return flags;
}

int32_t CYellowVsRedGame::DemoChoice(float aiState, int32_t previous) {
  // Tested first because a NaN would slip past both range checks and reach the integer cast, which
  // is undefined for it. Otherwise 0.3 gives choice 3, while 0.5 scales to 5 and keeps the
  // previous one.
  if (!std::isfinite(aiState)) return previous;
  const float scaled = aiState * 10.0f;  // in float: 0.7f x 10 is exactly 7
  if (scaled < 0.0f || scaled >= 5.0f) return previous;
  return static_cast<int32_t>(scaled);
}

CYellowVsRedGame::CYellowVsRedGame(RZ::CWebcamView* view) {
  m_View = view;
  if (view != nullptr) view->ResetDisplay();
  m_KeyPanel = std::make_unique<RZ::CKeysPanel>(view, true);
  m_KeyPanel->LevelKey().SetEnabled(true);
  UpdateShuffleFlag();
  m_ZoneMaterial.m_ShadingType = 6;
  m_ZoneMaterial.m_Flags = 0;  // no lighting, no depth test, no depth writes
  if (view != nullptr) m_ZoneMaterial.SetBaseTexture(view->GetTexture());
  ScaleYvrZones();
  for (int32_t k = 0; k < kYvrZoneCount; ++k) {
    CYvrZone& z = g_zones[k];
    RZ::CQuad& q = m_Quads[k];
    q.m_Material = &m_ZoneMaterial;
    q.m_Corner0 = CVector3(z.x0, z.y0, 0.0f);
    q.m_Corner1 = CVector3(z.x1, z.y1, 0.0f);
    q.m_TexCorner0 = CVector2(z.u0, z.v0);
    q.m_TexCorner1 = CVector2(z.u1, z.v1);
    z.position = z.nextPosition = k;
    m_Pieces[k] = std::make_unique<CYvrPiece>(k);
  }
  m_LabelMap = std::make_unique<uint8_t[]>(RZ::kGridCells);
  // Cells left at 0 belong to no zone. Disc k writes k + 1, which is why m_LabelMotion has five
  // entries and UpdatePlay reads entry k + 1 for zone k.
  std::fill_n(m_LabelMap.get(), RZ::kGridCells, uint8_t{0});
  RZ::CMotionMask disc;
  disc.Alloc(5, 5);
  disc.Load("sphere_5.raw");
  for (int32_t k = 0; k < kYvrZoneCount; ++k) {
    disc.Paint(m_LabelMap.get(), RZ::kGridColumns, RZ::kGridRows, kYvrDiscCells[k][0], kYvrDiscCells[k][1],
               static_cast<uint8_t>(k + 1), false);
  }
  m_RightSound = std::make_unique<CSound>("snd_mm_right.wav");
  m_WrongSound = std::make_unique<CSound>("snd_wrong.wav");
  m_GoodSound = std::make_unique<CSound>("snd_mm_good.wav");
  m_Background = RZ::GetTexture("blue.dds");
  m_Grass = RZ::GetTexture("herbe.dds");
  Reset();
}

CYellowVsRedGame::~CYellowVsRedGame() {
  m_ZoneMaterial.ReleaseTextures();
  m_KeyPanel.reset();
  m_LabelMap.reset();
  for (auto& piece : m_Pieces) piece.reset();
  m_RightSound.reset();
  m_WrongSound.reset();
  m_GoodSound.reset();
  RZ::ReleaseTexture(m_Background);
  RZ::ReleaseTexture(m_Grass);
  m_Wall.reset();
}

void CYellowVsRedGame::ShowTutorial() {
  char key[32];
  // Levels count from 0 but the text keys from 1, so level 0 shows TUT_YVR_L1.
  std::snprintf(key, sizeof key, "TUT_YVR_L%d", static_cast<int>(GetLevel() + 1));
  SetGameMessage(key);
}

int32_t CYellowVsRedGame::GetLevel() { return m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0; }

void CYellowVsRedGame::UpdateShuffleFlag() {
  const int32_t level = GetLevel();
  m_ShufflingAllowed = level == 1 || level == 2;
}

// Leaves the game on the panel, with pattern 0 as the first of the next round. A caller that wants
// to play must set the state afterwards, as UpdatePanel does.
void CYellowVsRedGame::Reset() {
  m_LastDt = 0.0f;
  m_HeartsBefore = 0;
  m_Pause = 0.0f;
  m_ExitRequested = 0;
  m_Linger = kYvrLingerSeconds;
  m_Pattern = 0;
  m_Rights = 0;
  m_Wrongs = 0;
  m_TimeLeft = kYvrGameSeconds;
  m_Accepting = true;
  m_State = STATE_PANEL;
  ResetCountdown();
  for (int32_t k = 0; k < kYvrZoneCount; ++k) {
    g_zones[k].position = g_zones[k].nextPosition = k;
    g_zones[k].touched = 0;
  }
  UpdateShuffleFlag();
  LoadGameScene("YellowVsRed.flm");
}

// Only the result is clamped, not the counts: 2 rights and 5 wrongs give 0, and one more right
// then gives 5, not 10.
int32_t CYellowVsRedGame::GetScore() const { return std::max(m_Rights * 10 - m_Wrongs * 5, 0); }

bool CYellowVsRedGame::IsShuffling() const {
  if (!m_ShufflingAllowed) return false;
  const int32_t level = m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0;
  return m_Rights >= (level == 2 ? 3 : 6);
}

void CYellowVsRedGame::UpdateWall() { KeepWallOnLevel(m_Wall, m_WallLevel, this, m_View, FirstTimeFlags(), true); }

void CYellowVsRedGame::UpdatePanel(float dt) {
  // The result screen uses this method too, so Play can start a new round from there. Once Exit
  // has set m_Finished, further keys are ignored while the fade runs.
  if (m_Finished != 0) return;
  m_KeyPanel->Update(dt);
  if (m_KeyPanel->PlayKey().IsPressed()) {
    m_KeyPanel->PlayKey().Reset();
    Reset();
    UpdateShuffleFlag();
    m_State = STATE_COUNTDOWN;
  }
  if (m_KeyPanel->ExitKey().IsPressed()) {
    m_Finished = 1;
    m_Fader.Start(false);
  }
}

void CYellowVsRedGame::PrepareSwap() {
  int32_t l = 0;
  int32_t m = 0;
  // Level 2 may pick any two pictures: an offset of 1 to 3, taken modulo 4, keeps m different from
  // l, as l = 3 with offset 2 gives 1. Level 1 pairs 1 with 3 or 0 with 2, so a picture stays in
  // its own column.
  if (GetLevel() == 2) {
    l = static_cast<int32_t>(RandomInt(0, 4));
    m = (l + static_cast<int32_t>(RandomInt(1, 4))) % 4;
  } else if (RandomFloat(0.0f, 100.0f) > 50.0f) {
    l = 1;
    m = 3;
  } else {
    l = 0;
    m = 2;
  }
  // Pictures not picked stay where they are. The swap goes by position, not index, because earlier
  // swaps may have moved them: with 1 at 3 and 3 at 1, swapping that pair takes both home.
  for (CYvrZone& z : g_zones) z.nextPosition = z.position;
  g_zones[l].nextPosition = g_zones[m].position;
  g_zones[m].nextPosition = g_zones[l].position;
}

void CYellowVsRedGame::Update(float dt) {
  m_Fader.Update(dt);
  for (auto& piece : m_Pieces) piece->Update(dt);

  // The wall is made before Escape is looked at, so that a cancel in the very first frame of a
  // countdown has a wall to show its message on.
  if (m_State != STATE_PANEL) UpdateWall();
  if (IsKeyPressed(kEscape)) {
    m_Level = GetLevel();
    // The first Escape in a countdown or in play only cancels the round and shows the result
    // screen; another press there ends the game. Reset clears m_ExitRequested, so the next round
    // can be cancelled again.
    if (m_ExitRequested == 0 && (m_State == STATE_COUNTDOWN || m_State == STATE_PLAY)) {
      m_State = STATE_RESULT;
      UpdateWall();
      m_Wall->ShowCanceled();
      PlayUiSound(kUiSoundMainExit);
    } else {
      m_Finished = 1;
      m_Fader.Start(false);
    }
    m_ExitRequested = 1;
  }

  m_LastDt = dt;
  if (m_View != nullptr) {
    m_View->Update(dt);
    m_View->GetLabelMotion(m_LabelMap.get(), m_LabelMotion, 5);
  } else {
    std::fill_n(m_LabelMotion, 5, 0.0f);
  }

  if (m_State == STATE_PANEL) {
    UpdatePanel(dt);
    StepGameScene();
    return;
  }

  UpdateWall();
  UpdateCountdown(dt);
  if (m_State == STATE_COUNTDOWN) {
    // The countdown frame always ends here: the 60 s of play start with the go flag.
    if (GetCountdown().go) {
      m_State = STATE_PLAY;
      TraceEvent("yellow_vs_red: play, pattern %d", m_Pattern);
    }
    return;
  }

  m_TimeLeft -= dt;
  // The state test keeps a cancelled round off the wall, and keeps a finished one from being
  // entered again on each result frame.
  if (m_TimeLeft <= 0.0f && m_State == STATE_PLAY) {
    m_TimeLeft = 0.0f;
    m_State = STATE_RESULT;
    PlayUiSound(kUiSoundEndGame);
    const int32_t score = GetScore();
    TraceEvent("yellow_vs_red: result: score %d, rights %d, wrongs %d", score, m_Rights, m_Wrongs);
    if (m_Wall->Insert(score, m_View != nullptr ? m_View->GetTexture() : nullptr)) {
      m_Wall->ShowCongratulations(score);
    } else {
      m_Wall->ShowScore(score);
    }
  }

  if (m_State == STATE_RESULT) {
    for (int32_t k = 0; k < kYvrZoneCount; ++k) g_zones[k].position = g_zones[k].nextPosition = k;
    UpdatePanel(dt);
    return;
  }

  UpdatePlay(dt);
  if (m_State == STATE_PLAY) AddPlayTime(dt);
}

void CYellowVsRedGame::UpdatePlay(float dt) {
  for (auto& piece : m_Pieces) piece->visible = true;
  if (m_Pause != 0.0f) {
    for (auto& piece : m_Pieces) piece->visible = false;
    m_Pause -= dt;
    // At or below 0: a pause that lands exactly on 0 (any power-of-two frame step) ends too.
    if (m_Pause <= 0.0f) {
      const bool shuffling = IsShuffling();
      for (CYvrZone& z : g_zones) {
        if (shuffling) z.position = z.nextPosition;
        z.touched = 0;
      }
      m_Accepting = true;
      // Has to be exactly 0: the test above compares with 0, so a small negative rest would bring
      // back the pause branch on every frame and keep the pieces hidden.
      m_Pause = 0.0f;
    }
    return;
  }

  int32_t hearts = 0;
  int32_t skulls = 0;
  for (int32_t k = 0; k < kYvrZoneCount; ++k) {
    CYvrZone& z = g_zones[k];
    // A touch is kept until the pause ends, so the two hearts can be reached one after the other.
    // After judging, m_Accepting blocks new touches during the linger.
    if (m_LabelMotion[k + 1] != 0.0f && m_Accepting) z.touched = 1;
    const bool heart = kYvrPatterns[m_Pattern][k] != 0;
    m_Pieces[k]->skull = !heart;
    if (z.touched != 0) {
      if (heart) {
        ++hearts;
      } else {
        ++skulls;
      }
      m_Pieces[k]->SetHit(true);
    }
  }
  bool judged = false;
  // The heart and skull tests are independent: a second heart and a skull first touched in the
  // same frame count as one right and one wrong, a net 5 points. m_Accepting is true only on the
  // first judged frame, so the linger adds nothing more.
  if (hearts == 2) {
    if (m_Accepting) {
      PlaySound(m_RightSound.get());
      ++m_Rights;
    }
    judged = true;
  }
  if (skulls > 0) {
    if (m_Accepting) {
      PlaySound(m_WrongSound.get());
      ++m_Wrongs;
    }
    judged = true;
  }
  if (judged && m_Accepting) {
    TraceEvent("yellow_vs_red: judged pattern %d: rights %d, wrongs %d", m_Pattern, m_Rights, m_Wrongs);
  }
  if (judged) {
    m_HeartsBefore = 0;
    m_Accepting = false;
    // The kept touches make judged true on each frame, so the linger runs down here: in steps of
    // 0.125 s, 0.3 goes to 0.175, 0.05 and -0.075, and the pause starts on the third frame.
    m_Linger -= dt;
    if (m_Linger < 0.0f) {
      for (auto& piece : m_Pieces) {
        piece->SetHit(false);
        piece->visible = false;
      }
      m_Pause = kYvrPauseSeconds;
      m_Linger = kYvrLingerSeconds;
      m_Pattern = static_cast<int32_t>(RandomInt(0, 4));
      TraceEvent("yellow_vs_red: next pattern %d", m_Pattern);
      // Asked after the right is counted, so on level 1 the sixth right already brings a swap.
      if (IsShuffling()) PrepareSwap();
    }
  } else if (hearts == 1 && m_HeartsBefore == 0) {
    // m_HeartsBefore is 1 from the next frame on, so a single kept heart does not repeat the
    // sound.
    PlaySound(m_GoodSound.get());
  }
  m_HeartsBefore = hearts;
}

// ---- drawing ----

void CYellowVsRedGame::SetGameCamera() {
  RZ::CCamera& camera = RZ::GetCamera();
  camera.SetFov(kGameFov);
  camera.SetLookAt(kGameEye, CVector3(0.0f, 0.0f, 0.0f), 0.0f);
}

void CYellowVsRedGame::DrawBackground() {
  RZ::CMaterial material;
  material.m_ShadingType = 6;
  material.m_Flags = 0;
  material.m_BaseTexture = m_Background;
  RZ::CQuad quad;
  quad.m_Material = &material;
  quad.Draw();
}

void CYellowVsRedGame::DrawGrass() { DrawGrassTufts(m_Grass); }

void CYellowVsRedGame::DrawScore() { DrawScoreBar(GetScore(), m_TimeLeft * 0.016666668f, false); }

void CYellowVsRedGame::DrawPlayPicture() {
  SetGameCamera();
  const RZ::CCamera& camera = RZ::GetCamera();
  const CVector2 centre(static_cast<float>(camera.m_ViewportWidth) * 0.5f,
                        static_cast<float>(camera.m_ViewportHeight) * 0.5f);
  // Over the 0.5 s pause t runs from 0 to 1; with 0.25 s left it is 0.5. Outside a pause a
  // shuffling game has t = 1, but position and nextPosition are then equal, so the angle is 0 and
  // the quarter stays put.
  const float t = IsShuffling() ? 1.0f - 2.0f * m_Pause : 0.0f;
  if (m_View != nullptr) m_ZoneMaterial.SetBaseTexture(m_View->GetTexture());
  for (int32_t i = 0; i < kYvrZoneCount; ++i) {
    const CYvrZone& zp = g_zones[g_zones[i].position & 3];
    const CVector3 pc = GetYvrZoneCentre(g_zones[i].position);
    const CVector3 qc = GetYvrZoneCentre(g_zones[i].nextPosition);
    const CVector2 a(pc.x - centre.x, pc.y - centre.y);
    const CVector2 b(qc.x - centre.x, qc.y - centre.y);
    RZ::CQuad& quad = m_Quads[i];
    const float w = zp.x1 - zp.x0;
    const float h = zp.y1 - zp.y0;
    if (t == 0.0f) {
      quad.m_Corner0 = CVector3(zp.x0, zp.y0, 0.0f);
      quad.m_Corner1 = CVector3(zp.x1, zp.y1, 0.0f);
    } else {
      // The quarter's centre circles the screen centre by the share t of the angle between its two
      // places, while its sides stay level. The four centres lie equally far out, so the full
      // angle ends on the new place.
      const float angle = LerpAngle(0.0f, HeadingAngle(b) - HeadingAngle(a), t).Value();
      const float c = std::cos(angle);
      const float s = std::sin(angle);
      const CVector2 at(centre.x + a.x * c - a.y * s, centre.y + a.x * s + a.y * c);
      quad.m_Corner0 = CVector3(at.x - w * 0.5f, at.y - h * 0.5f, 0.0f);
      quad.m_Corner1 = CVector3(at.x + w * 0.5f, at.y + h * 0.5f, 0.0f);
    }
    quad.Draw();
    // Placed by picture index, not position, so the piece travels with its quarter. At 1024 x 768,
    // picture 1 shown in place 3 has its piece at (960, 512), while its touch disc stays that of
    // zone 1.
    m_Pieces[i]->Place(quad.m_Corner0.x, quad.m_Corner0.y, w, h, i);
  }
}

void CYellowVsRedGame::DrawDemoPieces() {
  SetGameCamera();
  const float W = static_cast<float>(RZ::EngineScreenWidth());
  const float places[4][2] = {{0.1025f, 0.25875f}, {0.4225f, 0.25875f}, {0.1025f, 0.47875f}, {0.4225f, 0.47875f}};
  if (RZ::CScene* scene = GetGameScene()) m_DemoChoice = DemoChoice(scene->GetVariable("ai_state"), m_DemoChoice);
  if (m_DemoChoice == 0) return;
  // Choices 1 to 3 match the same rows of kYvrPatterns and choice 4 matches row 0. Choice 0 has
  // already returned.
  static const uint8_t kHearts[5][4] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 0, 1, 1}, {1, 1, 0, 0}};
  for (int32_t k = 0; k < kYvrZoneCount; ++k) {
    CYvrPiece& piece = *m_Pieces[k];
    piece.PlaceAt(places[k][0] * W, places[k][1] * W, 0.03125f * W);
    piece.skull = kHearts[m_DemoChoice][k] == 0;
    const bool wasVisible = piece.visible;
    piece.visible = true;
    piece.Draw(true);
    piece.visible = wasVisible;
  }
}

void CYellowVsRedGame::Draw() {
  if (m_State == STATE_PANEL) {
    ShowTutorial();
    DrawGameScene();
    DrawDemoPieces();
    RZ::BeginFrame();
    if (m_View != nullptr) m_KeyPanel->Draw(&m_View->GetDisplayTransform());
  } else {
    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    DrawBackground();
    if (m_State == STATE_COUNTDOWN) {
      if (m_View != nullptr) m_View->Draw(CColor(0xFFFFFFFFu));
      DrawScore();
      DrawGrass();
      DrawCountdown();
    } else if (m_State == STATE_RESULT) {
      if (m_View != nullptr) {
        m_View->Draw(CColor(0xFFFFFFFFu));
        m_KeyPanel->Draw(&m_View->GetDisplayTransform());
      }
      if (m_Wall != nullptr) m_Wall->Draw(m_LastDt);
    } else {
      // Must run before the pieces are drawn: it sets the camera and places each piece on its
      // quarter for this frame.
      DrawPlayPicture();
      DrawGrass();
      for (auto& piece : m_Pieces) piece->Draw(false);
      DrawScore();
      const CCountdownState& countdown = GetCountdown();
      if (countdown.go && !countdown.over) DrawCountdown();
    }
  }
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}
