// The main menu: four framed items (play, how-to-play, options, exit) over a slowly turning blue
// background, with the version caption in the lower left corner. PLAY opens the play screen
// (PlaySession) and the how-to-play item the tutorial, and both come back; EXIT, Esc or the
// window's close leave.
#pragma once

#include <cstdint>
#include <memory>

#include "game/shell/menu_item.h"
#include "game/shell/screen_fader.h"

namespace RZ {
class CTextureRecord;
}

class CMainMenu {
 public:
  enum EChoice { kChoiceNone = 0, kChoicePlay = 1, kChoiceLearn = 2, kChoiceOptions = 3, kChoiceExit = 4 };
  static constexpr int32_t kItemCount = 4;
  static constexpr const char* kCaption = "Qim 1.06";

  CMainMenu();
  ~CMainMenu();
  CMainMenu(const CMainMenu&) = delete;
  CMainMenu& operator=(const CMainMenu&) = delete;

  // The items' text keys and colours (again after a language change).
  void SetItemTexts();
  void Update(float dt);
  void Draw();
  // The menu's loop; returns when the player leaves or the program must end.
  void Run();

  // The items by choice - 1; null for a screen the program does not have.
  CMenuItem* Item(int32_t index) const { return m_Items[index].get(); }
  int32_t Choice() const { return m_Choice; }
  float BackgroundAngle() const { return m_BackgroundAngle; }
  const CScreenFader& Fader() const { return m_Fader; }

  // One iteration of the loop after the pump and the poll: update, draw, then the choice and Esc.
  void Step(float dt);
  bool IsLeaving() const { return m_Leaving != 0; }

 private:
  void Choose(int32_t choice);

  std::unique_ptr<CMenuItem> m_Items[kItemCount];
  int32_t m_Choice = kChoiceNone;
  RZ::CTextureRecord* m_Background = nullptr;
  uint8_t m_Leaving = 0;
  CScreenFader m_Fader;
  float m_BackgroundAngle = 0.0f;
};

// The turning background of the menu screens: the texture over a square of half side the half
// screen diagonal, centred, turned by the angle (covers the screen at any angle).
void DrawTurningBackground(RZ::CTextureRecord* texture, float angle);
