#pragma once
// Baballe, a scored ball game of 60 seconds: a 3-D ball lies over the mirrored camera picture,
// falls, bounces, and is kicked by the player's moving hands. The score is the distance the ball
// travels (5 points per picture width) plus the bonus items: on level 1 a heart (+50 when the ball
// touches it), on level 2 also a skull (-30). Higher scores first.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/minigames/baballe/baballe_ball.h"
#include "game/shell/mini_game.h"

class CSound;
class CWallOfFame;
namespace RZ {
class CMeshRecord;
class CTextureRecord;
}  // namespace RZ

inline constexpr float kBaballeGameSeconds = 60.0f;
inline constexpr int32_t kBaballeHeartPoints = 50;
inline constexpr int32_t kBaballeSkullPoints = -30;

class CBaballeGame : public CMiniGame {
 public:
  explicit CBaballeGame(RZ::CWebcamView* view);
  ~CBaballeGame() override;

  void Update(float dt) override;
  void Draw() override;
  CSmallWString GetName() override { return CSmallWString(u"Baballe"); }
  void ShowTutorial() override;
  int32_t GetLevel() override;
  CSmallString GetMusic() override { return CSmallString("sploom.ogg"); }

  // Back to the panel with one new ball, new items, no points and the scene loaded again.
  void Restart();
  // The items' points + trunc(5 x the distance of ball 0).
  int32_t GetScore() const;
  // points + trunc(5 x distance), truncated towards zero.
  static int32_t ScoreOf(int32_t points, float distance);

  int32_t GetState() const { return m_State; }
  float GetPlayClock() const { return m_PlayClock; }
  int32_t GetPoints() const { return m_Points; }
  CBall& GetBall() { return *m_Balls.front(); }
  CBonusItem& GetHeart() { return *m_Heart; }
  CBonusItem& GetSkull() { return *m_Skull; }
  CWallOfFame* GetWall() const { return m_Wall.get(); }
  // The ball shown in the panel state's film (one for the program, while a game lives).
  static CBall* GetPanelBall();
  // The process-wide first-time bytes, one per level.
  static uint8_t* FirstTimeFlags();

 private:
  void UpdateWallOfFame();
  void UpdatePanel(float dt);
  void UpdateRules(float dt);
  void SetGameCamera();
  void DrawPlayObjects();
  void DrawGrass();
  void DrawScore();

  int32_t m_State = STATE_PANEL;
  std::unique_ptr<CWallOfFame> m_Wall;
  int32_t m_WallLevel = -1;
  std::vector<std::unique_ptr<CBall>> m_Balls;
  std::unique_ptr<CBonusItem> m_Heart;
  std::unique_ptr<CBonusItem> m_Skull;
  RZ::CTextureRecord* m_Grass = nullptr;
  RZ::CMeshRecord* m_HeartMesh = nullptr;
  RZ::CMeshRecord* m_SkullMesh = nullptr;
  float m_PlayClock = 0.0f;
  int32_t m_Points = 0;
  std::unique_ptr<CSound> m_Kick1;
  std::unique_ptr<CSound> m_Kick2;
  std::unique_ptr<CSound> m_Good;
  std::unique_ptr<CSound> m_Bad;
};
