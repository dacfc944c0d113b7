#pragma once
// CleanScreen, a scored game against the clock: a picture covers the camera picture like a dirty
// window and every moving camera pixel thins the layer at its place. The game ends when 70 % of
// the layer is wiped; the score is the time in tenths of a second, lower first. On levels 1 and 2
// only a half or a quarter of the screen can be wiped at a time, and it jumps every 2.5 s / 1.5 s.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/minigames/clean_screen/clean_screen_wipe.h"
#include "game/shell/mini_game.h"

class CWallOfFame;
namespace RZ {
class CTextureRecord;
}

class CCleanScreenGame : public CMiniGame {
 public:
  explicit CCleanScreenGame(RZ::CWebcamView* view);
  ~CCleanScreenGame() override;

  void Update(float dt) override;
  void Draw() override;
  CSmallWString GetName() override { return CSmallWString(u"CleanScreen"); }
  void ShowTutorial() override;
  int32_t GetLevel() override;
  CSmallString GetMusic() override { return CSmallString("subtunnel.ogg"); }

  void Reset();
  CWipeRect GetZoneRect() const;
  float GetZonePeriod() const;

  int32_t GetState() const { return m_State; }
  int32_t GetZone() const { return m_Zone; }
  int32_t GetTarget() const { return m_Target; }
  int32_t GetWiped() const { return m_Wiped; }
  float GetElapsed() const { return m_Elapsed; }
  int32_t GetScore() const { return static_cast<int32_t>(m_Elapsed * 10.0f); }
  const std::vector<uint8_t>& GetLayer() const { return m_Layer; }
  CWallOfFame* GetWall() const { return m_Wall.get(); }
  static uint8_t* FirstTimeFlags();

 private:
  void NextPicture();
  void FillLayer();
  void UpdateWall();
  void UpdatePanel(float dt);
  void UpdateZone(float dt);
  void Wipe();
  void UploadLayer();
  void DrawZone();
  void DrawScore();

  int32_t m_State = STATE_PANEL;
  std::unique_ptr<CWallOfFame> m_Wall;
  int32_t m_WallLevel = -1;
  RZ::CTextureRecord* m_Picture = nullptr;
  RZ::CTextureRecord* m_LayerTexture = nullptr;
  RZ::CTextureRecord* m_Stripes = nullptr;
  RZ::CTextureRecord* m_Mask = nullptr;
  // The layer's alpha, texel row 0 first; the texture gets it after every change.
  std::vector<uint8_t> m_Layer;
  bool m_LayerDirty = true;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_Zone = 0;
  int32_t m_Target = 0;
  int32_t m_Wiped = 0;
  float m_Elapsed = 0.0f;
  float m_ZoneTimer = 0.0f;
  int32_t m_PlayFrames = 0;  // updates in the play state, the finishing one included
};
