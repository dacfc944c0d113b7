// The options screen, opened from the main menu: the language, the volume, the screen mode and
// (with more than one camera) the capture device cycle on a click, and the saved walls of fame
// are deleted after a yes/no question. Every change is stored at once; the language and the
// volume show at once, a new screen mode or camera at the next start, which its item tells by
// taking turns with the text of "NEXT_TIME".
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/small_string.h"
#include "game/shell/menu_item.h"
#include "game/shell/screen_fader.h"

namespace RZ {
class CTextureRecord;
class CWebcamCapture;
}  // namespace RZ

// The chosen mode index + 1, wrapping to 0 at the number of modes of both lists (the combined
// numbering of the display modes); -1 when there are no modes.
int32_t NextDisplayMode(int32_t chosenMode, int32_t modeCount);

class COptionsMenu {
 public:
  enum EItem {
    kItemLanguage = 0,
    kItemVolume = 1,
    kItemScreenMode = 2,
    kItemDeleteWalls = 3,
    kItemCaptureDevice = 4,
    kItemBack = 5,
    kItemYes = 6,
    kItemNo = 7,
    kItemCount = 8
  };

  COptionsMenu();
  ~COptionsMenu();
  COptionsMenu(const COptionsMenu&) = delete;
  COptionsMenu& operator=(const COptionsMenu&) = delete;

  // The items' texts with their current values (again after every change).
  void RefreshTexts();
  void Update(float dt);
  void Draw();
  // The screen's loop; returns when the player leaves or the program must end.
  void Run();
  // One iteration after the pump and the poll: update, draw, then Back and Esc.
  void Step(float dt);

  CMenuItem* Item(int32_t index) const { return m_Items[index].get(); }
  bool IsLeaving() const { return m_Leaving != 0; }
  bool IsConfirming() const { return m_Confirming != 0; }
  // More than one camera: the capture-device item is shown and cycles.
  bool HasDeviceChoice() const;
  const CScreenFader& Fader() const { return m_Fader; }

 private:
  RZ::CWebcamCapture* Capture() const;
  void Leave();

  std::unique_ptr<CMenuItem> m_Items[kItemCount];
  CSmallString m_ValueKeys[kItemCount];
  RZ::CTextureRecord* m_Background = nullptr;
  uint8_t m_Leaving = 0;
  CScreenFader m_Fader;
  float m_BackgroundAngle = 0.0f;
  uint8_t m_Confirming = 0;
};

// The folder the walls of fame are kept in: the documents folder + "\Qim\Scores" (empty without
// a documents folder).
CSmallWString GetScoresFolder();
