/*
 * Runs a foot race in which arm movement in front of the camera sets the runner's pace. Update
 * drives the states from panel through countdown, start, running and finishing to the result;
 * UpdateRun turns the tracker's activity into animation time and distance and reports when the
 * race has ended. Reset prepares each race but leaves the state at the panel, so its caller enters
 * the countdown. The draw methods share m_Follow and m_Eye with Update: the camera trails the
 * runner, and the runner looks at it after the finish.
 */
#include "game/minigames/running_man/running_man_game.h"

#include <algorithm>
#include <cstdio>

#include "capture/arm_tracker.h"
#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/log.h"
#include "engine/foundation/sound/sound.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/animation.h"
#include "engine/objects/animation_cache.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/render/camera.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/render/texture_cache.h"
#include "game/minigames/running_man/runner_pace.h"
#include "game/shell/countdown.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/wall_of_fame.h"

namespace {

constexpr int32_t kEscape = 27;
constexpr float kRaceFov = 0.7853982f;  // 45 degrees
constexpr float kFollowSeconds = 0.7f;
constexpr float kFlagHeading = 1.5707964f;
const CVector3 kRunnerStart(0.0f, 0.1f, 0.0f);
// Only x is relative, to the trailing follower; y and z serve as world coordinates in DrawRace.
// kLookOffset, by contrast, is added to the runner's position on all three axes.
const CVector3 kEyeOffset(-2.85f, -7.65f, 4.02f);
const CVector3 kLookOffset(0.3f, -0.37f, -0.5f);

void PlayUiSound(UiSound which) {
  if (CSound* sound = GetUiSound(which)) sound->Play(1.0f);
}

// Root motion per second of an animation's first part; 0 for a missing or empty animation.
float AnimationSpeed(const RZ::CAnimation* animation) {
  if (animation == nullptr) return 0.0f;
  const RZ::CAnimPart* part = animation->GetPart(0);
  return part != nullptr ? part->Speed() : 0.0f;
}

// A missing animation is logged and null is returned; AnimationSpeed then gives 0, and the
// destructor skips it.
RZ::CAnimation* Load(const char* name) {
  RZ::CAnimation* animation = RZ::LoadAnimation(name);
  if (animation == nullptr) QIM_LOG("game", "RunningMan: no animation \"%s\"; the runner keeps a steady pace", name);
  return animation;
}

}  // namespace

// Static, so the flags are shared by all games of this kind in one run of the program.
uint8_t* CRunningManGame::FirstTimeFlags() {
  static uint8_t flags[3] = {1, 1, 1};
  return flags;
}

int32_t CRunningManGame::GetTrackLength(int32_t level) {
  switch (level) {
    case 1:
      return 15;
    case 2:
      return 59;
    default:
      return 7;
  }
}

// Tiles are 10 units apart, so the lengths 7, 15 and 59 put the finish at x = 60, 140 and 580.
float CRunningManGame::GetFinishDistance(int32_t level) { return static_cast<float>((GetTrackLength(level) - 1) * 10); }

CRunningManGame::CRunningManGame(RZ::CWebcamView* view) {
  m_View = view;
  m_Follow.Reset(0.0f);
  m_SprintIn = Load("run_action_sprint_in2.anm");
  m_Sprint = Load("run_action_sprint.anm");
  m_SprintOut = Load("run_action_sprint_out.anm");
  m_Idle = Load("idle_male.anm");
  m_TileMesh = RZ::GetMesh("race_square.msh", true);
  m_FlagMesh = RZ::GetMesh("race_flag.msh", true);
  for (int32_t i = 0; i < kTileCount; ++i) {
    RZ::Object* tile = RZ::Object::Create();
    if (m_TileMesh) tile->SetMesh(m_TileMesh.Get());
    // The first tile is at x = -10, behind the runner's start at 0, so there is ground under the
    // view to his rear.
    tile->SetPosition(CVector3(static_cast<float>(10 * i - 10), 0.0f, 0.0f), 0.0f, 1.0f);
    m_Tiles[i] = tile;
  }
  m_Flag = RZ::Object::Create();
  if (m_FlagMesh) m_Flag->SetMesh(m_FlagMesh.Get());
  m_Flag->SetCastsShadow(true);
  SetObjectOutline(m_Flag);

  m_Runner = RZ::Object::Create();
  RZ::TRef<RZ::CMeshRecord> hero = RZ::GetMesh("hero.msh", true);
  if (hero) m_Runner->SetMesh(hero.Get());
  m_Runner->GetAnimController()->Play(m_SprintIn, -1);
  m_Runner->SetCastsShadow(true);
  m_Runner->SetFlag(RZ::kObjProjectedTexture, true);
  m_Runner->SetProjector(GetShadowProjector());
  PutHatOnActor(m_Runner);
  SetObjectOutline(m_Runner);

  m_Background = RZ::GetTexture("galaxy.dds");
  m_KeyPanel = std::make_unique<RZ::CKeysPanel>(view, true);
  m_KeyPanel->LevelKey().SetEnabled(true);

  const float W = static_cast<float>(RZ::EngineScreenWidth());
  const float H = static_cast<float>(RZ::EngineScreenHeight());
  // The inset takes a third of the screen each way: on 1024 x 768 it runs from about (614, 461) to
  // (956, 717).
  m_InsetTopLeft = CVector2(0.6f * W, 0.6f * H);
  m_InsetBottomRight = CVector2(0.6f * W + W / 3.0f, 0.6f * H + H / 3.0f);
  // Comes last because it uses the runner, the flag and, without a null test, the key panel.
  Reset();
}

// The runner is released before the animations that his controller was playing. The view is
// borrowed and only gets its display reset.
CRunningManGame::~CRunningManGame() {
  m_Wall.reset();
  if (m_Runner != nullptr) m_Runner->Release();
  RZ::ReleaseTexture(m_Background);
  m_KeyPanel.reset();
  for (RZ::Object*& tile : m_Tiles) {
    if (tile != nullptr) tile->Release();
    tile = nullptr;
  }
  if (m_Flag != nullptr) m_Flag->Release();
  for (RZ::CAnimation* animation : {m_SprintIn, m_Sprint, m_SprintOut, m_Idle}) {
    if (animation != nullptr) animation->Release();
  }
  m_TileMesh = nullptr;
  m_FlagMesh = nullptr;
  if (m_View != nullptr) m_View->ResetDisplay();
}

void CRunningManGame::ShowTutorial() {
  char key[32];
  std::snprintf(key, sizeof key, "TUT_RNM_L%d", static_cast<int>(GetLevel() + 1));
  SetGameMessage(key);
}

int32_t CRunningManGame::GetLevel() { return m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0; }

CVector3 CRunningManGame::GetRunnerPosition() const {
  return m_Runner != nullptr ? m_Runner->Position() : CVector3(0.0f, 0.0f, 0.0f);
}

const RZ::CAnimation* CRunningManGame::GetCurrentAnimation() const {
  RZ::CAnimController* controller = m_Runner != nullptr ? m_Runner->FindAnimController() : nullptr;
  return controller != nullptr ? controller->GetAnimation() : nullptr;
}

// Uses FindAnimController and tests the result, so a query can answer 0 when there is no
// controller.
int32_t CRunningManGame::GetAnimationTime() const {
  RZ::CAnimController* controller = m_Runner != nullptr ? m_Runner->FindAnimController() : nullptr;
  return controller != nullptr ? controller->Time() : 0;
}

// Does not touch the controller's time; UpdateRun sets its own t to 0 and hands it over later in
// the same frame.
void CRunningManGame::PlayAnimation(RZ::CAnimation* animation) {
  if (m_Runner == nullptr) return;
  RZ::CAnimController* controller = m_Runner->GetAnimController();
  controller->Play(animation, -1);
}

// The place depends on the level, so the flag has to be placed again when a race starts; Reset
// does this.
void CRunningManGame::PlaceFlag() {
  if (m_Flag == nullptr) return;
  m_Flag->SetPositionScale(CVector3(GetFinishDistance(GetLevel()), -1.8f, 0.0f), kFlagHeading,
                           CVector3(0.3f, 0.3f, 0.3f));
}

// Serves both the constructor and the PLAY key. It ends in RUN_PANEL, so whoever starts a race
// must set RUN_COUNTDOWN after the call, not before.
void CRunningManGame::Reset() {
  if (m_Runner != nullptr) {
    RZ::CAnimController* controller = m_Runner->GetAnimController();
    controller->Play(nullptr, -1);
    controller->Play(m_SprintIn, -1);
    controller->SetTime(0);
    m_Runner->SetCastsShadow(true);
    m_Runner->SetPosition(kRunnerStart, 0.0f, 1.0f);
    // Takes back the look target that Update sets while the race is finishing.
    controller->SetLookTarget(nullptr, 0, false, nullptr);
  }
  m_Elapsed = 0.0f;
  // A negative value means that no snapshot has been taken in this race; the runner starts at 0,
  // so a real position is never mistaken for it.
  m_SnapshotX = -1.0f;
  m_State = RUN_PANEL;
  m_FinishStep = FINISH_SPRINT;
  m_Follow.Reset(0.0f);
  m_LastDt = 0.0f;
  m_ExitRequested = 0;
  if (m_View != nullptr) m_View->ResetDisplay();
  m_KeyPanel->ResetKeys();
  ResetCountdown();
  LoadGameScene("RunningMan.flm");
  PlaceFlag();
}

void CRunningManGame::UpdateWall() { KeepWallOnLevel(m_Wall, m_WallLevel, this, m_View, FirstTimeFlags(), false); }

void CRunningManGame::UpdatePanel(float dt) {
  m_KeyPanel->Update(dt);
  // The race is reset after the level has been chosen, so the flag stands at that level's
  // distance.
  if (m_KeyPanel->PlayKey().IsPressed()) {
    Reset();
    m_State = RUN_COUNTDOWN;
  }
  if (m_KeyPanel->ExitKey().IsPressed()) {
    m_Finished = 1;
    m_Fader.Start(false);
  }
}

// Reads the present animation, works out the pace, then switches animations and states, and moves
// the runner last. The return value is true just in the frame in which the sprint-out ends.
bool CRunningManGame::UpdateRun(float dt) {
  AddPlayTime(dt);
  // The elapsed time stops once the line is crossed; the run-out afterwards is not counted.
  if (m_State == RUN_START || m_State == RUN_RUNNING) m_Elapsed += dt;
  if (m_Runner == nullptr) return false;
  RZ::CAnimController* controller = m_Runner->GetAnimController();
  const RZ::CAnimation* current = controller->GetAnimation();
  const RZ::CArmFlapTracker* tracker = m_View != nullptr ? m_View->GetArmTracker() : nullptr;

  CRunnerPaceInput in;
  // Without a tracker the activity is 0 and the ground speed 0.5 units per second, so the shortest
  // track of 60 units still ends, after about two minutes of sprinting.
  in.activity = tracker != nullptr ? tracker->activity() : 0.0f;
  in.sprintSpeed = AnimationSpeed(m_Sprint);
  in.currentSpeed = AnimationSpeed(current);
  in.frameMs = RZ::FrameDtMs();
  in.dt = dt;
  in.timeMs = controller->Time();
  in.currentLengthMs = RZ::GetAnimLengthMs(current);
  // Easing applies to the sprint-out alone, where the animation passes from the running pace to
  // real time.
  in.easing = m_State == RUN_FINISHING && m_FinishStep == FINISH_SPRINT_OUT;
  const CRunnerPace pace = ComputeRunnerPace(in);
  int32_t t = pace.timeMs;

  bool ended = false;
  const int32_t length = RZ::GetAnimLengthMs(current);
  // The sprint-in plays once. When the new time reaches its length, the sprint starts from 0 and
  // the left-over milliseconds are dropped.
  if (m_State == RUN_START) {
    if (length <= t) {
      PlayAnimation(m_Sprint);
      t = 0;
      m_State = RUN_RUNNING;
    }
  } else if (m_State == RUN_FINISHING) {
    // After the line the runner does not stop at once: the switch to the sprint-out waits until
    // the time reaches the end of the sprint animation, so that the change does not come in
    // mid-stride.
    if (m_FinishStep == FINISH_SPRINT) {
      if (length <= t) {
        PlayAnimation(m_SprintOut);
        t = 0;
        m_FinishStep = FINISH_SPRINT_OUT;
      }
    } else if (m_FinishStep == FINISH_SPRINT_OUT) {
      if (length <= t) {
        PlayAnimation(m_Idle);
        t = 0;
        m_FinishStep = FINISH_IDLE;
        m_State = RUN_RESULT;
        PlayUiSound(kUiSoundEndGame);
        ended = true;
      }
    }
  }
  // Set after the switches, so that a newly started animation begins at 0 and not at the time of
  // the one before.
  controller->SetTime(t);

  CVector3 at = m_Runner->Position();
  if (m_State == RUN_RUNNING) {
    const float finish = GetFinishDistance(GetLevel());
    // Taken once, at the first position past half way: x = 30 on the shortest track. From then on
    // m_SnapshotX is positive and blocks a second one.
    if (at.x >= finish * 0.5f && m_SnapshotX < 0.0f) {
      if (m_Wall != nullptr) m_Wall->TakeSnapshot();
      m_SnapshotX = at.x;
    }
    // This is the position before the frame's step, so crossing the line is noticed one frame
    // later.
    if (at.x >= finish) {
      m_FinishStep = FINISH_SPRINT;
      m_State = RUN_FINISHING;
    }
  }
  // The distance belongs to the animation that was playing when the frame began, even if another
  // was started above.
  if (pace.moves) {
    at.x += pace.distance;
    m_Runner->SetPosition(at, 0.0f, 1.0f);
  }
  return ended;
}

void CRunningManGame::Update(float dt) {
  m_Fader.Update(dt);
  UpdateWall();

  bool ended = false;
  if (IsKeyPressed(kEscape)) {
    m_Level = GetLevel();
    // The first Escape during a race or its countdown cancels to the result; in the panel or the
    // result it leaves the game. The flag stays set until Reset, and so tells the wall below that
    // the race was canceled.
    if (m_ExitRequested == 0 && m_State != RUN_PANEL && m_State != RUN_RESULT) {
      PlayUiSound(kUiSoundMainExit);
      m_State = RUN_RESULT;
      ended = true;
    } else {
      m_Finished = 1;
      m_Fader.Start(false);
    }
    m_ExitRequested = 1;
  }

  m_LastDt = dt;
  m_Follow.Update(dt);

  if (m_View != nullptr) {
    // The tracker flag is up only around the view's update, so it is not among the flags when the
    // view is drawn.
    m_View->SetFlags(RZ::CWebcamView::kFlagArmTracker);
    m_View->Update(dt);
    m_View->ClearFlags(RZ::CWebcamView::kFlagArmTracker);
  }

  if ((m_State == RUN_PANEL || m_State == RUN_RESULT) && m_Finished == 0) UpdatePanel(dt);
  if (m_State == RUN_PANEL) StepGameScene();
  // UpdateRun is on the left of the || so that it is called whatever `ended` already holds.
  if (m_State == RUN_START || m_State == RUN_RUNNING || m_State == RUN_FINISHING) ended = UpdateRun(dt) || ended;

  // Runs in the one frame in which the race ends, so a score is offered to the wall once. A
  // canceled race is shown as such and never inserted.
  if (ended && m_Wall != nullptr) {
    if (m_ExitRequested != 0) {
      m_Wall->ShowCanceled();
    } else {
      const int32_t score = GetScore();
      if (m_Wall->Insert(score, m_View != nullptr ? m_View->GetTexture() : nullptr)) {
        m_Wall->ShowCongratulations(score);
      } else {
        m_Wall->ShowScore(score);
      }
    }
  }

  const CCountdownState& countdown = GetCountdown();
  if (m_State == RUN_COUNTDOWN) {
    UpdateCountdown(dt);
    // The race starts at "go", while the countdown itself may not be over; the branch below
    // carries it on to its end during the run.
    if (countdown.go) m_State = RUN_START;
  } else if (countdown.go && !countdown.over) {
    UpdateCountdown(dt);
  }

  // The target is m_Eye, the camera's place as DrawRace last set it, so the runner turns to the
  // viewer after crossing the line.
  if (m_State == RUN_FINISHING && m_Runner != nullptr) {
    m_Runner->GetAnimController()->SetLookTarget(&m_Eye, 1000, true, nullptr);
  }
}

// ---- drawing ----

void CRunningManGame::DrawPanel() {
  ShowTutorial();
  DrawGameScene();
  RZ::BeginFrame();
  if (m_View != nullptr) m_KeyPanel->Draw(&m_View->GetDisplayTransform());
  m_Fader.Draw();
  RZ::EndFrame();
}

void CRunningManGame::DrawResult() {
  RZ::ClearTarget(0xFF000000u, true);
  RZ::BeginFrame();
  if (m_View != nullptr) {
    // DrawRace leaves the camera picture set to the small inset; the reset brings it back before
    // it is used as the background here.
    m_View->ResetDisplay();
    m_View->Draw(CColor(0xFF808080u));
    m_KeyPanel->Draw(&m_View->GetDisplayTransform());
  }
  if (m_Wall != nullptr) m_Wall->Draw(m_LastDt);
  m_Fader.Draw();
  RZ::EndFrame();
}

void CRunningManGame::DrawRace() {
  const CVector3 runner = GetRunnerPosition();
  RZ::CCamera& camera = RZ::GetCamera();
  camera.SetFov(kRaceFov);
  // The target is renewed in each frame and m_Follow.Update runs in Update, so the eye glides
  // after the runner instead of being fixed to him.
  m_Follow.MoveTo(runner.x, kFollowSeconds);
  m_Eye = CVector3(m_Follow.Value() + kEyeOffset.x, kEyeOffset.y, kEyeOffset.z);
  camera.SetLookAt(m_Eye, CVector3(runner.x + kLookOffset.x, runner.y + kLookOffset.y, runner.z + kLookOffset.z), 0.0f);

  RZ::ClearTarget(0xFF000000u, true);
  RZ::BeginFrame();
  RZ::CMaterial material;
  material.m_ShadingType = 6;
  // The backdrop has to be drawn before the tiles: as it leaves no depth behind, whatever follows
  // is painted over it.
  material.m_Flags = 0;  // no depth test, no depth writes
  material.m_BaseTexture = m_Background;
  RZ::CQuad backdrop;
  backdrop.m_Material = &material;
  backdrop.Draw();
  if (m_View != nullptr) m_View->SetDisplayRect(m_InsetTopLeft, m_InsetBottomRight);
  for (RZ::Object* tile : m_Tiles) {
    if (tile != nullptr) tile->Submit(true);
  }
  if (m_Flag != nullptr) m_Flag->Submit(true);
  if (m_Runner != nullptr) {
    m_Runner->SetProjector(GetShadowProjector());
    m_Runner->Submit(true);
  }
  RZ::EndFrame();

  // The camera picture in its inset, over the race.
  RZ::BeginDeviceScene();
  if (m_View != nullptr) {
    constexpr uint16_t kInsetFlags =
        RZ::CWebcamView::kFlagGuide | RZ::CWebcamView::kFlagCircle | RZ::CWebcamView::kFlagBorder;
    // Guide, circle and border are switched on for this one draw and off again, so the result
    // screen's camera picture does not carry them.
    m_View->SetFlags(kInsetFlags);
    m_View->Draw(CColor(0xFFFFFFFFu));
    m_View->ClearFlags(kInsetFlags);
  }
  const CCountdownState& countdown = GetCountdown();
  // The countdown stays visible into the run until it is over, but is hidden as soon as the runner
  // is finishing.
  if (m_State == RUN_COUNTDOWN || (countdown.go && !countdown.over && m_State != RUN_FINISHING)) DrawCountdown();
  // The countdown's text waits in the frame's text queue: drawn now, over the inset.
  RZ::RunFrameLayers();
  RZ::EndDeviceScene();
}

void CRunningManGame::Draw() {
  if (m_State == RUN_PANEL) {
    DrawPanel();
  } else if (m_State == RUN_RESULT) {
    DrawResult();
  } else {
    DrawRace();
  }
  // The three draw methods leave presenting to this line, so each frame is shown exactly once.
  RZ::PresentFrame();
}
