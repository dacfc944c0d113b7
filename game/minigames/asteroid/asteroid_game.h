#pragma once
// Asteroid, a scored game against the clock: meteors drift across the camera picture over a
// starry backdrop and burst when the player moves over them, splitting into smaller ones, until
// the sky is clear. The score is the time in hundredths of a second, lower first. On the third
// level an exclusion zone slides in from a screen edge every few seconds, and every half second
// of movement inside it adds 2 s to the time.

#include <array>
#include <cstdint>
#include <memory>

#include "capture/motion_mask.h"
#include "engine/foundation/damped_value.h"
#include "game/shell/mini_game.h"

class CSound;
class CWallOfFame;
class CMeteor;
namespace RZ {
class CTextureRecord;
}

class CAsteroidGame : public CMiniGame {
 public:
  enum EState { STATE_PANEL = 0, STATE_PLAY = 1, STATE_RESULT = 2 };
  static constexpr int32_t kZoneCount = 3;
  static constexpr int32_t kIdCount = 256;
  // A zone penalty's cost, and the shortest time between two of them.
  static constexpr float kZonePenalty = 2.0f;
  static constexpr float kZoneCoolDown = 0.5f;
  static constexpr int32_t kIntruderSoundGapMs = 1650;

  explicit CAsteroidGame(RZ::CWebcamView* view);
  ~CAsteroidGame() override;

  void Update(float dt) override;
  void Draw() override;
  CSmallWString GetName() override { return CSmallWString(u"Asteroid"); }
  void ShowTutorial() override;
  int32_t GetLevel() override;
  CSmallString GetMusic() override { return CSmallString("the-next-step.ogg"); }

  // A new game: one size-8 meteor in the centre, the clock and the zone back to their start.
  void Reset();
  // The smallest size that survives a burst: 4 on level 0, 3 on levels 1 and 2, else 2.
  static int32_t GetMinMeteorSize(int32_t level);
  int32_t GetMinMeteorSize() { return GetMinMeteorSize(GetLevel()); }
  // The time box's text for a number of hundredths: "00%d" below 10, "0%d" below 100, else "%d".
  static void FormatTime(int32_t hundredths, char* out, size_t size);
  static uint8_t* FirstTimeFlags();

  const RZ::CMotionMask* GetSphereMask(int32_t size) const;
  const RZ::CMotionMask& GetZoneMask(int32_t zone) const { return m_ZoneMasks[static_cast<size_t>(zone)]; }
  uint8_t* GetIdMap() { return m_IdMap.data(); }
  float GetMotion(int32_t id) const { return m_Motion[static_cast<size_t>(id & 255)]; }
  CSound* GetBoomSound() const { return m_BoomSound.get(); }
  // Called by every burst of this game's meteors.
  void CountBurst() { ++m_Bursts; }
  int32_t GetBursts() const { return m_Bursts; }
  // The updates in which the clock ran.
  int32_t GetClockFrames() const { return m_ClockFrames; }

  int32_t GetState() const { return m_State; }
  float GetElapsed() const { return m_Elapsed; }
  void SetElapsed(float seconds) { m_Elapsed = seconds; }
  int32_t GetScore() const { return static_cast<int32_t>(m_Elapsed * 100.0f); }
  CWallOfFame* GetWall() const { return m_Wall.get(); }
  int32_t GetZone() const { return m_Zone; }
  float GetZoneTimer() const { return m_ZoneTimer; }
  float GetSlide() const { return m_Slide.Value(); }
  bool IsZoneActive() const { return m_ZoneActive; }
  float GetCoolDown() const { return m_CoolDown; }
  float GetHighlight() const { return m_Highlight; }
  float GetIntruderVolume() const { return m_IntruderVolume.Value(); }
  // The zone mask's shift for the slide's value: (column, row).
  static void ZoneShift(int32_t zone, float slide, int32_t& columnShift, int32_t& rowShift);
  CMeteor* GetMeteors() const;

 private:
  void UpdateWall();
  void UpdatePanel(float dt);
  void UpdateExclusionZone(float dt);
  void SetMeteorTexture();
  void DrawBackground();
  void DrawExclusionZone(int32_t zone, float slide);
  void DrawTime();

  int32_t m_State = STATE_PANEL;
  std::array<RZ::CMotionMask, 8> m_SphereMasks;
  RZ::CTextureRecord* m_MeteorTexture = nullptr;
  std::array<uint8_t, 42 * 32> m_IdMap{};
  std::array<float, kIdCount> m_Motion{};
  float m_Elapsed = 0.0f;
  int32_t m_Bursts = 0;
  int32_t m_ClockFrames = 0;
  std::unique_ptr<CWallOfFame> m_Wall;
  int32_t m_WallLevel = -1;
  std::unique_ptr<CSound> m_BoomSound;
  std::unique_ptr<CSound> m_IntruderSound;
  int32_t m_LastIntruderMs = 0;
  CDampedValue m_IntruderVolume;
  RZ::CTextureRecord* m_Background = nullptr;
  int32_t m_Zone = 0;
  float m_ZoneTimer = 4.0f;
  std::array<RZ::CTextureRecord*, kZoneCount> m_ZoneOff{};
  std::array<RZ::CTextureRecord*, kZoneCount> m_ZoneOn{};
  std::array<RZ::CMotionMask, kZoneCount> m_ZoneMasks;
  CDampedValue m_Slide;
  bool m_ZoneActive = false;
  float m_CoolDown = 0.0f;
  float m_Highlight = 0.0f;
};

// The scene hook of the panel: a meteor at each of the game scene's active set objects 1 to 4.
void DrawSceneMeteors();
