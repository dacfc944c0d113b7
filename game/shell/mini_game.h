// The base of every mini-game: what the play screen can do with any game (update, draw, ask its
// name, tutorial, level and music, see that it finished, fade it out, delete it).
#pragma once

#include <cstdint>
#include <memory>

#include "capture/keys_panel.h"
#include "engine/foundation/small_string.h"
#include "game/shell/screen_fader.h"

namespace RZ {
class CWebcamView;
}

class CMiniGame {
 public:
  // The game state word; games with other numberings give their own values.
  enum EState { STATE_PANEL = 0, STATE_COUNTDOWN = 1, STATE_PLAY = 2, STATE_RESULT = 3 };

  // The fader starts black and fades in.
  CMiniGame() = default;
  virtual ~CMiniGame();
  CMiniGame(const CMiniGame&) = delete;
  CMiniGame& operator=(const CMiniGame&) = delete;

  virtual void Update(float dt) = 0;
  virtual void Draw() = 0;
  // The game's fixed name, also its folder name on the wall of fame.
  virtual CSmallWString GetName() = 0;
  // Shows the tutorial line of the current level as the game message.
  virtual void ShowTutorial() = 0;
  virtual int32_t GetLevel() = 0;
  // The file name of the game's music (".ogg").
  virtual CSmallString GetMusic() = 0;

  void AddPlayTime(float dt) { m_PlayTime += dt; }

  bool IsFinished() const { return m_Finished != 0; }
  CScreenFader& GetFader() { return m_Fader; }
  RZ::CKeysPanel* GetKeyPanel() const { return m_KeyPanel.get(); }
  float GetPlayTime() const { return m_PlayTime; }
  // The level whose tutorial line was shown last (-1: show it again at the next level check).
  int32_t GetShownLevel() const { return m_Level; }
  void SetShownLevel(int32_t level) { m_Level = level; }

 protected:
  RZ::CWebcamView* m_View = nullptr;
  uint8_t m_Finished = 0;
  uint8_t m_ExitRequested = 0;
  float m_LastDt = 0.0f;
  int32_t m_Level = -1;
  CScreenFader m_Fader;
  float m_PlayTime = 0.0f;
  std::unique_ptr<RZ::CKeysPanel> m_KeyPanel;
};
