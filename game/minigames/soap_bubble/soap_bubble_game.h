#pragma once
// SoapBubble, a scored game of 60 seconds: soap bubbles float and bounce over the camera picture
// and a gift waits somewhere on the screen. Moving over the gift catches it (worth more the
// sooner it is caught once fully visible); touching a bubble costs 200, and its third touch bursts
// it for 1000. Caught gifts and burst bubbles are replaced at once. Higher scores come first.
// On the panel the presenter reaches for a demonstration gift, steered by two scene channels:
// the game writes the gift's place to "ai_pos", the film raises "ai_touched" when the hand
// arrives and the game clears it.

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/motion_mask.h"
#include "game/minigames/soap_bubble/soap_bubble.h"
#include "game/shell/mini_game.h"

class CSound;
class CWallOfFame;
namespace RZ {
class CTextureRecord;
}

inline constexpr float kSoapGameSeconds = 60.0f;

// One of the four places of the demonstration gift, and the "ai_pos" value that names it.
struct CSoapDemoPlace {
  float x, y;
  float channel;
};
inline constexpr CSoapDemoPlace kSoapDemoPlaces[4] = {
    {0.68f, 0.25f, 0.0f}, {0.8f, 0.5f, 0.3f}, {0.32f, 0.25f, 0.6f}, {0.2f, 0.5f, 1.0f}};

class CSoapBubbleGame : public CMiniGame {
 public:
  explicit CSoapBubbleGame(RZ::CWebcamView* view);
  ~CSoapBubbleGame() override;

  void Update(float dt) override;
  void Draw() override;
  CSmallWString GetName() override { return CSmallWString(u"SoapBubble"); }
  void ShowTutorial() override;
  int32_t GetLevel() override;
  CSmallString GetMusic() override { return CSmallString("the-future-is-now.ogg"); }

  // A new game on the panel: fresh objects (one gift and one, two or three bubbles by level),
  // score and times cleared, the labels gone.
  void Reset();
  CSoapBubble* AddObject(int32_t kind);
  void RemoveObject(CSoapBubble* object);
  void DeleteObjects();
  // Steps the clouds, the labels and every object once, in vector order: events score, done
  // objects are replaced by a new one of their kind appended at the end (and stepped in the same
  // pass), and removed without disturbing the order of the others.
  void UpdateObjects(float dt);
  void AddPopup(const CSoapBubble& object);

  // The demonstration gift's place for a choice k of 0..3, jittered by (jx, jy); its channel value.
  static CSoapDemoPlace DemoGiftPlace(uint32_t k, float jx, float jy);
  // PickDemoGiftPlace: a random place and jitter; the gift is moved there, the value returned.
  static float PickDemoGiftPlace(CSoapBubble& gift);
  static uint8_t* FirstTimeFlags();

  int32_t GetState() const { return m_State; }
  int32_t GetScore() const { return m_Score; }
  // What the score of the current game is made of: the gifts caught and their points, the
  // bubbles' counted touches (-200 each) and bursts (-1000 each), each counted when it scores.
  int32_t GetGiftCount() const { return m_GiftCount; }
  int32_t GetGiftPoints() const { return m_GiftPoints; }
  int32_t GetTouchCount() const { return m_TouchCount; }
  int32_t GetBurstCount() const { return m_BurstCount; }
  float GetElapsed() const { return m_Elapsed; }
  float GetGameTime() const { return m_GameTime; }
  RZ::CWebcamView* GetView() const { return m_View; }
  const RZ::CMotionMask* GetMask(int32_t kind) const { return &m_Masks[kind == CSoapBubble::KIND_GIFT ? 1 : 0]; }
  const std::vector<std::unique_ptr<CSoapBubble>>& GetObjects() const { return m_Objects; }
  const std::vector<std::unique_ptr<CScorePopup>>& GetPopups() const { return m_Popups; }
  const CSoapCloud& GetCloud(int32_t i) const { return m_Clouds[i & 7]; }
  CWallOfFame* GetWall() const { return m_Wall.get(); }
  static CSoapBubble* GetDemoGift();
  bool IsDemoTouchPending() const { return m_DemoTouchPending; }

 private:
  void UpdateWall();
  void UpdatePanel(float dt);
  void UpdateDemo(float dt);
  void DrawClouds();
  void DrawObjects();
  void DrawScore();
  static void SetGameCamera();
  static void DrawDemoGift();

  int32_t m_State = STATE_PANEL;
  std::vector<std::unique_ptr<CSoapBubble>> m_Objects;
  float m_Elapsed = 0.0f;
  float m_GameTime = kSoapGameSeconds;
  int32_t m_Score = 0;
  int32_t m_GiftCount = 0;
  int32_t m_GiftPoints = 0;
  int32_t m_TouchCount = 0;
  int32_t m_BurstCount = 0;
  std::vector<CSoapCloud> m_Clouds;
  RZ::CMotionMask m_Masks[2];
  RZ::CTextureRecord* m_BubbleTexture = nullptr;
  float m_DemoTimer = 0.0f;
  bool m_DemoTouchPending = false;
  std::unique_ptr<CWallOfFame> m_Wall;
  int32_t m_WallLevel = -1;
  std::vector<std::unique_ptr<CScorePopup>> m_Popups;
  RZ::CTextureRecord* m_Clouds0 = nullptr;
  RZ::CTextureRecord* m_Clouds1 = nullptr;
  std::unique_ptr<CSound> m_GiftSound;
  std::unique_ptr<CSound> m_PopSound;
  std::unique_ptr<CSound> m_TickSound;
};
