#pragma once
// YellowVsRed, a scored reaction game: the camera picture cut into its four quarters, each with a
// heart or a skull in its outer corner. Moving into both heart corners is a right answer (+10),
// touching a skull a wrong one (-5); on the higher levels the shown quarters trade places while
// the touch regions stay at the corners of the camera picture. 60 seconds, higher scores first.

#include <cstdint>
#include <memory>

#include "capture/motion_mask.h"
#include "engine/foundation/angle.h"
#include "engine/foundation/damped_value.h"
#include "engine/foundation/vector.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "game/shell/mini_game.h"

class CSound;
class CWallOfFame;
namespace RZ {
class Object;
class CMeshRecord;
class CTextureRecord;
}  // namespace RZ

// One screen quarter: its screen rectangle (1024 x 768 units until the first game is built, then
// pixels), its part of the camera texture (mirrored and turned), where its picture is shown now
// and after the current pause, and whether it was touched during the current pattern.
struct CYvrZone {
  float x0, y0;
  float u0, v0;
  float x1, y1;
  float u1, v1;
  int32_t position;
  int32_t nextPosition;
  int32_t touched;
};

inline constexpr int32_t kYvrZoneCount = 4;
inline constexpr float kYvrGameSeconds = 60.0f;
inline constexpr float kYvrPauseSeconds = 0.5f;
inline constexpr float kYvrLingerSeconds = 0.3f;

// The four zones (one table for the process).
CYvrZone* GetYvrZones();
// The centre of a zone's screen rectangle, z = 0.
CVector3 GetYvrZoneCentre(int32_t zone);
// Patterns by zone: 1 = heart, 0 = skull.
extern const uint8_t kYvrPatterns[4][kYvrZoneCount];
// The label-map cells (row, column) of the four touch discs, label zone + 1.
extern const int32_t kYvrDiscCells[kYvrZoneCount][2];

// A heart or skull on one quarter: spins, squashes in a 0.35 s rhythm and shrinks when hit.
class CYvrPiece {
 public:
  explicit CYvrPiece(int32_t zone);
  ~CYvrPiece();
  CYvrPiece(const CYvrPiece&) = delete;
  CYvrPiece& operator=(const CYvrPiece&) = delete;

  void Update(float dt);
  // The box of the piece on a quarter drawn at (x0, y0) of size w x h.
  void Place(float x0, float y0, float w, float h, int32_t zone);
  void PlaceAt(float x, float y, float radius);
  void Draw(bool small);
  // True on a piece not yet hit (or false) restarts the hit time; true again changes nothing.
  void SetHit(bool hit);
  // The drawn size factor: 1, falling to 0.3 over 0.3 s once hit.
  float HitScale() const;

  float radius = 128.0f;
  float x = 0.0f, y = 0.0f;
  bool phase = false;
  float phaseTime = 0.0f;
  bool skull = false;
  bool visible = true;
  int32_t turn = 0;
  bool hit = false;
  float hitTime = 0.0f;
  float centreX = 0.0f, centreY = 0.0f;
  CDampedValue widthScale;
  CDampedValue heightScale;
  CAngle angle;

 private:
  RZ::Object* m_Object = nullptr;
  RZ::CMeshRecord* m_Heart = nullptr;
  RZ::CMeshRecord* m_Skull = nullptr;
};

class CYellowVsRedGame : public CMiniGame {
 public:
  explicit CYellowVsRedGame(RZ::CWebcamView* view);
  ~CYellowVsRedGame() override;

  void Update(float dt) override;
  void Draw() override;
  CSmallWString GetName() override { return CSmallWString(u"YellowVsRed"); }
  void ShowTutorial() override;
  int32_t GetLevel() override;
  CSmallString GetMusic() override { return CSmallString("come-with-me.ogg"); }

  void Reset();
  // rights x 10 - wrongs x 5, never below 0.
  int32_t GetScore() const;
  // Shuffling is allowed and the rights reached the level's threshold (3 on level 2, 6 on 1).
  bool IsShuffling() const;
  void UpdateShuffleFlag();

  int32_t GetState() const { return m_State; }
  int32_t GetPattern() const { return m_Pattern; }
  int32_t GetRights() const { return m_Rights; }
  int32_t GetWrongs() const { return m_Wrongs; }
  float GetTimeLeft() const { return m_TimeLeft; }
  float GetPause() const { return m_Pause; }
  bool IsAccepting() const { return m_Accepting; }
  const uint8_t* GetLabelMap() const { return m_LabelMap.get(); }
  CWallOfFame* GetWall() const { return m_Wall.get(); }
  const CYvrPiece& GetPiece(int32_t zone) const { return *m_Pieces[zone]; }
  // Zone k's quarter of the camera picture as drawn last (corners in pixels).
  const RZ::CQuad& GetQuad(int32_t zone) const { return m_Quads[zone]; }
  // The camera picture's process-wide first-time bytes, one per level.
  static uint8_t* FirstTimeFlags();

  // The demonstration pieces' choice for a scene value ("ai_state"): 1..4 set the heart
  // pair, 0 hides the pieces, anything else keeps `previous`.
  static int32_t DemoChoice(float aiState, int32_t previous);

 private:
  void UpdatePanel(float dt);
  void UpdateWall();
  void UpdatePlay(float dt);
  void PrepareSwap();
  void DrawBackground();
  void DrawGrass();
  void DrawScore();
  void DrawPlayPicture();
  void DrawDemoPieces();
  void SetGameCamera();

  std::unique_ptr<CYvrPiece> m_Pieces[kYvrZoneCount];
  RZ::CQuad m_Quads[kYvrZoneCount];
  RZ::CMaterial m_ZoneMaterial;
  RZ::CTextureRecord* m_Background = nullptr;
  RZ::CTextureRecord* m_Grass = nullptr;
  float m_Pause = 0.0f;
  float m_Linger = kYvrLingerSeconds;
  int32_t m_Pattern = 0;
  int32_t m_Rights = 0;
  int32_t m_Wrongs = 0;
  float m_TimeLeft = kYvrGameSeconds;
  bool m_ShufflingAllowed = false;
  bool m_Accepting = true;
  std::unique_ptr<uint8_t[]> m_LabelMap;
  float m_LabelMotion[5] = {};
  int32_t m_State = STATE_PANEL;
  int32_t m_HeartsBefore = 0;
  int32_t m_DemoChoice = 1;
  std::unique_ptr<CWallOfFame> m_Wall;
  int32_t m_WallLevel = -1;
  std::unique_ptr<CSound> m_RightSound;
  std::unique_ptr<CSound> m_WrongSound;
  std::unique_ptr<CSound> m_GoodSound;
};
