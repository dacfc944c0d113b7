// The game-choice carousel of the play screen, played with motion keys: the left and right arrows
// turn it (the icons already slide while an arrow fills), PLAY (captioned "SELECT") builds the
// chosen game and hands it to the play screen, EXIT or Esc leave.
//
// The carousel shows the games the program has, in the carousel's order; the executable installs
// them (SetGameChoices) from its game factory, the one place that knows the games.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/keys_panel.h"
#include "engine/foundation/small_string.h"
#include "engine/foundation/vector.h"
#include "game/shell/screen_fader.h"

class CMiniGame;
namespace RZ {
class CWebcamView;
class CTextureRecord;
}  // namespace RZ

// One game of the carousel: its title text key (also the icon's name, "Games\<key>.dds") and how
// it is built.
struct CGameChoice {
  const char* titleKey = nullptr;
  CMiniGame* (*create)(RZ::CWebcamView* view) = nullptr;
};

// The games of the carousel, in its order; empty until installed.
void SetGameChoices(std::vector<CGameChoice> choices);
const std::vector<CGameChoice>& GetGameChoices();

class CGameSelectMenu {
 public:
  static constexpr int32_t kSlotCount = 7;
  struct CSlot {
    CVector2 c0, c1;
  };

  CGameSelectMenu();
  ~CGameSelectMenu();
  CGameSelectMenu(const CGameSelectMenu&) = delete;
  CGameSelectMenu& operator=(const CGameSelectMenu&) = delete;

  // Neighbours and title again, the keys reset, a fade in.
  void Reset();
  // One step; a newly built game (owned by the caller) when PLAY fired, else null.
  CMiniGame* Update(float dt);
  void Draw();

  bool IsExitRequested() const { return m_ExitRequested != 0; }
  CScreenFader& GetFader() { return m_Fader; }
  RZ::CKeysPanel& GetPanel() { return *m_Panel; }
  int32_t GetCurrent() const { return m_Current; }
  int32_t GetNeighbour(int32_t slot) const { return m_Neighbours[slot]; }
  const CSmallWString& GetTitle() const { return m_Title; }
  // The slot rectangles in screen pixels (after the vertical adjustment).
  static const CSlot& GetSlot(int32_t slot);
  // The icon rectangle of neighbour `slot` at slide fraction c towards `towards` (slot - 1 or + 1).
  static CSlot SlideRect(int32_t slot, int32_t towards, float c);

 private:
  void Recompute();
  void RequestExit();
  void Turn(int32_t step);
  void DrawIcon(int32_t slot, const CSlot& rect);

  RZ::CWebcamView* m_View = nullptr;
  int32_t m_Unused = 0;
  std::unique_ptr<RZ::CKeysPanel> m_Panel;
  uint8_t m_ExitRequested = 0;
  int32_t m_Current = 0;
  int32_t m_Neighbours[kSlotCount] = {};
  std::vector<RZ::CTextureRecord*> m_Icons;
  RZ::CTextureRecord* m_Border = nullptr;
  RZ::CTextureRecord* m_BorderHighlit = nullptr;
  CSmallWString m_Title;
  CScreenFader m_Fader;
};
