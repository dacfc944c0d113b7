// The how-to-play tutorial: six pages that teach the motion keys, driven by moving in front of the
// camera. On the first page the player rubs a key until it has fired four times, which reveals
// NEXT; NEXT (or Esc) turns the page through black, NEXT on the last page ends the tutorial. Each
// page shows the camera picture, the key panel, up to seven text lines and an illustration: the
// hand pointing at the key to rub, the model webcam on its stand, the presenter flapping his arms.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/damped_value.h"
#include "game/shell/screen_fader.h"

namespace RZ {
class CAnimation;
class CKeysPanel;
class CMeshRecord;
class CTextureRecord;
class Object;
}  // namespace RZ

class CHowToPlay {
 public:
  static constexpr int32_t kPageCount = 6;
  static constexpr int32_t kMaxLines = 7;
  static constexpr int32_t kRubsToNext = 4;
  static constexpr int32_t kRubsToHide = 5;

  CHowToPlay();
  ~CHowToPlay();
  CHowToPlay(const CHowToPlay&) = delete;
  CHowToPlay& operator=(const CHowToPlay&) = delete;

  // The loop: until the last page is left or the window closes.
  void Run();
  void Update(float dt);
  void UpdateRubKey();
  void Draw();
  // Esc: acts as NEXT at once, rubbing no longer needed.
  void PressEscape();

  int32_t Page() const { return m_Page; }
  int32_t RubCount() const { return m_RubCount; }
  bool IsFinished() const { return m_Finished != 0; }
  bool IsPageTurning() const { return m_Turning != 0; }
  int32_t LineCount(int32_t page) const { return m_LineCounts[page]; }
  RZ::CKeysPanel& Panel() { return *m_Panel; }
  const CScreenFader& Fader() const { return m_Fader; }
  float BobHeight() const { return m_Height.Value(); }
  float SwingAngle() const { return m_Swing.Value(); }

 private:
  void DrawPage0();
  void DrawPage1();
  void DrawPage2();
  void DrawPage3();
  void DrawPage4();
  void DrawPage5();
  // The camera picture and the key panel (pages 1 to 5 also switch the keys first).
  void DrawBackground(bool pageKeys);
  // The framed text panel and the page's lines (the first `shown` of them).
  void DrawTextPanel(int32_t shown, bool lastGreen);
  void TurnPage();

  std::unique_ptr<RZ::CKeysPanel> m_Panel;
  CScreenFader m_Fader;
  RZ::Object* m_Hand = nullptr;
  RZ::Object* m_Presenter = nullptr;
  RZ::CAnimation* m_Flap = nullptr;
  uint8_t m_Finished = 0;
  uint8_t m_Turning = 0;
  int32_t m_RubCount = 0;
  int32_t m_Page = 0;
  RZ::Object* m_Webcam = nullptr;
  RZ::CMeshRecord* m_WebcamMesh = nullptr;
  RZ::Object* m_Stand = nullptr;
  RZ::CMeshRecord* m_StandMesh = nullptr;
  CDampedValue m_Height;
  CDampedValue m_Swing;
  uint8_t m_HeightMoving = 1;
  uint8_t m_EscapeNext = 0;  // Esc stands for a fired NEXT at the next update
  RZ::CTextureRecord* m_No = nullptr;
  int32_t m_LineCounts[kPageCount] = {};
  RZ::CTextureRecord* m_Shape = nullptr;
};

// Raised when a tutorial is built; the play screen shows it on a first run only while clear.
bool IsTutorialShown();
namespace how_to_play_testing {
void ClearTutorialShown();
}  // namespace how_to_play_testing
