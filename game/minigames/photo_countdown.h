#pragma once
// The photo countdown of the two picture toys: filling the camera (PLAY) key starts five seconds,
// during which the panel's keys stay empty, then the photo is taken.

#include "game/shell/photo.h"

namespace RZ {
class CKeysPanel;
}

class CPhotoCountdown {
 public:
  static constexpr float kSeconds = 5.0f;

  // Once per frame: the countdown moves on by dt; a full camera key starts it; while it runs the
  // camera key is emptied every frame; at 0 the hint flag falls and the photo is taken (the
  // game's picture through `draw`).
  void Step(float dt, RZ::CKeysPanel& panel, bool& hintFlag, PhotoDrawFunction draw, CMiniGame* game);
  void Reset() {
    m_Running = false;
    m_Seconds = 0.0f;
  }
  bool IsRunning() const { return m_Running; }
  float SecondsLeft() const { return m_Seconds; }

 private:
  bool m_Running = false;
  float m_Seconds = 0.0f;
};

// The picture toys' key panel: the level key becomes a selector of `count` values with the
// caption key, and the PLAY key shows the camera icon instead of its caption.
void SetUpPhotoPanel(RZ::CKeysPanel& panel, int count, const char* captionKey);
