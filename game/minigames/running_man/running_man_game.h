#pragma once
// RunningMan, a race against the clock: the presenter sprints along a track of square tiles
// towards a flag while the player flaps both arms in front of the camera; the arm tracker's
// activity sets his pace (1.5 x activity + 0.5 units per second). Tracks of 60, 140 and 580
// units by level; the score is the running time in hundredths of a second, lower first.

#include <cstdint>
#include <memory>

#include "engine/foundation/damped_value.h"
#include "engine/foundation/ref_counted.h"
#include "engine/foundation/vector.h"
#include "game/shell/mini_game.h"

class CWallOfFame;
namespace RZ {
class CAnimation;
class CMeshRecord;
class CTextureRecord;
class Object;
}  // namespace RZ

class CRunningManGame : public CMiniGame {
 public:
  enum ERunState {
    RUN_PANEL = 0,
    RUN_COUNTDOWN = 1,
    RUN_START = 2,
    RUN_RUNNING = 3,
    RUN_FINISHING = 4,
    RUN_RESULT = 5,
  };
  enum EFinishStep { FINISH_SPRINT = 0, FINISH_SPRINT_OUT = 1, FINISH_IDLE = 2 };
  static constexpr int32_t kTileCount = 60;

  explicit CRunningManGame(RZ::CWebcamView* view);
  ~CRunningManGame() override;

  void Update(float dt) override;
  void Draw() override;
  CSmallWString GetName() override { return CSmallWString(u"RunningMan"); }
  void ShowTutorial() override;
  int32_t GetLevel() override;
  CSmallString GetMusic() override { return CSmallString("astronavigator.ogg"); }

  void Reset();

  // Tiles of the track by level: 7, 15, 59 (any other level: 7).
  static int32_t GetTrackLength(int32_t level);
  // (track length - 1) x 10: 60, 140 or 580 units.
  static float GetFinishDistance(int32_t level);
  // The process-wide first-time bytes, one per level.
  static uint8_t* FirstTimeFlags();

  int32_t GetState() const { return m_State; }
  int32_t GetFinishStep() const { return m_FinishStep; }
  float GetElapsed() const { return m_Elapsed; }
  int32_t GetScore() const { return static_cast<int32_t>(m_Elapsed * 100.0f); }
  CVector3 GetRunnerPosition() const;
  float GetCameraFollow() const { return m_Follow.Value(); }
  const CVector3& GetEye() const { return m_Eye; }
  // The animation the runner plays now (null when none or missing).
  const RZ::CAnimation* GetCurrentAnimation() const;
  const RZ::CAnimation* GetSprintIn() const { return m_SprintIn; }
  const RZ::CAnimation* GetSprint() const { return m_Sprint; }
  const RZ::CAnimation* GetSprintOut() const { return m_SprintOut; }
  const RZ::CAnimation* GetIdle() const { return m_Idle; }
  int32_t GetAnimationTime() const;
  // The runner's x when the wall's picture was taken this race (-1: not yet).
  float GetSnapshotX() const { return m_SnapshotX; }
  CWallOfFame* GetWall() const { return m_Wall.get(); }
  RZ::Object* GetRunner() const { return m_Runner; }
  RZ::Object* GetFlag() const { return m_Flag; }
  RZ::Object* GetTile(int32_t i) const { return m_Tiles[i]; }
  // The inset of the camera picture during the race, in pixels.
  const CVector2& GetInsetTopLeft() const { return m_InsetTopLeft; }
  const CVector2& GetInsetBottomRight() const { return m_InsetBottomRight; }

 private:
  void UpdateWall();
  void UpdatePanel(float dt);
  // The race frame (states 2 to 4); true when the game ended this frame.
  bool UpdateRun(float dt);
  void PlaceFlag();
  void PlayAnimation(RZ::CAnimation* animation);
  void DrawRace();
  void DrawResult();
  void DrawPanel();

  int32_t m_State = RUN_PANEL;
  int32_t m_FinishStep = FINISH_SPRINT;
  float m_Elapsed = 0.0f;
  float m_SnapshotX = -1.0f;
  CDampedValue m_Follow;
  CVector3 m_Eye{0.0f, 0.0f, 0.0f};

  RZ::CAnimation* m_SprintIn = nullptr;  // one reference each (null when missing)
  RZ::CAnimation* m_Sprint = nullptr;
  RZ::CAnimation* m_SprintOut = nullptr;
  RZ::CAnimation* m_Idle = nullptr;

  RZ::TRef<RZ::CMeshRecord> m_TileMesh;
  RZ::TRef<RZ::CMeshRecord> m_FlagMesh;
  RZ::Object* m_Tiles[kTileCount] = {};  // one reference each
  RZ::Object* m_Flag = nullptr;
  RZ::Object* m_Runner = nullptr;
  RZ::CTextureRecord* m_Background = nullptr;

  std::unique_ptr<CWallOfFame> m_Wall;
  int32_t m_WallLevel = -1;
  CVector2 m_InsetTopLeft;
  CVector2 m_InsetBottomRight;
};
